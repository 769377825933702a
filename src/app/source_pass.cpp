#include "app/source_pass.hpp"

#include "app/round_trip.hpp"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "decompile/decompile.hpp"
#include "decompile/script_model.hpp"
#include "model/split_script.hpp"
#include "platform/paths.hpp"

namespace vl {
namespace {

TByteView DataOf(const std::optional<TInputFile>& file) {
  if (!file || file->bytes.size() < 2) return {};
  return TByteView(file->bytes.data() + 2, std::min<size_t>(file->bytes.size() - 2, 0xFFFF));
}

// The marks the printer reports, kept until the text is final.
class TMarkVector final : public TMarkSink {
 public:
  explicit TMarkVector(std::vector<TTextMark>& marks) : marks_(marks) {}
  void Mark(const TTextMark& mark) override { marks_.push_back(mark); }

 private:
  std::vector<TTextMark>& marks_;
};

// The compile back puts whole lines into the text (`before` becomes `after`): each mark moves
// on by the lines put before it.
void MoveMarks(std::string_view before, std::string_view after, std::vector<TTextMark>& marks) {
  std::vector<std::pair<uint64_t, uint64_t>> moves;  // from an offset of `before` on: how far
  uint64_t moved = 0;
  size_t i = 0, j = 0;
  while (j < after.size()) {
    const size_t afterEnd = std::min(after.find('\n', j), after.size() - 1) + 1;
    const size_t beforeEnd = i < before.size() ? std::min(before.find('\n', i), before.size() - 1) + 1 : i;
    if (i < before.size() && after.substr(j, afterEnd - j) == before.substr(i, beforeEnd - i)) {
      i = beforeEnd;
    } else {
      moved += afterEnd - j;  // a line put in
      moves.emplace_back(i, moved);
    }
    j = afterEnd;
  }
  if (moves.empty()) return;
  for (TTextMark& m : marks) {
    auto it = std::upper_bound(moves.begin(), moves.end(), std::pair<uint64_t, uint64_t>(m.begin, UINT64_MAX));
    if (it == moves.begin()) continue;
    const uint64_t by = (it - 1)->second;
    m.begin += by;
    m.end += by;
  }
}

}  // namespace

TSourcePass::TSourcePass(const TRunContext& run, const TVocabTables& vocab) : run_(run), vocab_(vocab) {
  names_.vocab = &vocab;
  names_.split = run.Generation.SplitScripts;
  names_.LearnProperties();
  names_.exportOffset = [this](unsigned script, unsigned index) { return ExportOffset(script, index); };
  const size_t slash = run.GameDirectory.find_last_of("/\\");
  names_.gameFolder = slash == std::string::npos ? run.GameDirectory : run.GameDirectory.substr(slash + 1);
  if (names_.gameFolder.empty()) names_.gameFolder = run.GameDirectory;
  const std::optional<TSciVersion> version = run.Version();
  names_.generation = version ? VersionCaption(*version) : "detected";
  compileNames_ = compile::FromVocabTables(vocab, run.Generation.SplitScripts);
  if (run.Source && !run.Generation.SplitScripts)
    compileNames_.exportsOf = compile::ExportsFromSource(*run.Source, run.Generation.EarlyScripts);
}

std::string TSourcePass::Folder(const std::string& outputDirectory) { return platform::JoinPath(outputDirectory, "src"); }
std::string TSourcePass::FileName(unsigned n) {
  // "%03u.sc", without a formatter's work for three digits.
  std::string name = std::to_string(n);
  if (name.size() < 3) name.insert(0, 3 - name.size(), '0');
  return name += ".sc";
}

std::optional<uint16_t> TSourcePass::ExportOffset(unsigned script, unsigned index) {
  if (run_.Generation.SplitScripts) {
    const auto& tables = vocab_.splitExports;
    if (script < tables.size() && index < tables[script].size() && !tables[script][index].isObject)
      return tables[script][index].value;
    return std::nullopt;
  }
  auto it = exports_.find(script);
  if (it == exports_.end()) {
    std::vector<uint16_t> table;
    if (run_.Source) {
      const TPeek peek = run_.Source->Peek(ScriptFileName(script), kScriptFileLimit);
      decompile::ReadBlockModel(otherModel_, script, DataOf(peek.file), run_.Generation.EarlyScripts, vocab_);
      for (const auto& e : otherModel_.exports) table.push_back(e.isObject ? 0xFFFF : e.value);
    }
    it = exports_.emplace(script, std::move(table)).first;
  }
  if (index < it->second.size() && it->second[index] != 0xFFFF) return it->second[index];
  return std::nullopt;
}

void TSourcePass::Write(const TRunContext& run, unsigned n) {
  if (!run.Source) return;
  decompile::TScriptModel& model = model_;
  std::optional<TInputFile> script, heap;
  TSplitScript split;
  if (run.Generation.SplitScripts) {
    // A patch of the split generation's own naming first, as the listing reads it.
    for (const bool isHeap : {false, true}) {
      std::optional<TInputFile>& half = isHeap ? heap : script;
      for (const std::string& name : SplitPatchNames(n, isHeap))
        if ((half = run.Source->Peek(name, kScriptFileLimit).file)) break;
      if (!half) half = run.Source->Peek(isHeap ? HeapFileName(n) : ScriptFileName(n), kScriptFileLimit).file;
    }
    if (!script) return;  // a heap alone is data only
    ReadSplitScript(split, DataOf(script), script.has_value(), DataOf(heap), heap.has_value());
    decompile::ReadSplitModel(model, n, split, vocab_);
    model.wideFrames = run.Generation.WideFrames;
  } else {
    script = run.Source->Peek(ScriptFileName(n), kScriptFileLimit).file;
    if (!script) return;
    decompile::ReadBlockModel(model, n, DataOf(script), run.Generation.EarlyScripts, vocab_);
  }
  // The output is opened first, so that the printer reports its marks when the output takes
  // them (the HTML site's source pages); what fails is said where it always was.
  const std::string path = platform::JoinPath(Folder(run.OutputDirectory), FileName(n));
  std::string refusal;
  std::unique_ptr<TOutputSink> sink = run.CreateOutput(path, &refusal);
  TMarkSink* const marks = sink ? sink->Marks() : nullptr;
  std::vector<TTextMark> found;
  TMarkVector collect(found);
  text_.clear();
  const uint64_t routinesBefore = stats_.routines;
  const bool whole = decompile::DecompileScript(model, names_, text_, stats_, marks ? &collect : nullptr);
  // The round trip: the source compiled back and compared with the script (and its heap).
  if (whole) {
    static const std::vector<uint8_t> kNoHeap;
    const std::string before = marks ? text_ : std::string();
    const TCompileBack back = CompileBack(model, script->bytes, heap ? heap->bytes : kNoHeap, text_, compileNames_,
                                          run.Generation.SplitScripts, run.Generation.WideFrames);
    if (marks) MoveMarks(before, text_, found);
    stats_.backRoutines += stats_.routines - routinesBefore;
    stats_.backRoutinesIdentical += back.identical;
    ++stats_.backScripts;
    if (back.scriptIdentical) ++stats_.backScriptsIdentical;
  }
  if (!sink) {
    run.ReportListingFailure(refusal.empty() ? "** Error: Unable To Open Output File: " + path + "!"
                                             : "** Error: " + refusal + "!");
    return;
  }
  for (const TTextMark& m : found) marks->Mark(m);
  if (!sink->Write(text_) || !sink->Close()) run.ReportListingFailure("** Error: Unable to write file " + path + "!");
  if (!whole) run.AddMessage("** Warning: Source " + path + " cut short at its limit!");
}

}  // namespace vl
