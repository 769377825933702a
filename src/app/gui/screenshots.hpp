#pragma once
// Pictures of the three windows for the documentation, rendered without a display.
#include <QString>

namespace vl::gui {

// Renders the main window, the help window and the about box into main-window.png,
// help-window.png and about-box.png in the directory (created when missing). Returns
// false, after a line on standard error, when a picture cannot be written.
bool RenderScreenshots(const QString& directory);

}  // namespace vl::gui
