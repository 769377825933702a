#include "testkit/builder.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "bytecode/opcodes.hpp"
#include "platform/paths.hpp"

namespace vl::testkit {

// Low byte first: 0x1234 is stored as 34 12.
void PutWord(Bytes& out, uint16_t word) {
  out.push_back(static_cast<uint8_t>(word & 0xFF));
  out.push_back(static_cast<uint8_t>(word >> 8));
}

void PutText(Bytes& out, const std::string& text, bool zeroEnded) {
  out.insert(out.end(), text.begin(), text.end());
  if (zeroEnded) out.push_back(0);
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes VocabHeader() { return {0x86, 0x00}; }

namespace {

// The count word is the caller's because the two formats that share this layout disagree on it:
// one stores the highest index, the other the number of names. Offsets are summed ahead of the
// records: for "ab" and "c" the first record is at 2 + 2 * 2 = 6 and the second at 6 + 2 + 2 = 10.
Bytes CountedNameFile(uint16_t countWord, const std::vector<std::string>& names) {
  Bytes out = VocabHeader();
  PutWord(out, countWord);
  // Offsets count from the byte after the header.
  size_t recordOffset = 2 + 2 * names.size();
  for (const std::string& name : names) {
    PutWord(out, static_cast<uint16_t>(recordOffset));
    recordOffset += 2 + name.size();
  }
  for (const std::string& name : names) {
    PutWord(out, static_cast<uint16_t>(name.size()));
    PutText(out, name, false);
  }
  return out;
}

}  // namespace

Bytes SelectorFile(const std::vector<std::string>& names) {
  return CountedNameFile(static_cast<uint16_t>(names.size() - 1), names);
}

Bytes SelectorFileSplit(const std::map<uint16_t, std::string>& names, const std::string& placeholder) {
  // The map is sorted, so its last key is the highest number. An empty map still gives one slot,
  // which points at the placeholder.
  const uint16_t highest = names.empty() ? 0 : names.rbegin()->first;
  Bytes out = VocabHeader();
  PutWord(out, highest);
  const size_t slots = size_t{highest} + 1;
  // The placeholder record first, then every named one.
  size_t recordOffset = 2 + 2 * slots;
  const size_t placeholderAt = recordOffset;
  recordOffset += 2 + placeholder.size();
  std::map<uint16_t, size_t> at;
  for (const auto& [n, name] : names) {
    // These offsets hold only because the records are written below in this same map order. With
    // names 0 and 3 there are four slots, the placeholder is at 2 + 2 * 4 = 10, and with its
    // default 12 characters the first named record is at 10 + 2 + 12 = 24.
    at[n] = recordOffset;
    recordOffset += 2 + name.size();
  }
  for (size_t n = 0; n < slots; ++n) {
    const auto found = at.find(static_cast<uint16_t>(n));
    PutWord(out, static_cast<uint16_t>(found == at.end() ? placeholderAt : found->second));
  }
  PutWord(out, static_cast<uint16_t>(placeholder.size()));
  PutText(out, placeholder, false);
  for (const auto& [n, name] : names) {
    PutWord(out, static_cast<uint16_t>(name.size()));
    PutText(out, name, false);
  }
  return out;
}

Bytes SelectorFileOfOneName(size_t count, const std::string& name) {
  Bytes out = VocabHeader();
  PutWord(out, static_cast<uint16_t>(count - 1));
  // The single record directly follows the count word and the offsets, so all slots can repeat
  // this one value.
  const auto record = static_cast<uint16_t>(2 + 2 * count);
  for (size_t i = 0; i < count; ++i) PutWord(out, record);
  PutWord(out, static_cast<uint16_t>(name.size()));
  PutText(out, name, false);
  return out;
}

Bytes KernelFile(const std::vector<std::string>& names) {
  return CountedNameFile(static_cast<uint16_t>(names.size()), names);
}

Bytes KernelFileSci1(const std::vector<std::string>& names) {
  Bytes out = VocabHeader();
  for (const std::string& name : names) PutText(out, name, true);
  return out;
}

Bytes ClassTableFile(const std::vector<uint16_t>& scriptNumbers) {
  Bytes out = VocabHeader();
  // A pair's position is its class number: the script number of class n is at file position 4 + 4
  // * n.
  for (uint16_t script : scriptNumbers) {
    PutWord(out, 0);
    PutWord(out, script);
  }
  return out;
}

WordRecord Word(const std::string& previous, const std::string& text, uint16_t group, uint16_t wordClass) {
  size_t shared = 0;
  // The test on shared + 1 stops one character short of the whole text, so even a repeated word
  // adds something: "look" after "look" shares 3 and adds "k". VOCAB.000 needs that last character
  // to carry the end mark.
  while (shared < previous.size() && shared + 1 < text.size() && previous[shared] == text[shared])
    ++shared;
  // Packs two 12-bit numbers into three bytes, the reverse of DecodeWordId: class 0x456 and group
  // 0x123 become 45 61 23.
  return {static_cast<uint8_t>(shared), text.substr(shared), static_cast<uint8_t>((wordClass >> 4) & 0xFF),
          static_cast<uint8_t>((wordClass & 0x0F) << 4 | ((group >> 8) & 0x0F)), static_cast<uint8_t>(group & 0xFF)};
}

std::vector<WordRecord> WordRecords(const std::vector<std::pair<std::string, uint16_t>>& words) {
  std::vector<WordRecord> records;
  std::string previous;
  for (const auto& [text, group] : words) {
    records.push_back(Word(previous, text, group));
    previous = text;
  }
  return records;
}

Bytes WordListFile(const std::vector<WordRecord>& records) {
  Bytes out = VocabHeader();
  // Zero-fills up to file position 54, where the word list reader starts on the first record.
  out.resize(54, 0);
  for (const WordRecord& r : records) {
    out.push_back(r.shared);
    for (size_t i = 0; i < r.chars.size(); ++i) {
      auto c = static_cast<uint8_t>(r.chars[i]);
      // Only the last new character gets the high bit, since a reader ends the word at the first
      // byte of 0x80 or more.
      out.push_back(i + 1 == r.chars.size() ? static_cast<uint8_t>(c | 0x80) : c);
    }
    out.push_back(r.b0);
    out.push_back(r.b1);
    out.push_back(r.b2);
  }
  return out;
}

Bytes WordListFile(const std::vector<std::pair<std::string, uint16_t>>& words) {
  return WordListFile(WordRecords(words));
}

Bytes WordList900File(const std::vector<WordRecord>& records, const std::map<uint8_t, uint16_t>& table) {
  constexpr size_t kEntries = 255;
  Bytes out = VocabHeader();
  out.resize(2 + 2 * kEntries, 0);
  // Zero can mean "no word yet" because the first real offset is 2 * 255 = 0x1FE.
  std::vector<uint16_t> offsets(kEntries, 0);
  std::string word;
  for (const WordRecord& r : records) {
    // Offsets count from the byte after the header.
    const auto offset = static_cast<uint16_t>(out.size() - 2);
    // The whole word is rebuilt because a record that shares characters does not hold its own
    // first byte. The minimum lets a record state more shared characters than the previous word
    // has; that count is still written unchanged.
    word = word.substr(0, std::min<size_t>(r.shared, word.size())) + r.chars;
    if (!word.empty()) {
      const auto first = static_cast<uint8_t>(word[0]);
      if (first < kEntries && offsets[first] == 0) offsets[first] = offset;
    }
    out.push_back(r.shared);
    PutText(out, r.chars, true);
    out.push_back(r.b0);
    out.push_back(r.b1);
    out.push_back(r.b2);
  }
  // Applied after the records so that these entries win over the computed ones. A first byte of
  // 255 has no slot, and at() throws for it.
  for (const auto& [first, offset] : table) offsets.at(first) = offset;
  for (size_t n = 0; n < kEntries; ++n) {
    out[2 + 2 * n] = static_cast<uint8_t>(offsets[n] & 0xFF);
    out[3 + 2 * n] = static_cast<uint8_t>(offsets[n] >> 8);
  }
  return out;
}

Bytes WordList900File(const std::vector<std::pair<std::string, uint16_t>>& words) {
  return WordList900File(WordRecords(words));
}

// ---- Assembler ----

uint8_t InstructionByte(const std::string& mnemonic, Form form) {
  // An instruction byte is the opcode number doubled, plus one for the byte form: opcode 5 gives
  // 0x0A as a word form and 0x0B as a byte form. The check for an empty mnemonic keeps it from
  // matching a table entry with an empty name.
  for (unsigned op = 0; op < 128; ++op) {
    if (mnemonic == OpcodeTable[op].name && !mnemonic.empty())
      return static_cast<uint8_t>(op * 2 + (form == Form::Byte ? 1 : 0));
  }
  throw std::invalid_argument("unknown mnemonic: " + mnemonic);
}

Asm& Asm::Op(const std::string& mnemonic, std::vector<Operand> operands, Form form) {
  Item item;
  item.instructionByte = InstructionByte(mnemonic, form);
  const TOpcodeInfo& info = OpcodeTable[OpcodeOf(item.instructionByte)];
  // Checked here so that Assemble can index the table's operand descriptions by operand position.
  if (operands.size() != info.operandCount)
    throw std::invalid_argument("wrong operand count for " + mnemonic);
  item.operands = std::move(operands);
  items_.push_back(std::move(item));
  return *this;
}

Asm& Asm::Raw(Bytes bytes) {
  Item item;
  item.raw = std::move(bytes);
  items_.push_back(std::move(item));
  return *this;
}

// Adds an item that takes no space; the label gets the offset of whatever is added next.
Asm& Asm::Mark(const std::string& label) {
  Item item;
  item.mark = label;
  items_.push_back(std::move(item));
  return *this;
}

std::map<std::string, uint16_t> Asm::Layout(uint16_t base) const {
  std::map<std::string, uint16_t> labels;
  uint32_t p = base;
  for (const Item& item : items_) {
    if (!item.mark.empty()) labels[item.mark] = static_cast<uint16_t>(p);
    else if (!item.raw.empty()) p += static_cast<uint32_t>(item.raw.size());
    else p += LayoutsOf(wideFrames_)[item.instructionByte].length;
  }
  return labels;
}

// The base must be the one the code is assembled at; for a block added by ScriptBuilder::Code that
// is the offset it returned.
uint16_t Asm::LabelOffset(const std::string& label, uint16_t base) const {
  const auto labels = Layout(base);
  const auto it = labels.find(label);
  if (it == labels.end()) throw std::invalid_argument("unknown label: " + label);
  return it->second;
}

Bytes Asm::Assemble(uint16_t base) const {
  const auto labels = Layout(base);
  Bytes out;
  for (const Item& item : items_) {
    if (!item.mark.empty()) continue;
    if (!item.raw.empty()) {
      out.insert(out.end(), item.raw.begin(), item.raw.end());
      continue;
    }
    const uint16_t at = static_cast<uint16_t>(base + out.size());
    const unsigned length = LayoutsOf(wideFrames_)[item.instructionByte].length;
    const TOpcodeInfo& info = OpcodeTable[OpcodeOf(item.instructionByte)];
    const bool byteForm = IsByteForm(item.instructionByte);
    out.push_back(item.instructionByte);
    for (size_t i = 0; i < item.operands.size(); ++i) {
      int value = 0;
      const Operand& operand = item.operands[i];
      if (const int* v = std::get_if<int>(&operand)) {
        value = *v;
      } else {
        uint16_t target = 0;
        if (const Label* l = std::get_if<Label>(&operand)) {
          const auto it = labels.find(l->name);
          if (it == labels.end()) throw std::invalid_argument("unknown label: " + l->name);
          target = it->second;
        } else {
          target = std::get<Absolute>(operand).offset;
        }
        value = static_cast<int16_t>(static_cast<uint16_t>(target - (at + length)));
      }
      const bool frame = info.operands[i].size == TOperandSize::Byte;
      if (frame ? !wideFrames_ : byteForm)
        out.push_back(static_cast<uint8_t>(value & 0xFF));
      else
        PutWord(out, static_cast<uint16_t>(value & 0xFFFF));
    }
  }
  return out;
}

// ---- Scripts ----

ScriptBuilder::ScriptBuilder(bool early) {
  // This word is part of the data, so the first block of an early script starts at offset 2.
  if (early) PutWord(data_, 0);
}

uint16_t ScriptBuilder::Block(uint16_t type, const Bytes& body) {
  // The size word covers the block's own type and size words: a 6-byte body is stated as 10.
  return BlockWithSize(type, static_cast<uint16_t>(body.size() + 4), body);
}

uint16_t ScriptBuilder::BlockWithSize(uint16_t type, uint16_t sizeWord, const Bytes& body) {
  PutWord(data_, type);
  PutWord(data_, sizeWord);
  const uint16_t bodyOffset = Offset();
  data_.insert(data_.end(), body.begin(), body.end());
  return bodyOffset;
}

uint16_t ScriptBuilder::Code(const Asm& code) {
  // The 4 added bytes are the type and size words that Block writes before the body. Without them
  // labels would resolve 4 bytes too low, and absolute targets would be missed by as much.
  return Block(kCode, code.Assemble(static_cast<uint16_t>(Offset() + 4)));
}

uint16_t ScriptBuilder::Strings(const std::vector<std::string>& strings) {
  Bytes body;
  for (const std::string& s : strings) PutText(body, s, true);
  // The offset returned is that of the first string; each later one starts after the previous text
  // and its zero byte.
  return Block(kStrings, body);
}

uint16_t ScriptBuilder::Said(const std::vector<Bytes>& specs) {
  Bytes body;
  for (const Bytes& tokens : specs) {
    body.insert(body.end(), tokens.begin(), tokens.end());
    body.push_back(0xFF);
  }
  return Block(kSaid, body);
}

uint16_t ScriptBuilder::Locals(const std::vector<uint16_t>& words) {
  Bytes body;
  for (uint16_t w : words) PutWord(body, w);
  return Block(kLocal, body);
}

uint16_t ScriptBuilder::Public(const std::vector<uint16_t>& entries) {
  Bytes body;
  PutWord(body, 0);  // the first word is not an export entry
  for (uint16_t e : entries) PutWord(body, e);
  return Block(kPublic, body);
}

uint16_t ScriptBuilder::Object(const ObjectSpec& decl) { return Declaration(kObject, decl, false); }
uint16_t ScriptBuilder::Class(const ObjectSpec& decl) { return Declaration(kClass, decl, true); }

// Lays out a class or instance in two steps: sizes first, because the head of the body stores the
// positions of parts that come later, then the words in exactly that order. Any change to the
// written fields must be matched in bodySize, or the method table and name offsets go wrong.
uint16_t ScriptBuilder::Declaration(uint16_t type, const ObjectSpec& decl, bool isClass) {
  const uint16_t blockStart = Offset();
  const size_t c = decl.values.size();
  // Body: ID, local, F, V, species, superclass, info, name offset, values,
  // [8 bytes + selectors], method table, name.
  size_t bodySize = 16 + 2 * c + (isClass ? 8 + 2 * c : 0);
  const uint16_t methodTable = static_cast<uint16_t>(blockStart + 4 + bodySize);
  const size_t n = decl.methods.size();
  // The method table is a count, n selectors, a zero word and n code offsets; the name follows
  // directly.
  bodySize += 2 + 2 * n + 2 + 2 * n;
  const uint16_t nameOffset = static_cast<uint16_t>(blockStart + 4 + bodySize);

  Bytes body;
  PutWord(body, decl.id);
  PutWord(body, 0);
  // Counted from blockStart + 10, the word after this one. An instance with 2 values gets 10 + 2 *
  // 2 = 14; a class with 2 values gets 12 more for its selector part, 26.
  PutWord(body, static_cast<uint16_t>(methodTable - (blockStart + 10)));
  // The four extra are species, superclass, info and name, which count as properties too.
  PutWord(body, static_cast<uint16_t>(c + 4));
  PutWord(body, decl.species);
  PutWord(body, decl.superclass);
  PutWord(body, isClass ? 0x8000 : 0);
  PutWord(body, nameOffset);
  for (uint16_t v : decl.values) PutWord(body, v);
  if (isClass) {
    for (uint16_t fixed : {0, 1, 2, 20}) PutWord(body, fixed);
    // Missing selectors are filled with 0 and surplus ones dropped, so the list always has the c
    // entries bodySize allowed for.
    for (size_t i = 0; i < c; ++i) PutWord(body, i < decl.selectors.size() ? decl.selectors[i] : 0);
  }
  PutWord(body, static_cast<uint16_t>(n));
  for (const auto& m : decl.methods) PutWord(body, m.first);
  PutWord(body, 0);
  for (const auto& m : decl.methods) PutWord(body, m.second);
  PutText(body, decl.name, true);
  Block(type, body);
  // Block's result, the body offset, is dropped: callers get the start of the block, 4 bytes
  // earlier.
  return blockStart;
}

// The end mark is a type word alone, with no size word after it.
void ScriptBuilder::End() { PutWord(data_, kEnd); }

void ScriptBuilder::Raw(const Bytes& bytes) { data_.insert(data_.end(), bytes.begin(), bytes.end()); }

// The offset counts within the data, as returned by the block methods, not within the file. at()
// throws when the word would reach past the end.
void ScriptBuilder::Patch(uint16_t offset, uint16_t word) {
  data_.at(offset) = static_cast<uint8_t>(word & 0xFF);
  data_.at(offset + 1u) = static_cast<uint8_t>(word >> 8);
}

Bytes ScriptBuilder::File() const {
  Bytes out = {0x82, 0x00};
  out.insert(out.end(), data_.begin(), data_.end());
  return out;
}

Bytes SaidGroup(uint16_t group) {
  // High byte first, unlike PutWord: group 0x123 becomes 01 23.
  return {static_cast<uint8_t>(group >> 8), static_cast<uint8_t>(group & 0xFF)};
}

Bytes SaidOp(char op) {
  static const std::string kOps = ",&/()[]#<>";
  const size_t i = kOps.find(op);
  if (i == std::string::npos) throw std::invalid_argument("unknown said operator");
  // The operator's place in the string is its code: "," gives 0xF0, "(" gives 0xF3 and ">" gives
  // 0xF9.
  return {static_cast<uint8_t>(0xF0 + i)};
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  const std::filesystem::path p = platform::PathFromText(path);
  // A bare file name has no parent, and there is then no folder to create.
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes buffered bytes, so a failure that shows up only then is still seen by the
  // check below.
  out.close();
  // A test built on a file that did not reach the disk would test something else.
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace vl::testkit
