// Text -> forms. Takes a source text; gives its top-level forms and a diagnostic for every
// malformed piece, each with line and column. Never reads outside the text and never
// recurses deeper than kMaxFormDepth.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <cstdio>
#include <cstring>

#include "lang/form.hpp"

namespace vl::lang {
namespace {

constexpr std::array<bool, 256> MakeDelimiters() {
  std::array<bool, 256> table{};
  for (const char c : std::string_view(" \t\n\r\f\v()[]\"';{}")) table[static_cast<unsigned char>(c)] = true;
  return table;
}
constexpr std::array<bool, 256> kDelimiters = MakeDelimiters();

inline bool IsDelimiter(char c) { return kDelimiters[static_cast<unsigned char>(c)]; }

// What starts a name or a number: no delimiter, and none of the characters that start the
// rarer forms (@address, #selector, `character, |quoted name|).
constexpr std::array<bool, 256> MakePlainStarts() {
  std::array<bool, 256> table{};
  for (unsigned c = 0; c < 256; ++c) table[c] = !kDelimiters[c];
  for (const char c : std::string_view("@#`|")) table[static_cast<unsigned char>(c)] = false;
  return table;
}
constexpr std::array<bool, 256> kPlainStarts = MakePlainStarts();

// What SkipBlank passes over: blanks, line breaks and the start of a comment.
constexpr std::array<bool, 256> MakeSkipped() {
  std::array<bool, 256> table{};
  for (const char c : std::string_view(" \t\n\r\f\v;")) table[static_cast<unsigned char>(c)] = true;
  return table;
}
constexpr std::array<bool, 256> kSkipped = MakeSkipped();
inline bool IsSkipped(char c) { return kSkipped[static_cast<unsigned char>(c)]; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Forms being read wait here: a stack that grows by doubling, its slots written field by field
// (a form is plain bytes; see the store).
class TFormStack {
 public:
  TFormStack() { Reserve(256); }
  size_t size() const { return static_cast<size_t>(top_ - base_); }
  const TForm* begin() const { return base_; }
  const TForm* end() const { return top_; }
  const TForm* data() const { return base_; }
  // A slot on top, its fields unset.
  TForm& PushSlot() {
    if (top_ == limit_) Reserve(2 * static_cast<size_t>(limit_ - base_));
    return *top_++;
  }
  void push_back(const TForm& form) { PushSlot() = form; }
  void pop_back() { --top_; }
  void CutTo(size_t size) { top_ = base_ + size; }

 private:
  void Reserve(size_t capacity) {
    auto buffer = std::make_unique_for_overwrite<std::byte[]>(capacity * sizeof(TForm));
    TForm* base = reinterpret_cast<TForm*>(buffer.get());
    const size_t used = size();
    if (used != 0) std::memcpy(static_cast<void*>(base), base_, used * sizeof(TForm));
    buffer_ = std::move(buffer);
    base_ = base;
    top_ = base + used;
    limit_ = base + capacity;
  }
  std::unique_ptr<std::byte[]> buffer_;
  TForm* base_ = nullptr;
  TForm* top_ = nullptr;
  TForm* limit_ = nullptr;
};

class TReader {
 public:
  TReader(std::string_view text, uint32_t file, TFormStore& store) : text_(text), file_(file), store_(store) {}

  TReadResult Run(TFormStore&& store) {
    TReadResult result;
    // A byte order mark, as editors on Windows put before UTF-8 text, is not part of it.
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    // Forms being read wait on one stack: the top-level ones at its bottom, a list's items
    // above it until the list closes and they move into the store side by side.
    while (true) {
      SkipBlank();
      if (AtEnd()) break;
      if (Peek() == ')' || Peek() == ']') {
        Error(Here(), std::string("unbalanced form: '") + Peek() + "' closes nothing");
        Advance();
        continue;
      }
      ReadForm(0);
    }
    result.forms.assign(stack_.begin(), stack_.end());
    result.errors = std::move(errors_);
    result.store = std::move(store);
    return result;
  }

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek(size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }
  TSpan Here() const { return {file_, static_cast<uint32_t>(pos_)}; }
  void Advance() {
    if (!AtEnd()) ++pos_;
  }
  void SkipTo(size_t end) { pos_ = std::max(pos_, std::min(end, text_.size())); }
  void Error(TSpan at, std::string message) { errors_.push_back({at, std::move(message)}); }

  void SkipBlank() {
    const char* const data = text_.data();
    const size_t size = text_.size();
    size_t p = pos_;
    // Most gaps are none, or one space between two forms on a line.
    if (p >= size || !IsSkipped(data[p])) return;
    if (data[p] == ' ' && p + 1 < size && !IsSkipped(data[p + 1])) {
      pos_ = p + 1;
      return;
    }
    while (p < size) {
      const char c = data[p];
      if (c == ' ' || c == '\t') {
        // A run of spaces (indentation) holds no line break: counted eight bytes a step, its
        // end found as the first byte of the step that is no space. A tab comes round again.
        p = SpacesEnd(data, size, p + 1);
      } else if (c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        ++p;
      } else if (c == ';') {
        // A comment holds no line break: skipped at once.
        const void* lineEnd = std::memchr(data + p, '\n', size - p);
        p = lineEnd ? static_cast<size_t>(static_cast<const char*>(lineEnd) - data) : size;
      } else {
        break;
      }
    }
    pos_ = p;
  }

  // The end of the run of spaces from `p`.
  static size_t SpacesEnd(const char* data, size_t size, size_t p) {
    while (p + 8 <= size) {
      uint64_t w = 0;
      std::memcpy(&w, data + p, 8);
      const uint64_t other = w ^ 0x2020202020202020ull;
      if (other != 0) {
        if constexpr (std::endian::native == std::endian::little) return p + static_cast<size_t>(std::countr_zero(other)) / 8;
        else return p + static_cast<size_t>(std::countl_zero(other)) / 8;
      }
      p += 8;
    }
    while (p < size && data[p] == ' ') ++p;
    return p;
  }

  // Reads one form at the cursor (not blank, not a closing bracket) onto the stack. False
  // when nothing was made of it (the error is reported).
  bool ReadForm(unsigned depth) {
    TForm form;
    form.span = Here();
    if (depth >= kMaxFormDepth) {
      Error(form.span, "forms nested too deep");
      // Skip the rest of the text: nothing more can be read sensibly.
      SkipTo(text_.size());
      return false;
    }
    const char c = Peek();
    if (StartsPlainAtom(c)) return ReadPlainAtom();
    bool made = false;
    switch (c) {
      case '(':
      case '[':
        made = ReadList(form, depth, c == '(' ? ')' : ']');
        break;
      case '"':
        made = ReadString(form, '"');
        break;
      case '{':
        made = ReadString(form, '}');
        break;
      case '\'':
        made = ReadSaid(form);
        break;
      case '@': {
        Advance();
        form.kind = TFormKind::Address;
        if (AtEnd() || (IsDelimiter(Peek()) && Peek() != '[')) {
          Error(form.span, "'@' must be followed by a variable or an array element");
          return false;
        }
        const size_t mark = stack_.size();
        if (!ReadForm(depth + 1)) return false;
        form.items = Close(mark);
        made = true;
        break;
      }
      case '#': {
        Advance();
        form.kind = TFormKind::Selector;
        form.text = ReadAtomText();
        if (form.text.empty()) {
          Error(form.span, "'#' must be followed by a selector name");
          return false;
        }
        made = true;
        break;
      }
      case '`': {
        Advance();
        form.kind = TFormKind::Number;
        if (AtEnd() || Peek() == '\n') {
          Error(form.span, "'`' must be followed by a character");
          return false;
        }
        form.number = static_cast<uint8_t>(Peek());
        Advance();
        made = true;
        break;
      }
      case '}':
        Error(form.span, "unbalanced form: '}' closes nothing");
        Advance();
        return false;
      default:
        made = ReadAtom(form);
        break;
    }
    if (made) stack_.push_back(form);
    return made;
  }

  // The forms on the stack from `mark` up, moved into the store side by side.
  TForms Close(size_t mark) {
    const size_t count = stack_.size() - mark;
    if (count == 0) return {};
    TForm* block = store_.Allocate(count);
    std::memcpy(static_cast<void*>(block), stack_.data() + mark, count * sizeof(TForm));
    stack_.CutTo(mark);
    return TForms(block, count);
  }

  // Most forms are names and numbers, which the rarer forms' checks are spared.
  static bool StartsPlainAtom(char c) { return kPlainStarts[static_cast<unsigned char>(c)]; }
  bool ReadPlainAtom() {
    TForm& form = stack_.PushSlot();
    form.span = Here();
    form.number = 0;
    form.items = {};
    const char* const data = text_.data();
    const size_t size = text_.size();
    const char c = data[pos_];
    size_t end = pos_ + 1;
    // Four characters a step while they are there to read.
    while (end + 4 <= size) {
      if (IsDelimiter(data[end])) goto found;
      if (IsDelimiter(data[end + 1])) {
        end += 1;
        goto found;
      }
      if (IsDelimiter(data[end + 2])) {
        end += 2;
        goto found;
      }
      if (IsDelimiter(data[end + 3])) {
        end += 3;
        goto found;
      }
      end += 4;
    }
    while (end < size && !IsDelimiter(data[end])) ++end;
  found:
    form.text = std::string_view(data + pos_, end - pos_);
    pos_ = end;
    // Most numbers are a few decimal digits: read here at once.
    if (c >= '0' && c <= '9' && form.text.size() <= 4) {
      uint32_t value = 0;
      bool digits = true;
      for (const char d : form.text) {
        digits = digits && d >= '0' && d <= '9';
        value = value * 10 + static_cast<uint32_t>(d - '0');
      }
      if (digits) {
        form.kind = TFormKind::Number;
        form.number = static_cast<int32_t>(value);
        form.text = {};
        return true;
      }
    }
    // Only a digit, '$', '%' or '-' can start a number.
    if ((c >= '0' && c <= '9') || c == '$' || c == '%' || c == '-') {
      if (!AtomKind(form)) {
        stack_.pop_back();
        return false;
      }
    } else {
      form.kind = TFormKind::Symbol;
    }
    return true;
  }

  bool ReadList(TForm& form, unsigned depth, char close) {
    form.kind = close == ')' ? TFormKind::List : TFormKind::Bracket;
    const size_t mark = stack_.size();
    Advance();
    while (true) {
      SkipBlank();
      if (AtEnd()) {
        Error(form.span, std::string("unbalanced form: no '") + close + "' closes this '" +
                             (close == ')' ? '(' : '[') + "'");
        break;
      }
      const char c = Peek();
      if (c == close) {
        Advance();
        break;
      }
      if (StartsPlainAtom(c) && depth + 1 < kMaxFormDepth) {
        ReadPlainAtom();
        continue;
      }
      // A list in a list, the next most common item, read without the dispatch of ReadForm.
      if (c == '(' && depth + 1 < kMaxFormDepth) {
        TForm list;
        list.span = Here();
        ReadList(list, depth + 1, ')');
        stack_.push_back(list);
        continue;
      }
      if (c == ')' || c == ']') {
        Error(Here(), std::string("unbalanced form: '") + c + "' where '" + close + "' was expected");
        Advance();
        break;
      }
      ReadForm(depth + 1);
    }
    form.items = Close(mark);
    return true;
  }

  bool ReadString(TForm& form, char close) {
    form.kind = TFormKind::String;
    Advance();
    // Without an escape the text is the source's own.
    const size_t start = pos_;
    size_t end = start;
    while (end < text_.size() && text_[end] != close && !(text_[end] == '\\' && close == '"')) ++end;
    if (end < text_.size() && text_[end] == close) {
      form.text = text_.substr(start, end - start);
      SkipTo(end);
      Advance();
      return true;
    }
    std::string text(text_.substr(start, end - start));
    SkipTo(end);
    while (true) {
      if (AtEnd()) {
        Error(form.span, "unterminated string");
        return false;
      }
      const char c = Peek();
      if (c == close) {
        Advance();
        form.text = store_.Keep(text);
        return true;
      }
      if (c == '\\' && close == '"') {
        const TSpan at = Here();
        Advance();
        const char e = Peek();
        if (e == 'n') text += '\n';
        else if (e == 't') text += '\t';
        else if (e == '"' || e == '\\') text += e;
        else if (e == 'x') {
          const int hi = HexDigit(Peek(1)), lo = HexDigit(Peek(2));
          if (hi < 0 || lo < 0) {
            Error(at, "bad escape in string: \\x needs two hex digits");
          } else {
            text += static_cast<char>(hi * 16 + lo);
            Advance();
            Advance();
          }
        } else {
          Error(at, std::string("bad escape in string: \\") + e);
        }
        Advance();
        continue;
      }
      text += c;
      Advance();
    }
  }

  bool ReadSaid(TForm& form) {
    form.kind = TFormKind::Said;
    Advance();
    // A said spec holds no line break.
    size_t end = pos_;
    while (end < text_.size() && text_[end] != '\'' && text_[end] != '\n') ++end;
    if (end >= text_.size() || text_[end] == '\n') {
      SkipTo(end);
      Error(form.span, "unterminated said spec");
      return false;
    }
    form.text = text_.substr(pos_, end - pos_);
    pos_ = end + 1;
    return true;
  }

  // A name in bars (|a name|): a bar followed by a character of a name and closed on the same
  // line. A bar alone, or |=, is the operator.
  bool AtQuotedName() const {
    if (Peek() != '|') return false;
    const char next = Peek(1);
    if (next == '\0' || IsDelimiter(next) || next == '|' || (next == '=' && (Peek(2) == '\0' || IsDelimiter(Peek(2)))))
      return false;
    for (size_t i = pos_ + 1; i < text_.size() && text_[i] != '\n'; ++i)
      if (text_[i] == '|') return true;
    return false;
  }

  // An atom's text, the source's own; an atom holds no line break.
  std::string_view ReadAtomText() {
    if (AtQuotedName()) {
      const size_t start = pos_ + 1;
      size_t end = start;
      while (end < text_.size() && text_[end] != '|' && text_[end] != '\n') ++end;
      const std::string_view out = text_.substr(start, end - start);
      pos_ = end;
      if (Peek() == '|') Advance();
      return out;
    }
    const char* const data = text_.data();
    const size_t size = text_.size();
    size_t end = pos_;
    while (end < size && !IsDelimiter(data[end])) ++end;
    const std::string_view out(data + pos_, end - pos_);
    pos_ = end;
    return out;
  }

  bool ReadAtom(TForm& form) {
    const bool quoted = AtQuotedName();
    form.text = ReadAtomText();
    const std::string_view text = form.text;
    if (text.empty() && !quoted) {
      Error(form.span, std::string("unexpected character '") + Peek() + "'");
      Advance();
      return false;
    }
    form.kind = TFormKind::Symbol;
    if (quoted) return true;
    return AtomKind(form);
  }

  // An atom's text as a symbol or a number (false: a bad number, reported).
  bool AtomKind(TForm& form) {
    const std::string_view text = form.text;
    form.kind = TFormKind::Symbol;
    // Numbers: decimal with an optional sign, $hex, %binary.
    size_t i = 0;
    bool negative = false;
    int base = 10;
    if (text[0] == '$') base = 16, i = 1;
    else if (text[0] == '%' && text.size() > 1) base = 2, i = 1;
    else if (text[0] == '-' && text.size() > 1 && text[1] >= '0' && text[1] <= '9') negative = true, i = 1;
    else if (!(text[0] >= '0' && text[0] <= '9')) return true;  // a symbol
    if (i >= text.size()) {
      Error(form.span, "bad number '" + std::string(text) + "'");
      return false;
    }
    int64_t value = 0;
    for (; i < text.size(); ++i) {
      const int d = HexDigit(text[i]);
      if (d < 0 || d >= base) {
        Error(form.span, "bad number '" + std::string(text) + "'");
        return false;
      }
      value = value * base + d;
      if (value > 0xFFFF) {
        Error(form.span, "number out of range '" + std::string(text) + "' (a word holds -32768 to 65535)");
        return false;
      }
    }
    if (negative) value = -value;
    if (value < -32768) {
      Error(form.span, "number out of range '" + std::string(text) + "' (a word holds -32768 to 65535)");
      return false;
    }
    form.kind = TFormKind::Number;
    form.number = static_cast<int32_t>(value);
    form.text = {};
    return true;
  }

  std::string_view text_;
  uint32_t file_;
  TFormStore& store_;
  size_t pos_ = 0;
  TFormStack stack_;
  std::vector<TDiagnostic> errors_;
};

}  // namespace

static_assert(std::is_trivially_copyable_v<TForm> && std::is_trivially_destructible_v<TForm>,
              "the store copies forms as bytes and never destroys them");

TForm* TFormStore::AllocateBlock(size_t count) {
  // Blocks grow as the read does: a small text takes little, a large one few blocks.
  const size_t size = std::max<size_t>(count, blocks_.empty() ? 256 : std::min<size_t>(capacity_ * 2, 16384));
  blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(size * sizeof(TForm)));
  used_ = count;
  capacity_ = size;
  return reinterpret_cast<TForm*>(blocks_.back().get());
}

std::string_view TFormStore::Keep(std::string_view text) {
  texts_.push_back(std::make_unique<std::string>(text));
  return *texts_.back();
}

TLineColumn LineColumnOf(std::string_view text, uint32_t offset) {
  const size_t end = std::min<size_t>(offset, text.size());
  TLineColumn at;
  size_t lineStart = 0;
  for (size_t i = 0; i < end; ++i)
    if (text[i] == '\n') ++at.line, lineStart = i + 1;
  if (lineStart == 0 && text.substr(0, 3) == "\xEF\xBB\xBF" && end >= 3) lineStart = 3;
  at.column = static_cast<uint32_t>(end - lineStart + 1);
  return at;
}

TReadResult ReadForms(std::string_view text, uint32_t file) {
  TFormStore store;
  TReader reader(text, file, store);
  return reader.Run(std::move(store));
}

std::string QuoteString(std::string_view bytes) {
  std::string out = "\"";
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace vl::lang
