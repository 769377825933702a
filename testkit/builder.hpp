#pragma once
// Builders for the files the tool reads: vocabulary resources, script files made of
// blocks, and a small assembler for bytecode. Tests and the sample-game generator state
// files in these terms instead of byte blobs.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vl::testkit {

using Bytes = std::vector<uint8_t>;

void PutWord(Bytes& out, uint16_t word);
void PutText(Bytes& out, const std::string& text, bool zeroEnded);
Bytes Concat(std::initializer_list<Bytes> parts);

// ---- Vocabulary resources (each starts with the header 0x86 0x00) ----
Bytes VocabHeader();
// VOCAB.997: highest selector number, offset table, then counted name records.
Bytes SelectorFile(const std::vector<std::string>& names);
// VOCAB.997 of a split game: the count word is the highest selector number, every slot up to
// it has an offset, and the slots without a name share one placeholder record.
Bytes SelectorFileSplit(const std::map<uint16_t, std::string>& names, const std::string& placeholder = "BAD SELECTOR");
// VOCAB.997 of `count` selectors whose offsets all name one record, `name`.
Bytes SelectorFileOfOneName(size_t count, const std::string& name);
// VOCAB.999 for "0.000.343+" and earlier: like VOCAB.997 but with the count itself.
Bytes KernelFile(const std::vector<std::string>& names);
// VOCAB.999 for "1.000.000+": zero-ended names from position 2.
Bytes KernelFileSci1(const std::vector<std::string>& names);
// VOCAB.996: one (unused word, script number) pair per class number.
Bytes ClassTableFile(const std::vector<uint16_t>& scriptNumbers);

// One record of a word list, in either layout.
struct WordRecord {
  uint8_t shared = 0;   // characters taken over from the previous word
  std::string chars;    // new characters: in VOCAB.000 the last is written with its high bit
                        // set, in VOCAB.900 they are followed by a zero byte
  uint8_t b0 = 0, b1 = 0, b2 = 0;  // the id: class in b0 and b1's high nibble, group in the rest
};
// A record for `text` with the 12-bit `group` and `wordClass`, sharing its common prefix
// with `previous` (at least one character is new).
WordRecord Word(const std::string& previous, const std::string& text, uint16_t group,
                uint16_t wordClass = 0);
// VOCAB.000: header, 52 unread bytes, then the records.
Bytes WordListFile(const std::vector<WordRecord>& records);
// Convenience: the words in order, each sharing its prefix with the one before.
Bytes WordListFile(const std::vector<std::pair<std::string, uint16_t>>& words);
// VOCAB.900: header, 255 offsets (for each first byte, the first record whose word starts
// with it; 0 where none), then the records. Entries of `table` replace the offsets of those
// first bytes (for damaged tables).
Bytes WordList900File(const std::vector<WordRecord>& records, const std::map<uint8_t, uint16_t>& table = {});
Bytes WordList900File(const std::vector<std::pair<std::string, uint16_t>>& words);
// The records of the words in order, each sharing its prefix with the one before.
std::vector<WordRecord> WordRecords(const std::vector<std::pair<std::string, uint16_t>>& words);

// ---- Bytecode ----
struct Label { std::string name; };
struct Absolute { uint16_t offset; };  // a relative operand aimed at this offset
using Operand = std::variant<int, Label, Absolute>;
enum class Form { Byte, Word };

// A small assembler: mnemonic + operands -> bytes, in the byte or the word form. Relative
// operands (branches, calls, lofsa/lofss) may name a label or an absolute offset.
class Asm {
 public:
  Asm& Op(const std::string& mnemonic, std::vector<Operand> operands = {}, Form form = Form::Byte);
  Asm& W(const std::string& mnemonic, std::vector<Operand> operands = {}) {
    return Op(mnemonic, std::move(operands), Form::Word);
  }
  Asm& Raw(Bytes bytes);
  Asm& Mark(const std::string& label);
  // Frame operands of two bytes in both forms ("2.000.000+"), for every instruction.
  Asm& WideFrames(bool wide = true) {
    wideFrames_ = wide;
    return *this;
  }
  bool HasWideFrames() const { return wideFrames_; }

  // The bytes as they would stand at script offset `base`.
  Bytes Assemble(uint16_t base) const;
  // Offset of a label once assembled at `base`.
  uint16_t LabelOffset(const std::string& label, uint16_t base) const;

 private:
  struct Item {
    uint8_t instructionByte = 0;
    std::vector<Operand> operands;
    Bytes raw;
    std::string mark;
  };
  std::vector<Item> items_;
  bool wideFrames_ = false;
  std::map<std::string, uint16_t> Layout(uint16_t base) const;
};

// The instruction byte of a mnemonic in a form.
uint8_t InstructionByte(const std::string& mnemonic, Form form);

// ---- Script files ----
enum BlockType : uint16_t {
  kEnd = 0, kObject, kCode, kSynonym, kSaid, kStrings, kClass, kPublic, kRelocation,
  kTextflag, kLocal
};

// A class or instance declaration.
struct ObjectSpec {
  std::string name;
  uint16_t species = 0;
  uint16_t superclass = 0xFFFF;
  std::vector<uint16_t> values;      // property values after the four fixed ones
  std::vector<uint16_t> selectors;   // class only: their selectors
  std::vector<std::pair<uint16_t, uint16_t>> methods;  // (selector, code offset)
  uint16_t id = 0x1234;
};

class ScriptBuilder {
 public:
  // `early`: the first two data bytes are the early generation's leading word.
  explicit ScriptBuilder(bool early = false);

  // Script data offset where the next block starts.
  uint16_t Offset() const { return static_cast<uint16_t>(data_.size()); }
  // Appends a block; returns its body offset.
  uint16_t Block(uint16_t type, const Bytes& body);
  // Appends a block with a stated size word (for malformed sizes).
  uint16_t BlockWithSize(uint16_t type, uint16_t sizeWord, const Bytes& body);
  uint16_t Code(const Asm& code);
  uint16_t Strings(const std::vector<std::string>& strings);
  uint16_t Said(const std::vector<Bytes>& specs);  // each said specification without its 0xFF end byte
  uint16_t Locals(const std::vector<uint16_t>& words);
  uint16_t Public(const std::vector<uint16_t>& entries);
  uint16_t Object(const ObjectSpec& decl);  // returns the block start
  uint16_t Class(const ObjectSpec& decl);   // returns the block start
  void End();
  void Raw(const Bytes& bytes);
  void Patch(uint16_t offset, uint16_t word);

  const Bytes& Data() const { return data_; }
  // The file: 2-byte resource header, then the data.
  Bytes File() const;

 private:
  uint16_t Declaration(uint16_t type, const ObjectSpec& decl, bool isClass);
  Bytes data_;
};

// Said tokens.
Bytes SaidGroup(uint16_t group);
Bytes SaidOp(char op);  // one of ,&/()[]#<>

// Writes a file (creating parent folders); throws std::runtime_error when it cannot.
void WriteFile(const std::string& path, const Bytes& bytes);

}  // namespace vl::testkit
