#pragma once
// Names -> numbers: the script's locals, procedures and objects, the game's selectors,
// kernel functions and classes, imported procedures, and the objects' property lists.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "compile/ast.hpp"
#include "compile/diagnostics.hpp"
#include "compile/game_names.hpp"

namespace vl::compile {

struct TLocalSymbol {
  uint16_t number = 0;
  uint16_t size = 1;
};

struct TObjectSymbol {
  bool isClass = false;
  uint16_t species = 0;     // a class: its own number; an instance: its class's
  uint16_t superclass = 0xFFFF;  // a class: its superclass; an instance: its class
  // Properties after the four fixed ones: selectors and the forms of their initial values
  // (a null form: the class's number value).
  std::vector<uint16_t> selectors;
  std::vector<uint16_t> inherited;        // the class's value
  std::vector<const TForm*> values;       // this object's own value, or nullptr
  std::vector<uint16_t> methodSelectors;
};

// A procedure of another script, called through its export.
struct TImportSymbol {
  uint16_t script = 0;
  uint16_t index = 0;
};

class TResolver {
 public:
  TResolver(const TScriptAst& ast, const TGameNames& names, TDiagnostics& diagnostics);

  const TScriptAst& Ast() const { return ast_; }
  const TGameNames& Names() const { return names_; }
  uint16_t ScriptNumber() const { return ast_.number.value_or(0); }

  // A selector by name; a name the game lacks gets the next free number (recorded in
  // NewSelectors). None (and an error) when there is no room left.
  std::optional<uint16_t> Selector(std::string_view name, const TSpan& at);
  std::map<std::string, uint16_t> NewSelectors() const { return {newSelectors_.begin(), newSelectors_.end()}; }
  // Classes this script declares that the game's class table lacks, with the numbers given.
  std::map<std::string, uint16_t> NewClasses() const { return {newClasses_.begin(), newClasses_.end()}; }
  // A selector the game or this script has already numbered, or none.
  std::optional<uint16_t> FindSelector(std::string_view name) const;

  const TLocalSymbol* Local(std::string_view name) const;
  // Whether a local may have this name: false when none has a name of its length, so that
  // the lookup is spared; and whether any global has a name of its own (GlobalNamed).
  bool MayBeLocal(std::string_view name) const { return localLengths_ >> (name.size() & 63) & 1; }
  bool HasGlobalNames() const { return !globalNames_.empty(); }
  // global_XXXX: the global's number.
  static std::optional<uint16_t> GlobalNumber(std::string_view name);
  std::optional<size_t> Procedure(std::string_view name) const;
  std::optional<size_t> Object(std::string_view name) const {
    if (!(objectLengths_ >> (name.size() & 63) & 1)) return std::nullopt;
    return ObjectNamed(name);
  }
  const TObjectSymbol& ObjectSymbol(size_t index) const { return objects_[index]; }
  std::optional<uint16_t> Kernel(std::string_view name) const;
  std::optional<uint16_t> ClassNumber(std::string_view name) const;
  std::optional<TImportSymbol> Import(std::string_view name) const;
  // The public names of another script's source (found by `use`): they are called through
  // those exports, before the game's compiled scripts are asked.
  void AddSourceExports(uint16_t script, const std::map<std::string, uint16_t>& exports) {
    for (const auto& [name, index] : exports) sourceExports_[name] = {script, index};
  }
  // The names script 0's source gives the game's globals (its locals).
  void AddGlobalNames(const std::map<std::string, uint16_t>& globals) { globalNames_.insert(globals.begin(), globals.end()); }
  std::optional<uint16_t> GlobalNamed(std::string_view name) const {
    const auto it = globalNames_.find(name);
    if (it == globalNames_.end()) return std::nullopt;
    return it->second;
  }
  // A define's form, or nullptr.
  const TForm* Define(std::string_view name) const;
  // The number of local words the script has.
  uint16_t LocalWords() const { return localWords_; }
  // The byte offset of a property of object `index` (species 0, name 6, the first own one
  // 8), or none.
  std::optional<uint16_t> PropertyOffset(size_t object, uint16_t selector) const;
  // The fixed properties that lead every object: 4, or 9 in a split script.
  uint16_t FixedProperties() const { return names_.split ? 9 : 4; }

 private:
  void ResolveObjects();
  const TScriptAst& ast_;
  const TGameNames& names_;
  TDiagnostics& diag_;
  std::map<std::string, uint16_t, std::less<>> newSelectors_;
  std::map<std::string, uint16_t, std::less<>> newClasses_;
  std::map<std::string, TImportSymbol, std::less<>> sourceExports_;
  std::map<std::string, uint16_t, std::less<>> globalNames_;
  std::vector<uint64_t> seen_;  // ResolveObjects' set of selectors, one bit each, kept clear
  TNameTable<TLocalSymbol> locals_;
  uint64_t localLengths_ = 0;  // bit n: a local's name has a length of n (modulo 64)
  uint16_t localWords_ = 0;
  TNameTable<size_t> procedures_;
  TNameTable<size_t> objectsByName_;
  uint64_t procedureLengths_ = 0, objectLengths_ = 0;  // as localLengths_
  std::optional<size_t> ObjectNamed(std::string_view name) const;
  std::vector<TObjectSymbol> objects_;
  mutable std::map<uint16_t, std::optional<std::vector<uint16_t>>> exports_;
  // The game's `name` selector, looked up once (none: the game lacks it; then asked each time).
  std::optional<uint16_t> gameName_;
  std::optional<uint16_t> NameSelector() const { return gameName_ ? gameName_ : FindSelector("name"); }
};

}  // namespace vl::compile
