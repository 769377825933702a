#pragma once
// Reads the lines of a .sca listing for what a page marks: the places that can be linked
// to (labels, routines, declarations, strings, said specifications, local variables) and
// the references that link to them. Only the listing's own line forms are recognised; a
// line of any other shape (game text that breaks a line, say) simply carries no mark.
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/text_marks.hpp"

namespace vl::site {

using ::vl::TMarkKind;
using enum ::vl::TMarkKind;

struct TMark {
  uint32_t begin = 0;  // byte range of the marked text in the line
  uint32_t end = 0;
  uint16_t value = 0;
  uint16_t extra = 0;
  TMarkKind kind = mkLabel;
};

// The little a scan needs to carry from one line to the next.
struct TScanState {
  enum TSection : uint8_t { sNone, sSaid, sString, sLocal, sProperties } section = sNone;
  uint32_t declarations = 0;  // ordinal of the next declaration
};

// Appends the marks of one line (without its line end), in order of their position.
void ScanLine(std::string_view line, TScanState& state, std::vector<TMark>& marks);

// Calls `each(line, lineStart)` for every line of a text (the last one may lack its "\n").
template <typename F>
void ForEachLine(std::string_view text, F&& each) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    each(text.substr(start, end - start), start);
    start = end + 1;
  }
}

}  // namespace vl::site
