// VOCAB.000: the parser's dictionary.
#include "base/format.hpp"
#include "platform/files.hpp"
#include "vocab/reader_steps.hpp"
#include "vocab/vocab_readers.hpp"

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

}  // namespace

bool ReadWordList(const TRunContext& run, TVocabTables& tables) {
  const bool ok = RunVocabReader(run, {"000"}, [&](const TByteView& file, TVocabListing& out) {
    const uint16_t count = CountWords(file);
    tables.words.reserve(count);
    tables.firstWordOfGroup.assign(0x1000, -1);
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
      const uint8_t b1 = file.At(p + 1);
      const uint8_t b2 = file.At(p + 2);
      p += 3;
      TWordEntry entry;
      entry.group = static_cast<uint16_t>(((b1 & 0x0F) << 8) | b2);
      entry.text = buffer;
      if (!out.Cut()) {
        out.Put('$').HexLeft(entry.group, 4).Put(": ");
        out.Raw(entry.text);
        out.Put("\n");
      }
      if (tables.firstWordOfGroup[entry.group] < 0)
        tables.firstWordOfGroup[entry.group] = static_cast<int32_t>(tables.words.size());
      tables.words.push_back(std::move(entry));
    }
  });
  if (!ok) {
    tables.words.clear();
    tables.firstWordOfGroup.clear();
  }
  return ok;
}

}  // namespace vl
