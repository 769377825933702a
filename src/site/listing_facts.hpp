#pragma once
// What one listing holds that its page and the index pages need: its declarations,
// procedures, strings, kernel calls, sends and globals, and the places its page gives ids to.
// The page is made as soon as the listing is whole; the index pages, after the run, need only
// the part that Slim keeps.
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
  uint16_t species = 0;  // a class's number
  TText name;
  TText super;
  // Its property and method selectors: 'p' or 'm', the name, '\n' (a name has no line end).
  TText selectors;

  explicit TDeclFacts(allocator_type a = {}) : name(a), super(a), selectors(a) {}
  TDeclFacts(const TDeclFacts& o, allocator_type a)
      : isClass(o.isClass), species(o.species), name(o.name, a), super(o.super, a), selectors(o.selectors, a) {}
  TDeclFacts(TDeclFacts&& o, allocator_type a)
      : isClass(o.isClass), species(o.species), name(std::move(o.name), a), super(std::move(o.super), a),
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

// A routine of a listing, as a few bytes: its kind (mkProc, mkMethod) and offset, or none
// (before the first one).
constexpr uint32_t kNoRoutine = UINT32_MAX;
inline uint32_t RoutineCode(TMarkKind kind, uint32_t offset) { return uint32_t{kind} << 16 | (offset & 0xFFFF); }

// The calls of one kernel function (by its number) in one routine.
struct TKernelCall {
  uint32_t kernel = 0;
  uint32_t routine = kNoRoutine;
  uint32_t count = 0;
};

// What one listing holds that pages link to or index.
struct TListingFacts {
  explicit TListingFacts(std::pmr::memory_resource* memory)
      : anchors(memory), exports(memory), decls(memory), instances(memory), procedures(memory), strings(memory),
        kernelCalls(memory), sends(memory), globals(memory) {}

  int number = 0;
  std::pmr::vector<uint32_t> anchors;  // kind << 16 | value, sorted, unique
  bool repeatedAnchors = false;         // some place is named twice: ids are given once
  std::pmr::map<uint32_t, uint32_t> exports;  // export number -> procedure offset
  std::pmr::vector<TDeclFacts> decls;
  std::pmr::map<TText, uint32_t, std::less<>> instances;  // name -> declaration ordinal (first)
  std::pmr::vector<uint32_t> procedures;
  std::pmr::vector<std::pair<uint32_t, TText>> strings;  // offset, listing text
  // Each kernel function called and the routine it is called in (RoutineCode), in the order of
  // their first calls.
  std::pmr::vector<TKernelCall> kernelCalls;
  TText sends;          // selector names pushed, once each, each ended by '\n'
  // Each global used: number -> access bits, first routine; in the order of the numbers.
  std::pmr::vector<std::pair<uint32_t, std::pair<uint32_t, uint32_t>>> globals;
  uint64_t size = 0;  // of the listing

  // Once the page is written: lets go of what only the page needed (the places, but for
  // script 0's variables, which are the game's globals; the exports; the objects by name).
  void Slim() {
    std::vector<uint64_t>().swap(placeBits);
    if (number != 0) decltype(anchors)(anchors.get_allocator()).swap(anchors);
    decltype(exports)(exports.get_allocator()).swap(exports);
    decltype(instances)(instances.get_allocator()).swap(instances);
  }

  static uint32_t Key(TMarkKind kind, uint32_t value) { return uint32_t{kind} << 16 | (value & 0xFFFF); }
  // The labels, procedures, methods and local variables again, a bit for each offset, while
  // the page is made (every branch and call asks); empty once the facts are slim.
  std::vector<uint64_t> placeBits;
  static constexpr size_t kBitKinds = 4;
  static int BitSlot(TMarkKind kind) {
    switch (kind) {
      case mkLabel: return 0;
      case mkProc: return 1;
      case mkMethod: return 2;
      case mkLocal: return 3;
      default: return -1;
    }
  }
  size_t bitWords = 0;  // of each kind: as far as the highest offset of any
  void SetPlaceBits() {
    uint32_t highest = 0;
    for (const uint32_t key : anchors) highest = std::max(highest, key & 0xFFFF);
    bitWords = highest / 64 + 1;
    placeBits.assign(kBitKinds * bitWords, 0);
    for (const uint32_t key : anchors)
      if (const int slot = BitSlot(static_cast<TMarkKind>(key >> 16)); slot >= 0)
        placeBits[slot * bitWords + ((key & 0xFFFF) >> 6)] |= uint64_t{1} << (key & 63);
  }
  bool Has(TMarkKind kind, uint32_t value) const {
    if (const int slot = BitSlot(kind); slot >= 0 && !placeBits.empty())
      return (value >> 6) < bitWords && ((placeBits[slot * bitWords + (value >> 6)] >> (value & 63)) & 1) != 0;
    return value <= 0xFFFF && std::binary_search(anchors.begin(), anchors.end(), Key(kind, value));
  }
  // The place of `kind` at `value` or the nearest one before it.
  std::optional<uint32_t> AtOrBefore(TMarkKind kind, uint32_t value) const {
    auto it = std::upper_bound(anchors.begin(), anchors.end(), Key(kind, value));
    if (it == anchors.begin() || (*(it - 1) >> 16) != kind) return std::nullopt;
    return *(it - 1) & 0xFFFF;
  }
};

// Places are the kinds a page gives an id to.
inline bool IsPlace(TMarkKind kind) { return kind <= mkDecl; }

}  // namespace vl::site
