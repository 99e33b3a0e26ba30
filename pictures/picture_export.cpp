/*
 * Asks the save dialog for a PNG path, desktop first, writes the image through QSaveFile so the
 * target is replaced only on a successful commit, and reports success or failure through the ui
 * seams; returns whether the file was written.
 */
#include "pictures/picture_export.h"

#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>

#include "ui/ui_seams.h"

namespace korvalo::ui {

bool exportPicture(QWidget* parent, const QImage& image) {
    SaveDialogRequest request;
    request.directory = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    request.defaultSuffix = QStringLiteral("png");
    request.nameFilters = {QStringLiteral("PNG 图片 (*.png)")};
    const SaveDialogResult chosen = seams().saveFile(parent, request);
    // An empty chosen path ends the export with false and no message.
    if (chosen.path.isEmpty()) return false;
    QString path = chosen.path;
    // The suffix is compared without case: "a.PNG" stays, "a" becomes "a.png".
    if (!path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) path += QStringLiteral(".png");
    // QSaveFile writes a temporary file of its own and renames it over the target at commit.
    QSaveFile file(path);
    const bool written =
        file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit();
    if (written) {
        seams().message(parent, QStringLiteral("导出成功"));
        return true;
    }
    seams().failure(parent,
                    QStringLiteral("导出失败，无法写入文件：%1\n%2")
                        .arg(QDir::toNativeSeparators(path), QStringLiteral("无法保存图片")));
    return false;
}

}  // namespace korvalo::ui
