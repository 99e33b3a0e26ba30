/*
 * Turns a store result into the Chinese text the windows show, and shows it through the UI seams.
 * storeProblemMessage picks a text by outcome, drawing on nameProblemMessage for bad names and
 * appending the system's reason where one was given; showStoreProblem shows nothing for an empty
 * text. Busy text is also offered on its own as dataFolderBusyMessage.
 */
#include "book/store_messages.h"

#include "ui/qt_text.h"
#include "ui/ui_seams.h"

namespace korvalo::ui {
namespace {

QString nameProblemMessage(NameKind kind, NameProblem problem) {
    const QString who =
        kind == NameKind::Plan ? QStringLiteral("计划名") : QStringLiteral("宝贝id");
    switch (problem) {
        case NameProblem::Empty:
            return who + QStringLiteral("不能为空");
        case NameProblem::Dots:
            return who + QStringLiteral("不能是“.”或“..”，也不能以“.”结尾");
        case NameProblem::Separator:
            return who + QStringLiteral("不能含有“/”或“\\”");
        case NameProblem::Colon:
            return who + QStringLiteral("不能含有“:”（如盘符“C:”）");
        case NameProblem::DeviceName:
            return who +
                   QStringLiteral("不能是系统设备名（CON、PRN、AUX、NUL、COM1-COM9、LPT1-LPT9）");
        case NameProblem::ControlCharacter:
            return who + QStringLiteral("不能含有控制字符");
        case NameProblem::InvalidCharacter:
            return who + QStringLiteral("含有无法识别的字符");
        case NameProblem::TooLong:
#ifdef _WIN32
            // On Windows the limit counts UTF-16 units, where a Chinese character and a letter
            // each take one.
            return who + QStringLiteral("太长，最多%1个字").arg(kMaxFolderNameUnits);
#else
            // UTF-8: a Chinese character takes three of the file system's bytes.
            return who + QStringLiteral("太长，最多%1个汉字或%2个字母、数字")
                             .arg(kMaxFolderNameUnits / 3)
                             .arg(kMaxFolderNameUnits);
#endif
        case NameProblem::None:
            break;
    }
    // NameProblem::None, or any value outside the cases, gives an empty text.
    return {};
}

QString reason(const StoreResult& r) {
    // The reason is UTF-8 and goes in full-width parentheses; no reason adds nothing.
    return r.error.empty() ? QString() : QStringLiteral("（%1）").arg(QString::fromUtf8(r.error));
}

}  // namespace

QString storeProblemMessage(const StoreResult& r) {
    // The concerned file or folder name, turned into a QString by toQString.
    const QString name = toQString(r.file);
    switch (r.outcome) {
        case StoreOutcome::Done:
        case StoreOutcome::NothingToDo:
            // Success and empty input show no message.
            return {};
        case StoreOutcome::NeedPlanAndProduct:
            return QStringLiteral("请选择计划和宝贝id");
        case StoreOutcome::BadName:
            return nameProblemMessage(r.badName, r.nameProblem);
        case StoreOutcome::MissingPlan:
            return QStringLiteral("计划“%1”不存在，无法创建宝贝id").arg(name);
        case StoreOutcome::CreateFailed:
            return QStringLiteral("创建“%1”失败").arg(name) + reason(r);
        case StoreOutcome::DeleteFailed:
            return QStringLiteral("删除“%1”失败").arg(name) + reason(r);
        case StoreOutcome::ReadFailed:
            return QStringLiteral("读取“%1”失败，未做任何修改").arg(name) + reason(r);
        case StoreOutcome::WriteFailed:
            return QStringLiteral("保存“%1”失败，原有内容未改动").arg(name) + reason(r);
        case StoreOutcome::LogWriteFailed:
            return QStringLiteral("记录已保存，但写入“%1”失败").arg(name) + reason(r);
        case StoreOutcome::Busy:
            return dataFolderBusyMessage();
        case StoreOutcome::LockFailed:
            // The reason names the lock file and says what is wrong with it.
            return QString::fromUtf8(r.error) + QStringLiteral("，本次未做任何修改");
    }
    return {};
}

void showStoreProblem(QWidget* parent, const StoreResult& r) {
    const QString text = storeProblemMessage(r);
    // An empty text, as for Done and NothingToDo, shows nothing.
    if (text.isEmpty()) return;
    // A missing plan or product id is a prompt to choose, so it goes out as a plain message; every
    // other problem goes out as a failure.
    if (r.outcome == StoreOutcome::NeedPlanAndProduct)
        seams().message(parent, text);
    else
        seams().failure(parent, text);
}

QString dataFolderBusyMessage() {
    return QStringLiteral("数据目录正被另一个程序使用，请稍后再试，本次未做任何修改");
}

}  // namespace korvalo::ui
