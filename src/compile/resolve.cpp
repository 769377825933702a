// Names -> numbers. Takes the parsed script and the game's names; gives the lookups the code
// generator uses, each object's property list (its class's list with its own values over
// it, a class's new properties after them), and reports every declaration whose names do not
// resolve: an unknown class, a property its class lacks, a name declared twice.
#include "compile/resolve.hpp"

#include <algorithm>
#include <cstdio>

namespace vl::compile {

TResolver::TResolver(const TScriptAst& ast, const TGameNames& names, TDiagnostics& diagnostics)
    : ast_(ast), names_(names), diag_(diagnostics) {
  if (const auto it = names_.selectors.find(std::string_view("name")); it != names_.selectors.end()) gameName_ = it->second;
  for (const TVariable& v : ast.locals) {
    if (locals_.count(v.name)) diag_.Error(v.span, "'" + v.name + "' is declared twice");
    locals_[v.name] = {localWords_, v.size};
    localLengths_ |= uint64_t{1} << (v.name.size() & 63);
    localWords_ = static_cast<uint16_t>(localWords_ + v.size);
  }
  for (size_t i = 0; i < ast.procedures.size(); ++i) {
    if (procedures_.count(ast.procedures[i].name))
      diag_.Error(ast.procedures[i].span, "procedure '" + ast.procedures[i].name + "' is declared twice");
    procedures_[ast.procedures[i].name] = i;
    procedureLengths_ |= uint64_t{1} << (ast.procedures[i].name.size() & 63);
  }
  for (size_t i = 0; i < ast.objects.size(); ++i) {
    if (objectsByName_.count(ast.objects[i].name))
      diag_.Error(ast.objects[i].span, "object '" + ast.objects[i].name + "' is declared twice");
    objectsByName_[ast.objects[i].name] = i;
    objectLengths_ |= uint64_t{1} << (ast.objects[i].name.size() & 63);
  }
  ResolveObjects();
}

std::optional<uint16_t> TResolver::Selector(std::string_view name, const TSpan& at) {
  if (const auto known = FindSelector(name)) return known;
  const uint32_t next = names_.nextSelector + static_cast<uint32_t>(newSelectors_.size());
  if (next > 0x7FFF) {
    diag_.Error(at, "no selector number is left for '" + std::string(name) + "'");
    return std::nullopt;
  }
  const auto number = static_cast<uint16_t>(next);
  newSelectors_.emplace(std::string(name), number);
  return number;
}

std::optional<uint16_t> TResolver::FindSelector(std::string_view name) const {
  if (const auto it = names_.selectors.find(name); it != names_.selectors.end()) return it->second;
  if (const auto it = newSelectors_.find(name); it != newSelectors_.end()) return it->second;
  return std::nullopt;
}

const TLocalSymbol* TResolver::Local(std::string_view name) const {
  // Most names asked are no local: one of another length is told so without a lookup.
  if (!(localLengths_ >> (name.size() & 63) & 1)) return nullptr;
  const auto it = locals_.find(name);
  return it == locals_.end() ? nullptr : &it->second;
}

std::optional<uint16_t> TResolver::GlobalNumber(std::string_view name) {
  if (name.size() != 11 || name.compare(0, 7, "global_") != 0) return std::nullopt;
  unsigned value = 0;
  for (size_t i = 7; i < 11; ++i) {
    const char c = name[i];
    const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(d);
  }
  return static_cast<uint16_t>(value);
}

std::optional<size_t> TResolver::Procedure(std::string_view name) const {
  if (procedureLengths_ >> (name.size() & 63) & 1)
    if (const auto it = procedures_.find(name); it != procedures_.end()) return it->second;
  // proc_XXXX and proc_SSS_XXXX name the same procedure of this script.
  if (name.size() == 9 && name.compare(0, 5, "proc_") == 0) {
    char exported[32];
    std::snprintf(exported, sizeof exported, "proc_%03u_%.4s", unsigned{ScriptNumber()}, name.data() + 5);
    if (const auto it = procedures_.find(std::string_view(exported)); it != procedures_.end()) return it->second;
  }
  if (const auto own = Import(name); own && own->script == ScriptNumber()) {
    const std::string plain = "proc_" + std::string(name.substr(name.size() - 4));
    if (const auto it = procedures_.find(plain); it != procedures_.end()) return it->second;
  }
  return std::nullopt;
}

std::optional<size_t> TResolver::ObjectNamed(std::string_view name) const {
  const auto it = objectsByName_.find(name);
  if (it == objectsByName_.end()) return std::nullopt;
  return it->second;
}

std::optional<uint16_t> TResolver::Kernel(std::string_view name) const {
  if (const auto it = names_.kernels.find(name); it != names_.kernels.end()) return it->second;
  // kernel_N: a kernel function the game's table does not name.
  if (name.size() > 7 && name.compare(0, 7, "kernel_") == 0 && name.size() <= 12) {
    unsigned n = 0;
    for (size_t i = 7; i < name.size(); ++i) {
      if (name[i] < '0' || name[i] > '9') return std::nullopt;
      n = n * 10 + static_cast<unsigned>(name[i] - '0');
    }
    if (n <= 0xFFFF) return static_cast<uint16_t>(n);
  }
  return std::nullopt;
}

std::optional<uint16_t> TResolver::ClassNumber(std::string_view name) const {
  if (const auto it = names_.classByName.find(name); it != names_.classByName.end()) return it->second;
  if (const auto it = newClasses_.find(name); it != newClasses_.end()) return it->second;
  return std::nullopt;
}

const TForm* TResolver::Define(std::string_view name) const {
  const auto it = ast_.defines.find(name);
  return it == ast_.defines.end() ? nullptr : &it->second;
}

std::optional<TImportSymbol> TResolver::Import(std::string_view name) const {
  if (const auto it = sourceExports_.find(name); it != sourceExports_.end() && it->second.script != ScriptNumber())
    return it->second;
  // proc_SSS_XXXX: script SSS's procedure at code offset XXXX, called through its export.
  if (name.size() < 13 || name.compare(0, 5, "proc_") != 0) return std::nullopt;
  const size_t sep = name.rfind('_');
  if (sep <= 5 || name.size() - sep != 5) return std::nullopt;
  unsigned script = 0, offset = 0;
  for (size_t i = 5; i < sep; ++i) {
    if (name[i] < '0' || name[i] > '9') return std::nullopt;
    script = script * 10 + static_cast<unsigned>(name[i] - '0');
    if (script > 65535) return std::nullopt;
  }
  for (size_t i = sep + 1; i < name.size(); ++i) {
    const char c = name[i];
    const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return std::nullopt;
    offset = offset * 16 + static_cast<unsigned>(d);
  }
  auto cached = exports_.find(static_cast<uint16_t>(script));
  if (cached == exports_.end()) {
    std::optional<std::vector<uint16_t>> table;
    if (names_.exportsOf) table = names_.exportsOf(static_cast<uint16_t>(script));
    cached = exports_.emplace(static_cast<uint16_t>(script), std::move(table)).first;
  }
  if (!cached->second) return std::nullopt;
  for (size_t i = 0; i < cached->second->size(); ++i)
    if ((*cached->second)[i] == offset) return TImportSymbol{static_cast<uint16_t>(script), static_cast<uint16_t>(i)};
  return std::nullopt;
}

std::optional<uint16_t> TResolver::PropertyOffset(size_t object, uint16_t selector) const {
  const uint16_t fixed = FixedProperties();
  if (names_.split) {
    if (selector >= 0x1000 && selector <= 0x1007) return static_cast<uint16_t>(2 * (selector - 0x1000));
  } else if (selector <= 2) {
    return static_cast<uint16_t>(2 * selector);
  }
  if (const auto name = NameSelector(); name && *name == selector) return static_cast<uint16_t>(2 * (fixed - 1));
  const TObjectSymbol& o = objects_[object];
  for (size_t i = 0; i < o.selectors.size(); ++i)
    if (o.selectors[i] == selector) return static_cast<uint16_t>(2 * (fixed + i));
  return std::nullopt;
}

void TResolver::ResolveObjects() {
  objects_.resize(ast_.objects.size());
  for (size_t i = 0; i < ast_.objects.size(); ++i) {
    const TObjectAst& ast = ast_.objects[i];
    TObjectSymbol& sym = objects_[i];
    sym.isClass = ast.isClass;
    // The class this one builds on: one of this script's classes declared before, or a
    // class of the game.
    const TObjectSymbol* localSuper = nullptr;
    std::optional<uint16_t> superNumber;
    if (ast.superName.empty()) {
      // A root class: no superclass, only the properties it lists.
      superNumber = 0xFFFF;
    } else if (const auto local = Object(ast.superName); local && *local < i && objects_[*local].isClass) {
      localSuper = &objects_[*local];
      superNumber = localSuper->species;
    } else {
      superNumber = ClassNumber(ast.superName);
    }
    if (!superNumber) {
      diag_.Error(ast.superSpan, "unknown class '" + ast.superName + "'");
      continue;
    }
    if (localSuper) {
      sym.selectors = localSuper->selectors;
      sym.inherited = localSuper->inherited;
      for (size_t p = 0; p < localSuper->values.size(); ++p)
        if (localSuper->values[p] == nullptr) continue;
      // A local class's own values are inherited by its subclasses through the forms.
      sym.values = localSuper->values;
    } else if (*superNumber >= names_.classes.size() && *superNumber != 0xFFFF) {
      diag_.Error(ast.superSpan, "class '" + ast.superName + "' is declared after this object");
      continue;
    } else if (*superNumber != 0xFFFF) {
      const TClassInfo& info = names_.classes[*superNumber];
      sym.selectors = info.selectors;
      sym.inherited = info.values;
      sym.values.assign(sym.selectors.size(), nullptr);
    }
    if (ast.isClass) {
      std::optional<uint16_t> own = ClassNumber(ast.name);
      if (own && *own >= names_.classes.size()) continue;  // a second class of this name: reported
      if (own && names_.classes[*own].script != ScriptNumber()) {
        diag_.Error(ast.span, "class '" + ast.name + "' is a class of script " +
                                  std::to_string(names_.classes[*own].script) + " already");
        continue;
      }
      if (!own) {
        // A new class: the next class number, which the class table (VOCAB.996) gets.
        const size_t number = names_.classes.size() + newClasses_.size();
        if (number > 0x3FFF) {
          diag_.Error(ast.span, "no class number is left for '" + ast.name + "'");
          continue;
        }
        own = static_cast<uint16_t>(number);
        newClasses_[ast.name] = *own;
      }
      sym.species = *own;
      sym.superclass = *superNumber;
    } else {
      sym.species = *superNumber;
      sym.superclass = *superNumber;
    }
    const auto nameSelector = NameSelector();
    // Properties are mostly written in their class's order: the one after the last found is
    // tried by its name first, which spares looking the name up.
    size_t next = 0;
    // Whether the list holds each selector once (a selector added below is one it lacks).
    bool unique = true;
    if (!ast.properties.empty()) {
      if (seen_.empty()) seen_.assign(65536 / 64, 0);
      for (const uint16_t s : sym.selectors) {
        uint64_t& word = seen_[s >> 6];
        const uint64_t bit = uint64_t{1} << (s & 63);
        if (word & bit) unique = false;
        word |= bit;
      }
      for (const uint16_t s : sym.selectors) seen_[s >> 6] = 0;
    }
    for (const TPropertyAst& p : ast.properties) {
      std::optional<uint16_t> selector;
      const bool atNext = next < sym.selectors.size() && names_.NameOf(sym.selectors[next]) == p.name;
      if (atNext) selector = sym.selectors[next];
      else selector = Selector(p.name, p.span);
      if (!selector) continue;
      if (nameSelector && *selector == *nameSelector) continue;
      // The first place that holds the selector: the one tried first when it matched and
      // the list holds each selector once.
      size_t at = 0;
      if (atNext && unique) at = next;
      else
        while (at < sym.selectors.size() && sym.selectors[at] != *selector) ++at;
      next = at + 1;
      if (at == sym.selectors.size()) {
        if (!ast.isClass) {
          diag_.Error(p.span, "class '" + ast.superName + "' has no property '" + std::string(p.name) + "'");
          continue;
        }
        sym.selectors.push_back(*selector);
        sym.inherited.push_back(0);
        sym.values.push_back(nullptr);
      }
      sym.values[at] = &p.value;
    }
    for (const TRoutineAst& m : ast.methods)
      if (const auto selector = Selector(m.name, m.span)) sym.methodSelectors.push_back(*selector);
  }
}

}  // namespace vl::compile
