// A whole --source run over one fuzzed script file, laid out as OneScriptGame says (the first
// header byte picks the generation, the second script 0 or 1). Whatever the script holds:
// the decompiler's accounting holds for every routine (structured with each instruction held
// exactly once, an asm region holding the rest), every routine not wholly structured holds an
// asm block, and the source keeps to its bound. The marks the printer reports lie in text
// order inside the text, and asking for them changes no byte of it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "app/source_pass.hpp"
#include "decompile/decompile.hpp"
#include "decompile/routine_code.hpp"
#include "decompile/structure.hpp"
#include "fuzz/fixed_game.hpp"
#include "fuzz/fuzz_run.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vl;
  const TMemorySource files = fuzz::OneScriptGame(data, size);
  const TSciVersion version = fuzz::GenerationOf(size > 0 ? data[0] : 1);

  // The walk over every routine of the script, as a block script, with its own checks on.
  if (size >= 2 && version != svSci11) {
    static TVocabTables vocab;
    decompile::TScriptModel model;
    decompile::ReadBlockModel(model, 1, TByteView(data + 2, std::min<size_t>(size - 2, 0xFFFF)), version == svEarlySci0,
                              vocab);
    decompile::TScriptRoutines routines;
    decompile::FindRoutines(model, routines);
    decompile::TStructured structured;
    for (const decompile::TRoutineCode& code : routines.routines) {
      if (code.instructions.empty()) continue;
      decompile::StructureRoutine(model, code, structured);
      if (!structured.ok) continue;
      fuzz::Check(structured.uses.size() == code.instructions.size(), "the accounting covers the routine");
      for (uint32_t u : structured.uses) fuzz::Check(u == 1, "every instruction is held exactly once");
    }
    struct TMarks : TMarkSink {
      std::vector<TTextMark> marks;
      void Mark(const TTextMark& mark) override { marks.push_back(mark); }
    } sink;
    decompile::TNameContext names;
    names.vocab = &vocab;
    std::string plain, marked;
    decompile::TSourceStats plainStats, markedStats;
    (void)decompile::DecompileScript(model, names, plain, plainStats);
    (void)decompile::DecompileScript(model, names, marked, markedStats, &sink);
    fuzz::Check(plain == marked, "marks change no byte of the text");
    uint64_t last = 0;
    for (const TTextMark& m : sink.marks) {
      fuzz::Check(m.begin >= last && m.begin < m.end && m.end <= marked.size(), "marks lie in order inside the text");
      last = m.end;
    }
  }

  static TRunState run;  // reused from run to run, as the window does
  run.Generation = SettingsOf(version);
  run.DetectsGeneration = false;
  run.WritesSource = true;
  run.OpenGame = [&files](const std::string&) { return std::make_unique<TMemorySource>(files); };
  run.OnDiagnostic = [](const std::string&) {};
  const std::string& folder = fuzz::OutputFolder();
  const TRunOutcome outcome = run.RunDisassembly(folder, folder);
  fuzz::Check(outcome != roDirectoryMissing, "the output folder is there");
  const decompile::TSourceStats& stats = run.SourceStats();
  // A routine not wholly structured holds one asm block at least (it is one, or has regions).
  fuzz::Check(stats.structured <= stats.routines && stats.routines - stats.structured <= stats.asmBlocks,
              "every routine is structured or holds an asm block");
  fuzz::Check(stats.structuredBytes <= stats.codeBytes, "no more structured bytes than code");
  const std::string sources = TSourcePass::Folder(folder);
  std::error_code ec;
  uint64_t written = 0;
  for (const auto& entry : std::filesystem::directory_iterator(sources, ec)) written += entry.file_size(ec);
  // Each source keeps to the bound of its script (and the cut's note).
  fuzz::Check(written <= decompile::SourceLimit(files.TotalBytes()) * 2 + 256, "source stays in proportion to input");
  std::filesystem::remove_all(sources, ec);
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) std::filesystem::remove(entry.path(), ec);
  return 0;
}
