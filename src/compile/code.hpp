#pragma once
// Code before any byte exists: instructions with symbolic targets (labels, routines, objects,
// strings, said specs) and label marks. The layout gives each its form and offset.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vl::compile {

enum class TTarget : uint8_t { None, Label, Routine, Object, String, Said, Absolute };  // Absolute: the script offset targetIndex

struct TOp {
  uint8_t opcode = 0;
  bool byteForm = false;   // the form, for an opcode with two; the layout may widen relative ones
  bool isLabel = false;    // a label mark, no instruction: `target` is its label number
  bool fixedForm = false;  // the layout keeps this form (an (asm …) line that chose it)
  uint8_t operandCount = 0;
  std::array<int32_t, 3> operands{};
  // What operand 0 stands for, when it is not a plain number: a label or routine (relative
  // to the next instruction) or an object, string or said spec (an offset in the script).
  TTarget target = TTarget::None;
  uint32_t targetIndex = 0;
};

struct TRoutineCode {
  std::string name;
  std::vector<TOp> ops;
  uint32_t labelCount = 0;
};

}  // namespace vl::compile
