#pragma once
// Forms of the script language as read from text, before any meaning is given to them: lists
// in parentheses, brackets, symbols, numbers, strings, said specs, selector literals and
// addresses, each with the place in the text where it starts. Shared by the compiler (which
// reads them) and the decompiler (which may print them).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vl::lang {

// A place in a source text: which file (an index the caller keeps), line and column, from 1.
struct TSpan {
  uint32_t file = 0;
  uint32_t line = 1;
  uint32_t column = 1;
};

enum class TFormKind : uint8_t {
  List,      // ( … )
  Bracket,   // [ … ]: an array element or a local array
  Symbol,    // a name, a keyword (posn:), a property read (x?), &rest, &tmp
  Number,    // 42, -1, $2A, %101, `a
  String,    // "…" or {…}, escapes already applied
  Said,      // '…': the said spec's text as written
  Selector,  // #init: the selector's name in `text`
  Address,   // @x or @[x i]: one item, the form whose address is taken
};

struct TForm {
  TFormKind kind = TFormKind::Symbol;
  TSpan span;
  std::string text;   // symbol, string, said spec, selector name
  int32_t number = 0; // Number: the value, -32768 to 65535
  std::vector<TForm> items;  // List, Bracket, Address

  bool IsSymbol(std::string_view name) const { return kind == TFormKind::Symbol && text == name; }
  bool IsList() const { return kind == TFormKind::List; }
  // A list whose first item is the symbol `head`.
  bool IsListOf(std::string_view head) const {
    return kind == TFormKind::List && !items.empty() && items[0].IsSymbol(head);
  }
};

struct TDiagnostic {
  TSpan span;
  std::string message;
};

struct TReadResult {
  std::vector<TForm> forms;
  std::vector<TDiagnostic> errors;
};

// Forms nest at most this deep; a deeper text is an error, not a deep recursion.
inline constexpr unsigned kMaxFormDepth = 256;

// Reads a whole text into forms. Every problem (an unbalanced parenthesis or bracket, an
// unterminated string or said spec, a bad number or escape) is a diagnostic with its place;
// the forms read around it are still given.
TReadResult ReadForms(std::string_view text, uint32_t file = 0);

// The text of a string with the escapes the reader knows (\" \\ \n \t \xHH), quoted.
std::string QuoteString(std::string_view bytes);

}  // namespace vl::lang
