#include "decompile/decompile.hpp"

#include "base/format.hpp"
#include "decompile/routine_code.hpp"
#include "decompile/structure.hpp"

namespace vl::decompile {

bool DecompileScript(const TScriptModel& model, const TNameContext& names, std::string& out, TSourceStats& stats,
                     TMarkSink* marks) {
  // The routines and their bodies, in lists the thread keeps with their room from script to
  // script.
  static thread_local TScriptRoutines routines;
  FindRoutines(model, routines);
  static thread_local std::vector<TStructured> bodies;
  bodies.resize(routines.routines.size());
  for (size_t r = 0; r < routines.routines.size(); ++r) {
    const TRoutineCode& code = routines.routines[r];
    if (code.sameAsEarlier || code.instructions.empty()) {
      bodies[r].Clear();
      continue;
    }
    StructureRoutine(model, code, bodies[r]);
  }
  const size_t before = out.size();
  std::vector<TTextMark> kept;
  WriteScriptSource(model, routines, bodies, names, out, stats, marks ? &kept : nullptr);
  const uint64_t limit = SourceLimit(model.code.Size() + (model.split ? model.data.Size() : 0));
  const bool whole = out.size() - before <= limit;
  if (!whole) {
    out.resize(before + limit);
    out += "\n; ** the source was cut here at its limit\n";
  }
  if (marks)
    for (const TTextMark& m : kept)
      if (m.end <= limit) marks->Mark(m);
  return whole;
}

std::string SummaryLine(const TSourceStats& stats) {
  const double share = stats.codeBytes == 0 ? 100.0 : 100.0 * static_cast<double>(stats.structuredBytes) /
                                                          static_cast<double>(stats.codeBytes);
  std::string line =
      Format("vesperline: source: %llu routines, %llu structured, %llu asm blocks (%.1f%% of the code bytes)",
             static_cast<unsigned long long>(stats.routines), static_cast<unsigned long long>(stats.structured),
             static_cast<unsigned long long>(stats.asmBlocks), share);
  // The compiler's round trip, when it ran.
  if (stats.backScripts > 0)
    line += Format("; %llu of %llu routines and %llu of %llu scripts compile back to identical bytes",
                   static_cast<unsigned long long>(stats.backRoutinesIdentical),
                   static_cast<unsigned long long>(stats.backRoutines),
                   static_cast<unsigned long long>(stats.backScriptsIdentical),
                   static_cast<unsigned long long>(stats.backScripts));
  return line;
}

}  // namespace vl::decompile
