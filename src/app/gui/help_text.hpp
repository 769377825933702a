#pragma once
// The page of instructions that the help window shows, as one RTF document of 8-bit text.

namespace vl::gui {

extern const char kHelpText[];

}  // namespace vl::gui
