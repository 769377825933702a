// Any bytes as one code block: the label scan, every routine one after the other (as the
// procedure scan decodes them), a method from the middle, and the address annotations.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "bytecode/annotate.hpp"
#include "bytecode/code_scan.hpp"
#include "bytecode/routine.hpp"

namespace {

// Aborts rather than returns, so that the fuzzer records the input as a crash.
void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  using namespace vl;
  // Offsets into a script are 16 bits wide; the cap also makes the cast to dataSize below exact.
  if (size > 0xFFFF) size = 0xFFFF;
  // The tables are built once and kept from input to input to save time; the image is reset for
  // each.
  static TRunContext run;
  static TVocabTables vocab = [] {
    TVocabTables v;
    v.selectors = {"species", "superClass", "-info-", "name", "x"};
    v.kernels = {"Load"};
    v.words = {{0x102, "look"}};
    v.classes.assign(1, TClassEntry{});
    v.classes[0].name = "Obj";
    return v;
  }();
  static TReferenceLists refs;
  static TScriptImage image;  // the listing is never created: its writes are dropped
  static TSuperclassTemplate superclass;
  TScriptContext ctx{run, vocab, refs, image, superclass};

  image.Reset();
  image.data.assign(bytes, bytes + size);
  image.dataSize = static_cast<uint16_t>(size);
  // The input's size picks the script number, so both script 0 and another script are covered.
  image.scriptNumber = size % 2 ? 0 : 7;
  // Cuts the data into eighths, which place the sections whatever the size: with 800 bytes,
  // strings run from 100 to 200 and locals from 200 to 300.
  const auto at = [size](size_t part) { return static_cast<uint16_t>(size * part / 8); };
  image.strings = {at(1), at(2)};
  image.locals = {at(2), at(3)};
  // Ends 16 bytes late, so it can overlap what follows or, in a short input, pass the end of the
  // data.
  image.said = {at(3), static_cast<uint16_t>(at(4) + 16)};
  image.objects = {{at(5), at(6)}};
  superclass.propertySelectors = {1, 2, 3};

  // The block can claim more bytes than there are: size 8 gives 11.
  const uint16_t blockEnd = static_cast<uint16_t>(size + (size % 5));
  image.codeStart = 0;
  image.codeEnd = blockEnd;
  for (uint32_t o = 0; o < blockEnd; ++o) image.codeMap.Clear(static_cast<uint16_t>(o));
  MarkLabelTargets(ctx, 0, blockEnd);
  RegisterCodeBlock(ctx, 0);

  for (uint32_t cursor = 0; cursor < image.dataSize;) {
    image.cursor = static_cast<uint16_t>(cursor);
    DisassembleRoutine(ctx, 0, nullptr, false);
    // Every routine must take at least one byte and stop within the data; without progress this
    // loop would never end.
    Check(image.decodePosition > cursor && image.decodePosition <= image.dataSize);
    cursor = image.decodePosition;
  }
  TObjectRecord owner;
  owner.propertySelectors = {4};
  owner.methodOffsets = {at(4)};
  DisassembleRoutine(ctx, 0, &owner, size % 3 == 0);
  Check(image.codeMap.Test(image.decodePosition));

  // With 800 bytes the addresses are 0, 101, 202 and so on to 707, which fall in the strings,
  // locals, said and object ranges and outside them.
  for (unsigned part = 0; part < 8; ++part) {
    // Declared before the writer so that it outlives the sink made over it.
    std::string note;
    TTextWriter out;
    out.Open(std::make_unique<TStringSink>(note));
    WriteAddressNote(out, ctx, static_cast<uint16_t>(at(part) + part));
    out.Finish();
  }
  return 0;
}
