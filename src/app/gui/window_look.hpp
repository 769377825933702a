#pragma once
// Small pieces of look the windows share.
#include <QPalette>
#include <QWidget>

namespace vl::gui {

// Fills the window's background with the colour of another palette role (the button face,
// the highlight, ...). Children inherit the palette, so only the window role changes.
void FillBackground(QWidget& window, QPalette::ColorRole colourOf);

// Moves the window so that its frame is centred on its screen.
void CenterOnScreen(QWidget& window);

}  // namespace vl::gui
