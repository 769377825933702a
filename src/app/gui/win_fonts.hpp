#pragma once
// The fonts of the windows, by the names the layouts ask for. Where a face is not
// installed, the nearest face of similar width that is takes its place.
#include <QFont>

namespace vl::gui {

// The dialog face ("MS Sans Serif") at the given pixel height.
QFont DialogFont(int pixelSize, bool bold = false);
// Arial at the given pixel height.
QFont ArialFont(int pixelSize, bool bold = false);
// Tahoma at the given pixel height.
QFont TahomaFont(int pixelSize, bool bold = false);

}  // namespace vl::gui
