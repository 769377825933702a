#include "testkit/code_checks.hpp"

#include <algorithm>
#include <set>

#include "base/bytes.hpp"
#include "bytecode/decode.hpp"

namespace vl::testkit {
namespace {

bool IsBranch(uint8_t op) { return op == opBt || op == opBnt || op == opJmp; }
bool IsCall(uint8_t op) { return op == opCall || op == opCallk || op == opCallb || op == opCalle; }

// The frame operand of an instruction that has one, else -1.
int32_t FrameOf(const TInstruction& ins) {
  switch (ins.opcode) {
    case opCall: case opCallk: case opCallb: case opSuper: return ins.operands[1];
    case opCalle: return ins.operands[2];
    case opSend: case opSelf: return ins.operands[0];
    default: return -1;
  }
}

// Words an instruction takes off the stack and puts on it. Written here from the opcodes'
// meaning, apart from the library, so that the check does not share its reading.
std::pair<int, int> StackEffect(const TInstruction& ins) {
  const uint8_t op = ins.opcode;
  if ((op >= 0x01 && op <= 0x0A) || (op >= 0x0D && op <= 0x16)) return {1, 0};  // binary ops
  switch (op) {
    case 0x1B: case 0x1C: case 0x3B: case 0x3C: case 0x3D: case 0x3E: case 0x30:  // pushes, pprev
    case 0x33: case 0x37: case 0x38: case 0x3A:  // pTos, ipTos, dpTos, lofss
      return {0, 1};
    case 0x1D: case 0x34: return {1, 0};  // toss, sTop
    case 0x1E: return {1, 2};             // dup
    default: break;
  }
  if (IsCall(op)) return {FrameOf(ins) / 2 + 1, 0};
  if (op == opSend || op == opSelf || op == opSuper) return {FrameOf(ins) / 2, 0};
  if (op >= opFirstVariable) {
    // Four kinds a row of eight: load to acc, load to stack, indexed; store from acc, from
    // stack; increment, decrement; the second of each pair of rows works on the stack.
    const unsigned kind = (op - opFirstVariable) >> 2;  // 0 .. 15
    const bool stackForm = (kind & 1) != 0;
    if (kind == 4 || kind == 6) return {0, 0};                    // sa?, sa?i: from the accumulator
    if (kind == 5 || kind == 7) return {1, 0};                    // ss?, ss?i: from the stack
    return {0, stackForm ? 1 : 0};                                // loads, +/- forms
  }
  return {0, 0};
}

}  // namespace

std::vector<CodeRange> CodeBlocksOf(const Bytes& data) {
  std::vector<CodeRange> blocks;
  const TByteView view(data);
  for (uint32_t p = 0; p + 4 <= data.size();) {
    const uint16_t type = view.Word(p), size = view.Word(p + 2);
    if (type == kEnd || size < 4 || p + size > data.size()) break;
    if (type == kCode) blocks.emplace_back(static_cast<uint16_t>(p + 4), static_cast<uint16_t>(p + size));
    p += size;
  }
  return blocks;
}

std::vector<std::string> CheckCode(const Bytes& data, const std::vector<CodeRange>& blocks,
                                   CodeCheckCounts* counts) {
  CodeCheckCounts local;
  CodeCheckCounts& n = counts ? *counts : local;
  std::vector<std::string> problems;
  const auto problem = [&](uint16_t at, const std::string& what) {
    if (problems.size() < 50) problems.push_back("at $" + std::to_string(at) + ": " + what);
  };
  const TByteView view(data);
  std::set<uint16_t> starts;  // every instruction start of every block
  std::vector<std::vector<TInstruction>> decoded;
  for (const auto& [from, to] : blocks) {
    std::vector<TInstruction>& list = decoded.emplace_back();
    uint32_t p = from;
    while (p < to) {
      list.push_back(DecodeInstruction(view, static_cast<uint16_t>(p)));
      starts.insert(static_cast<uint16_t>(p));
      p += list.back().length;
    }
    if (p != to) problem(static_cast<uint16_t>(p), "the last instruction runs past the block's end");
  }
  std::set<uint16_t> routineStarts;
  for (size_t b = 0; b < blocks.size(); ++b) {
    const auto [from, to] = blocks[b];
    routineStarts.insert(from);
    std::set<uint16_t> leaders{from};
    for (const TInstruction& ins : decoded[b]) {
      if (IsBranch(ins.opcode)) leaders.insert(ins.RelativeTarget());
      if (IsBranch(ins.opcode) || ins.opcode == opRet) leaders.insert(ins.Next());
    }
    // The stack of the basic block so far: the constant each word was pushed as, or -1.
    std::vector<int32_t> stack;
    for (const TInstruction& ins : decoded[b]) {
      ++n.instructions;
      if (leaders.count(ins.offset)) stack.clear();
      const int32_t frame = FrameOf(ins);
      if (frame >= 0) {
        ++n.frames;
        if (frame % 2 != 0) problem(ins.offset, "odd frame " + std::to_string(frame));
      }
      if (IsBranch(ins.opcode)) {
        const uint16_t target = ins.RelativeTarget();
        if (target < from || target >= to || !starts.count(target))
          problem(ins.offset, "branch to $" + std::to_string(target) + ", not an instruction of its block");
      }
      if (ins.opcode == opCall) {
        const uint16_t target = ins.RelativeTarget();
        if (!starts.count(target)) problem(ins.offset, "call to $" + std::to_string(target) + ", not an instruction");
        routineStarts.insert(target);
      }
      if (IsCall(ins.opcode)) {
        const size_t words = static_cast<size_t>(frame / 2) + 1;
        if (stack.size() >= words) {
          const int32_t count = stack[stack.size() - words];
          if (count >= 0) {
            ++n.argumentCounts;
            if (count != frame / 2)
              problem(ins.offset, OpcodeTable[ins.opcode].name.data() + std::string(" with frame ") +
                                      std::to_string(frame) + " after an argument count of " + std::to_string(count));
          }
        }
      }
      const auto [pops, pushes] = StackEffect(ins);
      stack.resize(stack.size() > static_cast<size_t>(pops) ? stack.size() - static_cast<size_t>(pops) : 0);
      for (int i = 0; i < pushes; ++i) stack.push_back(-1);
      if (pushes == 1 && pops == 0) {
        if (ins.opcode >= 0x3B && ins.opcode <= 0x3D) stack.back() = ins.opcode - 0x3B;  // push0 .. push2
        if (ins.opcode == opPushi) stack.back() = ins.operands[0];
      }
    }
  }
  // Each block split into routines by the listing's end rule (a routine ends at the first
  // ret after which no forward branch of its own lands; the next byte starts the next one):
  // every call lands on one of those starts, so no routine runs into another.
  std::set<uint16_t> splits;
  for (size_t b = 0; b < blocks.size(); ++b) {
    uint16_t maxForward = 0;
    bool open = false;
    for (const TInstruction& ins : decoded[b]) {
      if (!open) {
        splits.insert(ins.offset);
        ++n.routines;
        open = true;
        maxForward = 0;
      }
      if (IsBranch(ins.opcode) && ins.RelativeTarget() > maxForward) maxForward = ins.RelativeTarget();
      if (ins.opcode == opRet && maxForward < ins.Next()) open = false;
    }
  }
  for (const uint16_t start : routineStarts)
    if (!splits.count(start)) problem(start, "a call lands inside a routine");
  return problems;
}

}  // namespace vl::testkit
