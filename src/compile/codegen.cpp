// Routine -> code. Takes one routine's body forms and the resolver's names; gives its
// instructions with symbolic targets. Each construct follows the template of the compiler
// the policy names: a value is made in the accumulator (Value) or on the stack (Push); a
// test jumps to a label when false (TestFalse) or when true (TestTrue), so that and/or join
// their jump lists without a value in between.
#include "compile/codegen.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "bytecode/encode.hpp"
#include "bytecode/opcodes.hpp"

namespace vl::compile {
namespace {

using lang::TFormKind;

enum : uint8_t {
  kBnot = 0x00, kAdd = 0x01, kSub = 0x02, kMul = 0x03, kDiv = 0x04, kMod = 0x05, kShr = 0x06, kShl = 0x07,
  kXor = 0x08, kAnd = 0x09, kOr = 0x0A, kNeg = 0x0B, kNot = 0x0C, kEq = 0x0D, kNe = 0x0E, kGt = 0x0F,
  kGe = 0x10, kLt = 0x11, kLe = 0x12, kUgt = 0x13, kUge = 0x14, kUlt = 0x15, kUle = 0x16, kBt = 0x17,
  kBnt = 0x18, kJmp = 0x19, kLdi = 0x1A, kPush = 0x1B, kPushi = 0x1C, kToss = 0x1D, kDup = 0x1E,
  kLink = 0x1F, kCall = 0x20, kCallk = 0x21, kCallb = 0x22, kCalle = 0x23, kRet = 0x24, kSend = 0x25,
  kClass = 0x28, kSelf = 0x2A, kSuper = 0x2B, kRest = 0x2C, kLea = 0x2D, kSelfID = 0x2E, kPprev = 0x30,
  kPToa = 0x31, kATop = 0x32, kPTos = 0x33, kSTop = 0x34, kIpToa = 0x35, kDpToa = 0x36, kIpTos = 0x37,
  kDpTos = 0x38, kLofsa = 0x39, kLofss = 0x3A, kPush0 = 0x3B, kPush1 = 0x3C, kPush2 = 0x3D,
  kPushSelf = 0x3E,
  // Variable operations: base + kind (global 0, local 1, temporary 2, parameter 3).
  kLoadA = 0x40, kLoadS = 0x44, kLoadAI = 0x48, kLoadSI = 0x4C, kStoreA = 0x50, kStoreAI = 0x58,
  kIncA = 0x60, kIncS = 0x64, kIncAI = 0x68, kIncSI = 0x6C, kDecA = 0x70, kDecS = 0x74, kDecAI = 0x78,
  kDecSI = 0x7C,
};

// For each opcode, its operands the size bit governs (bit k: operand k).
std::array<uint8_t, 128> SizedOperands() {
  std::array<uint8_t, 128> table{};
  for (size_t op = 0; op < table.size(); ++op)
    for (unsigned k = 0; k < OpcodeTable[op].operandCount && k < 8; ++k)
      if (OpcodeTable[op].operands[k].size == TOperandSize::Sized) table[op] = static_cast<uint8_t>(table[op] | 1u << k);
  return table;
}
const std::array<uint8_t, 128> kSizedOperands = SizedOperands();

// The words the code generator gives a meaning to at the head of a form, found by one look
// at the first character and a few comparisons (most heads, names of routines and objects,
// are no keyword and are told so at once).
enum class TWord : uint8_t {
  Other, Asm, If, Cond, Switch, Switchto, While, Repeat, For, Break, Breakif, Continue, Contif, Return,
  Set, Inc, Dec, And, Or, Not, Bnot, Neg, Arithmetic, Comparison, Compound, Else, Self, Super, Rest,
};
struct TKeyword {
  std::string_view name;
  TWord word = TWord::Other;
  uint8_t opcode = 0;  // an operator's
};
constexpr TKeyword kKeywords[] = {
    {"asm", TWord::Asm}, {"if", TWord::If}, {"cond", TWord::Cond}, {"switch", TWord::Switch},
    {"switchto", TWord::Switchto}, {"while", TWord::While}, {"repeat", TWord::Repeat}, {"for", TWord::For},
    {"break", TWord::Break}, {"breakif", TWord::Breakif}, {"continue", TWord::Continue},
    {"contif", TWord::Contif}, {"return", TWord::Return}, {"=", TWord::Set}, {"++", TWord::Inc},
    {"--", TWord::Dec}, {"and", TWord::And}, {"or", TWord::Or}, {"not", TWord::Not}, {"~", TWord::Bnot},
    {"neg", TWord::Neg}, {"else", TWord::Else}, {"self", TWord::Self}, {"super", TWord::Super},
    {"&rest", TWord::Rest},
    {"+", TWord::Arithmetic, kAdd}, {"-", TWord::Arithmetic, kSub}, {"*", TWord::Arithmetic, kMul},
    {"/", TWord::Arithmetic, kDiv}, {"mod", TWord::Arithmetic, kMod}, {"<<", TWord::Arithmetic, kShl},
    {">>", TWord::Arithmetic, kShr}, {"&", TWord::Arithmetic, kAnd}, {"|", TWord::Arithmetic, kOr},
    {"^", TWord::Arithmetic, kXor},
    {"==", TWord::Comparison, kEq}, {"!=", TWord::Comparison, kNe}, {"<", TWord::Comparison, kLt},
    {"<=", TWord::Comparison, kLe}, {">", TWord::Comparison, kGt}, {">=", TWord::Comparison, kGe},
    {"u<", TWord::Comparison, kUlt}, {"u<=", TWord::Comparison, kUle}, {"u>", TWord::Comparison, kUgt},
    {"u>=", TWord::Comparison, kUge},
    {"+=", TWord::Compound, kAdd}, {"-=", TWord::Compound, kSub}, {"*=", TWord::Compound, kMul},
    {"/=", TWord::Compound, kDiv}, {"mod=", TWord::Compound, kMod}, {"<<=", TWord::Compound, kShl},
    {">>=", TWord::Compound, kShr}, {"&=", TWord::Compound, kAnd}, {"|=", TWord::Compound, kOr},
    {"^=", TWord::Compound, kXor},
};

// The keywords' indices grouped by first character and length, and where each group starts:
// a name is compared only with the keywords of its first character and its length (one,
// for most of them).
constexpr size_t kKeywordCount = std::size(kKeywords);
constexpr size_t kKeywordLengths = 16;  // every keyword is shorter
constexpr size_t KeywordGroup(unsigned char first, size_t length) { return first * kKeywordLengths + length; }
struct TKeywordIndex {
  std::array<uint8_t, kKeywordCount> order{};
  std::array<uint8_t, 256 * kKeywordLengths + 1> start{};
};
constexpr TKeywordIndex MakeKeywordIndex() {
  TKeywordIndex index;
  std::array<uint8_t, 256 * kKeywordLengths> count{};
  for (const TKeyword& k : kKeywords) ++count[KeywordGroup(static_cast<unsigned char>(k.name[0]), k.name.size())];
  for (size_t g = 0; g < count.size(); ++g) index.start[g + 1] = static_cast<uint8_t>(index.start[g] + count[g]);
  std::array<uint8_t, 256 * kKeywordLengths> next{};
  for (size_t g = 0; g < count.size(); ++g) next[g] = index.start[g];
  for (size_t i = 0; i < kKeywordCount; ++i)
    index.order[next[KeywordGroup(static_cast<unsigned char>(kKeywords[i].name[0]), kKeywords[i].name.size())]++] =
        static_cast<uint8_t>(i);
  return index;
}
constexpr TKeywordIndex kKeywordIndex = MakeKeywordIndex();

const TKeyword& Keyword(std::string_view name) {
  static constexpr TKeyword kNone;
  if (name.empty() || name.size() >= kKeywordLengths) return kNone;
  const size_t group = KeywordGroup(static_cast<unsigned char>(name[0]), name.size());
  // Keywords are short: compared here rather than by a call of memcmp.
  for (unsigned at = kKeywordIndex.start[group]; at < kKeywordIndex.start[group + 1]; ++at) {
    const TKeyword& k = kKeywords[kKeywordIndex.order[at]];
    size_t i = 1;
    while (i < name.size() && k.name[i] == name[i]) ++i;
    if (i == name.size()) return k;
  }
  return kNone;
}

// The first characters of the operators a constant can be folded through (arithmetic, neg,
// not, ~): a head starting otherwise is told apart without a keyword lookup.
constexpr std::array<bool, 256> MakeFoldStarts() {
  std::array<bool, 256> table{};
  for (const TKeyword& k : kKeywords)
    if (k.word == TWord::Arithmetic || k.word == TWord::Neg || k.word == TWord::Not || k.word == TWord::Bnot)
      table[static_cast<unsigned char>(k.name[0])] = true;
  return table;
}
constexpr std::array<bool, 256> kFoldStarts = MakeFoldStarts();

// A mnemonic written with `.w` (the word form), of at least one character before it.
inline bool HasWordSuffix(std::string_view m) { return m.size() > 2 && m[m.size() - 2] == '.' && m[m.size() - 1] == 'w'; }

// The word a symbol form is, Other for any other form.
TWord WordOf(const TForm& form) { return form.kind == TFormKind::Symbol ? Keyword(form.text).word : TWord::Other; }
// The word at the head of a list, Other for any other form.
const TKeyword& HeadOf(const TForm& form) {
  static const TKeyword kNone;
  if (form.kind != TFormKind::List || form.items.empty() || form.items[0].kind != TFormKind::Symbol) return kNone;
  return Keyword(form.items[0].text);
}

// A value as the 16-bit word the engine holds.
int32_t Word(int64_t v) { return static_cast<int32_t>(static_cast<uint16_t>(v)); }
int32_t Signed(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }
bool FitsByte(int32_t v) { return Signed(v) >= -128 && Signed(v) <= 127; }

// The clauses of a cond or switch from item `from` on: each a list, the else clause apart.
// False when one is not a list (the error, `shape`, is reported at it).
bool SplitClauses(const TForm& form, size_t from, const char* shape, TDiagnostics& diag,
                  std::vector<const TForm*>& clauses, const TForm*& otherwise) {
  for (size_t i = from; i < form.items.size(); ++i) {
    const TForm& clause = form.items[i];
    if (!clause.IsList() || clause.items.empty()) {
      diag.Error(clause.span, shape);
      return false;
    }
    if (WordOf(clause.items[0]) == TWord::Else) otherwise = &clause;
    else clauses.push_back(&clause);
  }
  return true;
}

}  // namespace

// ---- data pool ----

uint32_t TDataPool::String(std::string_view text) {
  const auto it = stringIndex.find(text);
  if (it != stringIndex.end()) return it->second;
  const auto index = static_cast<uint32_t>(strings.size());
  strings.emplace_back(text);
  stringIndex.emplace(std::string(text), index);
  return index;
}

namespace {
// For each character of a said spec: 0xF0 + n for the operator n of ",&/()[]#<>", 1 for a
// blank, 0 for a character of a word.
constexpr std::array<uint8_t, 256> MakeSaidClasses() {
  std::array<uint8_t, 256> table{};
  constexpr char kOperators[] = ",&/()[]#<>";
  for (unsigned n = 0; kOperators[n]; ++n) table[static_cast<unsigned char>(kOperators[n])] = static_cast<uint8_t>(0xF0 + n);
  table[' '] = table['\t'] = 1;
  return table;
}
constexpr std::array<uint8_t, 256> kSaidClasses = MakeSaidClasses();
}  // namespace

bool EncodeSaid(std::string_view text, const TGameNames& names, std::vector<uint8_t>& out, std::string& unknown) {
  size_t i = 0;
  out.reserve(out.size() + 2 * text.size() + 1);
  while (i < text.size()) {
    const uint8_t kind = kSaidClasses[static_cast<unsigned char>(text[i])];
    if (kind == 1) {
      ++i;
      continue;
    }
    if (kind != 0) {
      out.push_back(kind);
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < text.size() && kSaidClasses[static_cast<unsigned char>(text[end])] == 0) ++end;
    const std::string_view word = text.substr(i, end - i);
    const auto it = names.words.find(word);
    if (it == names.words.end()) {
      unknown = std::string(word);
      return false;
    }
    out.push_back(static_cast<uint8_t>(it->second >> 8 & 0x0F));
    out.push_back(static_cast<uint8_t>(it->second & 0xFF));
    i = end;
  }
  out.push_back(0xFF);
  return true;
}

std::optional<uint32_t> TDataPool::Said(std::string_view text, const TSpan& at, const TGameNames& names,
                                        TDiagnostics& diag) {
  const auto it = saidIndex.find(text);
  if (it != saidIndex.end()) return it->second;
  std::vector<uint8_t> bytes;
  std::string unknown;
  if (!EncodeSaid(text, names, bytes, unknown)) {
    diag.Error(at, "the word '" + unknown + "' of the said spec is not in the game's word list");
    return std::nullopt;
  }
  const auto index = static_cast<uint32_t>(saidTexts.size());
  saidTexts.emplace_back(text);
  saidBytes.push_back(std::move(bytes));
  saidIndex.emplace(std::string(text), index);
  return index;
}

// ---- emitting ----

void TCodeGenerator::Emit(uint8_t opcode, std::initializer_list<int32_t> operands) {
  TOp& op = code_.ops.emplace_back();
  op.opcode = opcode;
  op.operandCount = static_cast<uint8_t>(operands.size());
  size_t i = 0;
  for (const int32_t v : operands) op.operands[i++] = v;
  // The byte form wherever every operand the size bit governs fits a byte (an immediate
  // as a sign-extended byte); opcodes without such an operand in their even form.
  const unsigned sized = kSizedOperands[opcode] & ((1u << op.operandCount) - 1);
  const bool immediate = opcode == kLdi || opcode == kPushi;
  bool fits = true;
  for (unsigned k = 0; k < op.operandCount; ++k) {
    if (!(sized >> k & 1)) continue;
    const int32_t v = op.operands[k];
    if (immediate ? !FitsByte(v) : (v < -128 || v > 127)) fits = false;
  }
  op.byteForm = sized != 0 && fits;
}

void TCodeGenerator::EmitTo(uint8_t opcode, TTarget target, uint32_t index, std::initializer_list<int32_t> more) {
  TOp op;
  op.opcode = opcode;
  op.operandCount = static_cast<uint8_t>(1 + more.size());
  size_t i = 1;
  for (const int32_t v : more) op.operands[i++] = v;
  op.target = target;
  op.targetIndex = index;
  // Branches and calls start in the byte form (the layout widens them); offsets of objects,
  // strings and said specs are always words.
  op.byteForm = (target == TTarget::Label || target == TTarget::Routine) && !policy_.wordBranches;
  code_.ops.push_back(op);
}

void TCodeGenerator::Mark(uint32_t label) {
  TOp op;
  op.isLabel = true;
  op.target = TTarget::Label;
  op.targetIndex = label;
  code_.ops.push_back(op);
}

void TCodeGenerator::LoadConstant(int32_t value) { Emit(kLdi, {Word(value)}); }

void TCodeGenerator::PushConstant(int32_t value) {
  const int32_t w = Word(value);
  if (w == 0) Emit(kPush0);
  else if (w == 1) Emit(kPush1);
  else if (w == 2) Emit(kPush2);
  else Emit(kPushi, {w});
}

// ---- names ----

const TForm& TCodeGenerator::DefinedName(const TForm& form) const {
  const TForm* at = &form;
  for (int depth = 0; depth < 32 && at->kind == TFormKind::Symbol; ++depth) {
    const TForm* d = resolver_.Define(at->text);
    if (!d) break;
    at = d;
  }
  return *at;
}

std::optional<int32_t> TCodeGenerator::FoldedForm(const TForm& form) const {
  if (form.kind == TFormKind::Number) return Word(form.number);
  if (form.kind == TFormKind::Selector) {
    if (const auto s = resolver_.FindSelector(form.text)) return *s;
    return std::nullopt;
  }
  if (form.kind != TFormKind::List || form.items.size() < 2 || form.items[0].kind != TFormKind::Symbol ||
      form.items[0].text.empty() || !kFoldStarts[static_cast<unsigned char>(form.items[0].text[0])])
    return std::nullopt;
  const TKeyword& head = Keyword(form.items[0].text);
  const bool unary = head.word == TWord::Neg || head.word == TWord::Bnot || head.word == TWord::Not ||
                     (head.word == TWord::Arithmetic && head.opcode == kSub);
  if (!unary && head.word != TWord::Arithmetic) return std::nullopt;
  // Folded as the operands are read: the first that is no constant ends the look.
  int32_t acc = 0;
  size_t count = 0;
  for (size_t i = 1; i < form.items.size(); ++i) {
    const auto v = Constant(form.items[i]);
    if (!v) return std::nullopt;
    if (count++ == 0) {
      acc = *v;
      continue;
    }
    if (head.word != TWord::Arithmetic) return std::nullopt;
    const int32_t x = Signed(acc), y = Signed(*v);
    switch (head.opcode) {
      case kAdd: acc = Word(x + y); break;
      case kSub: acc = Word(x - y); break;
      case kMul: acc = Word(static_cast<int64_t>(x) * y); break;
      case kDiv: if (y == 0) return std::nullopt; acc = Word(x / y); break;
      case kMod: if (y == 0) return std::nullopt; acc = Word(x % y); break;
      case kShl: acc = Word(static_cast<int64_t>(static_cast<uint16_t>(x)) << (y & 15)); break;
      case kShr: acc = Word(static_cast<uint16_t>(x) >> (y & 15)); break;
      case kAnd: acc = Word(x & y); break;
      case kOr: acc = Word(x | y); break;
      case kXor: acc = Word(x ^ y); break;
      default: return std::nullopt;
    }
  }
  if (count == 1) {
    if (head.word == TWord::Neg || (head.word == TWord::Arithmetic && head.opcode == kSub)) return Word(-Signed(acc));
    if (head.word == TWord::Bnot) return Word(~acc);
    if (head.word == TWord::Not) return acc == 0 ? 1 : 0;
    return std::nullopt;
  }
  return acc;
}

namespace {
// Whether two names are the same, told apart first by length and last character: the
// routine's names (temp0, temp1, param1, …) mostly differ only there.
inline bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && !a.empty() && a.back() == b.back() && std::memcmp(a.data(), b.data(), a.size() - 1) == 0;
}
}  // namespace

std::optional<TCodeGenerator::TVarRef> TCodeGenerator::Variable(std::string_view name) const {
  if (name.empty()) return std::nullopt;
  // Most names asked are no temporary or parameter: one of another length is told so at once.
  if (routine_ && (routineNameLengths_ >> (name.size() & 63) & 1)) {
    uint16_t at = 0;
    for (const TVariable& t : routine_->temps) {
      if (SameName(t.name, name)) return TVarRef{TVarKind::Temp, at, t.size};
      at = static_cast<uint16_t>(at + t.size);
    }
    for (size_t i = 0; i < routine_->params.size(); ++i)
      if (SameName(routine_->params[i], name)) return TVarRef{TVarKind::Param, static_cast<uint16_t>(i + 1), 1};
  }
  if (name.size() == 4 && name == "argc") return TVarRef{TVarKind::Param, 0, 1};
  // Script 0's locals are the game's globals, but its own code reaches them as locals.
  if (resolver_.MayBeLocal(name))
    if (const TLocalSymbol* local = resolver_.Local(name)) return TVarRef{TVarKind::Local, local->number, local->size};
  if (name.size() == 11)
    if (const auto g = TResolver::GlobalNumber(name)) return TVarRef{TVarKind::Global, *g, 1};
  if (resolver_.HasGlobalNames())
    if (const auto g = resolver_.GlobalNamed(name)) return TVarRef{TVarKind::Global, *g, 1};
  // The listing's names of locals and temporaries, usable without a declaration in (asm …).
  return std::nullopt;
}

std::optional<uint16_t> TCodeGenerator::Property(std::string_view name) const {
  const auto selector = resolver_.FindSelector(name);
  if (!selector) return std::nullopt;
  if (owner_) return resolver_.PropertyOffset(*owner_, *selector);
  // A procedure reads the properties of the object whose method called it: the name is
  // looked up in the script's objects, the first that has it giving its place.
  for (size_t i = 0; i < resolver_.Ast().objects.size(); ++i)
    if (const auto at = resolver_.PropertyOffset(i, *selector)) return at;
  return std::nullopt;
}

void TCodeGenerator::VarOp(uint8_t base, const TVarRef& var, int32_t offset) {
  Emit(static_cast<uint8_t>(base + static_cast<uint8_t>(var.kind)), {var.number + offset});
}

bool TCodeGenerator::IsSelectorToken(const TForm& form) const {
  if (form.kind != TFormKind::Symbol || form.text.size() < 2) return false;
  const char last = form.text.back();
  return last == ':' || last == '?';
}

std::optional<uint16_t> TCodeGenerator::SelectorOf(const TForm& token) {
  return resolver_.Selector(token.text.substr(0, token.text.size() - 1), token.span);
}

// ---- statements ----

void TCodeGenerator::Body(const TForms& forms, size_t from) {
  for (size_t i = from; i < forms.size(); ++i) Value(forms[i]);
}

TRoutineCode TCodeGenerator::Generate(const TRoutineAst& routine, std::optional<size_t> owner) {
  code_ = TRoutineCode{};
  code_.name = routine.name;
  // Room at once for a routine as long as the one before (routines of a script are alike).
  code_.ops.reserve(std::max<size_t>(64, lastLength_ + lastLength_ / 4));
  accName_ = {};
  routine_ = &routine;
  owner_ = owner;
  loops_.clear();
  asmLabels_.clear();
  asmLabelOrder_.clear();
  uint32_t temps = 0;
  routineNameLengths_ = 0;
  for (const TVariable& t : routine.temps) {
    temps += t.size;
    routineNameLengths_ |= uint64_t{1} << (t.name.size() & 63);
  }
  for (const std::string& p : routine.params) routineNameLengths_ |= uint64_t{1} << (p.size() & 63);
  // An (asm …) block that opens the routine with its own link, or ends it with its own ret,
  // stands for that instruction.
  auto asmMnemonic = [](const TForm& form, bool first) -> std::string_view {
    if (!form.IsListOf("asm")) return {};
    for (size_t k = 1; k < form.items.size(); ++k) {
      const TForm& item = form.items[first ? k : form.items.size() - k];
      if (item.kind != TFormKind::Symbol) continue;
      std::string_view name = item.text;
      if (HasWordSuffix(name)) name.remove_suffix(2);
      if (OpcodeNamed(name)) return name;
    }
    return {};
  };
  const bool ownLink = !routine.body.empty() && asmMnemonic(routine.body.front(), true) == "link";
  if (temps > 0 && !ownLink) Emit(kLink, {static_cast<int32_t>(temps)});
  Body(routine.body, 0);
  // A routine ends with ret, unless its last statement is a return already.
  const bool ownRet = !routine.body.empty() &&
                      (routine.body.back().IsListOf("return") || asmMnemonic(routine.body.back(), false) == "ret");
  if (!ownRet) Emit(kRet);
  // A jump to a label no (asm …) block of the routine defines goes nowhere.
  for (const std::string_view name : asmLabelOrder_) {
    const TAsmLabel& l = asmLabels_.find(name)->second;
    if (!l.defined) diag_.Error(l.firstUse, "unknown label '" + std::string(name) + "'");
  }
  lastLength_ = code_.ops.size();
  return std::move(code_);
}

// ---- values ----

void TCodeGenerator::Value(const TForm& input) {
  const TForm& form = Defined(input);
  if (const auto c = Folded(form)) {
    LoadConstant(*c);
    return;
  }
  switch (form.kind) {
    case TFormKind::Number:
      LoadConstant(form.number);
      return;
    case TFormKind::Selector:
      if (const auto s = resolver_.Selector(form.text, form.span)) LoadConstant(*s);
      return;
    case TFormKind::String:
      EmitTo(kLofsa, TTarget::String, pool_.String(form.text));
      return;
    case TFormKind::Said:
      if (const auto s = pool_.Said(form.text, form.span, names_, diag_)) EmitTo(kLofsa, TTarget::Said, *s);
      return;
    case TFormKind::Symbol:
      SymbolValue(form);
      return;
    case TFormKind::Bracket: {
      if (form.items.size() != 2 || form.items[0].kind != TFormKind::Symbol) {
        diag_.Error(form.span, "an array element is written [name index]");
        return;
      }
      const auto var = Variable(form.items[0].text);
      if (!var) {
        diag_.Error(form.items[0].span, "unknown variable '" + std::string(form.items[0].text) + "'");
        return;
      }
      if (const auto i = Constant(form.items[1])) {
        VarOp(kLoadA, *var, Signed(*i));
      } else {
        Value(form.items[1]);
        VarOp(kLoadAI, *var, 0);
      }
      return;
    }
    case TFormKind::Address:
      Address(form);
      return;
    case TFormKind::List:
      List(form);
      return;
  }
}

void TCodeGenerator::Push(const TForm& input) {
  const TForm& form = Defined(input);
  if (const auto c = Folded(form)) {
    PushConstant(*c);
    return;
  }
  if (form.kind == TFormKind::Symbol) {
    if (form.text == "self") {
      Emit(kPushSelf);
      return;
    }
    if (const auto var = Variable(form.text)) {
      VarOp(kLoadS, *var, 0);
      return;
    }
    if (const auto p = Property(form.text)) {
      Emit(kPTos, {*p});
      return;
    }
    if (const auto o = resolver_.Object(form.text); o && !resolver_.ObjectSymbol(*o).isClass) {
      EmitTo(kLofss, TTarget::Object, static_cast<uint32_t>(*o));
      return;
    }
  }
  if (form.kind == TFormKind::String) {
    EmitTo(kLofss, TTarget::String, pool_.String(form.text));
    return;
  }
  if (form.kind == TFormKind::Said) {
    if (const auto s = pool_.Said(form.text, form.span, names_, diag_)) EmitTo(kLofss, TTarget::Said, *s);
    return;
  }
  if (form.kind == TFormKind::Bracket && form.items.size() == 2 && form.items[0].kind == TFormKind::Symbol) {
    if (const auto var = Variable(form.items[0].text)) {
      if (const auto i = Constant(form.items[1])) {
        VarOp(kLoadS, *var, Signed(*i));
      } else {
        Value(form.items[1]);
        VarOp(kLoadSI, *var, 0);
      }
      return;
    }
  }
  const TWord head = HeadOf(form).word;
  if (head == TWord::Inc || head == TWord::Dec) {
    Increment(form, head == TWord::Inc, true);
    return;
  }
  // An assignment to a property pushes its value from the property again (aTop p; pTos p);
  // one to a variable pushes the accumulator (sat t; push).
  if (head == TWord::Set && form.items.size() == 3 && form.items[1].kind == TFormKind::Symbol &&
      !Variable(form.items[1].text) && Property(form.items[1].text)) {
    Assign(form);
    Push(form.items[1]);
    return;
  }
  Value(form);
  Emit(kPush);
}

bool TCodeGenerator::AccStillHolds(std::string_view name) const {
  if (!policy_.reuseAccumulator || accName_ != name) return false;
  // Only pushes and branches since: none of them changes the accumulator; a label is a join.
  for (size_t i = accSince_; i < code_.ops.size(); ++i) {
    const TOp& op = code_.ops[i];
    if (op.isLabel) return false;
    const uint8_t o = op.opcode;
    const bool keeps = o == kPush || o == kPushi || o == kPush0 || o == kPush1 || o == kPush2 || o == kPushSelf ||
                       o == kBnt || o == kBt || o == kPTos || o == kLofss || o == kRest || o == kDup ||
                       (o >= kLoadS && o < kLoadS + 4);
    if (!keeps) return false;
  }
  return true;
}

void TCodeGenerator::SymbolValue(const TForm& form) {
  const std::string_view name = form.text;
  if (AccStillHolds(name)) return;
  if (name == "self") {
    Emit(kSelfID);
    return;
  }
  if (const auto var = Variable(name)) {
    VarOp(kLoadA, *var, 0);
    AccHolds(name);
    return;
  }
  if (const auto p = Property(name)) {
    Emit(kPToa, {*p});
    AccHolds(name);
    return;
  }
  if (const auto o = resolver_.Object(name); o && !resolver_.ObjectSymbol(*o).isClass) {
    EmitTo(kLofsa, TTarget::Object, static_cast<uint32_t>(*o));
    return;
  }
  if (const auto c = resolver_.ClassNumber(name)) {
    Emit(kClass, {*c});
    return;
  }
  if (name == "&rest") {
    diag_.Error(form.span, "&rest stands only among the arguments of a call or a send");
    return;
  }
  diag_.Error(form.span, "unknown name '" + std::string(name) + "'");
}

void TCodeGenerator::Address(const TForm& form) {
  const TForm& inner = form.items.empty() ? form : form.items[0];
  std::string name;
  const TForm* index = nullptr;
  if (inner.kind == TFormKind::Symbol) {
    name = inner.text;
  } else if (inner.kind == TFormKind::Bracket && inner.items.size() == 2 && inner.items[0].kind == TFormKind::Symbol) {
    name = inner.items[0].text;
    index = &inner.items[1];
  } else {
    diag_.Error(form.span, "'@' takes a variable or an array element");
    return;
  }
  const auto var = Variable(name);
  if (!var) {
    diag_.Error(inner.span, "unknown variable '" + std::string(name) + "'");
    return;
  }
  const int32_t type = static_cast<int32_t>(var->kind) << 1;
  if (!index) {
    Emit(kLea, {type, var->number});
  } else if (const auto i = Constant(*index)) {
    Emit(kLea, {type, var->number + Signed(*i)});
  } else {
    Value(*index);
    Emit(kLea, {type | 0x10, var->number});
  }
}

void TCodeGenerator::List(const TForm& form) {
  if (form.items.empty()) {
    diag_.Error(form.span, "an empty form () has no value");
    return;
  }
  const TForm& head = form.items[0];
  if (head.kind != TFormKind::Symbol) {
    if (form.items.size() >= 2 && IsSelectorToken(form.items[1])) {
      Send(form, 0);
      return;
    }
    diag_.Error(form.span, "a form starts with an operator, a routine or a receiver and a selector");
    return;
  }
  const std::string_view h = head.text;
  const TKeyword& keyword = Keyword(h);
  if (keyword.word == TWord::Asm) return Asm(form);
  if (form.items.size() >= 2 && IsSelectorToken(form.items[1])) {
    Send(form, 0);
    return;
  }
  switch (keyword.word) {
    case TWord::If: return If(form);
    case TWord::Cond: return Cond(form);
    case TWord::Switch: return Switch(form, false);
    case TWord::Switchto: return Switch(form, true);
    case TWord::While: return While(form);
    case TWord::Repeat: return Repeat(form);
    case TWord::For: return For(form);
    case TWord::Break: return Exit(form, true, false);
    case TWord::Breakif: return Exit(form, true, true);
    case TWord::Continue: return Exit(form, false, false);
    case TWord::Contif: return Exit(form, false, true);
    case TWord::Return: return Return(form);
    case TWord::Set: return Assign(form);
    case TWord::Inc: return Increment(form, true, false);
    case TWord::Dec: return Increment(form, false, false);
    case TWord::Compound: return Assign(form);
    default: break;
  }
  if (keyword.word == TWord::And || keyword.word == TWord::Or) {
    if (form.items.size() < 2) {
      diag_.Error(form.span, "'" + std::string(head.text) + "' needs at least one operand");
      return;
    }
    const uint32_t done = NewLabel();
    if (form.items.size() == 2) {
      // One operand: its value, and a branch to the next instruction (the fan compiler's
      // code; the form that holds it tests the value again).
      Value(form.items[1]);
      Jump(h == "and" ? kBnt : kBt, done);
    } else if (policy_.normaliseLogicValues) {
      if (h == "and") {
        TestFalse(form, done);
      } else {
        const uint32_t yes = NewLabel();
        for (size_t i = 1; i + 1 < form.items.size(); ++i) TestTrue(form.items[i], yes);
        TestFalse(form.items.back(), done);
        Mark(yes);
      }
      LoadConstant(1);
    } else {
      for (size_t i = 1; i + 1 < form.items.size(); ++i) {
        Value(form.items[i]);
        Jump(h == "and" ? kBnt : kBt, done);
      }
      Value(form.items.back());
    }
    Mark(done);
    return;
  }
  if (keyword.word == TWord::Not || keyword.word == TWord::Bnot || keyword.word == TWord::Neg ||
      (keyword.word == TWord::Arithmetic && keyword.opcode == kSub && form.items.size() == 2)) {
    if (form.items.size() != 2) {
      diag_.Error(form.span, "'" + std::string(head.text) + "' takes one operand");
      return;
    }
    Value(form.items[1]);
    Emit(h == "not" ? kNot : h == "~" ? kBnot : kNeg);
    return;
  }
  if (keyword.word == TWord::Arithmetic) return Arithmetic(form, keyword.opcode);
  if (keyword.word == TWord::Comparison) return Comparison(form, keyword.opcode, std::nullopt);
  const std::string_view name = head.text;
  if (keyword.word == TWord::Self || keyword.word == TWord::Super || Variable(name) || Property(name) || resolver_.Object(name) || resolver_.ClassNumber(name)) {
    if (form.items.size() == 1 && h != "super" && !Variable(name) && !Property(name)) {
      diag_.Error(form.span, "a send needs at least one selector (name: or name?)");
      return;
    }
    if (form.items.size() >= 2) {
      diag_.Error(form.items[1].span, "expected a selector (name: or name?) in a send to '" + std::string(name) + "'");
      return;
    }
  }
  Call(form);
}

void TCodeGenerator::Arithmetic(const TForm& form, uint8_t opcode) {
  if (form.items.size() < 3) {
    diag_.Error(form.span, "'" + std::string(form.items[0].text) + "' takes at least two operands");
    return;
  }
  Push(form.items[1]);
  for (size_t i = 2; i < form.items.size(); ++i) {
    if (i > 2) Emit(kPush);
    Value(form.items[i]);
    Emit(opcode);
  }
}

void TCodeGenerator::Comparison(const TForm& form, uint8_t opcode, std::optional<uint32_t> falseLabel) {
  if (form.items.size() < 3) {
    diag_.Error(form.span, "'" + std::string(form.items[0].text) + "' takes at least two operands");
    return;
  }
  // (op a b c …): <a>^ <b> op, then for every further operand bnt F; pprev; <c> op.
  const bool chained = form.items.size() > 3;
  const uint32_t done = falseLabel ? *falseLabel : (chained ? NewLabel() : 0);
  Push(form.items[1]);
  Value(form.items[2]);
  Emit(opcode);
  for (size_t i = 3; i < form.items.size(); ++i) {
    Jump(kBnt, done);
    Emit(kPprev);
    Value(form.items[i]);
    Emit(opcode);
  }
  if (falseLabel) {
    Jump(kBnt, *falseLabel);
  } else if (chained) {
    Mark(done);
  }
}

void TCodeGenerator::TestFalse(const TForm& input, uint32_t falseLabel) {
  const TForm& form = Defined(input);
  // (and a b …) and (or a b …) join jump lists; with a single operand they are a value.
  const TKeyword& head = form.items.size() >= 3 ? HeadOf(form) : Keyword({});
  if (head.word == TWord::And) {
    for (size_t i = 1; i < form.items.size(); ++i) TestFalse(form.items[i], falseLabel);
    return;
  }
  if (head.word == TWord::Or) {
    const uint32_t yes = NewLabel();
    for (size_t i = 1; i + 1 < form.items.size(); ++i) TestTrue(form.items[i], yes);
    TestFalse(form.items.back(), falseLabel);
    Mark(yes);
    return;
  }
  if (form.items.size() > 3 && head.word == TWord::Comparison) {
    Comparison(form, head.opcode, falseLabel);
    return;
  }
  Value(form);
  Jump(kBnt, falseLabel);
}

void TCodeGenerator::TestTrue(const TForm& input, uint32_t trueLabel) {
  const TForm& form = Defined(input);
  const TWord head = form.items.size() >= 3 ? HeadOf(form).word : TWord::Other;
  if (head == TWord::Or) {
    for (size_t i = 1; i < form.items.size(); ++i) TestTrue(form.items[i], trueLabel);
    return;
  }
  if (head == TWord::And) {
    const uint32_t no = NewLabel();
    for (size_t i = 1; i + 1 < form.items.size(); ++i) TestFalse(form.items[i], no);
    TestTrue(form.items.back(), trueLabel);
    Mark(no);
    return;
  }
  Value(form);
  Jump(kBt, trueLabel);
}

// ---- assignment ----

void TCodeGenerator::Assign(const TForm& form) {
  const std::string_view h = form.items[0].text;
  if (form.items.size() != 3) {
    diag_.Error(form.span, "'" + std::string(h) + "' takes a place and a value");
    return;
  }
  const TKeyword& keyword = Keyword(h);
  const TKeyword* compound = keyword.word == TWord::Compound ? &keyword : nullptr;
  const TForm& target = form.items[1];
  const TForm& value = form.items[2];
  if (target.kind == TFormKind::Symbol) {
    if (const auto var = Variable(target.text)) {
      if (compound) {
        VarOp(kLoadS, *var, 0);
        Value(value);
        Emit(compound->opcode);
      } else {
        Value(value);
      }
      VarOp(kStoreA, *var, 0);
      AccHolds(target.text);
      return;
    }
    if (const auto p = Property(target.text)) {
      if (compound) {
        Emit(kPTos, {*p});
        Value(value);
        Emit(compound->opcode);
      } else {
        Value(value);
      }
      Emit(kATop, {*p});
      AccHolds(target.text);
      return;
    }
    diag_.Error(target.span, "unknown variable '" + std::string(target.text) + "'");
    return;
  }
  if (target.kind == TFormKind::Bracket && target.items.size() == 2 && target.items[0].kind == TFormKind::Symbol) {
    const auto var = Variable(target.items[0].text);
    if (!var) {
      diag_.Error(target.items[0].span, "unknown variable '" + std::string(target.items[0].text) + "'");
      return;
    }
    if (const auto i = Constant(target.items[1])) {
      if (compound) {
        VarOp(kLoadS, *var, Signed(*i));
        Value(value);
        Emit(compound->opcode);
      } else {
        Value(value);
      }
      VarOp(kStoreA, *var, Signed(*i));
      return;
    }
    if (compound) {
      // The index is pushed and loaded back with pprev's help: <i>^ <i> lXai; push; <v> op;
      // then the value on the stack and the index in the accumulator.
      Value(target.items[1]);
      VarOp(kLoadSI, *var, 0);
      Value(value);
      Emit(compound->opcode);
      Emit(kPush);
      Value(target.items[1]);
    } else {
      Push(value);
      Value(target.items[1]);
    }
    VarOp(kStoreAI, *var, 0);
    return;
  }
  diag_.Error(target.span, "'" + std::string(h) + "' needs a variable, a property or an array element to assign to");
}

void TCodeGenerator::Increment(const TForm& form, bool up, bool push) {
  if (form.items.size() != 2) {
    diag_.Error(form.span, std::string("'") + (up ? "++" : "--") + "' takes one place");
    return;
  }
  const TForm& target = form.items[1];
  if (target.kind == TFormKind::Symbol) {
    if (const auto var = Variable(target.text)) {
      VarOp(up ? (push ? kIncS : kIncA) : (push ? kDecS : kDecA), *var, 0);
      return;
    }
    if (const auto p = Property(target.text)) {
      Emit(up ? (push ? kIpTos : kIpToa) : (push ? kDpTos : kDpToa), {*p});
      return;
    }
    diag_.Error(target.span, "unknown variable '" + std::string(target.text) + "'");
    return;
  }
  if (target.kind == TFormKind::Bracket && target.items.size() == 2 && target.items[0].kind == TFormKind::Symbol) {
    const auto var = Variable(target.items[0].text);
    if (!var) {
      diag_.Error(target.items[0].span, "unknown variable '" + std::string(target.items[0].text) + "'");
      return;
    }
    if (const auto i = Constant(target.items[1])) {
      VarOp(up ? (push ? kIncS : kIncA) : (push ? kDecS : kDecA), *var, Signed(*i));
    } else {
      Value(target.items[1]);
      VarOp(up ? (push ? kIncSI : kIncAI) : (push ? kDecSI : kDecAI), *var, 0);
    }
    return;
  }
  diag_.Error(target.span, "'++' and '--' need a variable, a property or an array element");
}

// ---- sends and calls ----

uint16_t TCodeGenerator::Arguments(const TForms& items, size_t from, size_t to) {
  uint16_t count = 0;
  for (size_t i = from; i < to; ++i) {
    if (WordOf(items[i]) == TWord::Rest) {
      // &rest, or &rest param: the parameters from that one on.
      int32_t first = routine_ ? static_cast<int32_t>(routine_->params.size()) + 1 : 1;
      if (i + 1 < to && items[i + 1].kind == TFormKind::Symbol) {
        if (const auto var = Variable(items[i + 1].text); var && var->kind == TVarKind::Param) {
          first = var->number;
          ++i;
        }
      }
      Emit(kRest, {first});
      continue;
    }
    Push(items[i]);
    ++count;
  }
  return count;
}

bool TCodeGenerator::IsSendForm(const TForm& form) const {
  return form.kind == TFormKind::List && form.items.size() >= 2 && IsSelectorToken(form.items[1]);
}

void TCodeGenerator::Send(const TForm& form, size_t receiverAt) {
  uint32_t words = 0;
  size_t i = receiverAt + 1;
  while (i < form.items.size()) {
    const TForm& token = form.items[i];
    if (!IsSelectorToken(token)) {
      diag_.Error(token.span, "expected a selector (name: or name?) in the send");
      return;
    }
    size_t end = i + 1;
    while (end < form.items.size() && !IsSelectorToken(form.items[end])) ++end;
    // A message whose selector is a variable's value: (obj param1: …).
    const std::string_view selectorName = token.text.substr(0, token.text.size() - 1);
    if (Variable(selectorName)) {
      TForm variable = token;
      variable.text = selectorName;
      Push(variable);
    } else {
      const auto selector = SelectorOf(token);
      if (!selector) return;
      PushConstant(*selector);
    }
    // The argument count is pushed before the arguments are made.
    uint16_t explicitCount = 0;
    for (size_t k = i + 1; k < end; ++k) {
      if (WordOf(form.items[k]) == TWord::Rest) {
        if (k + 1 < end && form.items[k + 1].kind == TFormKind::Symbol) {
          const auto var = Variable(form.items[k + 1].text);
          if (var && var->kind == TVarKind::Param) ++k;
        }
        continue;
      }
      ++explicitCount;
    }
    PushConstant(explicitCount);
    Arguments(form.items, i + 1, end);
    words += 2u + explicitCount;
    i = end;
  }
  const int32_t frame = static_cast<int32_t>(2 * words);
  const TForm& receiver = Defined(form.items[receiverAt]);
  if (receiver.IsSymbol("self")) {
    Emit(kSelf, {frame});
    return;
  }
  if (receiver.IsSymbol("super")) {
    if (!owner_) {
      diag_.Error(receiver.span, "'super' is only known inside a method");
      return;
    }
    Emit(kSuper, {resolver_.ObjectSymbol(*owner_).superclass, frame});
    return;
  }
  Value(receiver);
  Emit(kSend, {frame});
}

void TCodeGenerator::Call(const TForm& form) {
  const TForm& head = form.items[0];
  const std::string_view name = head.text;
  uint16_t argc = 0;
  for (size_t k = 1; k < form.items.size(); ++k) {
    if (WordOf(form.items[k]) == TWord::Rest) {
      if (k + 1 < form.items.size() && form.items[k + 1].kind == TFormKind::Symbol) {
        const auto var = Variable(form.items[k + 1].text);
        if (var && var->kind == TVarKind::Param) ++k;
      }
      continue;
    }
    ++argc;
  }
  const auto proc = resolver_.Procedure(name);
  const auto kernel = proc ? std::nullopt : resolver_.Kernel(name);
  const auto import = proc || kernel ? std::nullopt : resolver_.Import(name);
  if (!proc && !kernel && !import) {
    diag_.Error(head.span, "unknown name '" + std::string(name) + "'");
    return;
  }
  PushConstant(argc);
  Arguments(form.items, 1, form.items.size());
  const int32_t bytes = 2 * argc;
  if (proc) {
    const auto& target = resolver_.Ast().procedures[*proc];
    if (argc > target.params.size() && !form.items.empty()) {
      // More arguments than parameters is allowed (argc tells the routine); fewer too.
    }
    EmitTo(kCall, TTarget::Routine, static_cast<uint32_t>(*proc), {bytes});
  } else if (kernel) {
    Emit(kCallk, {*kernel, bytes});
  } else {
    // Taken out of the optional once (GCC's sanitizer builds think its fields may be unset).
    const TImportSymbol symbol = import.value_or(TImportSymbol{});
    if (symbol.script == 0)
      Emit(kCallb, {symbol.index, bytes});
    else
      Emit(kCalle, {symbol.script, symbol.index, bytes});
  }
}

// ---- control ----

void TCodeGenerator::If(const TForm& form) {
  if (form.items.size() < 2) {
    diag_.Error(form.span, "'if' needs a test");
    return;
  }
  size_t elseAt = 0;
  for (size_t i = 2; i < form.items.size(); ++i)
    if (form.items[i].IsSymbol("else")) {
      elseAt = i;
      break;
    }
  const uint32_t otherwise = NewLabel();
  TestFalse(form.items[1], otherwise);
  if (!elseAt) {
    Body(form.items, 2);
    Mark(otherwise);
    return;
  }
  const uint32_t done = NewLabel();
  for (size_t i = 2; i < elseAt; ++i) Value(form.items[i]);
  Jump(kJmp, done);
  Mark(otherwise);
  Body(form.items, elseAt + 1);
  Mark(done);
}

void TCodeGenerator::Cond(const TForm& form) {
  std::vector<const TForm*> clauses;
  const TForm* otherwise = nullptr;
  if (!SplitClauses(form, 1, "a cond clause is (test code …) or (else code …)", diag_, clauses, otherwise)) return;
  const uint32_t done = NewLabel();
  for (size_t c = 0; c < clauses.size(); ++c) {
    const bool last = c + 1 == clauses.size() && !otherwise;
    const uint32_t next = last ? done : NewLabel();
    TestFalse(clauses[c]->items[0], next);
    Body(clauses[c]->items, 1);
    if (!last) {
      Jump(kJmp, done);
      Mark(next);
    }
  }
  if (otherwise) Body(otherwise->items, 1);
  Mark(done);
}

void TCodeGenerator::Switch(const TForm& form, bool numbered) {
  if (form.items.size() < 2) {
    diag_.Error(form.span, "'switch' needs a value");
    return;
  }
  Push(form.items[1]);
  std::vector<const TForm*> cases;
  const TForm* otherwise = nullptr;
  if (!SplitClauses(form, 2, "a switch case is (value code …) or (else code …)", diag_, cases, otherwise)) return;
  const uint32_t done = NewLabel();
  for (size_t c = 0; c < cases.size(); ++c) {
    const bool last = c + 1 == cases.size() && !otherwise;
    const uint32_t next = last ? done : NewLabel();
    Emit(kDup);
    if (numbered) {
      LoadConstant(static_cast<int32_t>(c));
    } else {
      Value(cases[c]->items[0]);
    }
    Emit(kEq);
    Jump(kBnt, next);
    Body(cases[c]->items, numbered ? 0 : 1);
    if (!last) {
      Jump(kJmp, done);
      Mark(next);
    }
  }
  if (otherwise) Body(otherwise->items, 1);
  Mark(done);
  Emit(kToss);
}

void TCodeGenerator::While(const TForm& form) {
  if (form.items.size() < 2) {
    diag_.Error(form.span, "'while' needs a test");
    return;
  }
  const uint32_t head = NewLabel(), exit = NewLabel();
  Mark(head);
  TestFalse(form.items[1], exit);
  loops_.push_back({exit, head});
  Body(form.items, 2);
  loops_.pop_back();
  Jump(kJmp, head);
  Mark(exit);
}

void TCodeGenerator::Repeat(const TForm& form) {
  const uint32_t head = NewLabel(), exit = NewLabel();
  Mark(head);
  if (policy_.repeatHasTest) {
    LoadConstant(1);
    Jump(kBnt, exit);
  }
  loops_.push_back({exit, head});
  Body(form.items, 1);
  loops_.pop_back();
  Jump(kJmp, head);
  Mark(exit);
}

void TCodeGenerator::For(const TForm& form) {
  if (form.items.size() < 4 || !form.items[1].IsList() || !form.items[3].IsList()) {
    diag_.Error(form.span, "'for' is (for (init …) test (step …) code …)");
    return;
  }
  Body(form.items[1].items, 0);
  const uint32_t head = NewLabel(), step = NewLabel(), exit = NewLabel();
  Mark(head);
  TestFalse(form.items[2], exit);
  loops_.push_back({exit, step});
  Body(form.items, 4);
  loops_.pop_back();
  Mark(step);
  Body(form.items[3].items, 0);
  Jump(kJmp, head);
  Mark(exit);
}

void TCodeGenerator::Exit(const TForm& form, bool isBreak, bool conditional) {
  const std::string_view h = form.items[0].text;
  size_t levelAt = conditional ? 2 : 1;
  if (conditional && form.items.size() < 2) {
    diag_.Error(form.span, "'" + std::string(h) + "' needs a test");
    return;
  }
  int32_t levels = 1;
  if (form.items.size() > levelAt) {
    const auto n = Constant(form.items[levelAt]);
    if (!n || *n < 1 || form.items.size() > levelAt + 1) {
      diag_.Error(form.span, "'" + std::string(h) + "' takes a number of loops from 1 on");
      return;
    }
    levels = *n;
  }
  if (loops_.empty() || static_cast<size_t>(levels) > loops_.size()) {
    diag_.Error(form.span, loops_.empty() ? "'" + std::string(h) + "' outside a loop"
                                          : "'" + std::string(h) + " " + std::to_string(levels) + "' leaves more loops than there are");
    return;
  }
  const TLoop& loop = loops_[loops_.size() - static_cast<size_t>(levels)];
  const uint32_t target = isBreak ? loop.breakLabel : loop.continueLabel;
  if (!conditional) {
    Jump(kJmp, target);
    return;
  }
  if (policy_.threadJumps) {
    TestTrue(form.items[1], target);
    return;
  }
  const uint32_t stay = NewLabel();
  TestFalse(form.items[1], stay);
  Jump(kJmp, target);
  Mark(stay);
}

void TCodeGenerator::Return(const TForm& form) {
  if (form.items.size() > 2) {
    diag_.Error(form.span, "'return' takes at most one value");
    return;
  }
  if (form.items.size() == 2) Value(form.items[1]);
  Emit(kRet);
}

// ---- (asm …) ----

void TCodeGenerator::Asm(const TForm& form) {
  auto label = [&](std::string_view name, const TSpan& at, bool defines) {
    auto it = asmLabels_.find(name);
    if (it == asmLabels_.end()) {
      it = asmLabels_.emplace(name, TAsmLabel{NewLabel(), false, at}).first;
      asmLabelOrder_.push_back(name);
    }
    if (defines) it->second.defined = true;
    return it->second.label;
  };
  size_t i = 1;
  while (i < form.items.size()) {
    const TForm& item = form.items[i];
    if (item.kind != TFormKind::Symbol) {
      diag_.Error(item.span, "expected a mnemonic or a label in (asm …)");
      return;
    }
    if (item.text.size() > 1 && item.text.back() == ':') {
      Mark(label(item.text.substr(0, item.text.size() - 1), item.span, true));
      ++i;
      continue;
    }
    std::string_view mnemonic = item.text;
    bool word = false;
    if (HasWordSuffix(mnemonic)) {
      word = true;
      mnemonic.remove_suffix(2);
    }
    const auto opcode = OpcodeNamed(mnemonic);
    if (!opcode) {
      diag_.Error(item.span, "unknown mnemonic '" + std::string(mnemonic) + "'");
      return;
    }
    const TOpcodeInfo& info = OpcodeTable[*opcode];
    if (i + info.operandCount >= form.items.size()) {
      diag_.Error(item.span, "'" + std::string(mnemonic) + "' takes " + std::to_string(info.operandCount) + " operands");
      return;
    }
    TOp op;
    op.opcode = *opcode;
    op.operandCount = info.operandCount;
    op.fixedForm = true;
    // As the listing writes it: `.w` is the even instruction byte, without it the odd one,
    // whether or not the operands' sizes differ.
    op.byteForm = !word;
    for (unsigned k = 0; k < info.operandCount; ++k) {
      const TForm& operand = form.items[i + 1 + k];
      const bool relative = k == 0 && (*opcode == kBt || *opcode == kBnt || *opcode == kJmp || *opcode == kCall);
      if (relative && operand.kind == TFormKind::Symbol) {
        if (*opcode == kCall) {
          if (const auto p = resolver_.Procedure(operand.text)) {
            op.target = TTarget::Routine;
            op.targetIndex = static_cast<uint32_t>(*p);
            continue;
          }
          diag_.Error(operand.span, "unknown procedure '" + std::string(operand.text) + "'");
          return;
        }
        op.target = TTarget::Label;
        op.targetIndex = label(operand.text, operand.span, false);
        continue;
      }
      if (k == 0 && (*opcode == kLofsa || *opcode == kLofss)) {
        if (operand.kind == TFormKind::String) {
          op.target = TTarget::String;
          op.targetIndex = pool_.String(operand.text);
          continue;
        }
        if (operand.kind == TFormKind::Said) {
          const auto s = pool_.Said(operand.text, operand.span, names_, diag_);
          if (!s) return;
          op.target = TTarget::Said;
          op.targetIndex = *s;
          continue;
        }
        if (operand.kind == TFormKind::Symbol) {
          if (const auto o = resolver_.Object(operand.text)) {
            op.target = TTarget::Object;
            op.targetIndex = static_cast<uint32_t>(*o);
            continue;
          }
        }
        // A number: the script offset the instruction loads.
        if (const auto c = Constant(operand)) {
          op.target = TTarget::Absolute;
          op.targetIndex = static_cast<uint32_t>(*c);
          continue;
        }
      }
      if (const auto c = Constant(operand)) {
        op.operands[k] = *c;
        continue;
      }
      if (operand.kind == TFormKind::Selector) {
        if (const auto s = resolver_.Selector(operand.text, operand.span)) op.operands[k] = *s;
        continue;
      }
      if (operand.kind == TFormKind::Symbol) {
        if (const auto var = Variable(operand.text)) {
          op.operands[k] = var->number;
          continue;
        }
        if (const auto p = Property(operand.text)) {
          op.operands[k] = *p;
          continue;
        }
        if (const auto kn = resolver_.Kernel(operand.text)) {
          op.operands[k] = *kn;
          continue;
        }
        if (const auto c = resolver_.ClassNumber(operand.text)) {
          op.operands[k] = *c;
          continue;
        }
      }
      diag_.Error(operand.span, "cannot read this operand of '" + std::string(mnemonic) + "'");
      return;
    }
    code_.ops.push_back(op);
    i += 1 + info.operandCount;
  }
}

}  // namespace vl::compile
