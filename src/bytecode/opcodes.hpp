#pragma once
// The 128 opcodes: mnemonics, operand kinds and one description of every opcode's
// operands. Instruction lengths for the code scanner and operand reads for the decoder
// both come from this table.
#include <array>
#include <cstdint>
#include <string_view>

namespace vl {

enum TOperandKind : uint8_t { okNone = 0, okValue = 1, okSpecial = 3 };

// How one operand is stored.
enum class TOperandSize : uint8_t {
  Sized,  // one byte in the byte form, two (little-endian) in the word form
  Byte,   // one byte in both forms
};

struct TOperandSpec {
  TOperandSize size = TOperandSize::Sized;
  bool isSigned = false;
};

struct TOpcodeInfo {
  std::string_view name;
  TOperandKind kind;
  uint8_t operandCount;
  std::array<TOperandSpec, 3> operands;
};

extern const std::array<TOpcodeInfo, 128> OpcodeTable;

// The same table per instruction byte: how long the instruction is and how each operand
// is stored, the size bit already applied.
struct TOperandField {
  // The operand is (bytes >> shift) & mask of the little-endian number made of the bytes
  // after the instruction byte (as many as the instruction has, up to eight), sign-extended
  // from signBit (0: unsigned). An operand the instruction does not have has a mask of 0.
  uint8_t shift = 0;
  uint16_t mask = 0;
  uint16_t signBit = 0;
  // The operand's value out of those bytes.
  int32_t From(uint64_t bytes) const { return Extend(bytes >> shift); }
  // The same out of bytes that start at the operand (the first operand's shift is 0).
  int32_t Extend(uint64_t bytes) const {
    const auto value = static_cast<uint32_t>(bytes & mask);
    return static_cast<int32_t>((value ^ signBit) - signBit);
  }
};
struct TInstructionLayout {
  uint8_t length = 1;  // the instruction byte included
  uint8_t operandCount = 0;
  std::array<TOperandField, 3> operands{};
};
using TInstructionLayouts = std::array<TInstructionLayout, 256>;
extern const TInstructionLayouts InstructionLayouts;
// The layouts of "2.000.000+": the frame operand (argument bytes) of call, callk, callb,
// calle, send, self and super is two bytes in both forms; every other operand as above.
extern const TInstructionLayouts WideFrameLayouts;
// The layouts of a generation: wide frames or not.
inline const TInstructionLayouts& LayoutsOf(bool wideFrames) {
  return wideFrames ? WideFrameLayouts : InstructionLayouts;
}

// No instruction of the table is longer than this, the instruction byte included (with wide
// frames: one more, calle's word form).
inline constexpr unsigned kLongestInstructionLength = 6;
inline constexpr unsigned kLongestWideInstructionLength = 7;

// Opcode numbers the decoder and the scanner treat specially.
enum TOpcode : uint8_t {
  opBt = 0x17, opBnt = 0x18, opJmp = 0x19, opLdi = 0x1A, opPushi = 0x1C, opLink = 0x1F,
  opCall = 0x20, opCallk = 0x21, opCallb = 0x22, opCalle = 0x23, opRet = 0x24, opSend = 0x25,
  opClass = 0x28, opSelf = 0x2A, opSuper = 0x2B, opRest = 0x2C, opLea = 0x2D,
  opPToa = 0x31, opDpTos = 0x38, opLofsa = 0x39, opLofss = 0x3A, opFirstVariable = 0x40,
};

inline uint8_t OpcodeOf(uint8_t instructionByte) { return instructionByte >> 1; }
inline bool IsByteForm(uint8_t instructionByte) { return (instructionByte & 1) != 0; }

// The instruction's length in bytes, the instruction byte included.
unsigned InstructionLength(uint8_t instructionByte);

}  // namespace vl
