#include "decompile/script_model.hpp"

#include <algorithm>

#include "base/format.hpp"

namespace vl::decompile {
namespace {

constexpr uint16_t kObjectId = 0x1234;
constexpr uint16_t kBlockObject = 1, kBlockCode = 2, kBlockSaid = 4, kBlockStrings = 5, kBlockClass = 6,
                   kBlockPublic = 7, kBlockRelocation = 8, kBlockLocal = 10;
// Fixed property words at the start of an object record: species, superclass, -info-, name
// in block scripts; the nine record words in split ones.
constexpr uint16_t kBlockFixedProperties = 4;
constexpr uint16_t kSplitFixedProperties = 9;
// Bounds that keep a malformed script's model small.
constexpr uint32_t kMaxMethods = 1024;

// A class's property selectors from the class table's template. A block script's template
// counts the record's fixed words too, though its lists start after them: only the count
// less those four is the class's.
void TemplateSelectors(const TVocabTables& vocab, uint16_t classNumber, bool split, std::vector<uint16_t>& out) {
  out.clear();
  const TClassEntry* entry = ClassLocation(vocab, classNumber);
  if (!entry || entry->templateIndex == TClassEntry::kNoTemplate || entry->templateIndex >= vocab.templates.size())
    return;
  const TClassTemplate& t = vocab.templates[entry->templateIndex];
  t.SelectorsInto(out);
  const uint32_t valid = split ? t.valueCount : (t.valueCount >= kBlockFixedProperties ? t.valueCount - kBlockFixedProperties : 0);
  out.resize(std::min<size_t>(out.size(), valid));
}

// The object a read fills next (`filled` counts those filled so far): one the model held
// before, in place or kept aside, with its room, or a new one.
TModelObject& NextObject(TScriptModel& model, size_t& filled) {
  if (filled == model.objects.size()) {
    if (model.spareObjects.empty()) {
      model.objects.emplace_back();
      return model.objects[filled++];  // new: nothing to empty
    }
    model.objects.push_back(std::move(model.spareObjects.back()));
    model.spareObjects.pop_back();
  }
  TModelObject& object = model.objects[filled++];
  object.name.clear();
  object.symbol.clear();
  object.isClass = false;
  object.species = 0;
  object.superclass = 0xFFFF;
  object.address = 0;
  object.propertySelectors.clear();
  object.propertyValues.clear();
  object.propertiesAt = 0;
  object.fixedProperties = 0;
  object.methods.clear();
  return object;
}

// One object block at `body` (its 0x1234 word), inside data [0, end).
void ReadBlockObject(TScriptModel& model, size_t& filled, TByteView data, uint32_t body, uint32_t end,
                     bool isClass, const TVocabTables& vocab) {
  if (data.Word(body) != kObjectId) {
    model.problems.push_back(Format("the object at $%04X does not open with 0x1234", body));
    return;
  }
  TModelObject& object = NextObject(model, filled);
  object.isClass = isClass;
  const uint32_t vars = body + 8;  // species: the first property, what lofsa loads
  object.address = static_cast<uint16_t>(vars);
  const uint16_t count = data.Word(body + 6);
  const uint32_t methodTable = static_cast<uint16_t>(data.Word(body + 4) + body + 6);
  object.species = data.Word(vars);
  object.superclass = data.Word(vars + 2);
  object.name.assign(data.ZeroEndedView(data.Word(vars + 6)));
  object.fixedProperties = kBlockFixedProperties;
  object.propertiesAt = static_cast<uint16_t>(vars);
  const uint32_t kept = vars < end ? std::min<uint32_t>(count, (end - vars) / 2) : 0;
  object.propertyValues.resize(kept);
  // Every kept value lies wholly inside the block, so inside the data.
  uint16_t* const values = object.propertyValues.data();
  const uint8_t* const valueBytes = data.Data() + (kept > 0 ? vars : 0);
  for (uint32_t i = 0; i < kept; ++i)
    values[i] = static_cast<uint16_t>(valueBytes[2 * i] | valueBytes[2 * i + 1] << 8);
  if (isClass) {
    const uint32_t selectors = vars + 2 * uint32_t{count};
    object.propertySelectors.resize(kept);
    uint16_t* const out = object.propertySelectors.data();
    // The selectors whose words lie wholly inside the block; the rest are not known.
    const uint32_t inside = std::min<uint32_t>(kept, selectors + 1 < end ? (end - selectors) / 2 : 0);
    const uint8_t* const selectorBytes = data.Data() + (inside > 0 ? selectors : 0);
    for (uint32_t i = 0; i < inside; ++i)
      out[i] = static_cast<uint16_t>(selectorBytes[2 * i] | selectorBytes[2 * i + 1] << 8);
    for (uint32_t i = inside; i < kept; ++i) out[i] = 0xFFFF;
  } else {
    // The fixed words have no selectors; the class's template names the rest, as far as it
    // reaches.
    object.propertySelectors.assign(std::max<uint32_t>(kBlockFixedProperties, kept), 0xFFFF);
    const TClassEntry* entry = ClassLocation(vocab, object.superclass);
    if (entry && entry->templateIndex != TClassEntry::kNoTemplate && entry->templateIndex < vocab.templates.size()) {
      const TClassTemplate& t = vocab.templates[entry->templateIndex];
      const uint32_t valid = t.valueCount >= kBlockFixedProperties ? t.valueCount - kBlockFixedProperties : 0;
      const uint32_t named = kept > kBlockFixedProperties
                                 ? std::min({t.selectorCount, valid, kept - kBlockFixedProperties})
                                 : 0;
      // The words wholly inside the template's span are read straight; a last one cut by its
      // end reads its missing byte as 0.
      const uint64_t whole = t.selectorsAt < t.words.Size() ? (t.words.Size() - t.selectorsAt) / 2 : 0;
      const auto straight = static_cast<uint32_t>(std::min<uint64_t>(named, whole));
      uint16_t* const out = object.propertySelectors.data() + kBlockFixedProperties;
      const uint8_t* const words = t.words.Data() + (straight > 0 ? t.selectorsAt : 0);
      for (uint32_t j = 0; j < straight; ++j) out[j] = static_cast<uint16_t>(words[2 * j] | words[2 * j + 1] << 8);
      for (uint32_t j = straight; j < named; ++j) out[j] = t.words.Word(uint64_t{t.selectorsAt} + 2 * j);
    }
  }
  const uint16_t n = data.Word(methodTable);
  object.methods.reserve(std::min<uint32_t>(n, kMaxMethods));
  for (uint32_t i = 0; i < n && i < kMaxMethods; ++i) {
    const uint32_t offsetEntry = methodTable + 4 + 2 * uint32_t{n} + 2 * i;
    if (offsetEntry + 1 >= data.Size()) break;
    object.methods.push_back({data.Word(methodTable + 2 + 2 * i), data.Word(offsetEntry)});
  }
}

// Whether a character cannot stand in a symbol.
bool NotInSymbol(char c) {
  return c <= ' ' || c >= 0x7F || std::string_view("()\"';{}[]`|,@#").find(c) != std::string_view::npos;
}

// Empties the model for a block script's read, keeping the room of its lists; its objects
// stay, to be filled again in place (NextObject), and those the read does not fill are kept
// aside for a later one.
void EmptyKeepingRoom(TScriptModel& model) {
  model.number = 0;
  model.split = false;
  model.halvesSelectors = false;
  model.wideFrames = false;
  model.code = {};
  model.data = {};
  model.codeRanges.clear();
  model.objectsByAddress.clear();
  model.exports.clear();
  model.localValues.clear();
  model.localsAt = 0;
  model.relocations.clear();
  model.stringRanges.clear();
  model.saidRanges.clear();
  model.splitStringStarts.clear();
  model.problems.clear();
}

// The objects by address, for NameAddress: the first object of each address.
void IndexAddresses(TScriptModel& model) {
  model.objectsByAddress.clear();
  model.objectsByAddress.reserve(model.objects.size());
  for (size_t i = 0; i < model.objects.size(); ++i)
    model.objectsByAddress.emplace_back(model.objects[i].address, static_cast<uint32_t>(i));
  std::sort(model.objectsByAddress.begin(), model.objectsByAddress.end());
}

}  // namespace

TAddressName TScriptModel::NameAddress(uint32_t address) const {
  if (objectsByAddress.size() == objects.size()) {
    // The index the readers make: the first object of the address comes first.
    const auto it = std::lower_bound(objectsByAddress.begin(), objectsByAddress.end(),
                                     std::pair<uint16_t, uint32_t>(static_cast<uint16_t>(address), 0));
    if (address <= 0xFFFF && it != objectsByAddress.end() && it->first == address)
      return {TAddressKind::Object, address, it->second};
  } else {
    for (size_t i = 0; i < objects.size(); ++i)
      if (objects[i].address == address) return {TAddressKind::Object, address, static_cast<uint32_t>(i)};
  }
  if (split) {
    if (std::binary_search(splitStringStarts.begin(), splitStringStarts.end(), address))
      return {TAddressKind::String, address, 0};
    return {};
  }
  for (const auto& [s, e] : stringRanges)
    if (address >= s && address < e) return {TAddressKind::String, address, 0};
  for (const auto& [s, e] : saidRanges)
    if (address >= s && address < e) return {TAddressKind::Said, address, 0};
  return {};
}

void ReadBlockModel(TScriptModel& model, unsigned number, TByteView data, bool earlyScripts,
                    const TVocabTables& vocab) {
  EmptyKeepingRoom(model);
  model.number = number;
  model.halvesSelectors = earlyScripts;
  model.code = data;
  model.data = data;
  size_t filled = 0;  // objects of the read so far; those of the last read follow them
  uint32_t at = earlyScripts ? 2 : 0;
  // Blocks until the end block, the data's end, or a size that does not move the walk on.
  while (at + 4 <= data.Size()) {
    const uint16_t type = data.Word(at);
    if (type == 0) break;
    const uint16_t size = data.Word(at + 2);
    if (size < 4) {
      model.problems.push_back(Format("the block at $%04X has a size below 4", at));
      break;
    }
    const uint32_t body = at + 4;
    const uint32_t end = std::min<uint32_t>(at + size, static_cast<uint32_t>(data.Size()));
    switch (type) {
      case kBlockObject: ReadBlockObject(model, filled, data, body, end, false, vocab); break;
      case kBlockClass: ReadBlockObject(model, filled, data, body, end, true, vocab); break;
      case kBlockCode:
        if (body < end) model.codeRanges.emplace_back(static_cast<uint16_t>(body), static_cast<uint16_t>(end));
        break;
      case kBlockSaid: model.saidRanges.emplace_back(static_cast<uint16_t>(body), static_cast<uint16_t>(end)); break;
      case kBlockStrings:
        model.stringRanges.emplace_back(static_cast<uint16_t>(body), static_cast<uint16_t>(end));
        break;
      case kBlockPublic:
        for (uint32_t p = body + 2; p + 1 < end; p += 2) model.exports.push_back({data.Word(p), false});
        break;
      case kBlockRelocation: {
        const uint32_t count = body + 1 < end ? data.Word(body) : 0;
        for (uint32_t p = body + 2; p + 1 < end && model.relocations.size() < count; p += 2)
          model.relocations.push_back(data.Word(p));
        break;
      }
      case kBlockLocal:
        model.localsAt = static_cast<uint16_t>(body);
        for (uint32_t p = body; p + 1 < end; p += 2) model.localValues.push_back(data.Word(p));
        break;
      default: break;
    }
    if (uint64_t{at} + size > 0xFFFF) break;
    at += size;
  }
  while (model.objects.size() > filled) {
    model.spareObjects.push_back(std::move(model.objects.back()));
    model.objects.pop_back();
  }
  std::sort(model.relocations.begin(), model.relocations.end());
  // Instances whose names are no symbols, and the strings of the symbols they had.
  for (TModelObject& object : model.objects) {
    if (object.isClass || object.name.empty() || (object.name[0] >= '0' && object.name[0] <= '9')) continue;
    if (std::none_of(object.name.begin(), object.name.end(), NotInSymbol)) continue;
    std::string symbol = object.name;
    std::replace_if(symbol.begin(), symbol.end(), NotInSymbol, '_');
    bool held = false, taken = false;
    for (const auto& [s, e] : model.stringRanges)
      for (uint32_t p = s; p < e && !held; p += static_cast<uint32_t>(data.ZeroEndedView(p).size()) + 1)
        held = data.ZeroEndedView(p) == symbol;
    for (const TModelObject& other : model.objects) taken = taken || other.name == symbol || other.symbol == symbol;
    if (held && !taken) object.symbol = symbol;
  }
  // An export that names an object's address is that object.
  for (TScriptModel::TExport& e : model.exports)
    for (size_t i = 0; i < model.objects.size(); ++i)
      if (model.objects[i].address == e.value && !model.InCode(e.value)) e = {static_cast<uint16_t>(i), true};
  IndexAddresses(model);
}

void ReadSplitModel(TScriptModel& model, unsigned number, const TSplitScript& split, const TVocabTables& vocab) {
  model = TScriptModel();
  model.number = number;
  model.split = true;
  model.code = split.script;
  model.data = split.heap;
  if (split.codeStart < split.codeEnd)
    model.codeRanges.emplace_back(static_cast<uint16_t>(split.codeStart), static_cast<uint16_t>(split.codeEnd));
  for (const TSplitObject& o : split.objects) {
    TModelObject object;
    object.name = o.name;
    object.isClass = o.isClass;
    object.address = static_cast<uint16_t>(o.record.start);
    object.species = o.record.Species(split.heap);
    object.superclass = o.record.SuperOrClass(split.heap);
    object.fixedProperties = kSplitFixedProperties;
    for (uint32_t i = 0; i < o.record.words; ++i) object.propertyValues.push_back(o.record.Word(split.heap, i));
    if (o.isClass) {
      object.propertySelectors = o.propertySelectors;
    } else {
      TemplateSelectors(vocab, object.superclass, true, object.propertySelectors);
    }
    object.propertySelectors.resize(object.propertyValues.size(), 0xFFFF);
    for (size_t i = 0; i < o.methodOffsets.size() && i < kMaxMethods; ++i)
      object.methods.push_back({o.methodSelectors[i], o.methodOffsets[i]});
    model.objects.push_back(std::move(object));
  }
  for (const TSplitExport& e : split.exports) {
    if (!e.isObject) {
      model.exports.push_back({e.value, false});
      continue;
    }
    uint16_t index = 0xFFFF;
    for (size_t i = 0; i < model.objects.size(); ++i)
      if (model.objects[i].address == e.value) index = static_cast<uint16_t>(i);
    model.exports.push_back({index, true});
  }
  for (uint32_t i = 0; i < split.localCount && 4 + 2 * i + 1 < split.heap.Size(); ++i)
    model.localValues.push_back(split.heap.Word(4 + 2 * i));
  for (const TSplitString& s : split.strings) model.splitStringStarts.push_back(static_cast<uint16_t>(s.start));
  std::sort(model.splitStringStarts.begin(), model.splitStringStarts.end());
  for (const std::string& p : split.problems) model.problems.push_back(p);
  IndexAddresses(model);
}

}  // namespace vl::decompile
