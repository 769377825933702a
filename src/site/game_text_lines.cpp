#include "site/game_text_lines.hpp"

#include <algorithm>

namespace vl::site {
namespace {

using sv = std::string_view;

// What follows the line break at `at` of `text`: up to the next break, zero byte or end.
sv After(sv text, size_t at) {
  size_t end = at + 1;
  while (end < text.size() && text[end] != '\n' && text[end] != '\0') ++end;
  return text.substr(at + 1, end - at - 1);
}

// Whether the text of `listing` that starts at `at` follows the quote or brace that opens the
// operand of a lofsa or lofss line ("\t\t    lofsa \"").
bool OpensOperand(sv listing, size_t at) {
  constexpr sv kLofs = "\t\t    lofs";
  if (at < 13 || (listing[at - 1] != '"' && listing[at - 1] != '{')) return false;
  const size_t line = at - 13;
  return (line == 0 || listing[line - 1] == '\n') && listing.substr(line, kLofs.size()) == kLofs &&
         (listing[line + 10] == 'a' || listing[line + 10] == 's') && listing[line + 11] == ' ';
}

}  // namespace

void TGameTextLines::Put(TBreak place) {
  const unsigned slot = place.after.empty() ? 256 : static_cast<uint8_t>(place.after[0]);
  auto& list = byFirst_[slot];
  if (std::find(list.begin(), list.end(), place) != list.end()) return;
  ++count_;
  if (count_ > kMost) return;
  list.push_back(std::move(place));
  firsts_[slot >> 6] |= uint64_t{1} << (slot & 63);
}

void TGameTextLines::AddName(sv name) {
  for (size_t at = name.find('\n'); at != sv::npos && !TooMany(); at = name.find('\n', at + 1))
    Put({std::string(After(name, at)), std::string(name.substr(0, at)), true});
}

void TGameTextLines::AddBytes(const TByteView& bytes) {
  const sv data(reinterpret_cast<const char*>(bytes.Data()), bytes.Size());
  size_t runStart = 0;  // after the last zero byte
  for (size_t at = 0; at < data.size() && !TooMany(); ++at) {
    if (data[at] == '\0') runStart = at + 1;
    if (data[at] != '\n') continue;
    const size_t from = std::max(runStart, at >= 4 ? at - 4 : 0);
    Put({std::string(After(data, at)), std::string(data.substr(from, at - from)), false});
  }
}

void TGameTextLines::Add(const TGameTextLines& other) {
  for (const auto& list : other.byFirst_)
    for (const TBreak& place : list) {
      if (TooMany()) return;
      Put(place);
    }
  if (other.TooMany()) count_ = std::max(count_, kMost + 1);
}

bool TGameTextLines::Compare(sv listing, size_t start, size_t end) const {
  if (start == 0 || listing[start - 1] != '\n') return false;
  const sv line = listing.substr(start, end - start);
  const size_t brk = start - 1;  // the line break before the line
  const auto& list = byFirst_[line.empty() ? 256 : static_cast<uint8_t>(line[0])];
  for (const TBreak& place : list) {
    if (!line.starts_with(place.after) || (place.after.empty() && !line.empty())) continue;
    // How much of what precedes the break in the text the listing shows before it.
    size_t matched = 0;
    while (matched < place.before.size() && matched < brk &&
           listing[brk - 1 - matched] == place.before[place.before.size() - 1 - matched])
      ++matched;
    if (place.isName) {
      if (matched == place.before.size()) return true;
    } else if (matched >= 4 || OpensOperand(listing, brk - matched)) {
      return true;
    }
  }
  return false;
}

}  // namespace vl::site
