#include "site/site.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory_resource>
#include <cstdint>
#include <cstring>
#include <optional>
#include <cstdio>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/files.hpp"
#include "platform/memory.hpp"
#include "platform/paths.hpp"
#include "site/assets.hpp"
#include "site/html_text.hpp"
#include "site/listing_scan.hpp"

namespace vl::site {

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

namespace {

using sv = std::string_view;

// A listing's marks, packed: each as the distance from the end of the one before, its
// length, kind, value and extra, the numbers in 7-bit groups.
char* PutNumber(char* out, uint64_t n) {
  while (n >= 0x80) {
    *out++ = static_cast<char>(n | 0x80);
    n >>= 7;
  }
  *out++ = static_cast<char>(n);
  return out;
}
uint64_t TakeNumber(const char*& at, const char* end) {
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
void PutMark(TText& out, uint64_t& lastEnd, uint64_t begin, uint64_t end, const TMark& m) {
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
void ForEachMark(sv packed, F&& each) {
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

// Names looked up by their bytes, many thousands of times a run: a table of open addresses
// that keeps where each name lies in a text of the caller's (which may move: each lookup is
// told where it is now).
uint64_t HashName(sv name) {
  uint64_t h = 1469598103934665603u;
  for (const char c : name) h = (h ^ static_cast<uint8_t>(c)) * 1099511628211u;
  return h;
}
class TNameTable {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;
  // The value stored for `name` (whose hash is `hash`), or kNone.
  uint32_t Find(sv name, uint64_t hash, const char* base) const {
    if (slots_.empty()) return kNone;
    for (size_t i = hash & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      const TSlot& slot = slots_[i];
      if (slot.value == kNone) return kNone;
      if (slot.hash == hash && sv(base + slot.offset, slot.length) == name) return slot.value;
    }
  }
  // Adds a name not yet there: its place in the text, and its value.
  void Add(uint64_t hash, size_t offset, size_t length, uint32_t value) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    Put({hash, static_cast<uint32_t>(offset), static_cast<uint32_t>(length), value});
    ++count_;
  }

 private:
  struct TSlot {
    uint64_t hash;
    uint32_t offset, length, value;
  };
  void Put(const TSlot& slot) {
    size_t i = slot.hash & (slots_.size() - 1);
    while (slots_[i].value != kNone) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = slot;
  }
  void Grow() {
    std::vector<TSlot> old(slots_.empty() ? 64 : slots_.size() * 2, TSlot{0, 0, 0, kNone});
    old.swap(slots_);
    for (const TSlot& slot : old)
      if (slot.value != kNone) Put(slot);
  }
  std::vector<TSlot> slots_;
  size_t count_ = 0;
};

// Bytes written through a pointer into room made beforehand, with the few calls of a string
// that the Append functions use.
struct TCharOut {
  char* at;
  void append(const char* text, size_t n) {
    std::memcpy(at, text, n);
    at += n;
  }
  void append(sv text) { append(text.data(), text.size()); }
  template <size_t N>
  void append(const char (&text)[N]) {
    append(text, N - 1);
  }
  void push_back(char c) { *at++ = c; }
};

template <typename Out>
void AppendHex4(Out& out, uint32_t v, const char* digits = "0123456789ABCDEF") {
  const char text[4] = {digits[(v >> 12) & 15], digits[(v >> 8) & 15], digits[(v >> 4) & 15], digits[v & 15]};
  out.append(text, 4);
}
std::string Hex4(uint32_t v) {
  std::string out;
  AppendHex4(out, v);
  return out;
}
template <typename Out>
void AppendNum3(Out& out, int n) {
  if (n < 0 || n > 999) {
    out.append(std::to_string(n));
    return;
  }
  const char text[3] = {static_cast<char>('0' + n / 100), static_cast<char>('0' + n / 10 % 10),
                        static_cast<char>('0' + n % 10)};
  out.append(text, 3);
}
std::string Num3(int n) {
  std::string out;
  AppendNum3(out, n);
  return out;
}
template <typename Out>
void AppendPage(Out& out, int script) {
  AppendNum3(out, script);
  out.append(".html");
}
std::string PageOf(int script) {
  std::string out;
  AppendPage(out, script);
  return out;
}
template <typename Out>
void AppendNumber(Out& out, uint32_t n) {
  char text[10];
  size_t at = sizeof text;
  do {
    text[--at] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  out.append(text + at, sizeof text - at);
}

// The id a page gives a place.
template <typename Out>
void AppendAnchorId(Out& out, TMarkKind kind, uint32_t value) {
  switch (kind) {
    case mkLabel: out.append("code_"); break;
    case mkProc: out.append("proc_"); break;
    case mkMethod: out.append("method_"); break;
    case mkString: out.append("string_"); break;
    case mkSaid: out.append("said_"); AppendHex4(out, value, "0123456789abcdef"); return;
    case mkLocal: out.append("local_"); break;
    case mkLocals: out.append("locals"); return;
    case mkDecl: out.push_back('d'); AppendNumber(out, value); return;
    default: return;
  }
  AppendHex4(out, value);
}
std::string AnchorId(TMarkKind kind, uint32_t value) {
  std::string out;
  AppendAnchorId(out, kind, value);
  return out;
}

bool IsPlace(TMarkKind kind) { return kind <= mkDecl; }

// Gathers a listing's facts line by line, as the run writes it.
class TListingReader {
 public:
  TListingReader(int number, std::pmr::memory_resource* memory) : facts_(std::make_unique<TListingFacts>(memory)) {
    facts_->number = number;
    // Room for the marks of most listings at once: growing by copies would touch twice the
    // memory, and only what is written is ever touched.
    facts_->marks.reserve(1 << 15);
  }

  // Bytes as they come: lines are put together across the writes.
  void Feed(sv bytes) {
    if (!carry_.empty()) {
      const size_t end = bytes.find('\n');
      if (end == sv::npos) {
        carry_.append(bytes);
        return;
      }
      carry_.append(bytes.substr(0, end));
      Line(carry_);
      lineStart_ += carry_.size() + 1;
      carry_.clear();
      bytes.remove_prefix(end + 1);
    }
    size_t start = 0;
    for (size_t end; (end = bytes.find('\n', start)) != sv::npos; start = end + 1) {
      Line(bytes.substr(start, end - start));
      lineStart_ += end - start + 1;
    }
    carry_.append(bytes.substr(start));
  }

  std::unique_ptr<TListingFacts> Finish() {
    if (!carry_.empty()) Line(carry_);
    facts_->size = lineStart_ + carry_.size();
    auto& anchors = facts_->anchors;
    std::sort(anchors.begin(), anchors.end());
    const auto unique = std::unique(anchors.begin(), anchors.end());
    facts_->repeatedAnchors = unique != anchors.end();
    anchors.erase(unique, anchors.end());
    return std::move(facts_);
  }

 private:
  void Line(sv text) {
    TListingFacts& facts = *facts_;
    if (text.starts_with("//EXPORTED Procedure #")) {
      uint32_t n = 0;
      bool ok = text.size() > 22;
      for (size_t i = 22; i < text.size() && ok; ++i) {
        ok = text[i] >= '0' && text[i] <= '9' && n < 100000;
        n = n * 10 + static_cast<uint32_t>(text[i] - '0');
      }
      if (ok) pendingExports_.push_back(n);
      return;
    }
    line_.clear();
    ScanLine(text, state_, line_);
    for (const TMark& m : line_) {
      const sv marked = text.substr(m.begin, m.end - m.begin);
      // The property lines of an object repeat its class's: a link on each of them (a third
      // of a game's references) would only say again what the class's lines say.
      if (m.kind == mkSelector && m.extra == 3 && decl_ && !facts.decls.back().isClass) continue;
      PutMark(facts.marks, lastEnd_, lineStart_ + m.begin, lineStart_ + m.end, m);
      switch (m.kind) {
        case mkProc:
          for (uint32_t e : pendingExports_) facts.exports.emplace(e, m.value);
          facts.procedures.push_back(m.value);
          routine_ = AnchorId(mkProc, m.value);
          decl_ = false;
          break;
        case mkMethod: routine_ = AnchorId(mkMethod, m.value); break;
        case mkLocal:
          for (uint32_t s = 1; s < m.extra && m.value + s <= 0xFFFF; ++s)
            facts.anchors.push_back(TListingFacts::Key(mkLocal, m.value + s));
          break;
        case mkString: {
          // The string's text as the line shows it, for the search.
          const sv rest = text.substr(m.end);
          facts.strings.emplace_back(m.value, rest.size() >= 3 ? rest.substr(2, rest.size() - 3) : sv{});
          break;
        }
        case mkDecl:
          facts.decls.emplace_back();
          facts.decls.back().isClass = m.extra != 0;
          facts.decls.back().name.assign(marked);
          decl_ = true;
          if (!facts.decls.back().isClass) facts.instances.emplace(facts.decls.back().name, m.value);
          break;
        case mkClassRef:
          if (decl_ && text.starts_with("(")) facts.decls.back().super.assign(marked);
          break;
        case mkSelector:
          if (m.extra >= 2 && decl_) {
            facts.decls.back().selectors.append(1, m.extra == 2 ? 'm' : 'p').append(marked).push_back('\n');
          }
          if (m.extra == 1) KeepOnce(facts.sends, seenSends_, marked);
          break;
        case mkKernel: facts.kernelCalls.emplace_back(marked, routine_); break;
        case mkGlobal: {
          auto [it, fresh] = facts.globals.try_emplace(m.value, m.extra, routine_);
          if (!fresh) it->second.first |= m.extra;
          break;
        }
        default: break;
      }
      if (IsPlace(m.kind)) facts.anchors.push_back(TListingFacts::Key(m.kind, m.value));
    }
    pendingExports_.clear();
  }

  std::unique_ptr<TListingFacts> facts_;
  TScanState state_;
  std::vector<TMark> line_;
  std::vector<uint32_t> pendingExports_;
  // `name` and a line end onto `list` unless `seen` has it.
  static void KeepOnce(TText& list, TNameTable& seen, sv name) {
    // A listing names few selectors, most many times over; names longer than the table
    // keeps are kept every time.
    const uint64_t hash = HashName(name);
    if (seen.Find(name, hash, list.data()) != TNameTable::kNone) return;
    if (list.size() <= UINT32_MAX && name.size() <= UINT32_MAX) seen.Add(hash, list.size(), name.size(), 0);
    list.append(name).push_back('\n');
  }

  std::string routine_;
  TNameTable seenSends_;
  bool decl_ = false;
  std::string carry_;
  uint64_t lineStart_ = 0;  // where the line being read starts in the file
  uint64_t lastEnd_ = 0;    // of the last mark kept
};

// Names numbered in their sorted order (the ids of an index page's entries).
struct TNameIds {
  std::vector<std::string> names;
  std::string text;  // the names one after another, for the table
  TNameTable ids;
  std::vector<uint32_t> found;  // the id Find returns a pointer to

  // Every name once (the views must outlive the call), then numbered.
  void Number(const std::unordered_set<sv>& all) {
    names.assign(all.begin(), all.end());
    std::sort(names.begin(), names.end());
    found.resize(names.size());
    for (uint32_t i = 0; i < names.size(); ++i) {
      found[i] = i;
      if (text.size() > UINT32_MAX - names[i].size()) continue;  // past what the table keeps: no link
      ids.Add(HashName(names[i]), text.size(), names[i].size(), i);
      text.append(names[i]);
    }
  }
  const uint32_t* Find(sv name) const {
    const uint32_t id = ids.Find(name, HashName(name), text.data());
    return id == TNameTable::kNone ? nullptr : &found[id];
  }
  size_t size() const { return names.size(); }
};

// Everything the pages of one game link through.
struct TGameIndex {
  const std::map<int, std::unique_ptr<TListingFacts>>& scripts;
  std::map<std::string, std::pair<int, uint32_t>, std::less<>> classes;  // name -> script, ordinal
  TNameIds selectorIds;
  TNameIds kernelIds;

  explicit TGameIndex(const std::map<int, std::unique_ptr<TListingFacts>>& all) : scripts(all) {
    std::unordered_set<sv> selectors, kernels;
    for (const auto& [n, facts] : scripts) {
      for (uint32_t k = 0; k < facts->decls.size(); ++k) {
        const TDeclFacts& d = facts->decls[k];
        if (d.isClass) classes.try_emplace(std::string(d.name), n, k);
        d.ForEachSelector([&](sv name, bool) { selectors.insert(name); });
      }
      ForEachLine(facts->sends, [&](sv name, size_t) { selectors.insert(name); });
      for (const auto& call : facts->kernelCalls) kernels.insert(call.first);
    }
    selectorIds.Number(selectors);
    kernelIds.Number(kernels);
  }

  const TListingFacts* Script(int n) const {
    const auto it = scripts.find(n);
    return it == scripts.end() ? nullptr : it->second.get();
  }

  // Where a routine that starts at `offset` of a script is shown.
  template <typename Out>
  static bool AppendRoutine(Out& out, const TListingFacts& f, uint32_t offset) {
    for (TMarkKind kind : {mkProc, mkMethod, mkLabel})
      if (f.Has(kind, offset)) {
        out.push_back('#');
        AppendAnchorId(out, kind, offset);
        return true;
      }
    return false;
  }
  template <typename Out>
  static bool AppendLocal(Out& out, const TListingFacts& f, TMarkKind kind, uint32_t value) {
    if (!f.Has(kind, value)) return false;
    out.push_back('#');
    AppendAnchorId(out, kind, value);
    return true;
  }
  template <typename Out>
  static bool AppendId(Out& out, const TNameIds& ids, sv name, sv page) {
    const uint32_t* id = ids.Find(name);
    if (!id) return false;
    out.append(page);
    AppendNumber(out, *id);
    return true;
  }

  // Appends the href of a reference; false (and maybe some bytes to drop) when it names
  // nothing the site shows.
  template <typename Out>
  bool AppendHref(Out& out, const TListingFacts& page, const TMark& m, sv text) const {
    switch (m.kind) {
      case mkBranch: return AppendLocal(out, page, mkLabel, m.value);
      case mkCall: return AppendRoutine(out, page, m.value);
      case mkExport: {
        const TListingFacts* target = Script(m.extra);
        if (!target) return false;
        if (target != &page) AppendPage(out, target->number);
        const auto it = target->exports.find(m.value);
        return (it != target->exports.end() && AppendRoutine(out, *target, it->second)) || target != &page;
      }
      case mkProcRef: {
        const TListingFacts* target = Script(m.extra);
        if (!target) return false;
        if (target != &page) AppendPage(out, target->number);
        return AppendRoutine(out, *target, m.value) || target != &page;
      }
      case mkClassRef: {
        const auto it = classes.find(text);
        if (it == classes.end()) return false;
        if (it->second.first != page.number) AppendPage(out, it->second.first);
        out.append("#d");
        AppendNumber(out, it->second.second);
        return true;
      }
      case mkSelector: return AppendId(out, selectorIds, text, "sel.html#s");
      case mkKernel: return AppendId(out, kernelIds, text, "kern.html#k");
      case mkStringRef: {
        const auto at = page.AtOrBefore(mkString, m.value);
        return at && AppendLocal(out, page, mkString, *at);
      }
      case mkSaidRef: {
        const auto at = page.AtOrBefore(mkSaid, m.value);
        return at && AppendLocal(out, page, mkSaid, *at);
      }
      case mkObjectRef: {
        const auto it = page.instances.find(text);
        if (it == page.instances.end()) return false;
        out.append("#d");
        AppendNumber(out, it->second);
        return true;
      }
      case mkLocalsRef: return AppendLocal(out, page, mkLocals, 0);
      case mkGlobal:
        out.append("glob.html#g");
        AppendHex4(out, m.value);
        return true;
      case mkLocalVar: return AppendLocal(out, page, mkLocal, m.value);
      default: return false;
    }
  }
};

const char* const kNav =
    "<header><nav><a href=index.html>Game</a> <a href=classes.html>Classes</a> "
    "<a href=sel.html>Selectors</a> <a href=kern.html>Kernel functions</a> "
    "<a href=glob.html>Globals</a></nav><div class=search><input id=search type=search "
    "placeholder=\"Search (press /)\" autocomplete=off aria-label=Search><ol id=hits></ol></div></header>\n";

void BeginPage(std::string& out, sv title) {
  out.append("<!DOCTYPE html>\n<html lang=en><head><meta charset=utf-8><title>");
  AppendHtml(out, title);
  out.append("</title><meta name=viewport content=\"width=device-width\"><link rel=stylesheet href=site.css>"
             "<script src=search-index.js defer></script><script src=site.js defer></script></head><body>\n");
  out.append(kNav);
}
void EndPage(std::string& out) { out.append("</body></html>\n"); }

void Link(std::string& out, sv href, sv text) {
  out.append("<a href=").append(href).append(">");
  AppendHtml(out, text);
  out.append("</a>");
}

// The page of a script: its listing's text, every place given its id and every reference
// that names something the site shows made a link.
// The page goes to `sink` a piece at a time, whenever `out` holds kPiece bytes, so that one
// small buffer serves every page.
constexpr size_t kPiece = 1 << 16;
// Room for the longest tag a mark makes: "<a href=" and the longest href ("NNN.html#method_XXXX",
// or a ten-digit number) and ">".
constexpr size_t kTagRoom = 64;

// A page's bytes, gathered in one buffer that goes to the file whenever it is full.
class TPageOut {
 public:
  TPageOut(std::string& buffer, TOutputSink& sink) : buffer_(buffer), sink_(sink) {
    if (buffer_.size() < 2 * kPiece) buffer_.resize(2 * kPiece);
  }
  // Room for n bytes at the end; Commit says how many were written.
  char* Room(size_t n) {
    if (used_ + n > buffer_.size()) {
      Flush();
      if (n > buffer_.size()) buffer_.resize(n);
    }
    return buffer_.data() + used_;
  }
  void Commit(const char* end) { used_ = static_cast<size_t>(end - buffer_.data()); }
  void Put(sv bytes) {
    char* at = Room(bytes.size());
    std::memcpy(at, bytes.data(), bytes.size());
    used_ += bytes.size();
  }
  // Listing bytes [from, to) as page text; bytes up to `readable` may be read in passing.
  void Text(const char* from, const char* to, const char* readable) {
    constexpr size_t kStep = 4096;
    while (from < to) {
      const char* stop = to - from > static_cast<ptrdiff_t>(kStep) ? from + kStep : to;
      Commit(EscapeHtml(Room(HtmlRoom(static_cast<size_t>(stop - from))), from, stop, readable));
      from = stop;
    }
  }
  bool Finish() {
    Flush();
    return ok_;
  }

 private:
  void Flush() {
    if (used_ != 0) ok_ = sink_.Write(sv(buffer_.data(), used_)) && ok_;
    used_ = 0;
  }
  std::string& buffer_;
  TOutputSink& sink_;
  size_t used_ = 0;
  bool ok_ = true;
};

// The page of a script: its listing's text, every place given its id and every reference
// that names something the site shows made a link. `readable` ends the bytes after the text
// that may be read in passing.
bool ScriptPage(std::string& buffer, std::string& scratch, TOutputSink& sink, const TListingFacts& f, sv text,
                const char* readable, const TGameIndex& index) {
  TPageOut out(buffer, sink);
  scratch.clear();
  BeginPage(scratch, "Script " + std::to_string(f.number));
  scratch.append("<pre id=listing>\n");
  out.Put(scratch);
  std::set<uint32_t> given;  // only when some place is named twice
  const char* const base = text.data();
  size_t at = 0;
  ForEachMark(f.marks, [&](const TPlacedMark& p) {
    if (p.begin < at || p.end > text.size() || p.begin > p.end) return;
    const size_t begin = static_cast<size_t>(p.begin);
    const size_t end = static_cast<size_t>(p.end);
    out.Text(base + at, base + begin, readable);
    at = end;
    scratch.clear();
    if (IsPlace(p.kind)) {
      if (f.repeatedAnchors && !given.insert(TListingFacts::Key(p.kind, p.value)).second) {
        out.Text(base + begin, base + end, readable);
        return;
      }
      TCharOut tag{out.Room(kTagRoom)};
      tag.append("<a id=");
      AppendAnchorId(tag, p.kind, p.value);
      tag.push_back('>');
      out.Commit(tag.at);
      out.Text(base + begin, base + end, readable);
      for (uint32_t s = 1; p.kind == mkLocal && s < p.extra && p.value + s <= 0xFFFF; ++s) {
        TCharOut slot{out.Room(kTagRoom)};
        slot.append("<i id=");
        AppendAnchorId(slot, mkLocal, p.value + s);
        slot.append("></i>");
        out.Commit(slot.at);
      }
      out.Put("</a>");
      return;
    }
    TCharOut tag{out.Room(kTagRoom)};
    tag.append("<a href=");
    const TMark m{0, 0, p.value, p.extra, p.kind};
    if (index.AppendHref(tag, f, m, text.substr(begin, end - begin))) {
      tag.push_back('>');
      out.Commit(tag.at);
      out.Text(base + begin, base + end, readable);
      out.Put("</a>");
    } else {
      out.Text(base + begin, base + end, readable);
    }
  });
  out.Text(base + std::min(at, text.size()), base + text.size(), readable);
  scratch.assign("</pre>\n");
  EndPage(scratch);
  out.Put(scratch);
  return out.Finish();
}

void TextPage(std::string& out, sv title, sv text) {
  out.clear();
  BeginPage(out, title);
  out.append("<pre id=listing>\n");
  AppendHtml(out, text);
  out.append("</pre>\n");
  EndPage(out);
}

std::string VocabPageName(const std::string& fileName) {
  return fileName.substr(0, fileName.find('.')) + ".html";
}

}  // namespace

namespace {

// Passes everything on to the file, and reads a listing's facts on the way; once the file
// is whole, the builder is told where it is and what it holds.
class TReadingSink : public TOutputSink {
 public:
  TReadingSink(std::unique_ptr<TOutputSink> inner, TSiteBuilder& builder, std::string path,
               std::optional<int> number)
      : inner_(std::move(inner)), builder_(builder), path_(std::move(path)) {
    if (number) reader_.emplace(*number, builder.Memory());
  }
  bool Write(std::string_view bytes) override {
    ok_ = inner_->Write(bytes) && ok_;
    if (ok_ && reader_) reader_->Feed(bytes);
    return ok_;
  }
  bool Close() override {
    ok_ = inner_->Close() && ok_;
    if (ok_ && !closed_) builder_.Keep(path_, reader_ ? reader_->Finish() : nullptr);
    closed_ = true;
    return ok_;
  }

 private:
  std::unique_ptr<TOutputSink> inner_;
  TSiteBuilder& builder_;
  std::string path_;
  std::optional<TListingReader> reader_;
  bool ok_ = true;
  bool closed_ = false;
};

// "012.sca" gives 12; other names nothing.
std::optional<int> ListingNumber(sv name) {
  if (name.size() != 7 || name.substr(3) != ".sca") return std::nullopt;
  int n = 0;
  for (size_t i = 0; i < 3; ++i) {
    if (name[i] < '0' || name[i] > '9') return std::nullopt;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

bool IsVocabularyListing(sv name) {
  return name == "vocab000.txt" || name == "vocab900.txt" || name == "vocab996.txt" || name == "vocab997.txt" ||
         name == "vocab999.txt";
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Hands out pieces of one large block, never taking one back until the block is reset;
// what does not fit (or asks for more alignment than it keeps) comes from the heap.
class TArena final : public std::pmr::memory_resource {
 public:
  explicit TArena(size_t bytes) : block_(bytes) {}
  // Only when nothing handed out lives any more.
  void Reset() { used_ = 0; }

 private:
  static constexpr size_t kAlign = alignof(std::max_align_t);
  void* do_allocate(size_t bytes, size_t alignment) override {
    if (block_.Data() && alignment <= kAlign && bytes <= block_.Size()) {
      const size_t need = (bytes + kAlign - 1) & ~(kAlign - 1);
      const size_t at = used_.fetch_add(need, std::memory_order_relaxed);
      if (at <= block_.Size() - need) return block_.Data() + at;
    }
    return std::pmr::new_delete_resource()->allocate(bytes, alignment);
  }
  void do_deallocate(void* p, size_t bytes, size_t alignment) override {
    const auto* at = static_cast<const char*>(p);
    if (block_.Data() && at >= block_.Data() && at < block_.Data() + block_.Size()) return;
    std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
  }
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

  platform::TLargeBlock block_;
  std::atomic<size_t> used_{0};
};

// Room for the facts of the largest games many times over; only what is used is ever touched.
constexpr size_t kArenaBytes = size_t{1} << 30;

TSiteBuilder::TSiteBuilder() : arena_(std::make_unique<TArena>(sizeof(void*) >= 8 ? kArenaBytes : kArenaBytes / 16)) {}

std::pmr::memory_resource* TSiteBuilder::Memory() { return arena_.get(); }
TSiteBuilder::~TSiteBuilder() = default;

void TSiteBuilder::Attach(TRunContext& run) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    scripts_.clear();
    vocabularies_.clear();
    arena_->Reset();
  }
  inner_ = run.OpenOutput;
  run.OpenOutput = [this, inner = inner_](const std::string& path,
                                            std::string* refusal) -> std::unique_ptr<TOutputSink> {
    std::unique_ptr<TOutputSink> sink = inner ? inner(path, refusal) : nullptr;
    const std::string name = BaseName(path);
    const std::optional<int> number = ListingNumber(name);
    if (!sink || (!number && !IsVocabularyListing(name))) return sink;
    return std::make_unique<TReadingSink>(std::move(sink), *this, path, number);
  };
}

void TSiteBuilder::Detach(TRunContext& run) {
  if (inner_) run.OpenOutput = inner_;
}

void TSiteBuilder::Keep(const std::string& path, std::unique_ptr<TListingFacts> facts) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (facts) {
    facts->path = path;
    const int number = facts->number;
    scripts_[number] = std::move(facts);
  } else {
    vocabularies_[BaseName(path)] = path;
  }
}

std::string TSiteBuilder::SiteFolder(const std::string& outputDirectory) {
  return platform::JoinPath(outputDirectory, "html");
}
std::string TSiteBuilder::IndexPage(const std::string& outputDirectory) {
  return platform::JoinPath(SiteFolder(outputDirectory), "index.html");
}

namespace {

struct TSiteFiles {
  const TRunContext& run;
  const std::function<std::unique_ptr<TOutputSink>(const std::string&, std::string*)>& open;
  std::string folder;
  bool ok = true;
  void Put(const std::string& name, sv bytes) {
    Make(name, [&](TOutputSink& sink) { return sink.Write(bytes); });
  }
  // `write(sink)` writes the file's bytes; false when a write failed.
  template <typename F>
  void Make(const std::string& name, F&& write) {
    const std::string path = platform::JoinPath(folder, name);
    std::string refusal;
    std::unique_ptr<TOutputSink> sink = open ? open(path, &refusal) : nullptr;
    if (!sink) {
      run.ReportListingFailure(refusal.empty() ? "** Error: Unable To Open Output File: " + path + "!"
                                               : "** Error: " + refusal + "!");
      ok = false;
      return;
    }
    const bool written = write(*sink);
    if (!sink->Close() || !written) {
      run.ReportListingFailure("** Error: Unable to write file " + path + "!");
      ok = false;
    }
  }
};

// A link to a routine of a script's page: "NNN routine" (or the routine alone) to
// NNN.html#routine; to the page itself when the routine has no id (before the first one).
void AppendRoutineLink(std::string& out, int script, sv routine, bool withScript = true) {
  out.append("<a href=");
  AppendPage(out, script);
  if (!routine.empty()) out.append("#").append(routine);
  out.push_back('>');
  if (withScript) AppendNum3(out, script);
  if (!routine.empty()) {
    if (withScript) out.push_back(' ');
    AppendHtml(out, routine);
  }
  out.append("</a>");
}

// A link to the declaration of ordinal `k` in a script's page, showing `name`.
void AppendDeclLink(std::string& out, int script, uint32_t k, sv name) {
  out.append("<a href=");
  AppendPage(out, script);
  out.append("#d");
  AppendNumber(out, k);
  out.push_back('>');
  AppendHtml(out, name);
  out.append("</a>");
}

// A link to a script's page, showing its number.
void AppendScriptLink(std::string& out, int script) {
  out.append("<a href=");
  AppendPage(out, script);
  out.push_back('>');
  AppendNum3(out, script);
  out.append("</a>");
}

}  // namespace

bool TSiteBuilder::Write(const TRunContext& run) {
  const std::lock_guard<std::mutex> lock(mutex_);
  TSiteFiles files{run, inner_, SiteFolder(run.OutputDirectory)};
  if (!platform::MakeFolder(files.folder)) {
    run.ReportListingFailure("** Error: Unable to make folder " + files.folder + "!");
    return false;
  }
  const TGameIndex index(scripts_);

  files.Put("site.css", kSiteCss);
  files.Put("site.js", kSiteJs);

  size_t classes = 0, objects = 0, procedures = 0, strings = 0;
  std::string pageText;          // one buffer for every script page
  std::pmr::vector<uint8_t> listing(Memory());  // and one for every listing read back
  std::string scratch;           // a tag at a time
  pageText.reserve(kPiece + (kPiece >> 2));
  uint64_t longest = 0;
  for (const auto& script : scripts_) longest = std::max(longest, script.second->size);
  listing.reserve(static_cast<size_t>(std::min<uint64_t>(longest, 1u << 24)) + 16);
  for (const auto& script : scripts_) {
    // Named apart: lambdas below take them, which structured bindings cannot be for every compiler.
    const int n = script.first;
    const auto& facts = script.second;
    // The listing as it is on the disk now: the page shows exactly the file beside it.
    if (!platform::ReadRegularFileInto(facts->path, listing)) {
      run.ReportListingFailure("** Error: Unable to read " + facts->path + " for its page!");
      files.ok = false;
      continue;
    }
    // Sixteen bytes past the end that the escaping may read in passing.
    const size_t size = listing.size();
    listing.resize(size + 16);
    const sv text(reinterpret_cast<const char*>(listing.data()), size);
    const char* readable = text.data() + size + 16;
    files.Make(PageOf(n), [&](TOutputSink& sink) {
      if (text.size() == facts->size) return ScriptPage(pageText, scratch, sink, *facts, text, readable, index);
      // Changed since the run wrote it: its marks are read again from what is there now.
      TListingReader again(n, Memory());
      again.Feed(text);
      return ScriptPage(pageText, scratch, sink, *again.Finish(), text, readable, index);
    });
    for (const TDeclFacts& d : facts->decls) ++(d.isClass ? classes : objects);
    procedures += facts->procedures.size();
    strings += facts->strings.size();
  }

  // Search entries: label, kind, page. The other pages are made in the same buffer.
  files.Make("search-index.js", [&](TOutputSink& sink) {
    std::string& search = pageText;
    bool written = true;
    search.assign("var VL_SEARCH=[");
    auto entry = [&](sv label, sv kind, sv href) {
      search.append("[\"");
      AppendScriptString(search, label);
      search.append("\",\"").append(kind).append("\",\"").append(href).append("\"],\n");
      if (search.size() >= kPiece) {
        written = sink.Write(search) && written;
        search.clear();
      }
    };
    for (const auto& [n, facts] : scripts_) {
      const std::string page = PageOf(n);
      entry("script " + Num3(n), "script", page);
      for (uint32_t k = 0; k < facts->decls.size(); ++k) {
        const TDeclFacts& d = facts->decls[k];
        entry(d.name, d.isClass ? "class" : "object", page + "#d" + std::to_string(k));
      }
      for (uint32_t p : facts->procedures)
        entry("proc_" + Hex4(p) + " (" + Num3(n) + ")", "procedure", page + "#proc_" + Hex4(p));
      for (const auto& [offset, shown] : facts->strings) entry(shown, "string", page + "#string_" + Hex4(offset));
    }
    for (uint32_t id = 0; id < index.selectorIds.size(); ++id)
      entry(index.selectorIds.names[id], "selector", "sel.html#s" + std::to_string(id));
    search.append("];\n");
    return sink.Write(search) && written;
  });

  // Vocabulary listings.
  std::string vocabLinks;
  for (const auto& [name, path] : vocabularies_) {
    if (!platform::ReadRegularFileInto(path, listing)) continue;
    const sv text(reinterpret_cast<const char*>(listing.data()), listing.size());
    TextPage(pageText, name, text);
    files.Put(VocabPageName(name), pageText);
    if (!vocabLinks.empty()) vocabLinks.append(" ");
    Link(vocabLinks, VocabPageName(name), name);
  }

  // Globals: who reads and writes each.
  std::map<uint32_t, std::vector<std::pair<int, std::pair<uint32_t, sv>>>> globals;
  for (const auto& [n, facts] : scripts_)
    for (const auto& [g, use] : facts->globals) globals[g].emplace_back(n, std::pair<uint32_t, sv>(use.first, use.second));
  const TListingFacts* script0 = index.Script(0);
  if (script0)
    for (const uint32_t key : script0->anchors)
      if ((key >> 16) == mkLocal) globals.try_emplace(key & 0xFFFF);

  // The game's front page.
  {
    std::string& out = pageText;
    out.clear();
    BeginPage(out, "Game");
    out.append("<main><h1>Game</h1>\n<p class=generation>");
    AppendHtml(out, generationLine_);
    out.append("</p>\n<p>");
    out.append(std::to_string(scripts_.size()) + " scripts, " + std::to_string(classes) + " classes, " +
               std::to_string(objects) + " objects, " + std::to_string(procedures) + " procedures, " +
               std::to_string(strings) + " strings, " + std::to_string(index.selectorIds.size()) +
               " selectors named, " + std::to_string(index.kernelIds.size()) + " kernel functions called, " +
               std::to_string(globals.size()) + " global variables.");
    out.append("</p>\n<p>Indexes: <a href=classes.html>class tree</a>, <a href=sel.html>selectors</a>, "
               "<a href=kern.html>kernel functions</a>, <a href=glob.html>global variables</a>.");
    if (!vocabLinks.empty()) out.append(" Vocabulary listings: ").append(vocabLinks).append(".");
    out.append("</p>\n<table><thead><tr><th>Script<th>Classes<th>Objects</thead><tbody>\n");
    std::string classCell, objectCell;
    for (const auto& [n, facts] : scripts_) {
      out.append("<tr><td>");
      AppendScriptLink(out, n);
      classCell.clear();
      objectCell.clear();
      for (uint32_t k = 0; k < facts->decls.size(); ++k) {
        const TDeclFacts& d = facts->decls[k];
        std::string& cell = d.isClass ? classCell : objectCell;
        if (!cell.empty()) cell.append(", ");
        AppendDeclLink(cell, n, k, d.name);
      }
      out.append("<td>").append(classCell).append("<td>").append(objectCell).append("\n");
    }
    out.append("</tbody></table></main>\n");
    EndPage(out);
    files.Put("index.html", out);
  }

  // The class tree: each class under its superclass; classes whose superclass no listing
  // declares are roots.
  {
    struct TNode {
      int script;
      uint32_t ordinal;
      const TDeclFacts* decl;
    };
    std::map<std::string, std::vector<TNode>, std::less<>> children;
    std::vector<TNode> roots, all;
    for (const auto& [n, facts] : scripts_)
      for (uint32_t k = 0; k < facts->decls.size(); ++k)
        if (facts->decls[k].isClass) all.push_back({n, k, &facts->decls[k]});
    for (const TNode& node : all) {
      if (node.decl->super.empty() || !index.classes.count(sv(node.decl->super))) roots.push_back(node);
      else children[std::string(node.decl->super)].push_back(node);
    }
    std::string& out = pageText;
    out.clear();
    BeginPage(out, "Class tree");
    out.append("<main><h1>Class tree</h1>\n");
    std::set<std::pair<int, uint32_t>> shown;
    // Depth first without recursion; a name met again (a cycle, or twin names) is not
    // gone into twice.
    auto tree = [&](const std::vector<TNode>& top) {
      std::vector<std::pair<const std::vector<TNode>*, size_t>> stack{{&top, 0}};
      out.append("<ul class=tree>\n");
      while (!stack.empty()) {
        auto& [list, i] = stack.back();
        if (i == list->size()) {
          stack.pop_back();
          out.append("</ul>\n");
          if (!stack.empty()) out.append("</li>\n");
          continue;
        }
        const TNode node = (*list)[i++];
        out.append("<li>");
        AppendDeclLink(out, node.script, node.ordinal, node.decl->name);
        out.append(" <small>(" + Num3(node.script) + ")</small>");
        const auto kids = children.find(sv(node.decl->name));
        const bool first = shown.insert({node.script, node.ordinal}).second;
        const bool isPrimary =
            index.classes.find(sv(node.decl->name))->second == std::make_pair(node.script, node.ordinal);
        if (first && isPrimary && kids != children.end()) {
          out.append("\n<ul>\n");
          stack.emplace_back(&kids->second, 0);
          continue;
        }
        out.append("</li>\n");
      }
    };
    tree(roots);
    std::vector<TNode> unreached;
    for (const TNode& node : all)
      if (!shown.count({node.script, node.ordinal})) unreached.push_back(node);
    if (!unreached.empty()) {
      out.append("<h2>Classes in a cycle of superclasses</h2>\n");
      tree(unreached);
    }
    out.append("</main>\n");
    EndPage(out);
    files.Put("classes.html", out);
  }

  // Selectors: the classes that have each as a property, the classes and objects that have
  // it as a method, and the scripts that send it.
  {
    const size_t count = index.selectorIds.size();
    std::vector<std::string> properties(count), methods(count), senders(count);
    for (const auto& script : scripts_) {
      // Named apart: lambdas below take them, which structured bindings cannot be for every compiler.
      const int n = script.first;
      const auto& facts = script.second;
      for (uint32_t k = 0; k < facts->decls.size(); ++k) {
        const TDeclFacts& d = facts->decls[k];
        d.ForEachSelector([&](sv selector, bool isMethod) {
          std::string& cell = (isMethod ? methods : properties)[*index.selectorIds.Find(selector)];
          if (!cell.empty()) cell.append(", ");
          AppendDeclLink(cell, n, k, d.name);
        });
      }
      ForEachLine(facts->sends, [&](sv selector, size_t) {
        std::string& cell = senders[*index.selectorIds.Find(selector)];
        if (!cell.empty()) cell.append(" ");
        AppendScriptLink(cell, n);
      });
    }
    std::string& out = pageText;
    out.clear();
    BeginPage(out, "Selectors");
    out.append("<main><h1>Selectors</h1>\n<dl>\n");
    for (uint32_t id = 0; id < count; ++id) {
      out.append("<dt id=s" + std::to_string(id) + ">");
      AppendHtml(out, index.selectorIds.names[id]);
      out.append("</dt>");
      if (!properties[id].empty()) out.append("<dd>Property of: ").append(properties[id]).append("</dd>");
      if (!methods[id].empty()) out.append("<dd>Method of: ").append(methods[id]).append("</dd>");
      if (!senders[id].empty()) out.append("<dd>Sent by: ").append(senders[id]).append("</dd>");
      out.append("\n");
    }
    out.append("</dl></main>\n");
    EndPage(out);
    files.Put("sel.html", out);
  }

  // Kernel functions and the routines that call them.
  {
    std::vector<std::string> places(index.kernelIds.size());
    for (const auto& [n, facts] : scripts_) {
      std::map<std::pair<sv, sv>, unsigned> calls;  // kernel, routine -> count
      std::vector<std::pair<sv, sv>> order;
      for (const auto& [kernel, routine] : facts->kernelCalls) {
        const std::pair<sv, sv> call(kernel, routine);
        if (calls[call]++ == 0) order.push_back(call);
      }
      for (const auto& call : order) {
        std::string& cell = places[*index.kernelIds.Find(call.first)];
        cell.append(cell.empty() ? "" : ", ");
        AppendRoutineLink(cell, n, call.second);
        if (calls[call] > 1) cell.append(" <small>×" + std::to_string(calls[call]) + "</small>");
      }
    }
    std::string& out = pageText;
    out.clear();
    BeginPage(out, "Kernel functions");
    out.append("<main><h1>Kernel functions</h1>\n<dl>\n");
    for (uint32_t id = 0; id < index.kernelIds.size(); ++id) {
      out.append("<dt id=k" + std::to_string(id) + ">");
      AppendHtml(out, index.kernelIds.names[id]);
      out.append("</dt><dd>").append(places[id]).append("</dd>\n");
    }
    out.append("</dl></main>\n");
    EndPage(out);
    files.Put("kern.html", out);
  }

  // Global variables: script 0's variables, with the scripts that read or write each.
  {
    std::string& out = pageText;
    out.clear();
    BeginPage(out, "Global variables");
    out.append("<main><h1>Global variables</h1>\n<table><thead><tr><th>Variable<th>Read by<th>Written by</thead><tbody>\n");
    for (const auto& [g, uses] : globals) {
      const std::string name = "global_" + Hex4(g);
      out.append("<tr id=g" + Hex4(g) + "><td>");
      if (script0 && script0->Has(mkLocal, g)) Link(out, "000.html#local_" + Hex4(g), name);
      else out.append(name);
      for (const uint32_t bit : {1u, 2u}) {
        out.append("<td>");
        bool any = false;
        for (const auto& [n, use] : uses) {
          if (!(use.first & bit)) continue;
          if (any) out.append(", ");
          AppendRoutineLink(out, n, use.second);
          any = true;
        }
      }
      out.append("\n");
    }
    out.append("</tbody></table></main>\n");
    EndPage(out);
    files.Put("glob.html", out);
  }
  return files.ok;
}

}  // namespace vl::site
