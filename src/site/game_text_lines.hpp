#pragma once
// Where game text may break a listing's line. A listing prints game text as it is (the
// string a lofsa loads, an object's name, a name from the vocabularies), so a line break in
// it starts a line that the listing did not make, and that line can look like any of the
// listing's own. The reader of a listing takes such a line as part of the line before it, so
// that game text never starts a line it reads marks from.
//
// A line is game text's when it begins with what follows a line break in some text of the
// game (up to the next line break or zero byte), and the listing before that line break
// shows what comes before it in that text: for a name, all of the name before the break; for
// the texts of a script's strings or heap, which a lofsa's annotation may print from any
// offset, the four bytes before the break, or fewer right after the quote or brace that opens
// the annotation.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"

namespace vl::site {

class TGameTextLines {
 public:
  // More places than this and a listing is marked nowhere (a game that only a hostile hand
  // makes): comparing every line with each would cost too much.
  static constexpr size_t kMost = 1 << 14;

  // Texts among `bytes` (a script's strings, a heap), printed from any offset.
  void AddBytes(const TByteView& bytes);
  // A name, printed whole.
  void AddName(std::string_view name);
  void Add(const TGameTextLines& other);

  bool Empty() const { return count_ == 0; }
  bool TooMany() const { return count_ > kMost; }
  // Whether the line of `listing` that starts at `start` (after a line break) and ends at
  // `end` is game text's.
  bool Continues(std::string_view listing, size_t start, size_t end) const {
    const unsigned slot = start == end ? 256 : static_cast<uint8_t>(listing[start]);
    return (firsts_[slot >> 6] >> (slot & 63) & 1) != 0 && Compare(listing, start, end);
  }

 private:
  struct TBreak {
    std::string after;   // what follows the break, up to the next break or the text's end
    std::string before;  // what precedes it: the name's start, or up to four bytes of the data
    bool isName = false;
    bool operator==(const TBreak&) const = default;
  };
  void Put(TBreak place);
  bool Compare(std::string_view listing, size_t start, size_t end) const;
  // A bit for each slot of byFirst_ that holds any place: most lines are passed over by it.
  std::array<uint64_t, 5> firsts_{};
  // By the first byte of `after` (an empty `after`: slot 256).
  std::array<std::vector<TBreak>, 257> byFirst_;
  size_t count_ = 0;
};

}  // namespace vl::site
