/*
 * Two helpers, one recolouring a window's background through its palette, the other centring it.
 */
#include "app/gui/window_look.hpp"

#include <QScreen>

namespace vl::gui {

void FillBackground(QWidget& window, QPalette::ColorRole colourOf) {
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, palette.color(colourOf));
  window.setPalette(palette);
  window.setAutoFillBackground(true);
}

void CenterOnScreen(QWidget& window) {
  if (const QScreen* screen = window.screen()) {
    // The frame includes the title bar, and move also takes the frame's corner.
    QRect place = window.frameGeometry();
    place.moveCenter(screen->availableGeometry().center());
    window.move(place.topLeft());
  }
}

}  // namespace vl::gui
