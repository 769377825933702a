#pragma once
// The program's own pictures, drawn in code: the banner of the main window, the
// background and the icon of the about box.
#include <QPixmap>

namespace vl::gui {

QPixmap BannerPicture();          // 480 x 80
QPixmap AboutBackgroundPicture();  // 59 x 36, stretched over the about box
QPixmap IconPicture();             // 32 x 32

}  // namespace vl::gui
