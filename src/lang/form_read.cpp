// Text -> forms. Takes a source text; gives its top-level forms and a diagnostic for every
// malformed piece, each with line and column. Never reads outside the text and never
// recurses deeper than kMaxFormDepth.
#include <array>
#include <cstdio>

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

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class TReader {
 public:
  TReader(std::string_view text, uint32_t file) : text_(text), file_(file) {}

  TReadResult Run() {
    TReadResult result;
    // A byte order mark, as editors on Windows put before UTF-8 text, is not part of it.
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    while (true) {
      SkipBlank();
      if (AtEnd()) break;
      if (Peek() == ')' || Peek() == ']') {
        Error(Here(), std::string("unbalanced form: '") + Peek() + "' closes nothing");
        Advance();
        continue;
      }
      TForm form;
      if (ReadForm(form, 0)) result.forms.push_back(std::move(form));
    }
    result.errors = std::move(errors_);
    return result;
  }

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek(size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }
  TSpan Here() const { return {file_, line_, column_}; }
  void Advance() {
    if (AtEnd()) return;
    if (text_[pos_] == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
    ++pos_;
  }
  void Error(TSpan at, std::string message) { errors_.push_back({at, std::move(message)}); }

  void SkipBlank() {
    while (!AtEnd()) {
      const char c = Peek();
      if (c == ';') {
        while (!AtEnd() && Peek() != '\n') Advance();
      } else if (c == ' ' || c == '\t') {
        // Runs of blanks (indentation) at once: they hold no line break.
        size_t end = pos_ + 1;
        while (end < text_.size() && (text_[end] == ' ' || text_[end] == '\t')) ++end;
        column_ += static_cast<uint32_t>(end - pos_);
        pos_ = end;
      } else if (c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        Advance();
      } else {
        break;
      }
    }
  }

  // Reads one form at the cursor (not blank, not a closing bracket). False when nothing was
  // made of it (the error is reported).
  bool ReadForm(TForm& form, unsigned depth) {
    form.span = Here();
    if (depth >= kMaxFormDepth) {
      Error(form.span, "forms nested too deep");
      // Skip the rest of the text: nothing more can be read sensibly.
      while (!AtEnd()) Advance();
      return false;
    }
    const char c = Peek();
    switch (c) {
      case '(':
      case '[':
        return ReadList(form, depth, c == '(' ? ')' : ']');
      case '"':
        return ReadString(form, '"');
      case '{':
        return ReadString(form, '}');
      case '\'':
        return ReadSaid(form);
      case '@': {
        Advance();
        form.kind = TFormKind::Address;
        if (AtEnd() || (IsDelimiter(Peek()) && Peek() != '[')) {
          Error(form.span, "'@' must be followed by a variable or an array element");
          return false;
        }
        TForm inner;
        if (!ReadForm(inner, depth + 1)) return false;
        form.items.push_back(std::move(inner));
        return true;
      }
      case '#': {
        Advance();
        form.kind = TFormKind::Selector;
        form.text = ReadAtomText();
        if (form.text.empty()) {
          Error(form.span, "'#' must be followed by a selector name");
          return false;
        }
        return true;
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
        return true;
      }
      case '}':
        Error(form.span, "unbalanced form: '}' closes nothing");
        Advance();
        return false;
      default:
        return ReadAtom(form);
    }
  }

  bool ReadList(TForm& form, unsigned depth, char close) {
    form.kind = close == ')' ? TFormKind::List : TFormKind::Bracket;
    form.items.reserve(4);
    Advance();
    while (true) {
      SkipBlank();
      if (AtEnd()) {
        Error(form.span, std::string("unbalanced form: no '") + close + "' closes this '" +
                             (close == ')' ? '(' : '[') + "'");
        return true;
      }
      const char c = Peek();
      if (c == close) {
        Advance();
        return true;
      }
      if (c == ')' || c == ']') {
        Error(Here(), std::string("unbalanced form: '") + c + "' where '" + close + "' was expected");
        Advance();
        return true;
      }
      // Read in place: a form is moved no further once it is read.
      if (!ReadForm(form.items.emplace_back(), depth + 1)) form.items.pop_back();
    }
  }

  bool ReadString(TForm& form, char close) {
    form.kind = TFormKind::String;
    Advance();
    while (true) {
      if (AtEnd()) {
        Error(form.span, "unterminated string");
        return false;
      }
      const char c = Peek();
      if (c == close) {
        Advance();
        return true;
      }
      if (c == '\\' && close == '"') {
        const TSpan at = Here();
        Advance();
        const char e = Peek();
        if (e == 'n') form.text += '\n';
        else if (e == 't') form.text += '\t';
        else if (e == '"' || e == '\\') form.text += e;
        else if (e == 'x') {
          const int hi = HexDigit(Peek(1)), lo = HexDigit(Peek(2));
          if (hi < 0 || lo < 0) {
            Error(at, "bad escape in string: \\x needs two hex digits");
          } else {
            form.text += static_cast<char>(hi * 16 + lo);
            Advance();
            Advance();
          }
        } else {
          Error(at, std::string("bad escape in string: \\") + e);
        }
        Advance();
        continue;
      }
      form.text += c;
      Advance();
    }
  }

  bool ReadSaid(TForm& form) {
    form.kind = TFormKind::Said;
    Advance();
    while (true) {
      if (AtEnd() || Peek() == '\n') {
        Error(form.span, "unterminated said spec");
        return false;
      }
      if (Peek() == '\'') {
        Advance();
        return true;
      }
      form.text += Peek();
      Advance();
    }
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

  std::string ReadAtomText() {
    std::string out;
    if (AtQuotedName()) {
      Advance();
      while (!AtEnd() && Peek() != '|' && Peek() != '\n') {
        out += Peek();
        Advance();
      }
      if (Peek() == '|') Advance();
      return out;
    }
    // An atom holds no line break: its characters are taken at once.
    size_t end = pos_;
    while (end < text_.size() && !IsDelimiter(text_[end])) ++end;
    out.assign(text_.data() + pos_, end - pos_);
    column_ += static_cast<uint32_t>(end - pos_);
    pos_ = end;
    return out;
  }

  bool ReadAtom(TForm& form) {
    const bool quoted = AtQuotedName();
    form.text = ReadAtomText();
    const std::string& text = form.text;
    if (text.empty() && !quoted) {
      Error(form.span, std::string("unexpected character '") + Peek() + "'");
      Advance();
      return false;
    }
    form.kind = TFormKind::Symbol;
    if (quoted) return true;
    // Numbers: decimal with an optional sign, $hex, %binary.
    size_t i = 0;
    bool negative = false;
    int base = 10;
    if (text[0] == '$') base = 16, i = 1;
    else if (text[0] == '%' && text.size() > 1) base = 2, i = 1;
    else if (text[0] == '-' && text.size() > 1 && text[1] >= '0' && text[1] <= '9') negative = true, i = 1;
    else if (!(text[0] >= '0' && text[0] <= '9')) return true;  // a symbol
    if (i >= text.size()) {
      Error(form.span, "bad number '" + text + "'");
      return false;
    }
    int64_t value = 0;
    for (; i < text.size(); ++i) {
      const int d = HexDigit(text[i]);
      if (d < 0 || d >= base) {
        Error(form.span, "bad number '" + text + "'");
        return false;
      }
      value = value * base + d;
      if (value > 0xFFFF) {
        Error(form.span, "number out of range '" + text + "' (a word holds -32768 to 65535)");
        return false;
      }
    }
    if (negative) value = -value;
    if (value < -32768) {
      Error(form.span, "number out of range '" + text + "' (a word holds -32768 to 65535)");
      return false;
    }
    form.kind = TFormKind::Number;
    form.number = static_cast<int32_t>(value);
    form.text.clear();
    return true;
  }

  std::string_view text_;
  uint32_t file_;
  size_t pos_ = 0;
  uint32_t line_ = 1, column_ = 1;
  std::vector<TDiagnostic> errors_;
};

}  // namespace

TReadResult ReadForms(std::string_view text, uint32_t file) { return TReader(text, file).Run(); }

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
