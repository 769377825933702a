// The parser's word list: VOCAB.000 (earlier games) and VOCAB.900 (later parser games).
#include <cstring>

#include "base/format.hpp"
#include "platform/files.hpp"
#include "vocab/reader_steps.hpp"
#include "vocab/vocab_readers.hpp"
#include "vocab/word_lists.hpp"

namespace vl {
namespace {

constexpr size_t kFirstRecord = 54;

// Counting pass: a word ends at the first byte of 0x80 or more (the shared-count byte is
// not told apart), and its three group bytes follow. Trailing bytes without such a byte
// form no word. The count is a 16-bit number.
uint16_t CountWords(const TByteView& file) {
  uint16_t count = 0;
  size_t p = kFirstRecord;
  while (p < file.Size()) {
    while (p < file.Size() && file.At(p) < 0x80) ++p;
    if (p >= file.Size()) break;
    p += 1 + 3;
    ++count;
  }
  return count;
}

// One word's listing line: "$", the group left-aligned in four hexadecimal digits, ": ", the
// word.
void WriteWordLine(TVocabListing& out, const TWordEntry& entry) {
  if (out.Cut()) return;
  out.Put('$').HexLeft(entry.group, 4).Put(": ");
  out.Raw(entry.text);
  out.Put("\n");
}

unsigned long long Ull(size_t n) { return n; }

// One record of VOCAB.900 as it stands in the file.
struct TRecord900 {
  size_t at = 0;         // file position of its kept-count byte
  size_t kept = 0;       // characters kept from the word before
  std::string_view added;  // the characters it adds
  TWordId id;
};

// Walks the records of VOCAB.900 from the first on, handing each whole one to `onRecord`.
// Returns the problem that stopped the walk, or nothing when the last record ends at the end
// of the file.
template <typename F>
std::string WalkRecords900(const TByteView& file, F&& onRecord) {
  const size_t size = file.Size();
  size_t previousLength = 0;
  for (size_t p = kFirstRecord900; p < size;) {
    const void* zero = std::memchr(file.Data() + p + 1, 0, size - (p + 1));
    const size_t end = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - file.Data()) : size;
    // The characters' zero byte, then three id bytes.
    if (!zero || size - end < 4)
      return Format("the record at offset 0x%llX runs past the end of the file", Ull(p - 2));
    TRecord900 record;
    record.at = p;
    record.kept = file.At(p);
    if (record.kept > previousLength)
      return Format("the record at offset 0x%llX keeps more characters (%llu) than the word before it has (%llu)",
                    Ull(p - 2), Ull(record.kept), Ull(previousLength));
    record.added = std::string_view(reinterpret_cast<const char*>(file.Data() + p + 1), end - (p + 1));
    record.id = DecodeWordId(file.At(end + 1), file.At(end + 2), file.At(end + 3));
    previousLength = record.kept + record.added.size();
    onRecord(record);
    p = end + 4;
  }
  return {};
}

}  // namespace

TWordList900Shape CheckWordList900(const TByteView& file) {
  TWordList900Shape shape;
  const size_t size = file.Size();
  if (size < kFirstRecord900) {
    shape.problem = "its offset table is cut short";
    return shape;
  }
  // Offsets count from the byte after the header; 0 stands for no word.
  const auto positionOf = [&](size_t entry) { return size_t{file.Word(2 + 2 * entry)} + 2; };
  for (size_t entry = 0; entry < kWordTable900Entries; ++entry) {
    if (file.Word(2 + 2 * entry) == 0) continue;
    if (positionOf(entry) >= size) {
      shape.problem = Format("its offset table entry 0x%02llX points outside the file", Ull(entry));
      return shape;
    }
    if (positionOf(entry) < kFirstRecord900) {
      shape.problem = Format("its offset table entry 0x%02llX points at no record", Ull(entry));
      return shape;
    }
  }
  std::vector<bool> recordStarts(size, false);
  shape.problem = WalkRecords900(file, [&](const TRecord900& record) {
    recordStarts[record.at] = true;
    ++shape.words;
  });
  if (!shape.problem.empty()) return shape;
  for (size_t entry = 0; entry < kWordTable900Entries; ++entry) {
    if (file.Word(2 + 2 * entry) != 0 && !recordStarts[positionOf(entry)]) {
      shape.problem = Format("its offset table entry 0x%02llX points at no record", Ull(entry));
      return shape;
    }
  }
  return shape;
}

bool ReadWordList(const TRunContext& run, TVocabTables& tables) {
  const bool ok = RunVocabReader(run, {"000"}, [&](const TByteView& file, TVocabListing& out) {
    const uint16_t count = CountWords(file);
    tables.StartWords(count);
    out.Printf("Vocab.000 Listing\n=================\n\nTotal Words: %d\n\n", count);
    // The word buffer keeps the previous word so the next can take over its first P
    // characters. It grows as needed, so no word is cut at a fixed length. A shared count
    // beyond the previous word's length takes characters no word supplied: they read as
    // zero bytes, so the text ends where the previous word ended.
    std::string buffer;
    size_t p = kFirstRecord;
    for (uint32_t n = 0; n < count; ++n) {
      const size_t shared = file.At(p++);
      buffer.resize(shared, '\0');
      // The word's characters run to the first byte of 0x80 or more; the end of the file
      // ends a word that was cut off there.
      while (p < file.Size()) {
        const uint8_t c = file.At(p++);
        if (c >= 0x80) {
          buffer.push_back(static_cast<char>(c & 0x7F));
          break;
        }
        buffer.push_back(static_cast<char>(c));
      }
      buffer.resize(std::min(buffer.size(), buffer.find('\0')));
      const TWordId id = DecodeWordId(file.At(p), file.At(p + 1), file.At(p + 2));
      p += 3;
      WriteWordLine(out, tables.AddWord(id.group, buffer));
    }
  });
  if (!ok) tables.DropWords();
  return ok;
}

bool ReadWordList900(const TRunContext& run, TVocabTables& tables) {
  // A list that cannot be read whole is not read at all: a word taken from a damaged list
  // could name a group wrongly, where its group number alone is plain.
  const auto problem = [](const TByteView& file) { return CheckWordList900(file).problem; };
  const bool ok = RunVocabReader(run, {"900", "word list", problem}, [&](const TByteView& file, TVocabListing& out) {
    const size_t count = CheckWordList900(file).words;
    tables.StartWords(count);
    out.Put("Vocab.900 Listing\n=================\n\nTotal Words: ").Dec(static_cast<int64_t>(count)).Put("\n\n");
    std::string word;
    WalkRecords900(file, [&](const TRecord900& record) {
      word.resize(record.kept);
      word.append(record.added);
      WriteWordLine(out, tables.AddWord(record.id.group, word));
    });
  });
  if (!ok) tables.DropWords();
  return ok;
}

}  // namespace vl
