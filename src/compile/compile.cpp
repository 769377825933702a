// The compiler's pipeline for one source file: parse, resolve, generate each routine in file
// order, write the script file. Any error anywhere: messages and no bytes.
#include "compile/compile.hpp"

#include <algorithm>
#include <cstdio>

#include "compile/codegen.hpp"
#include "compile/resolve.hpp"
#include "compile/script_file.hpp"

namespace vl::compile {

std::string ScriptFileName(uint16_t number, TScriptLayout layout, bool heap) {
  char name[24];
  if (layout == TScriptLayout::Split) std::snprintf(name, sizeof name, "%u.%s", unsigned{number}, heap ? "hep" : "scr");
  else std::snprintf(name, sizeof name, "script.%03u", unsigned{number});
  return name;
}

std::vector<uint8_t> SelectorVocabulary(const TGameNames& names) {
  std::vector<uint8_t> out = {0x86, 0x00};
  auto put = [&](size_t w) {
    out.push_back(static_cast<uint8_t>(w));
    out.push_back(static_cast<uint8_t>(w >> 8));
  };
  const size_t count = names.selectorNames.size();
  put(count == 0 ? 0 : count - 1);
  size_t record = 2 + 2 * count;
  for (const std::string& name : names.selectorNames) {
    put(record);
    record += 2 + name.size();
  }
  for (const std::string& name : names.selectorNames) {
    put(name.size());
    out.insert(out.end(), name.begin(), name.end());
  }
  return out;
}

void AddNewSelectors(TGameNames& names, const TCompileResult& result) {
  for (const auto& [name, number] : result.newSelectors) {
    names.selectors[name] = number;
    if (names.selectorNames.size() <= number) names.selectorNames.resize(size_t{number} + 1);
    names.selectorNames[number] = name;
    if (names.selectorNamed.size() <= number) names.selectorNamed.resize(size_t{number} + 1);
    names.selectorNamed[number] = true;
    names.nextSelector = std::max<uint32_t>(names.nextSelector, uint32_t{number} + 1);
  }
}

void AddNewClasses(TGameNames& names, const TCompileResult& result) {
  for (const auto& [name, number] : result.newClasses) {
    if (names.classes.size() <= number) names.classes.resize(size_t{number} + 1);
    TClassInfo& info = names.classes[number];
    info.name = name;
    info.number = number;
    info.script = result.scriptNumber.value_or(0);
    info.known = true;
    if (const auto it = result.newClassProperties.find(name); it != result.newClassProperties.end()) {
      info.selectors = it->second.first;
      info.values = it->second.second;
    }
    names.classByName[name] = number;
  }
}

std::vector<uint8_t> ClassVocabulary(const TGameNames& names) {
  std::vector<uint8_t> out = {0x86, 0x00};
  for (const TClassInfo& info : names.classes) {
    out.push_back(0);
    out.push_back(0);
    out.push_back(static_cast<uint8_t>(info.script));
    out.push_back(static_cast<uint8_t>(info.script >> 8));
  }
  return out;
}

TCompileResult CompileSource(const std::string& path, std::string_view text, const TGameNames& names,
                             const TIncludeReader& include, const TCompileOptions& options) {
  TCompileResult result;
  TDiagnostics diag;
  const TScriptAst ast = ParseScript(path, text, include, diag);
  result.scriptNumber = ast.number;
  if (diag.Any()) {
    result.errors = diag.Lines();
    return result;
  }
  const TCodePolicy policy = options.policy ? *options.policy : PolicyNamed(ast.compilerStyle);
  // New selectors are numbered by the resolver alone: a file with errors changes nothing.
  const TGameNames& working = names;
  TResolver resolver(ast, working, diag);
  // `use`: another script's source beside this one (N.sc or NNN.sc for a number, Name.sc for a
  // name) gives its public names, and script 0's its globals' names; without one, the game's
  // compiled script is asked when a name is called.
  for (const TUseAst& use : ast.uses) {
    std::optional<std::string> other;
    if (include) {
      std::vector<std::string> candidates;
      if (use.number) {
        char plain[16], padded[16];
        std::snprintf(plain, sizeof plain, "%u.sc", unsigned{*use.number});
        std::snprintf(padded, sizeof padded, "%03u.sc", unsigned{*use.number});
        candidates = {padded, plain};
      } else {
        candidates = {use.name + ".sc", use.name};
      }
      for (const std::string& file : candidates)
        if ((other = include(file))) break;
    }
    if (!other) {
      if (!use.number) diag.Error(use.span, "cannot find the source of the used script '" + use.name + "' (" + use.name + ".sc)");
      continue;
    }
    std::optional<uint16_t> number = use.number;
    std::map<std::string, uint16_t> exports, globals;
    std::vector<const lang::TForm*> locals;
    const lang::TReadResult read = lang::ReadForms(*other);
    for (const lang::TForm& form : read.forms) {
      if (form.IsListOf("script#") && form.items.size() == 2 && form.items[1].kind == lang::TFormKind::Number)
        number = static_cast<uint16_t>(form.items[1].number);
      if (form.IsListOf("local")) locals.push_back(&form);
      if (!form.IsListOf("public")) continue;
      for (size_t i = 1; i + 1 < form.items.size(); i += 2)
        if (form.items[i].kind == lang::TFormKind::Symbol && form.items[i + 1].kind == lang::TFormKind::Number)
          exports[std::string(form.items[i].text)] = static_cast<uint16_t>(form.items[i + 1].number);
    }
    if (!number) {
      diag.Error(use.span, "the used script '" + use.name + "' has no (script# N)");
      continue;
    }
    resolver.AddSourceExports(*number, exports);
    if (*number != 0) continue;
    // Script 0's locals, in order: each name, an array's size in brackets, = and its value.
    uint32_t at = 0;
    for (const lang::TForm* form : locals) {
      for (size_t i = 1; i < form->items.size(); ++i) {
        const lang::TForm& item = form->items[i];
        if (item.IsSymbol("=")) {
          ++i;
          continue;
        }
        if (item.kind == lang::TFormKind::Symbol) {
          globals[std::string(item.text)] = static_cast<uint16_t>(at++);
        } else if (item.kind == lang::TFormKind::Bracket && item.items.size() == 2 &&
                   item.items[0].kind == lang::TFormKind::Symbol && item.items[1].kind == lang::TFormKind::Number) {
          globals[std::string(item.items[0].text)] = static_cast<uint16_t>(at);
          at += static_cast<uint32_t>(std::max(1, item.items[1].number));
        }
      }
    }
    resolver.AddGlobalNames(globals);
  }
  TDataPool pool;
  TCodeGenerator generator(resolver, working, policy, diag, pool);
  std::vector<TRoutineCode> routines;
  std::vector<size_t> procedureRoutine(ast.procedures.size(), 0);
  std::vector<std::pair<size_t, size_t>> methodOf(ast.objects.size(), {0, 0});
  for (const TDefinition& def : ast.order) {
    if (!def.isObject) {
      procedureRoutine[def.index] = routines.size();
      routines.push_back(generator.Generate(ast.procedures[def.index], std::nullopt));
      continue;
    }
    const TObjectAst& object = ast.objects[def.index];
    methodOf[def.index] = {routines.size(), object.methods.size()};
    for (const TRoutineAst& method : object.methods) {
      routines.push_back(generator.Generate(method, def.index));
      routines.back().name = object.name + "::" + method.name;
    }
  }
  // Calls name procedures by their index; the layout wants the routine's place.
  for (TRoutineCode& r : routines)
    for (TOp& op : r.ops)
      if (op.target == TTarget::Routine && op.targetIndex < procedureRoutine.size())
        op.targetIndex = static_cast<uint32_t>(procedureRoutine[op.targetIndex]);
  if (diag.Any()) {
    result.errors = diag.Lines();
    return result;
  }
  TScriptParts parts{ast, resolver, generator, pool, routines, methodOf, procedureRoutine, policy, &LayoutsOf(options.wideFrames)};
  result.files = options.layout == TScriptLayout::Split ? WriteSplitScript(parts, diag, result.routines)
                                                        : WriteBlockScript(parts, diag, result.routines);
  if (diag.Any()) {
    result.files.clear();
    result.routines.clear();
    result.errors = diag.Lines();
    return result;
  }
  result.newSelectors = resolver.NewSelectors();
  result.newClasses = resolver.NewClasses();
  for (const auto& [name, number] : result.newClasses) {
    const auto index = resolver.Object(name);
    if (!index) continue;
    const TObjectSymbol& sym = resolver.ObjectSymbol(*index);
    std::vector<uint16_t> values;
    for (size_t k = 0; k < sym.selectors.size(); ++k) {
      const TForm* form = k < sym.values.size() ? sym.values[k] : nullptr;
      const auto c = form ? generator.Constant(*form) : std::nullopt;
      values.push_back(c ? static_cast<uint16_t>(*c) : (k < sym.inherited.size() ? sym.inherited[k] : 0));
    }
    result.newClassProperties[name] = {sym.selectors, values};
  }
  return result;
}

}  // namespace vl::compile
