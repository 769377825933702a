#include "decompile/routine_code.hpp"

#include <algorithm>

#include "bytecode/decode_run.hpp"

namespace vl::decompile {

int TRoutineCode::IndexOf(uint16_t offset) const {
  auto it = std::lower_bound(instructions.begin(), instructions.end(), offset,
                             [](const TInstruction& ins, uint16_t o) { return ins.offset < o; });
  if (it == instructions.end() || it->offset != offset) return -1;
  return static_cast<int>(it - instructions.begin());
}

void DecodeRoutine(const TScriptModel& model, uint16_t start, TRoutineCode& out) {
  out.start = start;
  out.runsOff = false;
  const uint16_t rangeEnd = model.CodeEndAt(start);
  const TByteView code(model.code.Data(), std::min<size_t>(model.code.Size(), rangeEnd));
  const TRunTable& table = RunTableOf(model.wideFrames);
  std::vector<TInstruction>& list = out.instructions;
  list.clear();
  list.reserve(std::min<size_t>(rangeEnd > start ? (rangeEnd - start) / 3u + 4u : 4u, 256));
  uint32_t position = start;
  uint32_t maxForward = 0;
  bool ended = false;
  // The end rule: a ret ends the routine unless a branch reaches past it.
  const auto ends = [&](TRunFlow flow, const TInstruction& ins) {
    if (flow == TRunFlow::Branch) {
      const uint16_t target = ins.RelativeTarget();
      if (target < rangeEnd && target > maxForward) maxForward = target;
      return false;
    }
    return flow == TRunFlow::Return && maxForward < position;
  };
  // Away from the data's end every instruction is read whole with one load: none is cut short.
  const uint64_t uncheckedEnd = std::min<uint64_t>(
      rangeEnd, code.Size() + 1 > decode_detail::kReadWindow ? code.Size() + 1 - decode_detail::kReadWindow : 0);
  const uint8_t* const bytes = code.Data();
  while (position < uncheckedEnd) {
    const TRunEntry& e = table[bytes[position]];
    const TInstruction& ins = DecodeInRun(bytes + position, static_cast<uint16_t>(position), e, list);
    position += e.instruction.length;
    if (e.flow != TRunFlow::Other && ends(e.flow, ins)) {
      ended = true;
      break;
    }
  }
  while (!ended && position < rangeEnd) {
    TInstruction& ins = list.emplace_back();
    ins = decode_detail::Decode<true>(code, static_cast<uint16_t>(position), LayoutsOf(model.wideFrames));
    if (ins.truncated) break;
    position = uint32_t{ins.offset} + ins.length;
    ended = ends(table[ins.instructionByte].flow, ins);
  }
  out.end = static_cast<uint16_t>(std::min<uint32_t>(position, rangeEnd));
  out.runsOff = !ended;
}

void FindRoutines(const TScriptModel& model, TScriptRoutines& out) {
  // The routines a list held before are filled again (their instruction lists keep their
  // room); the list is cut to those found at the end.
  size_t found = 0;
  const auto next = [&]() -> TRoutineCode& {
    if (found == out.routines.size()) {
      if (out.spare.empty()) {
        out.routines.emplace_back();
      } else {
        out.routines.push_back(std::move(out.spare.back()));
        out.spare.pop_back();
      }
    }
    TRoutineCode& r = out.routines[found++];
    std::vector<TInstruction> room = std::move(r.instructions);
    r = TRoutineCode();
    room.clear();
    r.instructions = std::move(room);
    return r;
  };
  out.paddingBytes = 0;
  // [start, end) of the methods, and the methods' starts: the thread's lists, which keep
  // their room from script to script.
  static thread_local std::vector<std::pair<uint16_t, uint16_t>> claimed;
  static thread_local std::vector<uint16_t> starts;
  claimed.clear();
  starts.clear();
  for (size_t o = 0; o < model.objects.size(); ++o) {
    const TModelObject& object = model.objects[o];
    for (size_t m = 0; m < object.methods.size(); ++m) {
      TRoutineCode& r = next();
      r.kind = TRoutineKind::Method;
      r.object = static_cast<int>(o);
      r.method = static_cast<int>(m);
      const uint16_t start = object.methods[m].start;
      r.start = start;
      if (!model.InCode(start)) continue;  // told by the printer: a method outside the code
      if (std::find(starts.begin(), starts.end(), start) != starts.end()) {
        r.sameAsEarlier = true;
        continue;
      }
      starts.push_back(start);
      DecodeRoutine(model, start, r);
      claimed.emplace_back(r.start, r.end);
    }
  }
  std::sort(claimed.begin(), claimed.end());
  for (const auto& [rangeStart, rangeEnd] : model.codeRanges) {
    uint32_t p = rangeStart;
    while (p < rangeEnd) {
      bool inMethod = false;
      for (const auto& [s, e] : claimed) {
        if (p >= s && p < e) {
          p = e;
          inMethod = true;
          break;
        }
      }
      if (inMethod) continue;
      // Zero bytes up to the range's end, or up to a method, pad the code.
      uint32_t q = p;
      while (q < rangeEnd && model.code.At(q) == 0) ++q;
      bool toMethod = q >= rangeEnd;
      for (const auto& [s, e] : claimed) toMethod = toMethod || q == s;
      if (q > p && toMethod) {
        out.paddingBytes += q - p;
        p = q;
        continue;
      }
      TRoutineCode& r = next();
      r.kind = TRoutineKind::Procedure;
      DecodeRoutine(model, static_cast<uint16_t>(p), r);
      // A procedure ends where a method begins: code is never shared.
      for (const auto& [s, e] : claimed) {
        if (s > p && s < r.end) {
          while (!r.instructions.empty() && r.instructions.back().offset >= s) r.instructions.pop_back();
          r.end = s;
          r.runsOff = true;
        }
      }
      if (r.end <= p) break;  // cannot happen inside the range; never loop
      p = r.end;
    }
  }
  while (out.routines.size() > found) {
    out.spare.push_back(std::move(out.routines.back()));
    out.routines.pop_back();
  }
}

}  // namespace vl::decompile
