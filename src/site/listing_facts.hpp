#pragma once
// What one listing holds that its page and the index pages need: its declarations,
// procedures, strings, kernel calls, sends and globals, the places a page gives ids to, and
// every mark of the listing packed in a few bytes each, at its place in the file.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text_marks.hpp"

namespace vl::site {

using ::vl::TMarkKind;
using enum ::vl::TMarkKind;

// A mark as the facts keep it: its byte range (unused once packed), and its value and extra.
struct TMark {
  uint32_t begin = 0;
  uint32_t end = 0;
  uint16_t value = 0;
  uint16_t extra = 0;
  TMarkKind kind = mkLabel;
};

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

// The facts of a run live in the builder's arena (TArena below): they are many small pieces,
// all given back together.
using TText = std::pmr::string;

// One declaration of a listing.
struct TDeclFacts {
  using allocator_type = std::pmr::polymorphic_allocator<>;
  bool isClass = false;
  TText name;
  TText super;
  // Its property and method selectors: 'p' or 'm', the name, '\n' (a name has no line end).
  TText selectors;

  explicit TDeclFacts(allocator_type a = {}) : name(a), super(a), selectors(a) {}
  TDeclFacts(const TDeclFacts& o, allocator_type a)
      : isClass(o.isClass), name(o.name, a), super(o.super, a), selectors(o.selectors, a) {}
  TDeclFacts(TDeclFacts&& o, allocator_type a)
      : isClass(o.isClass), name(std::move(o.name), a), super(std::move(o.super), a),
        selectors(std::move(o.selectors), a) {}
  TDeclFacts(const TDeclFacts&) = default;
  TDeclFacts(TDeclFacts&&) = default;
  TDeclFacts& operator=(const TDeclFacts&) = default;
  TDeclFacts& operator=(TDeclFacts&&) = default;

  template <typename F>
  void ForEachSelector(F&& each) const {
    ForEachLine(selectors, [&](std::string_view entry, size_t) { each(entry.substr(1), entry[0] == 'm'); });
  }
};

// What one listing holds that pages link to or index.
struct TListingFacts {
  explicit TListingFacts(std::pmr::memory_resource* memory)
      : anchors(memory), exports(memory), decls(memory), instances(memory), procedures(memory), strings(memory),
        kernelCalls(memory), sends(memory), globals(memory), marks(memory) {}

  int number = 0;
  std::string path;                     // the listing's file, read again for its page
  std::pmr::vector<uint32_t> anchors;  // kind << 16 | value, sorted, unique
  bool repeatedAnchors = false;         // some place is named twice: ids are given once
  std::pmr::map<uint32_t, uint32_t> exports;  // export number -> procedure offset
  std::pmr::vector<TDeclFacts> decls;
  std::pmr::map<TText, uint32_t, std::less<>> instances;  // name -> declaration ordinal (first)
  std::pmr::vector<uint32_t> procedures;
  std::pmr::vector<std::pair<uint32_t, TText>> strings;  // offset, listing text
  // Places, as the id of the routine they are in (empty before the first routine).
  std::pmr::vector<std::pair<TText, TText>> kernelCalls;  // kernel name, routine
  TText sends;          // selector names pushed, once each, each ended by '\n'
  std::pmr::map<uint32_t, std::pair<uint32_t, TText>> globals;  // number -> access bits, first routine
  // Every mark of the listing, in order, at its place in the file; a page is the file's text
  // with these marked, so the text need not be read for its lines a second time.
  // Each is held in a few bytes (see TMarkWriter), as memory that is new to the process is
  // dear: a page of it costs as much as tens of thousands of instructions.
  TText marks;
  uint64_t size = 0;  // of the listing the marks were read from
  uint64_t hash = 0;  // of its bytes (ContentHash)

  static uint32_t Key(TMarkKind kind, uint32_t value) { return uint32_t{kind} << 16 | (value & 0xFFFF); }
  bool Has(TMarkKind kind, uint32_t value) const {
    return value <= 0xFFFF && std::binary_search(anchors.begin(), anchors.end(), Key(kind, value));
  }
  // The place of `kind` at `value` or the nearest one before it.
  std::optional<uint32_t> AtOrBefore(TMarkKind kind, uint32_t value) const {
    auto it = std::upper_bound(anchors.begin(), anchors.end(), Key(kind, value));
    if (it == anchors.begin() || (*(it - 1) >> 16) != kind) return std::nullopt;
    return *(it - 1) & 0xFFFF;
  }
};

// A listing's marks, packed: each as the distance from the end of the one before, its
// length, kind, value and extra, the numbers in 7-bit groups.
inline char* PutNumber(char* out, uint64_t n) {
  while (n >= 0x80) {
    *out++ = static_cast<char>(n | 0x80);
    n >>= 7;
  }
  *out++ = static_cast<char>(n);
  return out;
}
inline uint64_t TakeNumber(const char*& at, const char* end) {
  uint64_t n = 0;
  for (unsigned shift = 0; at < end && shift < 64; shift += 7) {
    const auto b = static_cast<uint8_t>(*at++);
    n |= uint64_t{b & 0x7Fu} << shift;
    if (b < 0x80) break;
  }
  return n;
}
struct TPlacedMark {
  uint64_t begin = 0;
  uint64_t end = 0;
  uint16_t value = 0;
  uint16_t extra = 0;
  TMarkKind kind = mkLabel;
};
inline void PutMark(TText& out, uint64_t& lastEnd, uint64_t begin, uint64_t end, const TMark& m) {
  char packed[3 * 10 + 2 * 3];
  char* at = PutNumber(packed, begin - lastEnd);
  at = PutNumber(at, end - begin);
  *at++ = static_cast<char>(m.kind);
  at = PutNumber(at, m.value);
  at = PutNumber(at, m.extra);
  out.append(packed, static_cast<size_t>(at - packed));
  lastEnd = end;
}
template <typename F>
void ForEachMark(std::string_view packed, F&& each) {
  const char* at = packed.data();
  const char* const end = at + packed.size();
  uint64_t lastEnd = 0;
  while (at < end) {
    TPlacedMark m;
    m.begin = lastEnd + TakeNumber(at, end);
    m.end = m.begin + TakeNumber(at, end);
    if (at == end) return;
    m.kind = static_cast<TMarkKind>(static_cast<uint8_t>(*at++));
    m.value = static_cast<uint16_t>(TakeNumber(at, end));
    m.extra = static_cast<uint16_t>(TakeNumber(at, end));
    lastEnd = m.end;
    each(m);
  }
}

// Places are the kinds a page gives an id to.
inline bool IsPlace(TMarkKind kind) { return kind <= mkDecl; }

}  // namespace vl::site
