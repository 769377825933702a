#include "decompile/print.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <unordered_map>

#include "base/format.hpp"
#include "bytecode/opcodes.hpp"

namespace vl::decompile {
namespace {

constexpr size_t kLineWidth = 80;
constexpr char kIndent[] = "    ";  // one level of indentation (a literal: its length is known)

struct TPrintFail {
  const char* why;
};

std::string_view BinaryName(uint8_t op) {
  static constexpr std::string_view kNames[] = {"~",  "+",  "-",  "*",  "/",  "mod", ">>", "<<", "^",  "&",  "|",  "neg",
                                           "not", "==", "!=", ">",  ">=", "<",   "<=", "u>", "u>=", "u<", "u<="};
  return op < sizeof(kNames) / sizeof(kNames[0]) ? kNames[op] : "?";
}

constexpr auto kSymbolChars = [] {
  std::array<bool, 256> t{};
  for (int c = '!'; c < 0x7F; ++c) t[static_cast<size_t>(c)] = true;
  for (const char c : std::string_view("()\"';{}[]`|,@#")) t[static_cast<unsigned char>(c)] = false;
  return t;
}();
bool IsSymbolChar(char c) { return kSymbolChars[static_cast<unsigned char>(c)]; }

// The printer's text: appends without std::string's checks per call (a literal's length is
// known where it is written, and it is copied with moves of that size, not a call). It
// writes into a string, its own or the caller's, from where that string ended; the string
// is grown a step of at most kStep bytes at a time (a step is cleared, and a step that
// large is cleared with vector stores), and cut to what was written by Finish().
class TText {
 public:
  explicit TText(size_t room = 256) : store_(&own_), base_(0), step_(std::min(room, kStep)) { Grow(room); }
  // Appends to `into` (its text so far stays; offsets count from its end).
  explicit TText(std::string& into) : store_(&into), base_(into.size()), step_(kStep) { Grow(kStep); }
  TText(const TText&) = delete;
  TText& operator=(const TText&) = delete;

  size_t size() const { return static_cast<size_t>(end_ - data_); }
  bool empty() const { return end_ == data_; }
  const char* data() const { return data_; }
  char* data() { return data_; }
  char back() const { return end_[-1]; }
  char operator[](size_t i) const { return data_[i]; }
  char& operator[](size_t i) { return data_[i]; }
  std::string_view View() const { return {data_, size()}; }
  void pop_back() { --end_; }
  // Only ever cut shorter.
  void resize(size_t n) { end_ = data_ + n; }
  // Appends to the end of `into` from here on.
  void Restart(std::string& into) {
    store_ = &into;
    base_ = into.size();
    step_ = kStep;
    data_ = end_ = cap_ = nullptr;
    Grow(kStep);
  }
  // The string cut to what was written; the text stays usable.
  std::string& Finish() {
    store_->resize(base_ + size());
    cap_ = end_;
    return *store_;
  }

  // Room for `n` more bytes, so that up to that many may be written at End() and then
  // Advance()d past without a check each.
  [[gnu::always_inline]] void Room(size_t n) {
    if (static_cast<size_t>(cap_ - end_) < n) Grow(n);
  }
  char* End() { return end_; }
  void Advance(size_t n) { end_ += n; }

  [[gnu::always_inline]] TText& operator+=(char c) {
    if (end_ == cap_) Grow(1);
    *end_++ = c;
    return *this;
  }
  template <size_t N>
  [[gnu::always_inline]] TText& operator+=(const char (&literal)[N]) {
    Room(N - 1);
    std::memcpy(end_, literal, N - 1);
    end_ += N - 1;
    return *this;
  }
  [[gnu::always_inline]] TText& operator+=(std::string_view text) {
    Append(text.data(), text.size());
    return *this;
  }
  [[gnu::always_inline]] TText& operator+=(const std::string& text) {
    Append(text.data(), text.size());
    return *this;
  }
  [[gnu::always_inline]] void Append(const char* from, size_t n) {
    Room(n);
    Copy(end_, from, n);
    end_ += n;
  }
  void append(size_t n, char c) {
    Room(n);
    std::memset(end_, c, n);
    end_ += n;
  }
  // Bytes [from, to) replaced by `with`.
  void replace(size_t from, size_t to, std::string_view with) {
    const size_t tail = size() - to;
    if (with.size() > to - from) Room(with.size() - (to - from));
    char* d = data_;
    std::memmove(d + from + with.size(), d + to, tail);
    std::memcpy(d + from, with.data(), with.size());
    end_ = d + from + with.size() + tail;
  }
  // The first `c` at or after `from`, or npos.
  size_t find(char c, size_t from) const {
    if (from >= size()) return std::string::npos;
    const void* hit = std::memchr(data_ + from, c, size() - from);
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - data_) : std::string::npos;
  }

  // n bytes from `from` to `to`: most names and words are short, and are copied with two
  // moves that may overlap instead of a call.
  [[gnu::always_inline]] static void Copy(char* to, const char* from, size_t n) {
    if (n >= 8) {
      if (n > 16) {
        std::memcpy(to, from, n);
        return;
      }
      uint64_t head, tail;
      std::memcpy(&head, from, 8);
      std::memcpy(&tail, from + n - 8, 8);
      std::memcpy(to, &head, 8);
      std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4) {
      uint32_t head, tail;
      std::memcpy(&head, from, 4);
      std::memcpy(&tail, from + n - 4, 4);
      std::memcpy(to, &head, 4);
      std::memcpy(to + n - 4, &tail, 4);
    } else if (n > 0) {
      to[0] = from[0];
      to[n / 2] = from[n / 2];
      to[n - 1] = from[n - 1];
    }
  }

 private:
  static constexpr size_t kStep = 1536;
  [[gnu::noinline]] void Grow(size_t more) {
    const size_t used = size();
    std::string& s = *store_;
    s.resize(base_ + used + std::max(more, step_));
    step_ = std::min(2 * step_, kStep);
    data_ = s.data() + base_;
    end_ = data_ + used;
    cap_ = s.data() + s.size();
  }
  std::string own_;
  std::string* store_;
  size_t base_;
  size_t step_;
  char* data_ = nullptr;
  char* end_ = nullptr;
  char* cap_ = nullptr;
};

// A game name as a symbol, appended: bare when it is one, else in |bars| (a bar or backslash
// inside escaped).
void PutSymbol(TText& out, std::string_view name) {
  bool plain = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
  for (char c : name) plain = plain && IsSymbolChar(c);
  if (plain) {
    out += name;
    return;
  }
  out += '|';
  for (char c : name) {
    if (c == '|' || c == '\\') out += '\\';
    out += c;
  }
  out += '|';
}

// The same symbol into a string (its room kept).
void AssignSymbol(std::string& to, std::string_view name) {
  bool plain = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
  for (char c : name) plain = plain && IsSymbolChar(c);
  if (plain) {
    to.assign(name);
    return;
  }
  to.clear();
  TText s(to);
  PutSymbol(s, name);
  s.Finish();
}

// The same symbol as a string.
std::string Symbol(std::string_view name) {
  bool plain = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
  for (char c : name) plain = plain && IsSymbolChar(c);
  if (plain) return std::string(name);
  TText s(name.size() + 8);
  PutSymbol(s, name);
  return std::string(s.View());
}

// The digit pairs "00" to "99", and the hex digit pairs "00" to "FF".
constexpr auto kDecimalPairs = [] {
  std::array<char, 200> t{};
  for (int i = 0; i < 100; ++i) {
    t[2 * i] = static_cast<char>('0' + i / 10);
    t[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return t;
}();
constexpr auto kHexPairs = [] {
  std::array<char, 512> t{};
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (int i = 0; i < 256; ++i) {
    t[2 * i] = kDigits[i >> 4];
    t[2 * i + 1] = kDigits[i & 0xF];
  }
  return t;
}();

[[gnu::noinline]] void PutLongDecimal(TText& out, int64_t v) {
  char digits[24];
  const auto r = std::to_chars(digits, digits + sizeof digits, v);
  out.Append(digits, static_cast<size_t>(r.ptr - digits));
}

// Numbers below 10,000 from the table of digit pairs; others by to_chars. With `blank`, a
// blank before it.
[[gnu::always_inline]] inline void PutDecimal(TText& out, int64_t v, bool blank = false) {
  if (static_cast<uint64_t>(v) >= 10000) {
    if (blank) out += ' ';
    return PutLongDecimal(out, v);
  }
  out.Room(5);
  if (blank) {
    *out.End() = ' ';
    out.Advance(1);
  }
  char* e = out.End();
  const auto u = static_cast<unsigned>(v);
  if (u < 10) {
    *e = static_cast<char>('0' + u);
    out.Advance(1);
  } else if (u < 100) {
    std::memcpy(e, &kDecimalPairs[2 * u], 2);
    out.Advance(2);
  } else if (u < 1000) {
    *e = static_cast<char>('0' + u / 100);
    std::memcpy(e + 1, &kDecimalPairs[2 * (u % 100)], 2);
    out.Advance(3);
  } else {
    std::memcpy(e, &kDecimalPairs[2 * (u / 100)], 2);
    std::memcpy(e + 2, &kDecimalPairs[2 * (u % 100)], 2);
    out.Advance(4);
  }
}

// Four hex digits, upper case.
[[gnu::always_inline]] inline void PutHex4(TText& out, uint32_t v) {
  out.Room(4);
  char* e = out.End();
  std::memcpy(e, &kHexPairs[2 * ((v >> 8) & 0xFF)], 2);
  std::memcpy(e + 2, &kHexPairs[2 * (v & 0xFF)], 2);
  out.Advance(4);
}

// "proc_SSS_XXXX": the script at least three digits.
// (A script below 1000, the most, with one check of the room.)
void PutScriptProc(TText& out, unsigned script, uint32_t offset) {
  if (script >= 1000) {
    out += "proc_";
    PutDecimal(out, script);
    out += '_';
    PutHex4(out, offset);
    return;
  }
  out.Room(13);
  char* e = out.End();
  std::memcpy(e, "proc_", 5);
  e[5] = static_cast<char>('0' + script / 100);
  std::memcpy(e + 6, &kDecimalPairs[2 * (script % 100)], 2);
  e[8] = '_';
  std::memcpy(e + 9, &kHexPairs[2 * ((offset >> 8) & 0xFF)], 2);
  std::memcpy(e + 11, &kHexPairs[2 * (offset & 0xFF)], 2);
  out.Advance(13);
}

// A string literal as the language reads it back, appended.
// The bytes a string literal writes escaped.
constexpr auto kEscaped = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c) t[static_cast<size_t>(c)] = c < 0x20 || c >= 0x7F || c == '"' || c == '\\';
  return t;
}();

void PutQuoted(TText& out, std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += '"';
  size_t plain = 0;  // a run of bytes that need no escape is appended at once
  const auto flush = [&](size_t at) {
    out.Append(text.data() + plain, at - plain);
    plain = at + 1;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!kEscaped[c]) continue;
    if (c == '"') flush(i), out += "\\\"";
    else if (c == '\\') flush(i), out += "\\\\";
    else if (c == '\n') flush(i), out += "\\n";
    else if (c == '\t') flush(i), out += "\\t";
    else if (c < 0x20 || c >= 0x7F) flush(i), out += "\\x", out += kDigits[c >> 4], out += kDigits[c & 0xF];
  }
  out.Append(text.data() + plain, text.size() - plain);
  out += '"';
}

// An object's name in the source, appended.
void PutObjectSymbol(TText& out, const TModelObject& object) {
  if (object.symbol.empty()) PutSymbol(out, object.name);
  else out += object.symbol;
}

class TPrinter;
// `failedAt`, when given, is where the walk failed: the reason reads "at $XXXX, " then `why`.
void WriteAsm(TPrinter& p, const TRoutineCode& code, int first, int last, std::optional<uint16_t> failedAt,
              std::string_view why, int depth);

// Writes straight into the caller's string: every name, number and line is appended where it
// stands in the file. A form with two layouts (one line, or a line each) is written once in the
// long layout and joined in place when it fits; a failed form is cut back. Marks, when kept, are
// byte ranges of that text, taken back and moved with the text they mark.
class TPrinter {
 public:
  // Writes at the end of `out`.
  TPrinter(const TScriptModel& model, const TNameContext& names, std::string& out, std::vector<TTextMark>* marks)
      : model_(model), names_(names), text_(out), marks_(marks) {
    exported_.clear();
    objectAt_.clear();
    used.clear();
    saidTexts.clear();
    objectSymbols_.resize(model_.objects.size());
    for (const TScriptModel::TExport& e : model_.exports)
      if (!e.isObject) exported_.push_back(e.value);
    std::sort(exported_.begin(), exported_.end());
    for (size_t o = 0; o < model_.objects.size(); ++o) {
      const TModelObject& object = model_.objects[o];
      if (object.symbol.empty()) AssignSymbol(objectSymbols_[o], object.name);
      else objectSymbols_[o] = object.symbol;
      objectAt_.emplace_back(object.address, static_cast<uint32_t>(o));
    }
    std::sort(objectAt_.begin(), objectAt_.end());
  }

  std::vector<unsigned>& used = Room().used;  // scripts whose exports or classes the text names, unordered
  bool fanHabits = false, originalHabits = false;

  TText& Out() { return text_; }
  // The text written so far, finished; the text and its marks go to the end of `into` and
  // to `marks` from here on.
  std::string& Restart(std::string& into, std::vector<TTextMark>* marks) {
    std::string& done = text_.Finish();
    text_.Restart(into);
    marks_ = marks;
    return done;
  }

  // ---- marks ----
  void Mark(size_t begin, TMarkKind kind, uint32_t value = 0, uint32_t extra = 0) {
    if (marks_) marks_->push_back({begin, text_.size(), value, extra, kind});
  }
  // The same, ending at `end`.
  void Mark(size_t begin, TMarkKind kind, uint32_t value, uint32_t extra, size_t end) {
    if (marks_) marks_->push_back({begin, end, value, extra, kind});
  }
  // The text from `at` on taken back, with its marks.
  void Rewind(size_t at) {
    text_.resize(at);
    if (marks_)
      while (!marks_->empty() && marks_->back().begin >= at) marks_->pop_back();
  }
  // Bytes [from, to) replaced by `with` (text that holds no mark).
  void Replace(size_t from, size_t to, std::string_view with) {
    text_.replace(from, to, with);
    if (!marks_) return;
    const int64_t delta = static_cast<int64_t>(with.size()) - static_cast<int64_t>(to - from);
    for (size_t k = marks_->size(); k-- > 0 && (*marks_)[k].begin >= to;) {
      (*marks_)[k].begin = static_cast<uint64_t>(static_cast<int64_t>((*marks_)[k].begin) + delta);
      (*marks_)[k].end = static_cast<uint64_t>(static_cast<int64_t>((*marks_)[k].end) + delta);
    }
  }

  // ---- names ----
  // The selector's symbol, or nullptr when it has no name. Each selector's symbol is made
  // once per name context (one per worker).
  const std::string* SelectorOrNull(uint16_t s) const {
    const std::vector<std::string>& cache = names_.selectorSymbols;
    if (s < cache.size() && !cache[s].empty()) return &cache[s];
    return MakeSelector(s);
  }
  [[gnu::noinline]] const std::string* MakeSelector(uint16_t s) const {
    std::vector<std::string>& cache = names_.selectorSymbols;
    const std::string_view* n = SelectorNameOf(*names_.vocab, s);
    if (!n) return nullptr;
    if (cache.size() <= s) cache.resize(size_t{s} + 1);
    cache[s] = Symbol(*n);
    return &cache[s];
  }
  const std::string& Selector(uint16_t s) const {
    const std::string* symbol = SelectorOrNull(s);
    if (!symbol) throw TPrintFail{"a selector without a name"};
    return *symbol;
  }
  // A kernel function's symbol (made once per name context), or nullptr when the kernel
  // table has no name for it.
  const std::string* KernelSymbol(uint32_t k) const {
    std::vector<std::string>& cache = names_.kernelSymbols;
    if (k < cache.size() && !cache[k].empty()) return &cache[k];
    const std::string_view* n = KernelName(*names_.vocab, k);
    if (!n) return nullptr;
    if (cache.size() <= k) cache.resize(size_t{k} + 1);
    cache[k] = Symbol(*n);
    return &cache[k];
  }
  // Messages of the system classes whose first argument is a selector to send on.
  static bool TakesSelector(std::string_view message) {
    switch (message.size()) {  // by length first: most messages are none of these
      case 7: return message == "allTrue" || message == "perform";
      case 9: return message == "firstTrue";
      case 10: return message == "respondsTo";
      case 13: return message == "eachElementDo";
      default: return false;
    }
  }
  bool IsProperty(uint16_t s) const {
    const uint16_t n = names_.vocab->halvesSelectors ? static_cast<uint16_t>(s >> 1) : s;
    return n < names_.propertySelectors.size() && names_.propertySelectors[n];
  }
  // The class's symbol (made once per name context) and, for a class of another script, that
  // script as used.
  const std::string& ClassName(uint32_t c) {
    std::vector<TNameContext::TClassSymbol>& cache = names_.classSymbols;
    if (c >= 0x10000) throw TPrintFail{"a class without a name"};
    if (c >= cache.size()) cache.resize(size_t{c} + 1);
    TNameContext::TClassSymbol& entry = cache[c];
    if (entry.script == TNameContext::TClassSymbol::kNotMade) {
      if (const std::string_view* n = SpeciesName(*names_.vocab, c)) {
        entry.symbol = Symbol(*n);
        const TClassEntry* e = ClassLocation(*names_.vocab, c);
        entry.script = e ? static_cast<int32_t>(e->scriptNumber) : TNameContext::TClassSymbol::kNoScript;
      } else {
        entry.script = TNameContext::TClassSymbol::kNoName;
      }
    }
    if (entry.script == TNameContext::TClassSymbol::kNoName) throw TPrintFail{"a class without a name"};
    if (entry.script >= 0 && static_cast<unsigned>(entry.script) != model_.number)
      Use(static_cast<unsigned>(entry.script));
    return entry.symbol;
  }
  // The script as one whose exports or classes the text names.
  void Use(unsigned script) {
    if (std::find(used.begin(), used.end(), script) == used.end()) used.push_back(script);
  }
  void PutClass(uint32_t c) {
    const size_t at = text_.size();
    text_ += ClassName(c);
    Mark(at, mkClassRef, c);
  }
  bool Exported(uint16_t offset) const { return std::binary_search(exported_.begin(), exported_.end(), offset); }
  // A procedure of this script by its offset.
  void PutProcName(uint16_t offset) {
    if (Exported(offset)) {
      PutScriptProc(text_, model_.number, offset);
    } else {  // "proc_XXXX" with one check of the room
      text_.Room(9);
      char* e = text_.End();
      std::memcpy(e, "proc_", 5);
      std::memcpy(e + 5, &kHexPairs[2 * ((offset >> 8) & 0xFF)], 2);
      std::memcpy(e + 7, &kHexPairs[2 * (offset & 0xFF)], 2);
      text_.Advance(9);
    }
  }
  // A variable's name; `access` bit 0 read, bit 1 written (globals' marks). Globals and
  // locals are written here (the name's head with one move, its digits from the table of
  // pairs); temporaries and parameters by PutFrameVar.
  // With `blank`, a blank before it.
  [[gnu::always_inline]] void PutVar(uint8_t type, int32_t number, uint32_t access = 1, bool blank = false) {
    TText& out = text_;
    if (type > 1) {
      if (blank) out += ' ';
      return PutFrameVar(type, number);
    }
    out.Room(17);
    if (blank) {
      *out.End() = ' ';
      out.Advance(1);
    }
    const size_t at = out.size();
    char* e = out.End();
    const bool global = type == 0 || scriptZero_;
    size_t head;
    if (global) {
      std::memcpy(e, "global_", 8);
      head = 7;
    } else {
      std::memcpy(e, "local_\0", 8);
      head = 6;
    }
    const auto v = static_cast<uint32_t>(number);
    std::memcpy(e + head, &kHexPairs[2 * ((v >> 8) & 0xFF)], 2);
    std::memcpy(e + head + 2, &kHexPairs[2 * (v & 0xFF)], 2);
    out.Advance(head + 4);
    if (marks_) {
      if (global) Mark(at, mkGlobal, v & 0xFFFF, access);
      else Mark(at, mkLocalVar, v & 0xFFFF);
    }
  }
  [[gnu::noinline]] void PutFrameVar(uint8_t type, int32_t number) {
    TText& out = text_;
    if (type == 2) {
      out += "temp";
      PutDecimal(out, number);
    } else if (number == 0) {
      out += "argc";
    } else {
      out += "param";
      PutDecimal(out, number);
    }
  }
  void PutPropertyName(int32_t offset) {
    if (!owner_ || offset < 0 || offset % 2 != 0) throw TPrintFail{"a property outside a method's object"};
    const auto index = static_cast<size_t>(offset / 2);
    if (model_.split || index >= owner_->fixedProperties) {
      if (index < owner_->propertySelectors.size() && owner_->propertySelectors[index] != 0xFFFF) {
        text_ += Selector(owner_->propertySelectors[index]);
        return;
      }
    } else {
      static constexpr std::string_view kFixed[] = {"species", "superClass", "-info-", "name"};
      text_ += kFixed[index];
      return;
    }
    throw TPrintFail{"a property without a name"};
  }
  void PutObject(size_t index) {
    const size_t at = text_.size();
    text_ += objectSymbols_[index];
    Mark(at, mkObjectRef, static_cast<uint32_t>(index));
  }
  // The said specs' texts as the text names them, by offset (set by WriteScriptSource): each
  // said spec's own words, or others where that text was met before.
  struct TSaidText {
    uint32_t at;
    const std::string* text;
  };
  std::vector<TSaidText>& saidTexts = Room().saidTexts;  // ascending by offset, one each
  // The said spec at `at` appended to `s`; nullptr, or why it cannot be written. `end`, when
  // given, gets the offset just past its end byte and `groups` its word groups.
  // `swapAt`/`swapWord`: the word written for that word token.
  const char* SaidInto(std::string& s, uint32_t at, uint32_t* end = nullptr, std::vector<uint16_t>* groups = nullptr,
                       size_t swapAt = SIZE_MAX, const std::string* swapWord = nullptr) const {
    s += '\'';
    uint32_t p = at;
    size_t words = 0;
    while (p < model_.data.Size() && p < at + 512) {
      const uint8_t b = model_.data.At(p++);
      if (b == 0xFF) {
        if (end) *end = p;
        s += '\'';
        return nullptr;
      }
      if (b >= 0xF0) {
        static constexpr char kOps[] = ",&/()[]#<>";
        if ((b & 0x0F) >= 10) return "a said spec with an unknown operator";
        s += kOps[b & 0x0F];
      } else {
        const auto group = static_cast<uint16_t>(b * 256 + model_.data.At(p++));
        if (groups) groups->push_back(group);
        if (words++ == swapAt && swapWord) {
          s += *swapWord;
        } else if (const std::string* unique = names_.GroupWord(group)) {
          s += *unique;
        } else {
          std::string word = WordGroupName(*names_.vocab, group);
          if (word.rfind("vocgroup[", 0) == 0) return "a said spec with an unknown word";
          s += word;
        }
      }
    }
    return "a said spec without its end";
  }
  // The said spec at `at` as the text names it, appended; false when it cannot be written
  // (`why` says why).
  bool PutSaid(uint32_t at, const char** why = nullptr) {
    const auto it = std::lower_bound(saidTexts.begin(), saidTexts.end(), at,
                                     [](const TSaidText& t, uint32_t v) { return t.at < v; });
    if (it != saidTexts.end() && it->at == at) {
      text_ += *it->text;
      return true;
    }
    std::string text;
    const char* fail = SaidInto(text, at);
    if (fail) {
      if (why) *why = fail;
      return false;
    }
    text_ += text;
    return true;
  }
  // What an address names: an object (the first at that address), a string or a said spec.
  TAddressName Name(uint32_t address) const {
    // (Searched only between the first and last object's address.)
    if (!objectAt_.empty() && address >= objectAt_.front().first && address <= objectAt_.back().first) {
      const auto it = std::lower_bound(objectAt_.begin(), objectAt_.end(), address,
                                       [](const std::pair<uint16_t, uint32_t>& o, uint32_t v) { return o.first < v; });
      if (it != objectAt_.end() && it->first == address) return {TAddressKind::Object, address, it->second};
    }
    if (model_.split) {
      if (std::binary_search(model_.splitStringStarts.begin(), model_.splitStringStarts.end(), address))
        return {TAddressKind::String, address, 0};
      return {};
    }
    for (const auto& [s, e] : model_.stringRanges)
      if (address >= s && address < e) return {TAddressKind::String, address, 0};
    for (const auto& [s, e] : model_.saidRanges)
      if (address >= s && address < e) return {TAddressKind::Said, address, 0};
    return {};
  }
  // The relocation table's words from an offset on, asked in ascending order.
  class TRelocations {
   public:
    TRelocations(const std::vector<uint16_t>& words, uint32_t from)
        : it_(std::lower_bound(words.begin(), words.end(), from)), end_(words.end()) {}
    bool Listed(uint32_t at) {
      while (it_ != end_ && *it_ < at) ++it_;
      return it_ != end_ && *it_ == at;
    }

   private:
    std::vector<uint16_t>::const_iterator it_, end_;
  };
  TRelocations RelocationsFrom(uint32_t at) const { return TRelocations(model_.relocations, at); }
  // A property's or local's value: the string, said spec or object it names when the
  // relocation table lists its word (so that it is stored and listed again), else the number.
  [[gnu::always_inline]] void PutDataWord(uint16_t value, bool relocated) {
    if (relocated) return PutRelocatedWord(value);
    PutDecimal(text_, value);
  }
  [[gnu::noinline]] void PutRelocatedWord(uint16_t value) {
    const TAddressName a = Name(value);
    if (a.kind == TAddressKind::Object) return PutObject(a.index);
    if (a.kind == TAddressKind::String) return PutQuoted(text_, model_.TextAt(a.at));
    if (a.kind == TAddressKind::Said && PutSaid(a.at)) return;
    PutDecimal(text_, value);
  }

  // ---- expressions, on one line ----
  // The expression appended; `access` is how a variable it names is used (globals' marks).
  // Variables and numbers, most of what is written, are written here; the rest by kind in
  // functions of their own, so that the common case costs no large frame.
  [[gnu::always_inline]] void Put(TNodeId id, uint32_t access = 1) { Put(id, N(id), access); }
  [[gnu::always_inline]] void Put(TNodeId id, const TNode& n, uint32_t access = 1) {
    if (n.kind == TNodeKind::Var && n.kids.empty()) return PutVar(n.op, n.value, access);
    switch (n.kind) {
      case TNodeKind::Num: return PutDecimal(text_, n.value);
      case TNodeKind::Self: text_ += "self"; return;
      case TNodeKind::Call: return PutCall(n);
      case TNodeKind::Send: return PutSend(n);
      case TNodeKind::Assign: return PutAssign(n);
      case TNodeKind::IncDec: return PutIncDec(n);
      default: return PutNode(id, n, access);
    }
  }
  [[gnu::noinline]] void PutIncDec(const TNode& n) {
    TText& s = text_;
    if (n.op == 1) s += "(++ ";
    else s += "(-- ";
    Put(n.kids[0], 3);
    s += ')';
  }
  [[gnu::noinline]] void PutNode(TNodeId id, const TNode& n, uint32_t access) {
    TText& s = text_;
    switch (n.kind) {
      case TNodeKind::Num: PutDecimal(s, n.value); return;
      case TNodeKind::Var:
        if (n.kids.empty()) {
          PutVar(n.op, n.value, access);
          return;
        }
        s += '[';
        PutVar(n.op, n.value, access);
        s += ' ';
        Put(n.kids[0]);
        s += ']';
        return;
      case TNodeKind::Prop: PutPropertyName(n.value); return;
      case TNodeKind::Self: s += "self"; return;
      case TNodeKind::SuperRef: s += "super"; return;
      case TNodeKind::ClassRef: PutClass(static_cast<uint32_t>(n.value)); return;
      case TNodeKind::Address: PutAddress(n); return;
      case TNodeKind::VarAddress:
        if (n.kids.empty()) {
          s += '@';
          PutVar(n.op, n.value, 0);
          return;
        }
        s += "@[";
        PutVar(n.op, n.value, 0);
        s += ' ';
        Put(n.kids[0]);
        s += ']';
        return;
      case TNodeKind::Rest:
        s += "&rest";
        if (n.value != static_cast<int32_t>(params_) + 1) {
          s += ' ';
          PutVar(3, n.value);
        }
        return;
      case TNodeKind::Call: PutCall(n); return;
      case TNodeKind::Send: PutSend(n); return;
      case TNodeKind::Unary:
        if (n.op == 0) s += "(~ ";
        else s += "(neg ";
        Put(n.kids[0]);
        s += ')';
        return;
      case TNodeKind::Binary:
        s += '(';
        s += BinaryName(n.op);
        PutEach(n.kids.begin(), n.kids.end());
        s += ')';
        return;
      case TNodeKind::And: case TNodeKind::Or:
        if (n.kind == TNodeKind::And) s += "(and";
        else s += "(or";
        PutEach(n.kids.begin(), n.kids.end());
        s += ')';
        return;
      case TNodeKind::Not:
        s += "(not ";
        Put(n.kids[0]);
        s += ')';
        return;
      case TNodeKind::Assign: PutAssign(n); return;
      case TNodeKind::IncDec:
        if (n.op == 1) s += "(++ ";
        else s += "(-- ";
        Put(n.kids[0], 3);
        s += ')';
        return;
      default: break;
    }
    ControlAsValue(id);
  }
  [[gnu::noinline]] void PutAddress(const TNode& n) {
    const TAddressName a = Name(static_cast<uint32_t>(n.value));
    if (a.kind == TAddressKind::Object) {
      PutObject(a.index);
    } else if (a.kind == TAddressKind::String) {
      PutQuoted(text_, model_.TextAt(a.at));
    } else if (a.kind == TAddressKind::Said) {
      const char* why = nullptr;
      if (!PutSaid(a.at, &why)) throw TPrintFail{why};
    } else {
      throw TPrintFail{"an address that names nothing"};
    }
  }
  [[gnu::noinline]] void PutCall(const TNode& n) {
    TText& s = text_;
    s += '(';
    const size_t at = s.size();
    if (n.op == 0) {
      PutProcName(static_cast<uint16_t>(n.value));
      Mark(at, mkCall, static_cast<uint16_t>(n.value));
    } else if (n.op == 1) {
      if (const std::string* k = KernelSymbol(static_cast<uint32_t>(n.value))) {
        s += *k;
      } else {  // no name in the kernel table
        s += "kernel_";
        PutDecimal(s, n.value);
      }
      Mark(at, mkKernel, static_cast<uint32_t>(n.value));
    } else {
      const auto script = static_cast<unsigned>(n.value);
      std::optional<uint16_t> offset;
      if (script == model_.number) {
        if (static_cast<size_t>(n.aux) < model_.exports.size() && !model_.exports[static_cast<size_t>(n.aux)].isObject)
          offset = model_.exports[static_cast<size_t>(n.aux)].value;
      } else if (names_.exportOffset) {
        offset = names_.exportOffset(script, static_cast<unsigned>(n.aux));
      }
      if (!offset) throw TPrintFail{"a call of an export whose procedure is not known"};
      if (script != model_.number) Use(script);
      PutScriptProc(s, script, *offset);
      if (script == model_.number) Mark(at, mkCall, *offset);
      else Mark(at, mkProcRef, *offset, script);
    }
    PutEach(n.kids.begin(), n.kids.end());
    s += ')';
  }
  [[gnu::noinline]] void PutSend(const TNode& n) {
    TText& s = text_;
    s += '(';
    Put(n.kids[0]);
    for (size_t k = 1; k < n.kids.size(); ++k) {
      s += ' ';
      PutMessage(N(n.kids[k]));
    }
    s += ')';
  }
  [[gnu::noinline]] void PutAssign(const TNode& n) {
    TText& s = text_;
    const TNode& v = N(n.kids[1]);
    if (v.kind == TNodeKind::Binary && v.kids.size() == 2 && v.op >= 0x01 && v.op <= 0x0A &&
        SameLocation(n.kids[0], v.kids[0])) {
      s += '(';
      s += BinaryName(v.op);
      s += "= ";
      Put(n.kids[0], 3);
      s += ' ';
      Put(v.kids[1]);
    } else {
      s += "(= ";
      Put(n.kids[0], 2);
      s += ' ';
      Put(n.kids[1]);
    }
    s += ')';
  }
  // One message of a send: `sel: args`, `sel?`, or a selector chosen at run time.
  [[gnu::always_inline]] void PutMessage(const TNode& m) {
    TText& s = text_;
    const auto sel = static_cast<uint16_t>(m.value);
    if (m.flag) {
      // A selector chosen at run time: the variable's name, then the arguments.
      Put(m.kids[0]);
      s += ':';
      PutEach(m.kids.begin() + 1, m.kids.end());
      return;
    }
    const std::string& name = Selector(sel);
    // The name and its ':' or '?' with one check of the room.
    s.Room(name.size() + 1);
    const size_t at = s.size();
    char* e = s.End();
    TText::Copy(e, name.data(), name.size());
    e[name.size()] = m.kids.empty() && IsProperty(sel) ? '?' : ':';
    s.Advance(name.size() + 1);
    if (marks_) Mark(at, mkSelector, sel, 4, at + name.size());
    // The messages whose first argument is a selector: written #name.
    if (!m.kids.empty() && N(m.kids[0]).kind == TNodeKind::Num && TakesSelector(name)) {
      const auto arg = static_cast<uint16_t>(N(m.kids[0]).value);
      if (const std::string_view* argName = SelectorNameOf(*names_.vocab, arg)) {
        s += " #";
        const size_t argAt = s.size();
        PutSymbol(s, *argName);
        Mark(argAt, mkSelector, arg, 4);
        PutEach(m.kids.begin() + 1, m.kids.end());
        return;
      }
    }
    PutEach(m.kids.begin(), m.kids.end());
  }
  // Each after a blank (a variable's or number's blank written with it).
  [[gnu::always_inline]] void PutEach(const TNodeId* from, const TNodeId* to) {
    for (; from != to; ++from) {
      const TNode& n = N(*from);
      if (n.kind == TNodeKind::Var && n.kids.empty()) {
        PutVar(n.op, n.value, 1, true);
      } else if (n.kind == TNodeKind::Num) {
        PutDecimal(text_, n.value, true);
      } else {
        text_ += ' ';
        Put(*from, n);
      }
    }
  }
  // A control form used as a value: its lines on one line, each line end a blank (empty
  // lines before the first line of text are dropped), the last one none.
  void ControlAsValue(TNodeId id) {
    const size_t start = text_.size();
    Statement(id, 0);
    TText& s = text_;
    size_t lead = start;
    while (lead < s.size() && s[lead] == '\n') ++lead;
    if (lead > start) Replace(start, lead, {});
    if (s.size() == start) return;
    for (size_t k = start; k + 1 < s.size(); ++k)
      if (s[k] == '\n') s[k] = ' ';
    s.pop_back();
  }

  // ---- lines ----
  // Four spaces a level, copied from a row of spaces (no fill call) but past its length.
  // (Up to 64: the whole row is copied with moves of its known size, and the text moved on
  // by the indentation's length.)
  [[gnu::always_inline]] void PutPad(int depth) {
    static constexpr char kSpaces[] = "                                                                ";
    const size_t n = 4 * static_cast<size_t>(std::max(depth, 0));
    if (n < sizeof kSpaces) {
      text_.Room(sizeof kSpaces - 1);
      std::memcpy(text_.End(), kSpaces, sizeof kSpaces - 1);
      text_.Advance(n);
    } else {
      text_.append(n, ' ');
    }
  }
  // At most one line written from `mark` on (looks no further than a second line end).
  bool AtMostOneLineFrom(size_t mark) const {
    const TText& out = text_;
    const size_t first = out.find('\n', mark);
    return first == std::string::npos || out.find('\n', first + 1) == std::string::npos;
  }
  // The last line written gets its closing parenthesis.
  void CloseLast() {
    text_.pop_back();
    text_ += ")\n";
  }
  // A head line written from `mark` (its indentation for `depth` included) up to `body`,
  // then at most one line of code: both on one line, the code after a blank and `close`
  // after it, when that fits the width. The code line's text starts at its first byte that
  // is not a blank.
  // Whether that one line would fit, taking the code as one line (when it is more, it does
  // not fit or is not joined); `first` gets the code line's first byte that is not a blank.
  // Tried before the text is searched for line ends: most code that is more than a line
  // does not fit.
  bool FitsOneLine(size_t mark, size_t body, int depth, size_t close, size_t& first) const {
    const TText& out = text_;
    const size_t headSize = body - 1 - mark - 4 * static_cast<size_t>(std::max(depth, 0));
    first = body;
    static constexpr char kBlanks[] = "        ";
    while (first + 8 <= out.size() && std::memcmp(out.data() + first, kBlanks, 8) == 0) first += 8;
    if (first + 4 <= out.size() && std::memcmp(out.data() + first, kBlanks, 4) == 0) first += 4;  // a level's four
    while (first < out.size() && out[first] == ' ') ++first;
    const size_t only = first < out.size() ? out.size() - 1 - first : 0;
    const size_t one = headSize + (only == 0 ? 0 : 1 + only) + close;
    return 4 * static_cast<size_t>(depth) + one <= kLineWidth;
  }
  // The join itself, once it fits.
  void JoinOneLine(size_t body, size_t first, std::string_view close) {
    TText& out = text_;
    if (first >= out.size() || first + 1 == out.size()) {  // no code, or a line of blanks
      Rewind(body - 1);
    } else {
      Replace(body - 1, first, " ");
      out.pop_back();
    }
    out += close;
    out += '\n';
  }

  // An assignment to a variable, then a while loop on it whose body ends by stepping it and
  // holds no continue of its own: a for loop (the same code).
  bool ForLoop(TNodeId init, TNodeId loop, int depth) {
    const TNode& a = N(init);
    const TNode& l = N(loop);
    if (a.kind != TNodeKind::Assign || l.kind != TNodeKind::Loop || l.op != 1) return false;
    const TNodeId var = a.kids[0];
    if (N(var).kind != TNodeKind::Var || !N(var).kids.empty()) return false;
    const TNode& body = N(l.kids[1]);
    if (body.kids.empty() || !Mentions(l.kids[0], var, 0)) return false;
    const TNode& step = N(body.kids.back());
    // A step counts: (++ i), (-- i) or (+= i n) and the like; a walk along a list stays a while.
    const bool compound = step.kind == TNodeKind::Assign && N(step.kids[1]).kind == TNodeKind::Binary &&
                          N(step.kids[1]).kids.size() == 2 && SameLocation(N(step.kids[1]).kids[0], var);
    const bool steps = (step.kind == TNodeKind::IncDec || compound) && SameLocation(step.kids[0], var);
    if (!steps || HasContinue(l.kids[1], 1, 0)) return false;
    PutPad(depth);
    text_ += "(for (";
    Put(init);
    text_ += ") ";
    Put(l.kids[0]);
    text_ += " (";
    Put(body.kids.back());
    text_ += ")\n";
    for (size_t k = 0; k + 1 < body.kids.size(); ++k) Statement(body.kids[k], depth + 1);
    CloseLast();
    return true;
  }
  bool Mentions(TNodeId id, TNodeId var, int depth) const {
    if (id == kNoNode || depth > 400) return false;
    if (SameLocation(id, var)) return true;
    for (TNodeId k : N(id).kids)
      if (Mentions(k, var, depth + 1)) return true;
    return false;
  }
  // A continue that reaches the loop `levels` up from here.
  bool HasContinue(TNodeId id, int32_t levels, int depth) const {
    if (id == kNoNode || depth > 400) return false;
    const TNode& n = N(id);
    if ((n.kind == TNodeKind::Continue || n.kind == TNodeKind::ContIf) && n.value == levels) return true;
    const int32_t inner = n.kind == TNodeKind::Loop ? levels + 1 : levels;
    for (TNodeId k : n.kids)
      if (HasContinue(k, inner, depth + 1)) return true;
    return false;
  }

  bool SameLocation(TNodeId a, TNodeId b) const {
    const TNode& x = N(a);
    const TNode& y = N(b);
    if (x.kind != y.kind || x.effects || y.effects) return false;
    if (x.kind == TNodeKind::Prop) return x.value == y.value;
    return x.kind == TNodeKind::Var && x.op == y.op && x.value == y.value && x.kids.empty() && y.kids.empty();
  }

  // ---- statements, as lines appended, each ending in a line end ----
  // By kind, each in a function of its own (a call of the common kinds costs no large frame).
  void Statement(TNodeId id, int depth) { Statement(id, N(id), depth); }
  void Statement(TNodeId id, const TNode& n, int depth) {
    switch (n.kind) {
      case TNodeKind::Block: return StatementBlock(n, depth);
      case TNodeKind::If: return StatementIf(id, n, depth);
      case TNodeKind::Switch: case TNodeKind::Loop: case TNodeKind::Break: case TNodeKind::Continue:
      case TNodeKind::BreakIf: case TNodeKind::ContIf: case TNodeKind::Asm: case TNodeKind::Return:
        return StatementOther(n, depth);
      default: return StatementExpression(id, n, depth);
    }
  }
  // A form's body: most are blocks, walked without the dispatch.
  void Body(TNodeId id, int depth) {
    const TNode& n = N(id);
    if (n.kind == TNodeKind::Block) return StatementBlock(n, depth);
    Statement(id, n, depth);
  }
  [[gnu::noinline]] void StatementBlock(const TNode& n, int depth) {
    const TNodeId* const end = n.kids.end();
    for (const TNodeId* k = n.kids.begin(); k != end; ++k) {
      const TNode& statement = N(*k);
      if (statement.kind == TNodeKind::Assign && k + 1 != end && N(k[1]).kind == TNodeKind::Loop &&
          ForLoop(k[0], k[1], depth)) {
        ++k;
        continue;
      }
      switch (statement.kind) {  // an expression, the most common statement, written here
        case TNodeKind::Block: case TNodeKind::If: case TNodeKind::Switch: case TNodeKind::Loop:
        case TNodeKind::Break: case TNodeKind::Continue: case TNodeKind::BreakIf: case TNodeKind::ContIf:
        case TNodeKind::Asm: case TNodeKind::Return:
          Statement(*k, statement, depth);
          break;
        default: WriteExpressionStatement(*k, statement, depth);
      }
    }
  }
  [[gnu::noinline]] void StatementIf(TNodeId id, const TNode& n, int depth) {
    TText& out = text_;
    // A chain of else-ifs ending in an else or in a clause of the cond form: cond.
    TNodeId last = id;
    size_t chain = 1;
    while (true) {
      const TNode& l = N(last);
      if (l.kids.size() < 3) break;
      const TNode& e = N(l.kids[2]);
      if (e.kids.size() != 1 || N(e.kids[0]).kind != TNodeKind::If) break;
      last = e.kids[0];
      ++chain;
    }
    const TNode& tail = N(last);
    // A then-code that ends with a jump skipping nothing (flag) is the jump over an empty
    // else: `(if c a else)`, or `(else)` as a cond's last clause.
    // An if with no then-code but an else is a cond whose first clause has no code (its
    // test is the value).
    const bool emptyThen = n.kids.size() == 3 && N(n.kids[1]).kids.empty();
    const bool cond = (chain >= 2 && (tail.kids.size() == 3 || tail.flag)) || emptyThen;
    if (cond) {
      PutPad(depth);
      out += "(cond\n";
      for (TNodeId c = id;;) {
        const TNode& clause = N(c);
        const size_t mark = out.size();
        PutPad(depth + 1);
        out += '(';
        Put(clause.kids[0]);
        out += '\n';
        Clause(mark, clause.kids[1], depth + 1);
        if (c == last) break;
        c = N(clause.kids[2]).kids[0];
      }
      if (tail.kids.size() == 3) {
        const size_t mark = out.size();
        PutPad(depth + 1);
        out += "(else\n";
        Clause(mark, tail.kids[2], depth + 1);
      } else if (tail.flag) {
        PutPad(depth + 1);
        out += "(else)\n";
      }
      CloseLast();
      return;
    }
    const size_t mark = out.size();
    Head("(if ", n.kids[0], depth);
    out += '\n';
    const size_t body = out.size();
    Body(n.kids[1], depth + 1);
    if (n.kids.size() == 2) {
      const std::string_view close = n.flag ? " else)" : ")";
      size_t first;
      if (FitsOneLine(mark, body, depth, close.size(), first) && AtMostOneLineFrom(body) &&
          !std::memchr(out.data() + mark, '\n', body - 1 - mark)) {
        JoinOneLine(body, first, close);
        return;
      }
    }
    if (n.kids.size() == 3 || n.flag) {
      PutPad(depth);
      out += "else\n";
      if (n.kids.size() == 3) Statement(n.kids[2], depth + 1);
    }
    CloseLast();
    return;
  }
  [[gnu::noinline]] void StatementExpression(TNodeId id, const TNode& n, int depth) {
    WriteExpressionStatement(id, n, depth);
  }
  [[gnu::always_inline]] void WriteExpressionStatement(TNodeId id, const TNode& n, int depth) {
    TText& out = text_;
    const size_t mark = out.size();
    PutPad(depth);
    Put(id);
    // A send of several messages too long for a line: a message a line.
    if (out.size() - mark > kLineWidth && n.kind == TNodeKind::Send && n.kids.size() >= 3) {
      Rewind(mark);
      PutPad(depth);
      out += '(';
      Put(n.kids[0]);
      out += '\n';
      for (size_t k = 1; k < n.kids.size(); ++k) {
        PutPad(depth + 1);
        PutMessage(N(n.kids[k]));
        out += '\n';
      }
      CloseLast();
      return;
    }
    out += '\n';
  }
  [[gnu::noinline]] void StatementOther(const TNode& n, int depth) {
    TText& out = text_;
    switch (n.kind) {
      case TNodeKind::Switch: {
        PutPad(depth);
        out += "(switch ";
        Put(n.kids[0]);
        out += '\n';
        for (size_t k = 1; k < n.kids.size(); ++k) {
          const TNode& c = N(n.kids[k]);
          const size_t mark = out.size();
          PutPad(depth + 1);
          if (c.kids[0] == kNoNode) {
            out += "(else";
          } else {
            out += '(';
            Put(c.kids[0]);
          }
          out += '\n';
          Clause(mark, c.kids[1], depth + 1);
        }
        // A last case with its own jump to the end (the compiler gives the last case none):
        // an empty else after it.
        const TNode& last = N(n.kids.back());
        if (n.kids.size() > 1 && last.kids[0] != kNoNode && last.flag) {
          PutPad(depth + 1);
          out += "(else)\n";
        }
        CloseLast();
        return;
      }
      case TNodeKind::Loop: {
        if (n.op == 0) originalHabits = true;
        if (n.op == 3) fanHabits = true;
        if (n.op == 1) {
          Head("(while ", n.kids[0], depth);
        } else {
          PutPad(depth);
          out += "(repeat";
        }
        out += '\n';
        Statement(n.kids[1], depth + 1);
        CloseLast();
        return;
      }
      case TNodeKind::Break: case TNodeKind::Continue: {
        PutPad(depth);
        if (n.kind == TNodeKind::Break) out += "(break";
        else out += "(continue";
        if (n.value > 1) {
          out += ' ';
          PutDecimal(out, n.value);
        }
        out += ")\n";
        return;
      }
      case TNodeKind::BreakIf: case TNodeKind::ContIf: {
        PutPad(depth);
        if (n.kind == TNodeKind::BreakIf) out += "(breakif ";
        else out += "(contif ";
        const TNode& stay = N(n.kids[0]);
        if (stay.kind == TNodeKind::Not) {
          Put(stay.kids[0]);
        } else {
          out += "(not ";
          Put(n.kids[0]);
          out += ')';
        }
        if (n.value > 1) {
          out += ' ';
          PutDecimal(out, n.value);
        }
        out += ")\n";
        return;
      }
      case TNodeKind::Asm: {
        std::string_view why = "the code here is no form of the language";
        std::optional<uint16_t> failedAt;
        for (const TStructured::TAsmReason& reason : structured_->asmReasons)
          if (reason.first == n.value) {
            why = reason.why;
            failedAt = reason.at;
          }
        WriteAsm(*this, *code_, n.value, n.aux, failedAt, why, depth);
        return;
      }
      case TNodeKind::Return:
        PutPad(depth);
        if (n.kids.empty() || n.kids[0] == kNoNode) {
          out += "(return)\n";
        } else {
          out += "(return ";
          Put(n.kids[0]);
          out += ")\n";
        }
        return;
      default: return;
    }
  }

  // "(if test" or "(while test", indented; a test of and/or too long for the line has an
  // operand a line, under the first.
  // (`keyword` with its blank, e.g. "(if ".)
  template <size_t K>
  void Head(const char (&keyword)[K], TNodeId cond, int depth) {
    TText& out = text_;
    const size_t pad = 4 * static_cast<size_t>(std::max(depth, 0));
    const size_t mark = out.size();
    PutPad(depth);
    out += keyword;
    const size_t test = out.size();
    Put(cond);
    const TNode& c = N(cond);
    if (out.size() - mark <= kLineWidth || (c.kind != TNodeKind::And && c.kind != TNodeKind::Or) || c.kids.size() < 2)
      return;
    Rewind(test);
    const std::string_view open = c.kind == TNodeKind::And ? "(and " : "(or ";
    out += open;
    Put(c.kids[0]);
    const size_t indent = pad + (K - 1) + open.size();
    for (size_t k = 1; k < c.kids.size(); ++k) {
      out += '\n';
      out.append(indent, ' ');
      Put(c.kids[k]);
    }
    out += ')';
  }

  // One clause of cond or switch: its head line written from `mark` ("(test"), then its
  // code; on one line when it fits.
  void Clause(size_t mark, TNodeId block, int depth) {
    const size_t body = text_.size();
    Body(block, depth + 1);
    size_t first;
    if (FitsOneLine(mark, body, depth, 1, first) && AtMostOneLineFrom(body)) {
      JoinOneLine(body, first, ")");
      return;
    }
    CloseLast();
  }

  const TNode& N(TNodeId id) const { return (*pool_)[static_cast<size_t>(id)]; }

  void SetRoutine(const std::vector<TNode>* pool, const TModelObject* owner, uint32_t params, const TRoutineCode* code,
                  const TStructured* structured) {
    pool_ = pool;
    owner_ = owner;
    params_ = params;
    code_ = code;
    structured_ = structured;
  }

  const TScriptModel& Model() const { return model_; }
  const TNameContext& Names() const { return names_; }

 private:
  const TScriptModel& model_;
  const TNameContext& names_;
  TText text_;  // held here, not by pointer: one load less for each append
  const bool scriptZero_ = model_.number == 0;  // its locals are the globals
  std::vector<TTextMark>* marks_;
  // The script's lists, kept by the thread with their room from script to script.
  struct TRoom {
    std::vector<uint16_t> exported;  // offsets of the exported procedures, ascending
    std::vector<std::string> objectSymbols;  // each object's name in the source
    std::vector<std::pair<uint16_t, uint32_t>> objectAt;  // (address, object index), ascending
    std::vector<unsigned> used;
    std::vector<TSaidText> saidTexts;
  };
  static TRoom& Room() {
    static thread_local TRoom room;
    return room;
  }
  std::vector<uint16_t>& exported_ = Room().exported;
  std::vector<std::string>& objectSymbols_ = Room().objectSymbols;
  std::vector<std::pair<uint16_t, uint32_t>>& objectAt_ = Room().objectAt;
  const std::vector<TNode>* pool_ = nullptr;
  const TModelObject* owner_ = nullptr;
  uint32_t params_ = 0;
  const TRoutineCode* code_ = nullptr;
  const TStructured* structured_ = nullptr;
};

// The routine's instructions as an (asm …) block: the listing's mnemonics, labels code_XXXX,
// variables, procedures, kernel functions, classes, strings and objects by name, other
// operands as numbers.
void WriteAsm(TPrinter& p, const TRoutineCode& code, int first, int last, std::optional<uint16_t> failedAt,
              std::string_view why, int depth) {
  TText& out = p.Out();
  const TScriptModel& model = p.Model();
  const auto pad = [&] { p.PutPad(depth); };
  const auto padIn = [&] { p.PutPad(std::max(depth, 0) + 1); };  // a level deeper
  pad();
  out += "(asm\n";
  padIn();
  out += "; why: ";
  if (failedAt) {
    out += "at $";
    PutHex4(out, *failedAt);
    out += ", ";
  }
  out += why;
  out += '\n';
  const auto from = code.instructions.begin() + first, to = code.instructions.begin() + last;
  std::vector<uint16_t> labels;
  for (auto it = from; it != to; ++it)
    if (it->opcode == opBt || it->opcode == opBnt || it->opcode == opJmp) labels.push_back(it->RelativeTarget());
  std::sort(labels.begin(), labels.end());
  const auto className = [&](int32_t c) {
    const size_t at = out.size();
    try {
      p.PutClass(static_cast<uint32_t>(c));
    } catch (const TPrintFail&) {
      p.Rewind(at);
      PutDecimal(out, c);
    }
  };
  const auto number = [&](int32_t v) {
    out += ' ';
    PutDecimal(out, v);
  };
  for (auto it = from; it != to; ++it) {
    const TInstruction& ins = *it;
    if (std::binary_search(labels.begin(), labels.end(), ins.offset)) {
      padIn();
      out += "code_";
      PutHex4(out, ins.offset);
      out += ":\n";
    }
    const TOpcodeInfo& info = OpcodeTable[ins.opcode];
    padIn();
    if (info.name.empty()) {
      static constexpr char kDigits[] = "0123456789ABCDEF";
      out += "op_";
      out += kDigits[(ins.opcode >> 4) & 0xF];
      out += kDigits[ins.opcode & 0xF];
    } else {
      out += info.name;
    }
    if (!ins.byteForm && ins.operandCount > 0) out += ".w";
    const auto& o = ins.operands;
    const uint8_t op = ins.opcode;
    if (op == opBt || op == opBnt || op == opJmp) {
      out += " code_";
      PutHex4(out, ins.RelativeTarget());
    } else if (op == opCall) {
      out += ' ';
      const size_t at = out.size();
      p.PutProcName(ins.RelativeTarget());
      p.Mark(at, mkCall, ins.RelativeTarget());
      number(o[1]);
    } else if (op == opCallk) {
      out += ' ';
      const size_t at = out.size();
      if (const std::string* k = p.KernelSymbol(static_cast<uint32_t>(o[0]))) {
        out += *k;
      } else {
        out += "kernel_";
        PutDecimal(out, o[0]);
      }
      p.Mark(at, mkKernel, static_cast<uint32_t>(o[0]));
      number(o[1]);
    } else if (op == opClass) {
      out += ' ';
      className(o[0]);
    } else if (op == opSuper) {
      out += ' ';
      className(o[0]);
      number(o[1]);
    } else if (op == opLofsa || op == opLofss) {
      const uint32_t a = model.split ? static_cast<uint16_t>(o[0]) : ins.RelativeTarget();
      const TAddressName name = p.Name(a);
      out += ' ';
      if (name.kind == TAddressKind::Object) {
        p.PutObject(name.index);
      } else if (name.kind == TAddressKind::String) {
        PutQuoted(out, model.TextAt(name.at));
      } else {
        out += '$';
        PutHex4(out, a);
      }
    } else if (op >= opFirstVariable) {
      static constexpr uint32_t kAccess[] = {1, 2, 3, 3};  // load, store, increment, decrement
      out += ' ';
      p.PutVar(static_cast<uint8_t>((op - opFirstVariable) & 3), static_cast<uint16_t>(o[0]),
               kAccess[((op - opFirstVariable) >> 4) & 3]);
    } else {
      for (unsigned k = 0; k < ins.operandCount; ++k) number(o[k]);
    }
    out += '\n';
  }
  pad();
  out += ")\n";
}

// What the scans of a routine's code look for, by opcode.
enum : uint8_t { kScanParam = 1, kScanRest = 2, kScanJump = 4, kScanBranch = 8 };
constexpr auto kScan = [] {
  std::array<uint8_t, 256> t{};
  for (int op = opFirstVariable; op < 256; ++op)
    if (((op - opFirstVariable) & 3) == 3) t[static_cast<size_t>(op)] = kScanParam;
  t[opRest] = kScanRest;
  t[opJmp] = kScanJump | kScanBranch;
  t[opBt] = kScanBranch;
  t[opBnt] = kScanBranch;
  return t;
}();

// One pass over a routine's code: `params` raised to the parameters the code names and,
// with `habits`, whether a branch or jump of it goes to a jmp (the fan compiler's habit; the
// original one threads its jumps).
bool ScanRoutine(const TRoutineCode& code, uint32_t& params, bool habits) {
  static thread_local std::vector<uint32_t> jumpAt;  // by offset from the start: the pass that saw a jmp there
  static thread_local uint32_t pass = 0;
  static thread_local std::vector<uint16_t> targets;
  const size_t size = code.end > code.start ? code.end - code.start : 0;
  if (habits) {
    if (jumpAt.size() < size) jumpAt.resize(size, 0);
    if (++pass == 0) {
      std::fill(jumpAt.begin(), jumpAt.end(), 0);
      pass = 1;
    }
    targets.clear();
  }
  const auto note = [&](const TInstruction& ins, uint8_t c) {
    if (c & kScanParam) {
      params = std::max<uint32_t>(params, static_cast<uint16_t>(ins.operands[0]));
    } else if (c & kScanRest) {
      if (ins.operands[0] > 0) params = std::max<uint32_t>(params, static_cast<uint32_t>(ins.operands[0] - 1));
    } else if (habits) {
      if ((c & kScanJump) && ins.offset >= code.start && size_t{ins.offset} - code.start < size)
        jumpAt[size_t{ins.offset} - code.start] = pass;
      targets.push_back(ins.RelativeTarget());
    }
  };
  // Two instructions a step: most are none of these, and two are passed over with one test.
  const TInstruction* it = code.instructions.data();
  const TInstruction* const end = it + code.instructions.size();
  for (; end - it >= 2; it += 2) {
    const uint8_t c0 = kScan[it[0].opcode], c1 = kScan[it[1].opcode];
    if ((c0 | c1) == 0) continue;
    if (c0) note(it[0], c0);
    if (c1) note(it[1], c1);
  }
  if (it != end && kScan[it->opcode]) note(*it, kScan[it->opcode]);
  if (!habits) return false;
  for (const uint16_t t : targets)
    if (t >= code.start && size_t{t} - code.start < size && jumpAt[size_t{t} - code.start] == pass) return true;
  return false;
}

// For each procedure called from a method, the object of the first such method: a procedure
// that reads its caller's properties names them as that object does.
// (Sorted as keys of the target above the call's place in routine order: the same order as a
// stable sort by target, with no merge buffer.)
void CallingObjects(const TScriptModel& model, const TScriptRoutines& routines, const std::vector<TStructured>& bodies,
                    std::vector<std::pair<uint16_t, const TModelObject*>>& calls, std::vector<uint64_t>& keys,
                    std::vector<const TModelObject*>& callers) {
  keys.clear();
  callers.clear();
  for (size_t r = 0; r < routines.routines.size(); ++r) {
    const TRoutineCode& code = routines.routines[r];
    if (code.kind != TRoutineKind::Method || !bodies[r].ok || code.object < 0) continue;
    const TModelObject* object = &model.objects[static_cast<size_t>(code.object)];
    for (uint16_t target : bodies[r].calls) {
      keys.push_back(uint64_t{target} << 32 | callers.size());
      callers.push_back(object);
    }
  }
  // The first call of each procedure, in routine order, is kept.
  std::sort(keys.begin(), keys.end());
  calls.clear();
  calls.reserve(keys.size());
  for (uint64_t k : keys) calls.emplace_back(static_cast<uint16_t>(k >> 32), callers[static_cast<uint32_t>(k)]);
}

const TModelObject* CallingObject(const std::vector<std::pair<uint16_t, const TModelObject*>>& calls, uint16_t start) {
  const auto it = std::lower_bound(calls.begin(), calls.end(), start,
                                   [](const auto& c, uint16_t s) { return c.first < s; });
  return it != calls.end() && it->first == start ? it->second : nullptr;
}

}  // namespace

std::string QuoteString(std::string_view text) {
  TText s;
  PutQuoted(s, text);
  return std::string(s.View());
}

std::vector<std::string> TNameContext::OtherGroupWords(uint16_t group) const {
  std::vector<std::string> words;
  if (!vocab) return words;
  const std::string* first = GroupWord(group);
  // Only words that name this group alone read back to it.
  for (const TWordEntry& w : vocab->words)
    if (w.group == group && (!first || w.text != *first) &&
        std::find(words.begin(), words.end(), w.text) == words.end()) {
      const TWordSlot* slot = FindWord(w.text);
      if (slot && slot->group == group) words.push_back(w.text);
    }
  return words;
}

const TNameContext::TWordSlot* TNameContext::FindWord(std::string_view text) const {
  if (wordSlots.empty()) return nullptr;
  const size_t mask = wordSlots.size() - 1;
  for (size_t i = std::hash<std::string_view>{}(text) & mask;; i = (i + 1) & mask) {
    const TWordSlot& slot = wordSlots[i];
    if (slot.word < 0) return nullptr;
    if (vocab->words[static_cast<size_t>(slot.word)].text == text) return &slot;
  }
}

const std::string* TNameContext::GroupWord(uint16_t group) const {
  if (!groupWordsMade && vocab) {
    groupWordsMade = true;
    const std::vector<TWordEntry>& words = vocab->words;
    size_t room = 16;
    while (room < 2 * words.size()) room *= 2;
    wordSlots.assign(room, TWordSlot());
    const size_t mask = room - 1;
    std::vector<uint32_t> slotOf(words.size());  // each word's slot
    for (size_t k = 0; k < words.size(); ++k) {
      const TWordEntry& w = words[k];
      for (size_t i = std::hash<std::string_view>{}(w.text) & mask;; i = (i + 1) & mask) {
        TWordSlot& slot = wordSlots[i];
        if (slot.word < 0) {
          slot.word = static_cast<int32_t>(k);
          slot.group = w.group;
          slotOf[k] = static_cast<uint32_t>(i);
          break;
        }
        if (words[static_cast<size_t>(slot.word)].text == w.text) {
          if (slot.group != w.group) slot.group = -1;
          slotOf[k] = static_cast<uint32_t>(i);
          break;
        }
      }
    }
    groupWords.assign(0x1000, std::string());
    for (size_t k = 0; k < words.size(); ++k) {
      const TWordEntry& w = words[k];
      if (w.group >= groupWords.size() || !groupWords[w.group].empty()) continue;
      if (wordSlots[slotOf[k]].group == w.group) groupWords[w.group] = w.text;
    }
  }
  return group < groupWords.size() && !groupWords[group].empty() ? &groupWords[group] : nullptr;
}

void TNameContext::LearnProperties() {
  propertySelectors.assign(vocab ? vocab->selectors.size() : 0, false);
  if (!vocab) return;
  std::vector<uint16_t> selectors;
  for (const TClassTemplate& t : vocab->templates) {
    t.SelectorsInto(selectors);
    // A block script's template counts the record's four fixed words too (script_model.cpp).
    const uint32_t valid = split ? t.valueCount : (t.valueCount >= 4 ? t.valueCount - 4 : 0);
    selectors.resize(std::min<size_t>(selectors.size(), valid));
    for (uint16_t s : selectors) {
      const uint16_t n = vocab->halvesSelectors ? static_cast<uint16_t>(s >> 1) : s;
      if (n < propertySelectors.size()) propertySelectors[n] = true;
    }
  }
}

namespace {
// Top-level items by their place in the script: objects by address, procedures by start.
struct TItem {
  uint32_t at;
  int object;   // or -1
  int routine;  // a procedure, or -1
};
struct TSaidVisit {
  uint32_t at;
  uint32_t spec;
  bool variant;  // written with other words
};
// The said specs' texts by hash (open addressing): each slot the first spec of a text. A slot
// of an earlier script's round is empty, so that a new round clears nothing.
class TSpecTable {
 public:
  // Room for `most` texts.
  void Reset(size_t most) {
    size_t room = 16;
    while (room < 2 * most) room *= 2;
    if (slots_.size() < room || ++round_ == 0) {
      slots_.assign(std::max(room, slots_.size()), TSlot());
      round_ = 1;
    }
    mask_ = room - 1;
  }
  // The first spec of `text` (hash `h`), or -1.
  int32_t Find(const std::vector<std::string>& specs, std::string_view text, size_t h) const {
    for (size_t i = h & mask_;; i = (i + 1) & mask_) {
      const TSlot& slot = slots_[i];
      if (slot.round != round_) return -1;
      if (specs[static_cast<size_t>(slot.spec)] == text) return slot.spec;
    }
  }
  void Add(size_t h, int32_t spec) {
    size_t i = h & mask_;
    while (slots_[i].round == round_) i = (i + 1) & mask_;
    slots_[i] = {round_, spec};
  }

 private:
  struct TSlot {
    uint32_t round = 0;
    int32_t spec = -1;
  };
  std::vector<TSlot> slots_;
  uint32_t round_ = 0;
  size_t mask_ = 0;
};

// WriteScriptSource's lists, which a thread keeps with their room from script to script.
struct TScriptRoom {
  TSpecTable specTable;
  std::vector<TTextMark> bodyMarks;
  std::vector<std::string> saidSpecs;
  std::vector<size_t> hashes;
  std::vector<TSaidVisit> visits;
  std::vector<uint16_t> groups;
  std::string text, variant, saidOrder;
  std::vector<TItem> items;
  std::vector<std::optional<uint32_t>> codeAt, codeAfter;
  std::vector<bool> scanned;
  std::vector<std::pair<uint16_t, const TModelObject*>> callers;
  std::vector<uint64_t> callKeys;
  std::vector<const TModelObject*> callObjects;
  std::vector<int> methodRoutine;
  std::vector<size_t> firstMethodOf;
  std::vector<size_t> firstUse, sameAs, quotes;
  std::vector<bool> length;
  std::string head;
};
}  // namespace

void WriteScriptSource(const TScriptModel& model, const TScriptRoutines& routines,
                       const std::vector<TStructured>& bodies, const TNameContext& names, std::string& out,
                       TSourceStats& stats, std::vector<TTextMark>* marks) {
  // The body is written first, straight into `out` (it says which scripts the header uses),
  // then the header, which is put in front of it.
  const size_t outStart = out.size();
  static thread_local TScriptRoom room;
  std::vector<TTextMark>& bodyMarks = room.bodyMarks;
  bodyMarks.clear();
  TPrinter p(model, names, out, marks ? &bodyMarks : nullptr);
  TText& body = p.Out();
  // The said block's specs in its order. The compiler stores each text once; a spec whose
  // bytes an earlier one has too (the author wrote other words of the same groups) is written
  // with another word that names that group alone, so that it is stored again.
  std::vector<std::string>& saidSpecs = room.saidSpecs;
  saidSpecs.clear();
  {
    std::vector<size_t>& hashes = room.hashes;  // of saidSpecs' texts
    hashes.clear();
    std::vector<size_t>& sameAs = room.sameAs;  // the first spec of the same text
    sameAs.clear();
    size_t most = 0;  // specs at most: each takes a byte or more, and 4096 are read
    for (const auto& [from, to] : model.saidRanges) most += to > from ? to - from : 0;
    room.specTable.Reset(std::min<size_t>(most, 4096));
    const auto seen = [&](const std::string& text, size_t h) { return room.specTable.Find(saidSpecs, text, h) >= 0; };
    std::vector<TSaidVisit>& visits = room.visits;
    visits.clear();
    std::vector<uint16_t>& groups = room.groups;
    std::string& text = room.text;
    std::string& variant = room.variant;
    for (const auto& [from, to] : model.saidRanges) {
      uint32_t at = from;
      while (at < to && saidSpecs.size() < 4096) {
        const uint32_t start = at;
        groups.clear();
        text.clear();
        // A word's bytes may be 0xFF (the group of `*`): step by tokens, not to the next 0xFF.
        if (p.SaidInto(text, start, &at, &groups)) break;
        bool swapped = false;
        size_t h = std::hash<std::string_view>{}(text);
        for (size_t w = 0; w < groups.size() && seen(text, h); ++w) {
          for (const std::string& other : names.OtherGroupWords(groups[w])) {
            variant.clear();
            p.SaidInto(variant, start, nullptr, nullptr, w, &other);
            const size_t vh = std::hash<std::string_view>{}(variant);
            if (seen(variant, vh)) continue;
            std::swap(text, variant);
            h = vh;
            swapped = true;
            break;
          }
        }
        const int32_t first = room.specTable.Find(saidSpecs, text, h);
        hashes.push_back(h);
        sameAs.push_back(first >= 0 ? static_cast<size_t>(first) : saidSpecs.size());
        if (first < 0) room.specTable.Add(h, static_cast<int32_t>(saidSpecs.size()));
        visits.push_back({start, static_cast<uint32_t>(saidSpecs.size()), swapped});
        saidSpecs.push_back(text);
      }
    }
    // Each offset's text: the last one written with other words, else its own.
    // (By offset, then in the order met: each visit's spec number grows with it.)
    std::sort(visits.begin(), visits.end(), [](const TSaidVisit& x, const TSaidVisit& y) {
      return x.at != y.at ? x.at < y.at : x.spec < y.spec;
    });
    for (size_t k = 0; k < visits.size();) {
      size_t chosen = k, next = k;
      for (; next < visits.size() && visits[next].at == visits[k].at; ++next)
        if (visits[next].variant) chosen = next;
      p.saidTexts.push_back({visits[k].at, &saidSpecs[visits[chosen].spec]});
      k = next;
    }
  }

  std::vector<TItem>& items = room.items;
  items.clear();
  // An object stands where its first method's code does, since the code is laid out in the
  // order of the definitions. A split script's object without methods stands after the object
  // before. A block script's stands after the object of its kind before it, or before the next
  // one (classes and instances each keep their blocks' order); with none of its kind that has
  // methods, where its block does.
  uint32_t previous = 0;
  std::vector<std::optional<uint32_t>>& codeAt = room.codeAt;
  codeAt.assign(model.objects.size(), std::nullopt);
  for (size_t o = 0; o < model.objects.size(); ++o)
    for (const TModelMethod& m : model.objects[o].methods)
      if (model.InCode(m.start) && (!codeAt[o] || m.start < *codeAt[o])) codeAt[o] = m.start;
  // (For each object, the code of the nearest one of its kind after it with methods, found
  // in one pass from the end; the nearest before it as the objects are gone through.)
  std::vector<std::optional<uint32_t>>& codeAfter = room.codeAfter;
  codeAfter.assign(model.objects.size(), std::nullopt);
  if (!model.split) {
    std::optional<uint32_t> next[2];  // by isClass
    for (size_t o = model.objects.size(); o-- > 0;) {
      codeAfter[o] = next[model.objects[o].isClass];
      if (codeAt[o]) next[model.objects[o].isClass] = codeAt[o];
    }
  }
  std::optional<uint32_t> codeBefore[2];  // by isClass
  for (size_t o = 0; o < model.objects.size(); ++o) {
    uint32_t at = model.objects[o].address;
    const bool isClass = model.objects[o].isClass;
    if (model.split) {
      at = codeAt[o] ? *codeAt[o] : previous;
      previous = at;
    } else if (codeAt[o]) {
      at = *codeAt[o];
    } else if (codeBefore[isClass]) {
      at = *codeBefore[isClass];
    } else if (codeAfter[o]) {
      at = *codeAfter[o];
    }
    if (codeAt[o]) codeBefore[isClass] = codeAt[o];
    items.push_back({at, static_cast<int>(o), -1});
  }
  for (size_t r = 0; r < routines.routines.size(); ++r)
    if (routines.routines[r].kind == TRoutineKind::Procedure)
      items.push_back({routines.routines[r].start, -1, static_cast<int>(r)});
  // By offset, then in the order listed: the objects by number, then the procedures.
  std::sort(items.begin(), items.end(), [](const TItem& a, const TItem& b) {
    if (a.at != b.at) return a.at < b.at;
    if ((a.object < 0) != (b.object < 0)) return a.object >= 0;
    return a.object != b.object ? a.object < b.object : a.routine < b.routine;
  });

  // A routine: its head ("(method (" or "(procedure (" then `putName`, which marks it), its
  // parameters and temporaries, then its statements or its asm block.
  std::vector<bool>& scanned = room.scanned;
  scanned.assign(routines.routines.size(), false);  // by ScanRoutine, for the habits too
  const auto writeRoutine = [&](size_t r, const TModelObject* owner, int depth, const auto& putName) {
    const TRoutineCode& code = routines.routines[r];
    const TStructured& s = bodies[r];
    ++stats.routines;
    const auto bytes = static_cast<uint64_t>(code.end > code.start ? code.end - code.start : 0);
    stats.codeBytes += bytes;
    // The parameters the code names (a walk that failed saw only part of it).
    // The same pass looks for the fan compiler's habit (see below), while it is not seen.
    uint32_t params = s.params;
    if (ScanRoutine(code, params, !p.fanHabits)) p.fanHabits = true;
    scanned[r] = true;
    p.PutPad(depth);
    if (code.kind == TRoutineKind::Method) body += "(method (";
    else body += "(procedure (";
    putName();
    for (uint32_t k = 1; k <= params; ++k) {
      body += " param";
      PutDecimal(body, k);
    }
    if (s.temps > 0) {
      body += " &tmp";
      for (uint32_t k = 0; k < s.temps; ++k) {
        body += " temp";
        PutDecimal(body, k);
      }
    }
    body += ")\n";
    if (code.sameAsEarlier || !model.InCode(code.start)) {
      p.PutPad(depth + 1);
      body += "; the same code as an earlier method, or none: not written twice\n";
      p.PutPad(depth);
      body += ")\n";
      ++stats.structured;
      return;
    }
    const size_t start = body.size();
    bool ok = s.ok;
    std::string_view why;
    std::optional<uint16_t> failedAt;
    if (ok) {
      try {
        p.SetRoutine(&s.pool, owner, params, &code, &s);
        p.Statement(s.body, depth + 1);
      } catch (const TPrintFail& f) {
        ok = false;
        why = f.why;
        p.Rewind(start);
      }
    } else {
      failedAt = s.failAt;
      why = s.why;
    }
    if (ok) {
      // Asm regions inside a structured routine count as asm blocks, their bytes as not
      // structured.
      uint64_t asmBytes = 0;
      if (!s.asmReasons.empty()) {
        std::vector<std::pair<int32_t, int32_t>> regions;  // the first Asm node of each start
        for (const TNode& n : s.pool)
          if (n.kind == TNodeKind::Asm) regions.emplace_back(n.value, n.aux);
        std::stable_sort(regions.begin(), regions.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const TStructured::TAsmReason& reason : s.asmReasons) {
          const int first = reason.first;
          const auto it = std::lower_bound(regions.begin(), regions.end(), first,
                                           [](const auto& a, int32_t v) { return a.first < v; });
          if (it == regions.end() || it->first != first) continue;
          const uint32_t endOffset = static_cast<size_t>(it->second) < code.instructions.size()
                                         ? code.instructions[static_cast<size_t>(it->second)].offset
                                         : code.end;
          asmBytes += endOffset - code.instructions[static_cast<size_t>(first)].offset;
        }
      }
      if (s.asmReasons.empty()) ++stats.structured;
      stats.asmBlocks += s.asmReasons.size();
      stats.structuredBytes += bytes - std::min(bytes, asmBytes);
    } else {
      ++stats.asmBlocks;
      WriteAsm(p, code, 0, static_cast<int>(code.instructions.size()), failedAt, why, depth + 1);
    }
    p.PutPad(depth);
    body += ")\n";
  };

  std::vector<std::pair<uint16_t, const TModelObject*>>& callers = room.callers;
  CallingObjects(model, routines, bodies, callers, room.callKeys, room.callObjects);
  std::vector<int>& methodRoutine = room.methodRoutine;  // routine index of each method, in object order
  methodRoutine.clear();
  for (size_t r = 0; r < routines.routines.size(); ++r)
    if (routines.routines[r].kind == TRoutineKind::Method) methodRoutine.push_back(static_cast<int>(r));
  std::vector<size_t>& firstMethodOf = room.firstMethodOf;
  firstMethodOf.assign(model.objects.size() + 1, 0);
  {
    size_t k = 0;
    for (size_t o = 0; o < model.objects.size(); ++o) {
      firstMethodOf[o] = k;
      k += model.objects[o].methods.size();
    }
    firstMethodOf[model.objects.size()] = k;
  }
  for (const TItem& item : items) {
    body += '\n';
    if (item.routine >= 0) {
      const TRoutineCode& code = routines.routines[static_cast<size_t>(item.routine)];
      writeRoutine(static_cast<size_t>(item.routine), CallingObject(callers, code.start), 0, [&] {
        const size_t at = body.size();
        p.PutProcName(code.start);
        p.Mark(at, mkProc, code.start);
      });
      continue;
    }
    const TModelObject& object = model.objects[static_cast<size_t>(item.object)];
    if (object.isClass) body += "(class ";
    else body += "(instance ";
    {
      const size_t at = body.size();
      PutObjectSymbol(body, object);
      p.Mark(at, mkDecl, static_cast<uint32_t>(item.object), object.isClass ? 1 : 0);
    }
    if (object.superclass != 0xFFFF) {
      body += " of ";
      const size_t at = body.size();
      try {
        p.PutClass(object.superclass);
      } catch (const TPrintFail&) {
        p.Rewind(at);
        body += "|class_";
        PutDecimal(body, object.superclass);
        body += '|';
      }
    }
    body += '\n';
    bool anyProperty = false;
    if (!object.symbol.empty()) {
      body += "    (properties\n        name ";
      PutQuoted(body, object.name);
      body += '\n';
      anyProperty = true;
    }
    TPrinter::TRelocations relocated = p.RelocationsFrom(object.propertiesAt + 2 * uint32_t(object.fixedProperties));
    const uint16_t* const values = object.propertyValues.data();
    const uint16_t* const selectors = object.propertySelectors.data();
    const size_t valueCount = object.propertyValues.size(), selectorCount = object.propertySelectors.size();
    if (valueCount > object.fixedProperties && !anyProperty) {
      body += "    (properties\n";
      anyProperty = true;
    }
    for (size_t k = object.fixedProperties; k < valueCount; ++k) {
      const uint16_t sel = k < selectorCount ? selectors[k] : 0xFFFF;
      if (const std::string* n = sel != 0xFFFF ? p.SelectorOrNull(sel) : nullptr) {
        // The indentation, the name and its blank with one check of the room.
        body.Room(n->size() + 9);
        char* e = body.End();
        std::memcpy(e, "        ", 8);
        TText::Copy(e + 8, n->data(), n->size());
        e[8 + n->size()] = ' ';
        const size_t at = body.size() + 8;
        body.Advance(n->size() + 9);
        if (marks) p.Mark(at, mkSelector, sel, 3, at + n->size());
        p.PutDataWord(values[k], relocated.Listed(object.propertiesAt + 2 * uint32_t(k)));
        body += '\n';
        continue;
      } else {
        body += "        ";
        body += "|property_";
        PutDecimal(body, static_cast<int64_t>(k));
        body += '|';
      }
      body += ' ';
      p.PutDataWord(values[k], relocated.Listed(object.propertiesAt + 2 * uint32_t(k)));
      body += '\n';
    }
    if (anyProperty) body += "    )\n";
    for (size_t m = 0; m < object.methods.size(); ++m) {
      const size_t k = firstMethodOf[static_cast<size_t>(item.object)] + m;
      if (k >= methodRoutine.size()) break;
      const TRoutineCode& code = routines.routines[static_cast<size_t>(methodRoutine[k])];
      writeRoutine(static_cast<size_t>(methodRoutine[k]), &object, 1, [&] {
        const size_t at = body.size();
        try {
          body += p.Selector(object.methods[m].selector);
        } catch (const TPrintFail&) {
          body += "|selector_";
          PutDecimal(body, object.methods[m].selector);
          body += '|';
        }
        p.Mark(at, mkMethod, code.start);
      });
    }
    body += ")\n";
  }
  if (routines.paddingBytes > 0) {
    body += "\n; ";
    PutDecimal(body, routines.paddingBytes);
    body += " bytes of zeros pad the code\n";
  }

  // Said specs are stored in the order the text first names them; another order in the
  // said block is told by (said-order …), every spec in the block's order.
  std::string& saidOrder = room.saidOrder;
  saidOrder.clear();
  if (saidSpecs.size() >= 2) {
    const std::vector<std::string>& specs = saidSpecs;
    // Where each spec's text first stands in the body. Every spec begins and ends with a
    // quote, so only the body's quotes are tried, each with the quotes after it that end a
    // text of a spec's length.
    std::vector<size_t>& firstUse = room.firstUse;  // of each first spec of a text
    firstUse.assign(specs.size(), std::string::npos);
    const std::vector<size_t>& sameAs = room.sameAs;
    std::vector<bool>& length = room.length;  // a spec has this length
    length.clear();
    size_t unseen = 0;
    for (size_t k = 0; k < specs.size(); ++k) {
      if (sameAs[k] == k) ++unseen;
      if (length.size() <= specs[k].size()) length.resize(specs[k].size() + 1, false);
      length[specs[k].size()] = true;
    }

    const std::string_view text = body.View();
    std::vector<size_t>& quotes = room.quotes;  // the body's quotes, found as far as needed
    quotes.clear();
    size_t searched = 0;
    const auto quote = [&](size_t i) {
      while (quotes.size() <= i && searched < text.size()) {
        const size_t q = body.find('\'', searched);
        if (q == std::string::npos) {
          searched = text.size();
          break;
        }
        quotes.push_back(q);
        searched = q + 1;
      }
      return i < quotes.size() ? quotes[i] : std::string::npos;
    };
    for (size_t i = 0; unseen > 0; ++i) {
      const size_t q = quote(i);
      if (q == std::string::npos) break;
      for (size_t j = i + 1;; ++j) {
        const size_t end = quote(j);
        if (end == std::string::npos || end - q + 1 >= length.size()) break;
        if (!length[end - q + 1]) continue;
        const std::string_view candidate = text.substr(q, end - q + 1);
        const int32_t first = room.specTable.Find(specs, candidate, std::hash<std::string_view>{}(candidate));
        if (first >= 0 && firstUse[static_cast<size_t>(first)] == std::string::npos) {
          firstUse[static_cast<size_t>(first)] = q;
          --unseen;
        }
      }
    }
    // A text's specs all first stand where it first does.
    for (size_t k = 0; k < specs.size(); ++k) firstUse[k] = firstUse[sameAs[k]];
    bool inOrder = true;
    for (size_t k = 1; k < firstUse.size(); ++k) inOrder = inOrder && firstUse[k - 1] < firstUse[k];
    if (!inOrder) {
      saidOrder = "(said-order";
      for (const std::string& spec : specs) {
        saidOrder += "\n    ";
        saidOrder += spec;
      }
      saidOrder += ")\n";
    }
  }

  // Which compiler's habits the code shows: the fan compiler branches to jumps (the original
  // one threads them) and tests its repeat loops; the original one reuses the accumulator and
  // loops without a test.
  // (The routines written were scanned as they were written.)
  for (size_t r = 0; r < routines.routines.size() && !p.fanHabits; ++r) {
    uint32_t params = 0;
    if (!scanned[r] && ScanRoutine(routines.routines[r], params, true)) p.fanHabits = true;
  }
  for (size_t r = 0; r < routines.routines.size(); ++r)
    if (bodies[r].ok && bodies[r].reusesAccumulator) p.originalHabits = true;

  // The header, once the body has said which scripts it uses.
  room.head.clear();
  std::string& whole = p.Restart(room.head, marks);
  TText& head = p.Out();
  head += "; Script ";
  PutDecimal(head, model.number);
  head += " of ";
  head += names.gameFolder;
  head += ", from its ";
  head += names.generation;
  head += " bytecode\n; compiler: ";
  if (p.originalHabits && !p.fanHabits) head += "original";
  else head += "fan";
  head += "\n\n(script# ";
  PutDecimal(head, model.number);
  head += ")\n";
  head += saidOrder;
  std::sort(p.used.begin(), p.used.end());
  for (unsigned u : p.used) {
    head += "(use ";
    PutDecimal(head, u);
    head += ")\n";
  }
  if (!model.exports.empty()) {
    head += "(public\n";
    for (size_t e = 0; e < model.exports.size(); ++e) {
      const TScriptModel::TExport& x = model.exports[e];
      head += kIndent;
      if (x.isObject) {
        if (x.value < model.objects.size()) p.PutObject(x.value);
        else head += '0';
      } else if (x.value == 0) {
        head += '0';
      } else {
        const size_t at = head.size();
        PutScriptProc(head, model.number, x.value);
        p.Mark(at, mkCall, x.value);
      }
      head += ' ';
      PutDecimal(head, static_cast<int64_t>(e));
      head += '\n';
    }
    head += ")\n";
  }
  if (!model.localValues.empty()) {
    TPrinter::TRelocations relocated = p.RelocationsFrom(model.localsAt);
    head += "(local\n";
    for (size_t l = 0; l < model.localValues.size(); ++l) {
      head += kIndent;
      const size_t at = head.size();
      if (model.number == 0) head += "global_";
      else head += "local_";
      PutHex4(head, static_cast<uint32_t>(l));
      p.Mark(at, mkLocal, static_cast<uint32_t>(l), 1);
      const size_t value = head.size();
      head += " = ";
      p.PutDataWord(model.localValues[l], relocated.Listed(model.localsAt + 2 * uint32_t(l)));
      if (head.size() == value + 4 && head.back() == '0') p.Rewind(value);
      head += '\n';
    }
    head += ")\n";
  }
  head.Finish();
  whole.insert(outStart, room.head);
  if (marks) {
    const uint64_t shift = head.size();
    for (TTextMark m : bodyMarks) {
      m.begin += shift;
      m.end += shift;
      marks->push_back(m);
    }
  }
}

}  // namespace vl::decompile
