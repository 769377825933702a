#pragma once
// --source in a run: after a script's listing, its source src/NNN.sc through the run's
// output factory (the same file-safety rules as the listings). The script is read again
// through the run's source, looked at only (what it reports was reported for the listing);
// one script's model is held at a time. Above the decompiler and the model.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/run_context.hpp"
#include "compile/game_names.hpp"
#include "decompile/print.hpp"
#include "decompile/script_model.hpp"
#include "vocab/vocab_tables.hpp"

namespace vl {

// One per worker: its name context (with a cache of other scripts' export tables) and its
// counts, summed by the driver.
class TSourcePass {
 public:
  TSourcePass(const TRunContext& run, const TVocabTables& vocab);
  // Writes the source of script n into OUTPUT_DIR/src/.
  void Write(const TRunContext& run, unsigned n);
  const decompile::TSourceStats& Stats() const { return stats_; }

  // OUTPUT_DIR/src, and the file of script n in it.
  static std::string Folder(const std::string& outputDirectory);
  static std::string FileName(unsigned n);

 private:
  std::optional<uint16_t> ExportOffset(unsigned script, unsigned index);
  const TRunContext& run_;
  const TVocabTables& vocab_;
  decompile::TNameContext names_;
  decompile::TSourceStats stats_;
  std::map<unsigned, std::vector<uint16_t>> exports_;  // block scripts' export tables, read once
  // The script's model, and another script's read for its exports: each read again into the
  // room the last read left.
  decompile::TScriptModel model_, otherModel_;
  compile::TGameNames compileNames_;  // the compiler's names, for the round trip
  std::string text_;
};

}  // namespace vl
