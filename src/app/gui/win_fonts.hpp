#pragma once
// The fonts of the windows, by the names the layouts ask for. Where a face is not
// installed, the nearest face of similar width that is takes its place.
#include <QFont>

class QWidget;
class QString;

namespace vl::gui {

// The dialog face ("MS Sans Serif") at the given pixel height.
QFont DialogFont(int pixelSize, bool bold = false);
// Arial at the given pixel height.
QFont ArialFont(int pixelSize, bool bold = false);
// Tahoma at the given pixel height.
QFont TahomaFont(int pixelSize, bool bold = false);

// Narrows the font of a label, check box, radio button or button, as little as needed,
// so that its caption fits into its place. Where the face asked for is missing, a wider
// one stands in for it; the places of the controls stay as they are, the captions whole.
void FitCaption(QWidget& control);

}  // namespace vl::gui
