#include "testkit/split_builder.hpp"

#include <algorithm>
#include <stdexcept>

#include "bytecode/opcodes.hpp"

namespace vl::testkit {
namespace {

constexpr uint16_t kFixedWords = 9;

// The count covers the fixed words as well: 3 values make a record of 12 words, 24 bytes.
uint16_t RecordWords(const SplitObject& o) { return static_cast<uint16_t>(kFixedWords + o.values.size()); }

}  // namespace

void SplitScriptBuilder::Local(uint16_t value) { locals_.push_back({value, std::nullopt}); }
// The key is looked up only in Build, so the string may be added later; a key that was never added
// makes Build throw.
void SplitScriptBuilder::LocalString(const std::string& key) { locals_.push_back({0, key}); }
void SplitScriptBuilder::String(const std::string& key, const std::string& text) { strings_.emplace_back(key, text); }
void SplitScriptBuilder::Object(const SplitObject& object) { objects_.push_back(object); }
void SplitScriptBuilder::Export(const SplitExport& e) { exports_.push_back(e); }

// Objects (by name) and strings (by key; object names under "name:" + name).
std::map<std::string, uint16_t> SplitScriptBuilder::HeapLayout() const {
  std::map<std::string, uint16_t> at;
  // Two words come before the locals, the relocation offset and the local count. With 3 locals the
  // first object is at 10.
  uint32_t offset = 4 + 2 * static_cast<uint32_t>(locals_.size());
  for (const SplitObject& o : objects_) {
    // Nameless objects are keyed by their offset, which keeps their entries apart. Of several
    // objects with one name, the last one's offset is kept.
    at[o.name.empty() ? "#" + std::to_string(offset) : o.name] = static_cast<uint16_t>(offset);
    offset += 2u * RecordWords(o);
  }
  offset += 2;  // the 0 word that ends the records
  // Names follow all the records, and the added strings follow the names, each with one byte more
  // for its terminator.
  for (const SplitObject& o : objects_) {
    if (o.name.empty()) continue;
    at["name:" + o.name] = static_cast<uint16_t>(offset);
    offset += static_cast<uint32_t>(o.name.size()) + 1;
  }
  for (const auto& [key, text] : strings_) {
    at[key] = static_cast<uint16_t>(offset);
    offset += static_cast<uint32_t>(text.size()) + 1;
  }
  at["#strings-end"] = static_cast<uint16_t>(offset);
  return at;
}

uint16_t SplitScriptBuilder::HeapOffset(const std::string& key) const {
  // Computed anew on each call, so a local or object added afterwards moves offsets that were
  // already handed out.
  const auto layout = HeapLayout();
  const auto found = layout.find(key);
  if (found == layout.end()) throw std::invalid_argument("no such heap item: " + key);
  return found->second;
}

uint16_t SplitScriptBuilder::CodeStart() const {
  // Four header words and one word per export. Each object then adds a method count and 4 bytes
  // per method, and a class also one selector per record word. One export and an instance with 2
  // methods give 8 + 2 + 2 + 8 = 20.
  uint32_t offset = 8 + 2 * static_cast<uint32_t>(exports_.size());
  for (const SplitObject& o : objects_) {
    if (o.isClass) offset += 2u * RecordWords(o);
    offset += 2 + 4 * static_cast<uint32_t>(o.methods.size());
  }
  return static_cast<uint16_t>(offset);
}

SplitFiles SplitScriptBuilder::Build() const {
  const auto layout = HeapLayout();
  const uint16_t codeStart = CodeStart();
  const Bytes code = code_.Assemble(codeStart);

  // ---- script ----
  Bytes script;
  std::vector<uint16_t> relocations;
  PutWord(script, 0);  // the relocation table's offset, patched below
  PutWord(script, word2_);
  PutWord(script, word4_);
  PutWord(script, static_cast<uint16_t>(exports_.size()));
  for (const SplitExport& e : exports_) {
    if (const auto* c = std::get_if<ExportCode>(&e)) {
      PutWord(script, code_.LabelOffset(c->label, codeStart));
    } else if (const auto* o = std::get_if<ExportObject>(&e)) {
      relocations.push_back(static_cast<uint16_t>(script.size()));
      PutWord(script, layout.at(o->name));
    } else {
      PutWord(script, std::get<uint16_t>(e));
    }
  }
  std::vector<uint16_t> propertyLists, methodDictionaries;
  for (const SplitObject& o : objects_) {
    propertyLists.push_back(static_cast<uint16_t>(script.size()));
    if (o.isClass) {
      for (uint16_t i = 0; i < 8; ++i) PutWord(script, static_cast<uint16_t>(kFirstFixedSelector + i));
      PutWord(script, o.nameSelector);
      for (size_t i = 0; i < o.values.size(); ++i) PutWord(script, i < o.selectors.size() ? o.selectors[i] : 0);
    }
    methodDictionaries.push_back(static_cast<uint16_t>(script.size()));
    PutWord(script, static_cast<uint16_t>(o.methods.size()));
    for (const auto& [selector, label] : o.methods) {
      PutWord(script, selector);
      PutWord(script, code_.LabelOffset(label, codeStart));
    }
  }
  if (script.size() != codeStart) throw std::logic_error("split script layout mismatch");
  script.insert(script.end(), code.begin(), code.end());
  // Every lofsa/lofss operand is relocated.
  for (uint32_t p = codeStart; p < script.size();) {
    const uint8_t b = script[p];
    const uint8_t opcode = static_cast<uint8_t>(b >> 1);
    if ((opcode == 0x39 || opcode == 0x3A) && !(b & 1)) relocations.push_back(static_cast<uint16_t>(p + 1));
    p += LayoutsOf(code_.HasWideFrames())[b].length;
  }
  if (padCode_ && script.size() % 2) script.push_back(0);
  if (unsortedRelocations_) std::sort(relocations.rbegin(), relocations.rend());
  for (uint16_t extra : extraRelocations_) relocations.push_back(extra);
  const auto relocationAt = static_cast<uint16_t>(script.size());
  script[0] = static_cast<uint8_t>(relocationAt);
  script[1] = static_cast<uint8_t>(relocationAt >> 8);
  PutWord(script, static_cast<uint16_t>(relocations.size()));
  for (uint16_t r : relocations) PutWord(script, r);

  // ---- heap ----
  Bytes heap;
  std::vector<uint16_t> heapRelocations;
  PutWord(heap, 0);  // patched below
  PutWord(heap, static_cast<uint16_t>(locals_.size()));
  for (const Local_& local : locals_) {
    if (local.string) heapRelocations.push_back(static_cast<uint16_t>(heap.size()));
    PutWord(heap, local.string ? layout.at(*local.string) : local.value);
  }
  for (size_t k = 0; k < objects_.size(); ++k) {
    const SplitObject& o = objects_[k];
    PutWord(heap, 0x1234);
    PutWord(heap, RecordWords(o));
    PutWord(heap, o.isClass ? propertyLists[k] : methodDictionaries[k]);
    PutWord(heap, methodDictionaries[k]);
    PutWord(heap, 0);
    PutWord(heap, o.isClass ? o.species : 0xFFFF);
    PutWord(heap, o.superclass);
    PutWord(heap, static_cast<uint16_t>(o.info | (o.isClass ? 0x8000 : 0)));
    if (!o.name.empty()) heapRelocations.push_back(static_cast<uint16_t>(heap.size()));
    PutWord(heap, o.name.empty() ? 0 : layout.at("name:" + o.name));
    for (size_t i = 0; i < o.values.size(); ++i) {
      const auto s = o.stringValues.find(i);
      if (s != o.stringValues.end()) heapRelocations.push_back(static_cast<uint16_t>(heap.size()));
      PutWord(heap, s != o.stringValues.end() ? layout.at(s->second) : o.values[i]);
    }
  }
  PutWord(heap, 0);
  for (const SplitObject& o : objects_)
    if (!o.name.empty()) PutText(heap, o.name, true);
  for (const auto& [key, text] : strings_) PutText(heap, text, true);
  if (padStrings_ && heap.size() % 2) heap.push_back(0);
  if (unsortedRelocations_) std::sort(heapRelocations.rbegin(), heapRelocations.rend());
  const auto heapRelocationAt = static_cast<uint16_t>(heap.size());
  heap[0] = static_cast<uint8_t>(heapRelocationAt);
  heap[1] = static_cast<uint8_t>(heapRelocationAt >> 8);
  PutWord(heap, static_cast<uint16_t>(heapRelocations.size()));
  for (uint16_t r : heapRelocations) PutWord(heap, r);

  SplitFiles files;
  files.script = Concat({Bytes{0x82, 0x00}, script});
  files.heap = Concat({Bytes{0x91, 0x00}, heap});
  return files;
}

}  // namespace vl::testkit
