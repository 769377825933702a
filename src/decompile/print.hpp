#pragma once
// Takes the script model, its routines and each routine's structured body. Gives the
// source text in the fan dialect (docs/source-form.md): header, (script#), (use),
// (public), (local), then procedures, classes and instances in the order of the script,
// four-space indentation. The only file that knows the language's keywords and the game's
// names. A routine whose body it cannot name (an unknown kernel, property or export) is
// written as (asm …) and counted so. The text is written straight into the caller's string
// (a form with a one-line layout is joined in place when it fits); what it writes is reported
// as marks when asked, from the printer's own knowledge, never from reading game text.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/text_marks.hpp"
#include "decompile/routine_code.hpp"
#include "decompile/script_model.hpp"
#include "decompile/structure.hpp"
#include "vocab/vocab_tables.hpp"

namespace vl::decompile {

// What every script of a run shares: the vocabularies, the code offsets of other scripts'
// exports, and which selectors are properties of some class.
struct TNameContext {
  const TVocabTables* vocab = nullptr;
  // The code offset of export `index` of script `script`, when it is a procedure.
  std::function<std::optional<uint16_t>(unsigned script, unsigned index)> exportOffset;
  std::vector<bool> propertySelectors;  // by selector number
  std::string gameFolder;
  std::string generation;  // the caption, e.g. "0.000.343+"
  bool split = false;      // the run's scripts are split (script and heap)
  // Selector names as symbols, made as the printer first needs each (so a context serves one
  // thread).
  mutable std::vector<std::string> selectorSymbols;
  // Kernel function names as symbols, the same way.
  mutable std::vector<std::string> kernelSymbols;
  // Class names as symbols by class number, the same way, with the script that holds each.
  struct TClassSymbol {
    static constexpr int32_t kNotMade = -3, kNoName = -2, kNoScript = -1;
    std::string symbol;
    int32_t script = kNotMade;  // or kNoName, or kNoScript when the class table has no entry
  };
  mutable std::vector<TClassSymbol> classSymbols;
  // For each word group, the first word (in the list's order) that names that group alone, so
  // that a said spec reads back to its groups; made at the first said spec.
  mutable std::vector<std::string> groupWords;
  mutable bool groupWordsMade = false;
  // The word texts, found by hash (open addressing, made with groupWords): each slot the
  // index of a text's first word, or -1, and the group the text names, or -1 when it names
  // several.
  struct TWordSlot {
    int32_t word = -1;
    int32_t group = -1;
  };
  mutable std::vector<TWordSlot> wordSlots;
  const TWordSlot* FindWord(std::string_view text) const;
  const std::string* GroupWord(uint16_t group) const;
  // The group's other words that name it alone, in the list's order (for a said spec whose
  // bytes another spec of the script has too).
  std::vector<std::string> OtherGroupWords(uint16_t group) const;
  // Builds propertySelectors from the class templates of the vocabulary.
  void LearnProperties();
};

struct TSourceStats {
  uint64_t routines = 0, structured = 0, asmBlocks = 0;
  uint64_t codeBytes = 0, structuredBytes = 0;
  // The compiler's round trip (app/round_trip.*): routines and scripts that compile back to
  // identical bytes, of those compiled back.
  uint64_t backRoutines = 0, backRoutinesIdentical = 0, backScripts = 0, backScriptsIdentical = 0;
  void Add(const TSourceStats& o) {
    backRoutines += o.backRoutines;
    backRoutinesIdentical += o.backRoutinesIdentical;
    backScripts += o.backScripts;
    backScriptsIdentical += o.backScriptsIdentical;
    routines += o.routines;
    structured += o.structured;
    asmBlocks += o.asmBlocks;
    codeBytes += o.codeBytes;
    structuredBytes += o.structuredBytes;
  }
};

// Appends the script's text to `out`. With `marks`, also the marks of what it writes
// (base/text_marks.hpp), in text order, their offsets counted from where `out` stood when
// the call began.
void WriteScriptSource(const TScriptModel& model, const TScriptRoutines& routines,
                       const std::vector<TStructured>& bodies, const TNameContext& names, std::string& out,
                       TSourceStats& stats, std::vector<TTextMark>* marks = nullptr);

// A string literal as the language reads it back.
std::string QuoteString(std::string_view text);

}  // namespace vl::decompile
