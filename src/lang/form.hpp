#pragma once
// Forms of the script language as read from text, before any meaning is given to them: lists
// in parentheses, brackets, symbols, numbers, strings, said specs, selector literals and
// addresses, each with the place in the text where it starts. Read by the compiler.
//
// A form is small and copied freely: its text is a view (into the source text, or into the
// store of the read for a string whose escapes were applied) and its items a view of forms
// that the store holds side by side. The forms of a read stay valid as long as its store
// and the text it was read from.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vl::lang {

// A place in a source text: which file (an index the caller keeps) and the byte offset in its
// text. Line and column are worked out from the text only when a message needs them
// (LineColumnOf).
struct TSpan {
  uint32_t file = 0;
  uint32_t offset = 0;
};

// A place as a message names it: line and column, from 1 (a column counts bytes; a byte order
// mark at the text's start is not part of the first line).
struct TLineColumn {
  uint32_t line = 1;
  uint32_t column = 1;
};
TLineColumn LineColumnOf(std::string_view text, uint32_t offset);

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

struct TForm;

// Forms side by side: a list's items, or a run of them (a routine's body).
class TForms {
 public:
  TForms() = default;
  TForms(const TForm* data, size_t size) : data_(data), size_(static_cast<uint32_t>(size)) {}
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const TForm& operator[](size_t i) const;
  const TForm& front() const;
  const TForm& back() const;
  const TForm* begin() const { return data_; }
  const TForm* end() const;
  // Items [from, size).
  TForms From(size_t from) const;

 private:
  const TForm* data_ = nullptr;
  uint32_t size_ = 0;
};

struct TForm {
  TFormKind kind = TFormKind::Symbol;
  TSpan span;
  int32_t number = 0;     // Number: the value, -32768 to 65535
  std::string_view text;  // symbol, string, said spec, selector name
  TForms items;           // List, Bracket, Address

  bool IsSymbol(std::string_view name) const { return kind == TFormKind::Symbol && text == name; }
  bool IsList() const { return kind == TFormKind::List; }
  // A list whose first item is the symbol `head`.
  bool IsListOf(std::string_view head) const {
    return kind == TFormKind::List && !items.empty() && items[0].IsSymbol(head);
  }
};

inline const TForm& TForms::operator[](size_t i) const { return data_[i]; }
inline const TForm& TForms::front() const { return data_[0]; }
inline const TForm& TForms::back() const { return data_[size_ - 1]; }
inline const TForm* TForms::end() const { return data_ + size_; }
inline TForms TForms::From(size_t from) const {
  return from >= size_ ? TForms() : TForms(data_ + from, size_ - from);
}

// What the forms of a read live in: their item runs, in blocks that never move, and the
// texts of strings whose escapes were applied. Moving a store keeps its forms valid.
class TFormStore {
 public:
  // Room for `count` forms side by side.
  TForm* Allocate(size_t count) {
    if (capacity_ - used_ < count) return AllocateBlock(count);
    TForm* at = reinterpret_cast<TForm*>(blocks_.back().get()) + used_;
    used_ += count;
    return at;
  }
  // A copy of `text` that lives as long as the store.
  std::string_view Keep(std::string_view text);

 private:
  TForm* AllocateBlock(size_t count);
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  size_t used_ = 0, capacity_ = 0;
  std::vector<std::unique_ptr<std::string>> texts_;
};

struct TDiagnostic {
  TSpan span;
  std::string message;
};

struct TReadResult {
  std::vector<TForm> forms;
  std::vector<TDiagnostic> errors;
  TFormStore store;  // holds every form below the top level
};

// Forms nest at most this deep; a deeper text is an error, not a deep recursion.
inline constexpr unsigned kMaxFormDepth = 256;

// Reads a whole text into forms. Every problem (an unbalanced parenthesis or bracket, an
// unterminated string or said spec, a bad number or escape) is a diagnostic with its place;
// the forms read around it are still given. The forms view `text`: it must outlive them.
TReadResult ReadForms(std::string_view text, uint32_t file = 0);

// The text of a string with the escapes the reader knows (\" \\ \n \t \xHH), quoted.
std::string QuoteString(std::string_view bytes);

}  // namespace vl::lang
