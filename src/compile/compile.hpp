#pragma once
// The compiler's entry: one source file in, the patch files of its script out (or only
// messages: a file with errors gives no bytes).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compile/game_names.hpp"
#include "compile/parse.hpp"
#include "compile/policy.hpp"

namespace vl::compile {

enum class TScriptLayout : uint8_t {
  Blocks,  // SCI0/SCI01/SCI1: script.NNN made of blocks
  Split,   // SCI1.1: NNN.scr and NNN.hep
};

struct TCompileOptions {
  TScriptLayout layout = TScriptLayout::Blocks;
  // The code style; none: the source's "; compiler: …" header line decides (fan without one).
  std::optional<TCodePolicy> policy;
  // SCI2 and SCI2.1: the frame operands of calls and sends are two bytes (split layout).
  bool wideFrames = false;
};

struct TOutputFile {
  std::string name;  // script.NNN, NNN.scr, NNN.hep
  std::vector<uint8_t> bytes;
};

// One routine as compiled: where it starts in the script and its bytes.
struct TRoutineBytes {
  std::string name;   // procedure name, or object::selector
  uint32_t offset = 0;
  uint32_t length = 0;
};

struct TCompileResult {
  std::optional<uint16_t> scriptNumber;
  std::vector<TOutputFile> files;          // empty when there are errors
  std::vector<std::string> errors;         // "path:line:column: error: …"
  std::map<std::string, uint16_t> newSelectors;
  std::map<std::string, uint16_t> newClasses;   // classes the class table lacked: their numbers
  std::vector<TRoutineBytes> routines;     // in file order
  // New classes' property lists (selectors after the fixed ones, initial values).
  std::map<std::string, std::pair<std::vector<uint16_t>, std::vector<uint16_t>>> newClassProperties;
  bool Ok() const { return errors.empty(); }
};

// Compiles one source text. The new selectors it numbers are in the result; AddNewSelectors
// gives them to the names (a file compiled after this one then knows them).
TCompileResult CompileSource(const std::string& path, std::string_view text, const TGameNames& names,
                             const TIncludeReader& include, const TCompileOptions& options = {});
void AddNewSelectors(TGameNames& names, const TCompileResult& result);
// The same for new classes (their script, number and property list).
void AddNewClasses(TGameNames& names, const TCompileResult& result);
// The class table (VOCAB.996, with its resource header) of all of `names`' classes.
std::vector<uint8_t> ClassVocabulary(const TGameNames& names);

// The selector vocabulary (VOCAB.997 of the block layout, with its resource header) of all
// of `names`' selectors, new ones included.
std::vector<uint8_t> SelectorVocabulary(const TGameNames& names);

// The script's file name in the game folder: script.NNN (3 digits or more), NNN.scr/NNN.hep.
std::string ScriptFileName(uint16_t number, TScriptLayout layout, bool heap = false);

}  // namespace vl::compile
