// VOCAB.997 (selector names) and VOCAB.999 (kernel function names).
#include <algorithm>

#include "base/format.hpp"
#include "vocab/reader_steps.hpp"
#include "vocab/vocab_readers.hpp"

namespace vl {
namespace {

// A counted name record: length word at offset + 2, then that many characters. A zero
// byte ends the name; characters past the end of the file read as zero and so end it too.
// The name is a view into the file.
std::string_view CountedName(const TByteView& file, uint16_t offset) {
  const uint64_t at = uint64_t{offset} + 2;
  return file.TextView(at + 2, file.Word(at));
}

// One entry line: the number left-aligned in its field of `width`, ": ", the name, the
// line end.
void WriteEntry(TVocabListing& out, int width, uint32_t n, std::string_view name) {
  out.DecLeft(n, width).Put(": ").Raw(name).Put('\n');
}

void ReadOffsetTable(const TByteView& file, TVocabListing& out, uint16_t count,
                     int width, std::vector<std::string_view>& table) {
  table.reserve(count);
  for (uint32_t n = 0; n < count; ++n) {
    const uint16_t offset = file.Word(4 + 2 * uint64_t{n});
    table.push_back(CountedName(file, offset));
    if (!out.Cut()) WriteEntry(out, width, n, table.back());
  }
}

// The split generation's VOCAB.997 holds the highest selector number in its count word, and
// unused slots share a placeholder record: the table's size is where the first record starts.
// Each slot's offset may bring that start closer; the table never reaches past the file.
uint16_t SlotsBeforeFirstRecord(const TByteView& file) {
  uint64_t slots = file.Size() >= 4 ? (file.Size() - 4) / 2 : 0;
  for (uint64_t i = 0; i < slots; ++i) {
    const uint16_t offset = file.Word(4 + 2 * i);
    const uint64_t before = offset >= 2 ? (uint64_t{offset} - 2) / 2 : 0;
    slots = std::min(slots, before);
  }
  return static_cast<uint16_t>(std::min<uint64_t>(slots, 0xFFFF));
}

}  // namespace

bool ReadSelectorNames(const TRunContext& run, TVocabTables& tables) {
  const bool ok = RunVocabReader(run, {"997"}, [&](const TByteView& file, TVocabListing& out) {
    const auto count =
        run.Generation.SplitScripts ? SlotsBeforeFirstRecord(file) : static_cast<uint16_t>(file.Word(2) + 1);
    out.Printf("Vocab.997 Listing\n=================\n\nTotal Selectors: %d\n\n", count);
    ReadOffsetTable(file, out, count, 4, tables.selectors);
  }, &tables);
  if (!ok) tables.selectors.clear();
  return ok;
}

bool ReadKernelNames(const TRunContext& run, TVocabTables& tables) {
  // A split game may ship no kernel table: its kernel calls are then named by number.
  if (run.Generation.SplitScripts && run.Source) {
    const TPeek kernels = run.Source->Peek("VOCAB.999", 0);
    if (!kernels.file && !kernels.damaged) {
      run.AddMessage("** Warning: The game has no VOCAB.999; kernel functions are named by number!");
      tables.kernels.clear();
      return true;
    }
  }
  const bool ok = RunVocabReader(run, {"999"}, [&](const TByteView& file, TVocabListing& out) {
    const char* heading = "Vocab.999 Listing\n=================\n\nTotal Kernels: %d\n\n";
    if (run.Generation.KernelTableCounted) {
      const uint16_t count = file.Word(2);
      out.Printf(heading, count);
      ReadOffsetTable(file, out, count, 5, tables.kernels);
      return;
    }
    // Zero-ended names from position 2 on; bytes after the last zero form no name.
    uint16_t count = 0;
    for (size_t p = 2; p < file.Size(); ++p)
      if (file.At(p) == 0) ++count;
    out.Printf(heading, count);
    size_t p = 2;
    for (uint32_t n = 0; n < count; ++n) {
      const std::string_view name = file.ZeroEndedView(p);
      p += name.size() + 1;
      if (!out.Cut()) WriteEntry(out, 5, n, name);
      tables.kernels.push_back(name);
    }
  }, &tables);
  if (!ok) tables.kernels.clear();
  return ok;
}

}  // namespace vl
