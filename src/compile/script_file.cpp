// Routines and data -> a script file of blocks (SCI0/SCI01/SCI1), laid out as the fan
// compiler lays it out: exports, one code block, said specs, classes, instances, strings,
// locals, relocation table, end. Every block's body is padded to an even length; strings are
// stored once each, in ascending byte order; said specs in the order of their text.
#include "compile/script_file.hpp"

#include <algorithm>

namespace vl::compile {
namespace {

using lang::TFormKind;

enum : uint16_t { kObject = 1, kCode = 2, kSaid = 4, kStrings = 5, kClass = 6, kPublic = 7, kRelocation = 8, kLocal = 10 };

void PutWord(std::vector<uint8_t>& out, uint32_t w) {
  out.push_back(static_cast<uint8_t>(w));
  out.push_back(static_cast<uint8_t>(w >> 8));
}
void SetWord(std::vector<uint8_t>& out, size_t at, uint32_t w) {
  out[at] = static_cast<uint8_t>(w);
  out[at + 1] = static_cast<uint8_t>(w >> 8);
}

// A word of data (a property's or a local's initial value): a number, or an offset in the
// script that the relocation table lists.
struct TDataWord {
  uint32_t value = 0;
  TTarget target = TTarget::None;
  uint32_t index = 0;
};

class TBlockWriter {
 public:
  TBlockWriter(TScriptParts& parts, TDiagnostics& diag) : p_(parts), diag_(diag) {}

  std::vector<uint8_t> Write(std::vector<TRoutineBytes>& routines) {
    const TScriptAst& ast = p_.ast;
    // Data words first, so that every string and said spec is in the pool before the
    // blocks are measured.
    std::vector<std::vector<TDataWord>> objectWords(ast.objects.size());
    for (size_t i = 0; i < ast.objects.size(); ++i) {
      objectWords[i] = ObjectValues(i);
      // An object whose name property gives another name: the fan compiler stores its
      // symbol's text as well (in the strings block, named by nothing).
      if (NameOf(i) != ast.objects[i].name) p_.pool.String(ast.objects[i].name);
    }
    std::vector<TDataWord> localWords;
    for (const TVariable& v : ast.locals) {
      for (uint16_t k = 0; k < v.size; ++k)
        localWords.push_back(k < v.initial.size() ? DataWord(v.initial[k]) : TDataWord{});
    }
    if (diag_.Any()) return {};

    // Exports.
    uint32_t exportCount = 0;
    for (const TPublicAst& pub : ast.publics) exportCount = std::max<uint32_t>(exportCount, pub.index + 1u);
    uint32_t p = 0;
    const uint32_t publicAt = p;
    if (exportCount) p += 4 + 2 + 2 * exportCount;
    // Code.
    const uint32_t codeAt = p;
    TCodeLayout layout;
    uint32_t codeSize = 0;
    if (!p_.routines.empty()) {
      layout = LayOutCode(p_.routines, codeAt + 4, p_.policy, *p_.layouts);
      codeSize = layout.end - (codeAt + 4);
      p += 4 + codeSize + (codeSize & 1);
    }
    // Said specs: those that (said-order …) lists in its order (each is stored, used or
    // not), then the others in the order of their text.
    std::vector<uint32_t> saidOrder;
    for (const TForm& said : ast.saidOrder)
      if (const auto s = p_.pool.Said(said.text, said.span, NamesOf(), diag_)) saidOrder.push_back(*s);
    std::vector<uint32_t> rest;
    for (uint32_t s = 0; s < p_.pool.saidTexts.size(); ++s)
      if (std::find(saidOrder.begin(), saidOrder.end(), s) == saidOrder.end()) rest.push_back(s);
    std::sort(rest.begin(), rest.end(),
              [&](uint32_t a, uint32_t b) { return p_.pool.saidTexts[a] < p_.pool.saidTexts[b]; });
    saidOrder.insert(saidOrder.end(), rest.begin(), rest.end());
    if (diag_.Any()) return {};
    saidOffsets_.assign(saidOrder.size(), 0);
    const uint32_t saidAt = p;
    if (!saidOrder.empty()) {
      uint32_t q = p + 4;
      for (const uint32_t s : saidOrder) {
        saidOffsets_[s] = q;
        q += static_cast<uint32_t>(p_.pool.saidBytes[s].size());
      }
      p = q + ((q - p) & 1);
    }
    // Objects: the classes, then the instances, each in source order.
    std::vector<size_t> objectOrder;
    for (size_t i = 0; i < ast.objects.size(); ++i)
      if (ast.objects[i].isClass) objectOrder.push_back(i);
    for (size_t i = 0; i < ast.objects.size(); ++i)
      if (!ast.objects[i].isClass) objectOrder.push_back(i);
    objectAt_.assign(ast.objects.size(), 0);
    std::vector<uint32_t> objectSize(ast.objects.size());
    for (const size_t i : objectOrder) {
      const uint32_t v = 4 + static_cast<uint32_t>(objectWords[i].size());
      const uint32_t n = static_cast<uint32_t>(ast.objects[i].methods.size());
      objectSize[i] = 4 + 8 + 2 * v * (ast.objects[i].isClass ? 2 : 1) + 4 + 4 * n;
      objectAt_[i] = p;
      p += objectSize[i];
    }
    // Strings: every one once (the pool holds each text once), in ascending byte order.
    const std::vector<std::string>& poolStrings = p_.pool.strings;
    std::vector<uint32_t> strings(poolStrings.size());
    for (uint32_t i = 0; i < strings.size(); ++i) strings[i] = i;
    std::sort(strings.begin(), strings.end(), [&](uint32_t a, uint32_t b) { return poolStrings[a] < poolStrings[b]; });
    const uint32_t stringsAt = p;
    stringOffsets_.assign(poolStrings.size(), 0);
    if (!strings.empty()) {
      uint32_t q = p + 4;
      for (const uint32_t s : strings) {
        stringOffsets_[s] = q;
        q += static_cast<uint32_t>(poolStrings[s].size()) + 1;
      }
      p = q + ((q - p) & 1);
    }
    // Where a string of the pool stands (0: not in the pool).
    auto stringOffset = [&](std::string_view text) -> uint32_t {
      const auto it = p_.pool.stringIndex.find(text);
      return it == p_.pool.stringIndex.end() ? 0 : stringOffsets_[it->second];
    };
    // Locals.
    const uint32_t localsAt = p;
    if (!localWords.empty()) p += 4 + 2 * static_cast<uint32_t>(localWords.size());
    const uint32_t relocationAt = p;

    if (relocationAt + 6 + 2 > 0xFFFF) {
      diag_.Error(ast.numberSpan, "the script is too large for its format (more than 65,535 bytes)");
      return {};
    }
    auto dataOffset = [&](TTarget target, uint32_t index) -> uint32_t {
      switch (target) {
        case TTarget::Object: return index < objectAt_.size() ? objectAt_[index] + 12 : 0;
        case TTarget::String: return index < stringOffsets_.size() ? stringOffsets_[index] : 0;
        case TTarget::Said: return index < saidOffsets_.size() ? saidOffsets_[index] : 0;
        case TTarget::Absolute: return index;
        default: return 0;
      }
    };

    std::vector<uint8_t> out;
    // Room for every block and the relocation table (an entry for each object's name and
    // each word of data).
    size_t dataWords = localWords.size();
    for (const std::vector<TDataWord>& words : objectWords) dataWords += 1 + words.size();
    out.reserve(relocationAt + 8 + 2 * dataWords);
    std::vector<uint32_t> relocations;
    if (exportCount) {
      PutWord(out, kPublic);
      PutWord(out, 4 + 2 + 2 * exportCount);
      PutWord(out, exportCount);
      std::vector<uint32_t> exports(exportCount, 0);
      for (const TPublicAst& pub : ast.publics) {
        if (const auto proc = p_.resolver.Procedure(pub.name)) {
          exports[pub.index] = layout.routineOffsets[p_.procedureRoutine[*proc]];
        } else if (const auto object = p_.resolver.Object(pub.name)) {
          exports[pub.index] = objectAt_[*object] + 12;
        } else {
          diag_.Error(pub.span, "unknown name '" + pub.name + "' in public");
        }
      }
      for (const uint32_t e : exports) PutWord(out, e);
    }
    if (!p_.routines.empty()) {
      PutWord(out, kCode);
      PutWord(out, 4 + codeSize + (codeSize & 1));
      const std::vector<uint8_t> code = EncodeCode(p_.routines, layout, codeAt + 4, dataOffset, true, nullptr, *p_.layouts);
      out.insert(out.end(), code.begin(), code.end());
      if (codeSize & 1) out.push_back(0);
      for (size_t r = 0; r < p_.routines.size(); ++r) {
        const uint32_t start = layout.routineOffsets[r];
        const uint32_t end = r + 1 < p_.routines.size() ? layout.routineOffsets[r + 1] : layout.end;
        routines.push_back({p_.routines[r].name, start, end - start});
      }
    }
    if (!saidOrder.empty()) {
      PutWord(out, kSaid);
      const size_t sizeAt = out.size();
      PutWord(out, 0);
      for (const uint32_t s : saidOrder) out.insert(out.end(), p_.pool.saidBytes[s].begin(), p_.pool.saidBytes[s].end());
      if ((out.size() - sizeAt + 2) & 1) out.push_back(0);
      SetWord(out, sizeAt, static_cast<uint32_t>(out.size() - sizeAt + 2));
    }
    for (const size_t i : objectOrder) {
      const TObjectAst& object = ast.objects[i];
      const TObjectSymbol& sym = p_.resolver.ObjectSymbol(i);
      const uint32_t blockAt = static_cast<uint32_t>(out.size());
      const uint32_t v = 4 + static_cast<uint32_t>(objectWords[i].size());
      PutWord(out, object.isClass ? kClass : kObject);
      PutWord(out, objectSize[i]);
      PutWord(out, 0x1234);
      PutWord(out, 0);
      PutWord(out, 2 + 2 * v * (object.isClass ? 2 : 1));
      PutWord(out, v);
      PutWord(out, sym.species);
      PutWord(out, sym.superclass);
      PutWord(out, object.isClass ? 0x8000 : 0);
      relocations.push_back(blockAt + 18);
      PutWord(out, stringOffset(NameOf(i)));
      for (size_t k = 0; k < objectWords[i].size(); ++k) {
        const TDataWord& w = objectWords[i][k];
        if (w.target != TTarget::None) relocations.push_back(static_cast<uint32_t>(out.size()));
        PutWord(out, w.target != TTarget::None ? dataOffset(w.target, w.index) : w.value);
      }
      if (object.isClass) {
        const auto name = p_.resolver.Selector("name", object.span);
        PutWord(out, 0);
        PutWord(out, 1);
        PutWord(out, 2);
        PutWord(out, name.value_or(0));
        for (const uint16_t s : sym.selectors) PutWord(out, s);
      }
      const auto [first, count] = p_.methodOf[i];
      PutWord(out, static_cast<uint32_t>(count));
      for (size_t m = 0; m < count; ++m) PutWord(out, m < sym.methodSelectors.size() ? sym.methodSelectors[m] : 0);
      PutWord(out, 0);
      for (size_t m = 0; m < count; ++m) PutWord(out, layout.routineOffsets[first + m]);
    }
    if (!strings.empty()) {
      PutWord(out, kStrings);
      const size_t sizeAt = out.size();
      PutWord(out, 0);
      for (const uint32_t i : strings) {
        out.insert(out.end(), poolStrings[i].begin(), poolStrings[i].end());
        out.push_back(0);
      }
      if ((out.size() - sizeAt + 2) & 1) out.push_back(0);
      SetWord(out, sizeAt, static_cast<uint32_t>(out.size() - sizeAt + 2));
    }
    if (!localWords.empty()) {
      PutWord(out, kLocal);
      PutWord(out, 4 + 2 * static_cast<uint32_t>(localWords.size()));
      for (const TDataWord& w : localWords) {
        if (w.target != TTarget::None) relocations.push_back(static_cast<uint32_t>(out.size()));
        PutWord(out, w.target != TTarget::None ? dataOffset(w.target, w.index) : w.value);
      }
    }
    std::sort(relocations.begin(), relocations.end());
    PutWord(out, kRelocation);
    PutWord(out, 4 + 2 + 2 * static_cast<uint32_t>(relocations.size()));
    PutWord(out, static_cast<uint32_t>(relocations.size()));
    for (const uint32_t r : relocations) PutWord(out, r);
    PutWord(out, 0);
    (void)publicAt;
    (void)saidAt;
    (void)stringsAt;
    (void)localsAt;
    if (out.size() > 0xFFFF) {
      diag_.Error(ast.numberSpan, "the script is too large for its format (" + std::to_string(out.size()) +
                                      " bytes, at most 65,535)");
      return {};
    }
    if (diag_.Any()) return {};
    std::vector<uint8_t> file = {0x82, 0x00};
    file.insert(file.end(), out.begin(), out.end());
    return file;
  }

  // The split layout (SCI1.1): a script resource (exports, the objects' dictionaries in heap
  // order, the code, its relocation table) and a heap resource (locals, object records, the
  // strings, its relocation table). lofsa/lofss hold heap offsets; there are no said specs.
  std::pair<std::vector<uint8_t>, std::vector<uint8_t>> WriteSplit(std::vector<TRoutineBytes>& routines) {
    const TScriptAst& ast = p_.ast;
    std::vector<std::vector<TDataWord>> objectWords(ast.objects.size());
    for (size_t i = 0; i < ast.objects.size(); ++i) objectWords[i] = ObjectValues(i);
    std::vector<TDataWord> localWords;
    for (const TVariable& v : ast.locals)
      for (uint16_t k = 0; k < v.size; ++k)
        localWords.push_back(k < v.initial.size() ? DataWord(v.initial[k]) : TDataWord{});
    if (!p_.pool.saidTexts.empty()) diag_.Error(ast.numberSpan, "said specs are not part of split (SCI1.1) scripts");
    if (diag_.Any()) return {};
    uint32_t exportCount = 0;
    for (const TPublicAst& pub : ast.publics) exportCount = std::max<uint32_t>(exportCount, pub.index + 1u);
    // Script: header, exports, dictionaries (heap order = file order), code.
    std::vector<uint32_t> propertyListAt(ast.objects.size(), 0), dictionaryAt(ast.objects.size(), 0);
    uint32_t p = 8 + 2 * exportCount;
    for (size_t i = 0; i < ast.objects.size(); ++i) {
      if (ast.objects[i].isClass) {
        propertyListAt[i] = p;
        p += 2 * (9 + static_cast<uint32_t>(objectWords[i].size()));
      }
      dictionaryAt[i] = p;
      p += 2 + 4 * static_cast<uint32_t>(ast.objects[i].methods.size());
    }
    TCodeLayout layout;
    if (!p_.routines.empty()) layout = LayOutCode(p_.routines, p, p_.policy, *p_.layouts);
    else layout.end = p;
    const uint32_t scriptRelocationAt = layout.end + (layout.end & 1);
    // Heap: locals, records, the end word, strings.
    uint32_t h = 4 + 2 * static_cast<uint32_t>(localWords.size());
    objectAt_.assign(ast.objects.size(), 0);
    for (size_t i = 0; i < ast.objects.size(); ++i) {
      objectAt_[i] = h;
      h += 2 * (9 + static_cast<uint32_t>(objectWords[i].size()));
    }
    h += 2;
    std::vector<std::string> strings = p_.pool.strings;
    std::sort(strings.begin(), strings.end());
    strings.erase(std::unique(strings.begin(), strings.end()), strings.end());
    std::map<std::string, uint32_t> stringOffset;
    for (const std::string& str : strings) {
      stringOffset[str] = h;
      h += static_cast<uint32_t>(str.size()) + 1;
    }
    const uint32_t heapRelocationAt = h + (h & 1);
    stringOffsets_.resize(p_.pool.strings.size());
    for (size_t i = 0; i < p_.pool.strings.size(); ++i) stringOffsets_[i] = stringOffset[p_.pool.strings[i]];
    auto dataOffset = [&](TTarget target, uint32_t index) -> uint32_t {
      switch (target) {
        case TTarget::Object: return index < objectAt_.size() ? objectAt_[index] : 0;
        case TTarget::String: return index < stringOffsets_.size() ? stringOffsets_[index] : 0;
        case TTarget::Absolute: return index;
        default: return 0;
      }
    };
    if (scriptRelocationAt + 2 > 0xFFFF || heapRelocationAt + 2 > 0xFFFF) {
      diag_.Error(ast.numberSpan, "the script is too large for its format (more than 65,535 bytes)");
      return {};
    }
    std::vector<uint8_t> script, heap;
    std::vector<uint32_t> scriptRelocations, heapRelocations;
    PutWord(script, scriptRelocationAt);
    PutWord(script, 0);
    PutWord(script, 0);
    PutWord(script, exportCount);
    std::vector<uint32_t> exports(exportCount, 0);
    for (const TPublicAst& pub : ast.publics) {
      if (const auto proc = p_.resolver.Procedure(pub.name)) {
        exports[pub.index] = layout.routineOffsets[p_.procedureRoutine[*proc]];
      } else if (const auto object = p_.resolver.Object(pub.name)) {
        exports[pub.index] = objectAt_[*object];
        scriptRelocations.push_back(8 + 2u * pub.index);
      } else {
        diag_.Error(pub.span, "unknown name '" + pub.name + "' in public");
      }
    }
    for (const uint32_t e : exports) PutWord(script, e);
    const auto nameSelector = p_.resolver.Selector("name", ast.numberSpan);
    for (size_t i = 0; i < ast.objects.size(); ++i) {
      const TObjectSymbol& sym = p_.resolver.ObjectSymbol(i);
      if (ast.objects[i].isClass) {
        for (uint32_t k = 0; k < 8; ++k) PutWord(script, 0x1000 + k);
        PutWord(script, nameSelector.value_or(0));
        for (const uint16_t sel : sym.selectors) PutWord(script, sel);
      }
      const auto [first, count] = p_.methodOf[i];
      PutWord(script, static_cast<uint32_t>(count));
      for (size_t m = 0; m < count; ++m) {
        PutWord(script, m < sym.methodSelectors.size() ? sym.methodSelectors[m] : 0);
        PutWord(script, layout.routineOffsets[first + m]);
      }
    }
    if (!p_.routines.empty()) {
      const std::vector<uint8_t> code = EncodeCode(p_.routines, layout, script.size() == 0 ? 0 : static_cast<uint32_t>(script.size()),
                                                   dataOffset, false, &scriptRelocations, *p_.layouts);
      script.insert(script.end(), code.begin(), code.end());
      for (size_t r = 0; r < p_.routines.size(); ++r) {
        const uint32_t start = layout.routineOffsets[r];
        const uint32_t end = r + 1 < p_.routines.size() ? layout.routineOffsets[r + 1] : layout.end;
        routines.push_back({p_.routines[r].name, start, end - start});
      }
    }
    if (script.size() & 1) script.push_back(0);
    std::sort(scriptRelocations.begin(), scriptRelocations.end());
    PutWord(script, static_cast<uint32_t>(scriptRelocations.size()));
    for (const uint32_t r : scriptRelocations) PutWord(script, r);

    PutWord(heap, heapRelocationAt);
    PutWord(heap, static_cast<uint32_t>(localWords.size()));
    for (const TDataWord& w : localWords) {
      if (w.target != TTarget::None) heapRelocations.push_back(static_cast<uint32_t>(heap.size()));
      PutWord(heap, w.target != TTarget::None ? dataOffset(w.target, w.index) : w.value);
    }
    for (size_t i = 0; i < ast.objects.size(); ++i) {
      const TObjectAst& object = ast.objects[i];
      const TObjectSymbol& sym = p_.resolver.ObjectSymbol(i);
      PutWord(heap, 0x1234);
      PutWord(heap, 9 + static_cast<uint32_t>(objectWords[i].size()));
      PutWord(heap, object.isClass ? propertyListAt[i] : dictionaryAt[i]);
      PutWord(heap, dictionaryAt[i]);
      PutWord(heap, 0);
      PutWord(heap, object.isClass ? sym.species : 0xFFFF);
      PutWord(heap, sym.superclass);
      PutWord(heap, object.isClass ? 0x8000 : 0);
      heapRelocations.push_back(static_cast<uint32_t>(heap.size()));
      PutWord(heap, stringOffset[std::string(NameOf(i))]);
      for (const TDataWord& w : objectWords[i]) {
        if (w.target != TTarget::None) heapRelocations.push_back(static_cast<uint32_t>(heap.size()));
        PutWord(heap, w.target != TTarget::None ? dataOffset(w.target, w.index) : w.value);
      }
    }
    PutWord(heap, 0);
    for (const std::string& str : strings) {
      heap.insert(heap.end(), str.begin(), str.end());
      heap.push_back(0);
    }
    if (heap.size() & 1) heap.push_back(0);
    std::sort(heapRelocations.begin(), heapRelocations.end());
    PutWord(heap, static_cast<uint32_t>(heapRelocations.size()));
    for (const uint32_t r : heapRelocations) PutWord(heap, r);
    if (diag_.Any()) return {};
    std::vector<uint8_t> scriptFile = {0x82, 0x00}, heapFile = {0x91, 0x00};
    scriptFile.insert(scriptFile.end(), script.begin(), script.end());
    heapFile.insert(heapFile.end(), heap.begin(), heap.end());
    return {std::move(scriptFile), std::move(heapFile)};
  }

 private:
  // The object's name string: its name property when it sets one to a string, else its name.
  std::string_view NameOf(size_t i) const {
    for (const TPropertyAst& prop : p_.ast.objects[i].properties)
      if (prop.name == "name" && prop.value.kind == TFormKind::String) return prop.value.text;
    return p_.ast.objects[i].name;
  }

  std::vector<TDataWord> ObjectValues(size_t i) {
    const TObjectSymbol& sym = p_.resolver.ObjectSymbol(i);
    p_.pool.String(NameOf(i));
    std::vector<TDataWord> words(sym.selectors.size());
    for (size_t k = 0; k < sym.selectors.size(); ++k) {
      if (k < sym.values.size() && sym.values[k]) words[k] = DataWord(*sym.values[k]);
      else words[k].value = k < sym.inherited.size() ? sym.inherited[k] : 0;
    }
    return words;
  }

  TDataWord DataWord(const TForm& form) {
    TDataWord w;
    if (const auto c = p_.generator.Constant(form)) {
      w.value = static_cast<uint16_t>(*c);
    } else if (form.kind == TFormKind::String) {
      w.target = TTarget::String;
      w.index = p_.pool.String(form.text);
    } else if (form.kind == TFormKind::Said) {
      if (const auto s = p_.pool.Said(form.text, form.span, NamesOf(), diag_)) {
        w.target = TTarget::Said;
        w.index = *s;
      }
    } else if (form.kind == TFormKind::Symbol && p_.resolver.Object(form.text)) {
      w.target = TTarget::Object;
      w.index = static_cast<uint32_t>(*p_.resolver.Object(form.text));
    } else if (form.kind == TFormKind::Selector) {
      if (const auto s = p_.resolver.Selector(form.text, form.span)) w.value = *s;
    } else {
      diag_.Error(form.span, "an initial value must be a number, a string, a said spec or an object");
    }
    return w;
  }

  const TGameNames& NamesOf() const { return p_.resolver.Names(); }

  TScriptParts& p_;
  TDiagnostics& diag_;
  std::vector<uint32_t> objectAt_;
  std::vector<uint32_t> stringOffsets_;
  std::vector<uint32_t> saidOffsets_;
};

}  // namespace

std::vector<TOutputFile> WriteSplitScript(TScriptParts& parts, TDiagnostics& diag, std::vector<TRoutineBytes>& routines) {
  auto [script, heap] = TBlockWriter(parts, diag).WriteSplit(routines);
  if (script.empty()) return {};
  const uint16_t n = parts.resolver.ScriptNumber();
  return {{ScriptFileName(n, TScriptLayout::Split, false), std::move(script)},
          {ScriptFileName(n, TScriptLayout::Split, true), std::move(heap)}};
}

std::vector<TOutputFile> WriteBlockScript(TScriptParts& parts, TDiagnostics& diag, std::vector<TRoutineBytes>& routines) {
  std::vector<uint8_t> bytes = TBlockWriter(parts, diag).Write(routines);
  if (bytes.empty()) return {};
  return {{ScriptFileName(parts.resolver.ScriptNumber(), TScriptLayout::Blocks), std::move(bytes)}};
}

}  // namespace vl::compile
