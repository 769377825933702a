#include "bytecode/line_plan.hpp"

#include <algorithm>
#include <cstring>
#include <string>

namespace vl {
namespace {

std::array<TLinePlan, 256> MakeLinePlans(const TInstructionLayouts& layouts) {
  std::array<TLinePlan, 256> plans{};
  for (size_t b = 0; b < plans.size(); ++b) {
    const uint8_t opcode = OpcodeOf(static_cast<uint8_t>(b));
    const TOpcodeInfo& info = OpcodeTable[opcode];
    TLinePlan& plan = plans[b];
    const std::string line = "\t\t    " + std::string(info.name);
    plan.startLength = static_cast<uint8_t>(std::min(line.size(), sizeof plan.start));
    std::memcpy(plan.start, line.data(), plan.startLength);
    plan.length = layouts[b].length;
    plan.operand = layouts[b].operands[0];
    plan.operand2 = layouts[b].operands[1];
    if (opcode == opRet)
      plan.form = lfRet;
    else if (info.kind == okNone)
      plan.form = lfBare;
    else if (info.kind == okValue || opcode == opLdi || opcode == opPushi || opcode >= opFirstVariable)
      plan.form = lfValue;
    else if (opcode == opBt || opcode == opBnt || opcode == opJmp)
      plan.form = lfBranch;
    else if (opcode == opSend || opcode == opSelf)
      plan.form = lfSend;
    else if (opcode == opCallk)
      plan.form = lfCallk;
  }
  return plans;
}

}  // namespace

const std::array<TLinePlan, 256> kLinePlans = MakeLinePlans(InstructionLayouts);
const std::array<TLinePlan, 256> kWideFrameLinePlans = MakeLinePlans(WideFrameLayouts);

}  // namespace vl
