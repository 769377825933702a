#pragma once
// Routine -> code: statements and expressions to instructions with symbolic targets, by the
// templates of the chosen compiler (policy.hpp).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compile/ast.hpp"
#include "compile/code.hpp"
#include "compile/diagnostics.hpp"
#include "compile/policy.hpp"
#include "compile/resolve.hpp"

namespace vl::compile {

// The strings and said specs the script's code and data use, each stored once.
struct TDataPool {
  std::vector<std::string> strings;
  TNameTable<uint32_t> stringIndex;
  std::vector<std::string> saidTexts;              // as written
  std::vector<std::vector<uint8_t>> saidBytes;     // encoded, with the 0xFF end byte
  TNameTable<uint32_t> saidIndex;

  uint32_t String(std::string_view text);
  // The said spec's index; none (and an error) when a word is not in the game's word list.
  std::optional<uint32_t> Said(std::string_view text, const TSpan& at, const TGameNames& names, TDiagnostics& diag);
};

// Encodes a said spec's text: words as their 12-bit group (big-endian), the operators
// , & / ( ) [ ] # < > as 0xF0 … 0xF9, then 0xFF. Gives the unknown word on failure.
bool EncodeSaid(std::string_view text, const TGameNames& names, std::vector<uint8_t>& out, std::string& unknown);

class TCodeGenerator {
 public:
  TCodeGenerator(TResolver& resolver, const TGameNames& names, const TCodePolicy& policy, TDiagnostics& diagnostics,
                 TDataPool& pool)
      : resolver_(resolver), names_(names), policy_(policy), diag_(diagnostics), pool_(pool) {}

  // Takes one routine (a procedure, or a method of object `owner`). Gives its code; every
  // name that does not resolve, every form of the wrong shape, is reported.
  TRoutineCode Generate(const TRoutineAst& routine, std::optional<size_t> owner);

  // The constant value of a form (numbers, defines, selector literals, folded arithmetic).
  std::optional<int32_t> Constant(const TForm& form) const { return Folded(Defined(form)); }
  // The same of a form whose defines are already followed (Defined). A number is its word;
  // only a list or a selector literal needs a look further.
  std::optional<int32_t> Folded(const TForm& form) const {
    if (form.kind == lang::TFormKind::Number) return static_cast<int32_t>(static_cast<uint16_t>(form.number));
    if (form.kind != lang::TFormKind::List && form.kind != lang::TFormKind::Selector) return std::nullopt;
    return FoldedForm(form);
  }

 private:
  struct TLoop {
    uint32_t breakLabel = 0;
    uint32_t continueLabel = 0;
  };
  enum class TVarKind : uint8_t { Global = 0, Local = 1, Temp = 2, Param = 3 };
  struct TVarRef {
    TVarKind kind = TVarKind::Global;
    uint16_t number = 0;
    uint16_t size = 1;
  };

  // Emitting.
  void Emit(uint8_t opcode, std::initializer_list<int32_t> operands = {});
  void EmitTo(uint8_t opcode, TTarget target, uint32_t index, std::initializer_list<int32_t> more = {});
  uint32_t NewLabel() { return code_.labelCount++; }
  void Mark(uint32_t label);
  void Jump(uint8_t opcode, uint32_t label) { EmitTo(opcode, TTarget::Label, label); }
  void LoadConstant(int32_t value);
  void PushConstant(int32_t value);

  // Statements and expressions.
  void Body(const TForms& forms, size_t from);
  void Value(const TForm& form);
  void Push(const TForm& form);
  void TestFalse(const TForm& form, uint32_t falseLabel);
  void TestTrue(const TForm& form, uint32_t trueLabel);
  void List(const TForm& form);
  void SymbolValue(const TForm& form);
  void Comparison(const TForm& form, uint8_t opcode, std::optional<uint32_t> falseLabel);
  void Arithmetic(const TForm& form, uint8_t opcode);
  void Assign(const TForm& form);
  void Increment(const TForm& form, bool up, bool push);
  void Send(const TForm& form, size_t receiverAt);
  bool IsSendForm(const TForm& form) const;
  void Call(const TForm& form);
  // Pushes a call's or message's arguments from items[from]; gives the explicit count.
  uint16_t Arguments(const TForms& items, size_t from, size_t to);
  void If(const TForm& form);
  void Cond(const TForm& form);
  void Switch(const TForm& form, bool numbered);
  void While(const TForm& form);
  void Repeat(const TForm& form);
  void For(const TForm& form);
  void Exit(const TForm& form, bool isBreak, bool conditional);
  void Return(const TForm& form);
  void Address(const TForm& form);
  void Asm(const TForm& form);

  // Variables, properties.
  std::optional<TVarRef> Variable(std::string_view name) const;
  std::optional<uint16_t> Property(std::string_view name) const;
  void VarOp(uint8_t base, const TVarRef& var, int32_t offset);
  bool IsSelectorToken(const TForm& form) const;
  std::optional<uint16_t> SelectorOf(const TForm& token);
  // The form a define's name stands for (followed through defines of defines); any other
  // form itself.
  const TForm& Defined(const TForm& form) const {
    if (form.kind != lang::TFormKind::Symbol || resolver_.Ast().defines.empty()) return form;
    return DefinedName(form);
  }
  const TForm& DefinedName(const TForm& form) const;
  std::optional<int32_t> FoldedForm(const TForm& form) const;

  TResolver& resolver_;
  const TGameNames& names_;
  const TCodePolicy& policy_;
  TDiagnostics& diag_;
  TDataPool& pool_;

  TRoutineCode code_;
  size_t lastLength_ = 0;  // ops of the routine generated before
  const TRoutineAst* routine_ = nullptr;
  uint64_t routineNameLengths_ = 0;  // bit n: a temporary or parameter has a name of length n (mod 64)
  std::optional<size_t> owner_;
  std::vector<TLoop> loops_;
  // The routine's (asm …) labels: each one's number, whether a block defines it, and where it
  // was first named.
  struct TAsmLabel {
    uint32_t label = 0;
    bool defined = false;
    lang::TSpan firstUse;
  };
  std::map<std::string_view, TAsmLabel> asmLabels_;
  std::vector<std::string_view> asmLabelOrder_;  // in the order first named
  // What the accumulator holds since op `accSince_`: a variable's or property's value.
  std::string_view accName_;
  size_t accSince_ = 0;
  void AccHolds(std::string_view name) {
    accName_ = name;
    accSince_ = code_.ops.size();
  }
  bool AccStillHolds(std::string_view name) const;
};

}  // namespace vl::compile
