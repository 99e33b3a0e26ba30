// "导出图片": a picture saved as PNG through the save dialog (desktop first, as the lists'
// export), written whole or not at all; success and failure told as the export tells them.
#pragma once

#include <QImage>

class QWidget;

namespace korvalo::ui {

bool exportPicture(QWidget* parent, const QImage& image);

}  // namespace korvalo::ui
