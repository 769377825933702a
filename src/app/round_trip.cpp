// Source -> script -> comparison with the original. Routines are paired in the order of their
// code; two routines are the same when every instruction is, where an operand that reaches
// outside the routine counts as the same when it reaches the same thing: lofsa/lofss the
// same string, said spec or object, call the routine of the same place in the order.
#include "app/round_trip.hpp"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <string_view>

#include "base/format.hpp"
#include "bytecode/decode.hpp"
#include "bytecode/encode.hpp"
#include "compile/compile.hpp"

namespace vl {
namespace {

constexpr uint8_t kCall = 0x20, kLofsa = 0x39, kLofss = 0x3A;

struct TSide {
  TByteView data;                    // offsets index this (the script data after the header)
  const TInstructionLayouts* layouts = &InstructionLayouts;
  std::vector<uint32_t> starts;      // routine starts, ascending
  std::vector<uint32_t> ends;
};

// Whether offsets pa of a and pb of b name the same: the bytes there up to a zero (a string
// or an object's name through its name word) or 0xFF (a said spec), at most 64.
bool SameReached(const TByteView& a, uint32_t pa, const TByteView& b, uint32_t pb) {
  for (uint32_t i = 0; i < 64; ++i) {
    const bool inA = pa + i < a.Size(), inB = pb + i < b.Size();
    if (!inA || !inB) return inA == inB;
    const uint8_t x = a.At(pa + i);
    if (x != b.At(pb + i)) return false;
    if (x == 0 || x == 0xFF) return true;
  }
  return true;
}

int RoutineIndex(const TSide& side, uint32_t target) {
  const auto it = std::find(side.starts.begin(), side.starts.end(), target);
  return it == side.starts.end() ? -1 : static_cast<int>(it - side.starts.begin());
}

// An instruction as (asm …) spells it, its operands as numbers.
std::string Spelled(const TInstruction& ins) {
  std::string out(OpcodeTable[ins.opcode].name);
  if (!ins.byteForm) out += ".w";
  for (unsigned k = 0; k < ins.operandCount; ++k) out += " " + std::to_string(ins.operands[k]);
  return out;
}

// Empty when routine i of both sides is the same; else what differs.
// `pairing`: for each compiled routine, the original routine it was made from (-1: none).
std::string Difference(const TSide& a, size_t ia, const TSide& b, size_t ib, const std::vector<int>& pairing) {
  uint32_t pa = a.starts[ia], pb = b.starts[ib];
  const uint32_t ea = a.ends[ia], eb = b.ends[ib];
  while (pa < ea && pb < eb) {
    const TInstruction x = DecodeInstruction(a.data, static_cast<uint16_t>(pa), *a.layouts);
    const TInstruction y = DecodeInstruction(b.data, static_cast<uint16_t>(pb), *b.layouts);
    bool same = x.instructionByte == y.instructionByte;
    if (same) {
      for (unsigned k = 0; k < x.operandCount && same; ++k) {
        if (k == 0 && (x.opcode == kLofsa || x.opcode == kLofss)) {
          same = SameReached(a.data, x.RelativeTarget(), b.data, y.RelativeTarget());
          if (!same) {
            // An object: compare the names its name words point at.
            const uint16_t na = a.data.Word(x.RelativeTarget() + 6), nb = b.data.Word(y.RelativeTarget() + 6);
            same = a.data.Word(x.RelativeTarget() - 12) == 0x1234 && b.data.Word(y.RelativeTarget() - 12) == 0x1234 &&
                   SameReached(a.data, na, b.data, nb);
          }
        } else if (k == 0 && x.opcode == kCall) {
          const int target = RoutineIndex(b, y.RelativeTarget());
          same = target >= 0 && static_cast<size_t>(target) < pairing.size() && pairing[target] >= 0 &&
                 pairing[target] == RoutineIndex(a, x.RelativeTarget());
        } else {
          same = x.operands[k] == y.operands[k];
        }
      }
    }
    if (!same)
      return Format("from +$%04X: %s where the bytecode has %s", pb - b.starts[ib], Spelled(y).c_str(), Spelled(x).c_str());
    pa += x.length;
    pb += y.length;
  }
  // What is left on either side counts only if it is more than zero bytes (a block's padding).
  auto zeros = [](const TByteView& data, uint32_t from, uint32_t to) {
    for (uint32_t p = from; p < to; ++p)
      if (data.At(p) != 0) return false;
    return true;
  };
  if (!zeros(a.data, pa, ea) || !zeros(b.data, pb, eb))
    return Format("%u bytes where the bytecode has %u", eb - b.starts[ib], ea - a.starts[ia]);
  return {};
}

// Where the heads of routines and objects stand in a source text: the places of every
// "(procedure (", "(method (", "(instance " and "(class ", found in one pass.
class THeads {
 public:
  explicit THeads(const std::string& source) : source_(source) {
    for (size_t at = source.find('('); at != std::string::npos; at = source.find('(', at + 1)) {
      if (at + 1 >= source.size()) break;
      const std::string_view rest = std::string_view(source).substr(at);
      switch (source[at + 1]) {
        case 'p': if (rest.starts_with(kProcedure)) procedures_.push_back(at); break;
        case 'm': if (rest.starts_with(kMethod)) methods_.push_back(at); break;
        case 'i': if (rest.starts_with(kInstance)) instances_.push_back(at); break;
        case 'c': if (rest.starts_with(kClass)) classes_.push_back(at); break;
        default: break;
      }
    }
  }

  // Where the line that opens the routine `name` (a procedure's name, or object::selector)
  // starts its head, or npos: the first "(procedure (NAME", or the first "(method (M " or
  // "(method (M)" after the first "(instance OBJ ", else "(class OBJ " or "(class OBJ\n".
  size_t Find(const std::string& name) const {
    const size_t colons = name.find("::");
    if (colons == std::string::npos) return First(procedures_, kProcedure, name, {""}, 0);
    const std::string object = name.substr(0, colons), method = name.substr(colons + 2);
    size_t from = First(instances_, kInstance, object, {" "}, 0);
    if (from == std::string::npos) from = First(classes_, kClass, object, {" "}, 0);
    if (from == std::string::npos) from = First(classes_, kClass, object, {"\n"}, 0);
    if (from == std::string::npos) return std::string::npos;
    return First(methods_, kMethod, method, {" ", ")"}, from);
  }

 private:
  static constexpr std::string_view kProcedure = "(procedure (", kMethod = "(method (", kInstance = "(instance ",
                                    kClass = "(class ";

  // The first place at or after `from` where `prefix`, `name` and one of `ends` stand.
  size_t First(const std::vector<size_t>& places, std::string_view prefix, std::string_view name,
               std::initializer_list<std::string_view> ends, size_t from) const {
    const std::string_view text(source_);
    for (auto it = std::lower_bound(places.begin(), places.end(), from); it != places.end(); ++it) {
      const std::string_view rest = text.substr(*it + prefix.size());
      if (!rest.starts_with(name)) continue;
      for (const std::string_view end : ends)
        if (rest.substr(name.size()).starts_with(end)) return *it;
    }
    return std::string::npos;
  }

  const std::string& source_;
  std::vector<size_t> procedures_, methods_, instances_, classes_;
};

// Puts "; compile back: WHAT" before the line that opens each routine named in `marks`, at
// that line's indentation, in one copy of the text.
void MarkAll(std::string& source, const std::vector<std::pair<std::string, std::string>>& marks) {
  if (marks.empty()) return;
  const THeads heads(source);
  struct TInsert {
    size_t lineStart;
    std::string text;
  };
  std::vector<TInsert> inserts;
  for (const auto& [name, what] : marks) {
    const size_t at = heads.Find(name);
    if (at == std::string::npos) continue;
    const size_t newline = source.rfind('\n', at);
    const size_t lineStart = newline == std::string::npos ? 0 : newline + 1;
    inserts.push_back({lineStart, std::string(at - lineStart, ' ') + "; compile back: " + what + "\n"});
  }
  // In the order of the text; two at one line keep the order they were given in.
  std::stable_sort(inserts.begin(), inserts.end(),
                   [](const TInsert& a, const TInsert& b) { return a.lineStart < b.lineStart; });
  std::string out;
  size_t extra = 0;
  for (const TInsert& insert : inserts) extra += insert.text.size();
  out.reserve(source.size() + extra);
  size_t copied = 0;
  for (const TInsert& insert : inserts) {
    out.append(source, copied, insert.lineStart - copied);
    out += insert.text;
    copied = insert.lineStart;
  }
  out.append(source, copied, std::string::npos);
  source = std::move(out);
}

}  // namespace

TCompileBack CompileBack(const decompile::TScriptModel& model, const std::vector<uint8_t>& original,
                         const std::vector<uint8_t>& originalHeap, std::string& source,
                         const compile::TGameNames& names, bool split, bool wideFrames) {
  TCompileBack back;
  compile::TCompileOptions options;
  options.layout = split ? compile::TScriptLayout::Split : compile::TScriptLayout::Blocks;
  options.wideFrames = wideFrames;
  const compile::TCompileResult result = compile::CompileSource("source", source, names, {}, options);
  if (!result.Ok()) {
    std::string first = result.errors.empty() ? "" : result.errors[0];
    if (first.rfind("source:", 0) == 0) first = "line " + first.substr(7);
    const size_t firstLineEnd = source.find('\n');
    source.insert(firstLineEnd == std::string::npos ? source.size() : firstLineEnd + 1,
                  "; compile back: does not compile: " + first + "\n");
    return back;
  }
  const std::vector<uint8_t>& file = result.files[0].bytes;
  back.scriptIdentical = file == original && (!split || (result.files.size() > 1 && result.files[1].bytes == originalHeap));
  TSide after;
  after.data = file.size() > 2 ? TByteView(file.data() + 2, file.size() - 2) : TByteView();
  after.layouts = &LayoutsOf(wideFrames);
  for (const compile::TRoutineBytes& r : result.routines) {
    after.starts.push_back(r.offset);
    after.ends.push_back(r.offset + r.length);
  }
  // Each compiled routine's original start: a procedure's is the offset its name holds, a
  // method's its object's method table's.
  std::vector<int> startOf(result.routines.size(), -1);
  for (size_t i = 0; i < result.routines.size(); ++i) {
    const std::string& name = result.routines[i].name;
    const size_t colons = name.find("::");
    if (colons == std::string::npos) {
      if (name.size() >= 9 && name.compare(0, 5, "proc_") == 0) {
        char* end = nullptr;
        const unsigned long offset = std::strtoul(name.c_str() + name.size() - 4, &end, 16);
        if (end && *end == 0 && model.InCode(static_cast<uint32_t>(offset))) startOf[i] = static_cast<int>(offset);
      }
      continue;
    }
    const std::string object = name.substr(0, colons), method = name.substr(colons + 2);
    const auto selector = names.selectors.find(method);
    for (const decompile::TModelObject& o : model.objects) {
      if (o.name != object || selector == names.selectors.end()) continue;
      for (const decompile::TModelMethod& m : o.methods)
        if (m.selector == selector->second) startOf[i] = m.start;
      break;
    }
  }
  // The original routines: those starts, each running to the next or its code range's end.
  TSide before;
  before.data = model.code;
  before.layouts = &LayoutsOf(wideFrames);
  for (const decompile::TModelObject& o : model.objects)
    for (const decompile::TModelMethod& m : o.methods) before.starts.push_back(m.start);
  for (const int start : startOf)
    if (start >= 0) before.starts.push_back(static_cast<uint32_t>(start));
  std::sort(before.starts.begin(), before.starts.end());
  before.starts.erase(std::unique(before.starts.begin(), before.starts.end()), before.starts.end());
  for (size_t i = 0; i < before.starts.size(); ++i) {
    const uint32_t rangeEnd = model.CodeEndAt(before.starts[i]);
    const uint32_t next = i + 1 < before.starts.size() ? before.starts[i + 1] : rangeEnd;
    before.ends.push_back(std::min(next, rangeEnd ? rangeEnd : next));
  }
  std::vector<int> pairing(after.starts.size(), -1);
  for (size_t i = 0; i < after.starts.size(); ++i)
    if (startOf[i] >= 0) pairing[i] = RoutineIndex(before, static_cast<uint32_t>(startOf[i]));
  std::vector<std::pair<std::string, std::string>> marks;
  for (size_t i = 0; i < after.starts.size(); ++i) {
    std::string what;
    if (pairing[i] < 0) what = "no routine of the bytecode was found for it";
    else if (!back.scriptIdentical) what = Difference(before, static_cast<size_t>(pairing[i]), after, i, pairing);
    if (what.empty()) ++back.identical;
    else marks.emplace_back(result.routines[i].name, what);
  }
  MarkAll(source, marks);
  return back;
}

}  // namespace vl
