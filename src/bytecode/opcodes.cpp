#include "bytecode/opcodes.hpp"

namespace vl {
namespace {

constexpr TOperandSpec kSized{TOperandSize::Sized, false};
constexpr TOperandSpec kSizedSigned{TOperandSize::Sized, true};
constexpr TOperandSpec kByte{TOperandSize::Byte, false};

// The number after the kind is the operand count, which must match the specs in braces, since
// MakeLayouts reads just that many.
constexpr TOpcodeInfo None(const char* name) { return {name, okNone, 0, {}}; }
constexpr TOpcodeInfo Special(const char* name) { return {name, okSpecial, 0, {}}; }
constexpr TOpcodeInfo Special(const char* name, TOperandSpec a) { return {name, okSpecial, 1, {a}}; }
constexpr TOpcodeInfo Special(const char* name, TOperandSpec a, TOperandSpec b) {
  return {name, okSpecial, 2, {a, b}};
}
constexpr TOpcodeInfo Special(const char* name, TOperandSpec a, TOperandSpec b, TOperandSpec c) {
  return {name, okSpecial, 3, {a, b, c}};
}
// Variable access 0x40..0x7F: one value operand that the size bit governs.
constexpr TOpcodeInfo Var(const char* name) { return Special(name, kSized); }

constexpr std::array<TOpcodeInfo, 128> kOpcodes = {{
    // 0x00
    None("bnot"), None("add"), None("sub"), None("mul"),
    None("div"), None("mod"), None("shr"), None("shl"),
    // 0x08
    None("xor"), None("and"), None("or"), None("neg"),
    None("not"), None("eq?"), None("ne?"), None("gt?"),
    // 0x10
    None("ge?"), None("lt?"), None("le?"), None("ugt?"),
    None("uge?"), None("ult?"), None("ule?"), Special("bt", kSizedSigned),
    // 0x18
    Special("bnt", kSizedSigned), Special("jmp", kSizedSigned), Special("ldi", kSized), None("push"),
    Special("pushi", kSized), None("toss"), None("dup"), Special("link", kSized),
    // 0x20
    Special("call", kSizedSigned, kByte), Special("callk", kSized, kByte),
    Special("callb", kSized, kByte), Special("calle", kSized, kSized, kByte),
    Special("ret"), Special("send", kByte), None(""), None(""),
    // 0x28
    Special("class", kSized), None(""), Special("self", kByte), Special("super", kSized, kByte),
    {"&rest", okValue, 1, {kSized}}, Special("lea", kSized, kSized), None("selfID"), None(""),
    // 0x30
    None("pprev"), Special("pToa", kSizedSigned), Special("aTop", kSizedSigned),
    Special("pTos", kSizedSigned), Special("sTop", kSizedSigned), Special("ipToa", kSizedSigned),
    Special("dpToa", kSizedSigned), Special("ipTos", kSizedSigned),
    // 0x38
    Special("dpTos", kSizedSigned), Special("lofsa", kSizedSigned), Special("lofss", kSizedSigned),
    None("push0"), None("push1"), None("push2"), None("pushSelf"), None(""),
    // 0x40
    Var("lag"), Var("lal"), Var("lat"), Var("lap"), Var("lsg"), Var("lsl"), Var("lst"), Var("lsp"),
    Var("lagi"), Var("lali"), Var("lati"), Var("lapi"), Var("lsgi"), Var("lsli"), Var("lsti"), Var("lspi"),
    Var("sag"), Var("sal"), Var("sat"), Var("sap"), Var("ssg"), Var("ssl"), Var("sst"), Var("ssp"),
    Var("sagi"), Var("sali"), Var("sati"), Var("sapi"), Var("ssgi"), Var("ssli"), Var("ssti"), Var("sspi"),
    Var("+ag"), Var("+al"), Var("+at"), Var("+ap"), Var("+sg"), Var("+sl"), Var("+st"), Var("+sp"),
    Var("+agi"), Var("+ali"), Var("+ati"), Var("+api"), Var("+sgi"), Var("+sli"), Var("+sti"), Var("+spi"),
    Var("-ag"), Var("-al"), Var("-at"), Var("-ap"), Var("-sg"), Var("-sl"), Var("-st"), Var("-sp"),
    Var("-agi"), Var("-ali"), Var("-ati"), Var("-api"), Var("-sgi"), Var("-sli"), Var("-sti"), Var("-spi"),
}};

// The table, laid out per instruction byte (opcode and size bit) for the decoder. The
// operands stored as one byte in both forms are exactly the frame operands; `wideFrames`
// makes them two.
constexpr TInstructionLayouts MakeLayouts(bool wideFrames = false) {
  TInstructionLayouts layouts{};
  for (unsigned b = 0; b < 256; ++b) {
    const TOpcodeInfo& info = kOpcodes[b >> 1];
    TInstructionLayout& layout = layouts[b];
    layout.length = 1;
    layout.operandCount = info.operandCount;
    for (unsigned i = 0; i < info.operandCount; ++i) {
      const bool frame = info.operands[i].size == TOperandSize::Byte;
      const bool oneByte = frame ? !wideFrames : (b & 1) != 0;
      TOperandField& field = layout.operands[i];
      field.shift = static_cast<uint8_t>(8 * (layout.length - 1));
      field.mask = oneByte ? 0xFF : 0xFFFF;
      if (info.operands[i].isSigned) field.signBit = oneByte ? 0x80 : 0x8000;
      layout.length = static_cast<uint8_t>(layout.length + (oneByte ? 1 : 2));
    }
  }
  return layouts;
}

constexpr bool NoneLongerThan(const TInstructionLayouts& layouts, unsigned length) {
  for (const TInstructionLayout& layout : layouts)
    if (layout.length > length) return false;
  return true;
}
static_assert(NoneLongerThan(MakeLayouts(), kLongestInstructionLength));
static_assert(NoneLongerThan(MakeLayouts(true), kLongestWideInstructionLength));

}  // namespace

const std::array<TOpcodeInfo, 128> OpcodeTable = kOpcodes;
const TInstructionLayouts InstructionLayouts = MakeLayouts();
const TInstructionLayouts WideFrameLayouts = MakeLayouts(true);

unsigned InstructionLength(uint8_t instructionByte) { return InstructionLayouts[instructionByte].length; }

}  // namespace vl
