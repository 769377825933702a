// Random instruction streams, cut off at every point: the scanner, the decoder and the
// whole script walk must end, stay inside the data and keep the listing whole.
#include <algorithm>
#include <random>

#include "bytecode_fixture.hpp"
#include "script/walker.hpp"

namespace vl::test {
namespace {

using testkit::Bytes;

// Instruction bytes with random operand bytes. With `everyOpcode` each of the 256
// instruction bytes appears once, in random order; otherwise `count` random instructions,
// one in eight a ret so that routines end now and then.
Bytes RandomStream(uint32_t seed, bool everyOpcode, size_t count) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> firsts;
  if (everyOpcode) {
    for (unsigned b = 0; b < 256; ++b) firsts.push_back(static_cast<uint8_t>(b));
    std::shuffle(firsts.begin(), firsts.end(), rng);
  } else {
    for (size_t i = 0; i < count; ++i)
      firsts.push_back(rng() % 8 == 0 ? 0x48 : static_cast<uint8_t>(rng()));
  }
  Bytes out;
  for (uint8_t b : firsts) {
    out.push_back(b);
    for (unsigned i = 1; i < InstructionLength(b); ++i) out.push_back(static_cast<uint8_t>(rng()));
  }
  return out;
}

struct RobustnessTest : BytecodeFixture {
  void SetUp() override {
    BytecodeFixture::SetUp();
    image.listing.Finish();  // texts are built, the file writes are dropped
    superclass.propertySelectors = {4, 5, 6};
  }

  // Scans and decodes `stream` cut off after `size` bytes, as one code block whose end
  // lies `blockEnd` (which may be past the data).
  void DecodeCutOff(const Bytes& stream, size_t size, uint16_t blockEnd) {
    image.Reset();
    image.data.assign(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(size));
    image.dataSize = static_cast<uint16_t>(size);
    image.scriptNumber = size % 2 ? 0 : 12;
    image.locals = {0, static_cast<uint16_t>(size / 2)};
    image.strings = {static_cast<uint16_t>(size / 2), static_cast<uint16_t>(size)};
    AddCodeBlock(0, blockEnd);

    // Every routine, one after the other, like the procedure scan.
    for (uint32_t cursor = 0; cursor < image.dataSize;) {
      Procedure(static_cast<uint16_t>(cursor));
      ASSERT_GT(image.decodePosition, cursor);
      ASSERT_LE(image.decodePosition, image.dataSize);
      cursor = image.decodePosition;
    }
    // A method from somewhere in the middle.
    TObjectRecord owner;
    owner.propertySelectors = {1, 2};
    owner.methodOffsets = {static_cast<uint16_t>(size / 3)};
    DisassembleRoutine(ctx, 0, &owner, size % 3 == 0);
    ASSERT_LE(image.decodePosition, std::max<uint16_t>(image.dataSize, owner.methodOffsets[0]));
    ASSERT_TRUE(image.codeMap.Test(image.decodePosition));
  }
};

TEST_F(RobustnessTest, DecoderSurvivesEveryCut) {
  const Bytes streams[] = {RandomStream(1, true, 0), RandomStream(2, false, 60),
                           RandomStream(3, false, 60)};
  for (const Bytes& stream : streams) {
    for (size_t size = 0; size <= stream.size(); ++size) {
      SCOPED_TRACE(size);
      const auto cut = static_cast<uint16_t>(size);
      for (uint16_t blockEnd : {cut, static_cast<uint16_t>(cut + 8)}) {
        DecodeCutOff(stream, size, blockEnd);
        if (HasFatalFailure()) return;
      }
    }
  }
}

// The whole walk over a script whose code block holds a random stream, with a class whose
// methods start at random places (one past the data) and an instance: with the blocks
// intact the listing always reaches "(return)"; a file cut anywhere still ends the walk.
TEST_F(RobustnessTest, WholeScriptSurvivesRandomCode) {
  const Bytes stream = RandomStream(4, true, 0);
  std::mt19937 rng(5);
  for (size_t size = 0; size <= stream.size(); size += 29) {
    SCOPED_TRACE(size);
    testkit::ScriptBuilder script;
    const uint16_t code = script.Code(Asm().Raw(Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(size))));
    const auto inCode = [&] { return static_cast<uint16_t>(code + (size ? rng() % size : 0)); };
    testkit::ObjectSpec cls;
    cls.name = "Thing";
    cls.values = {1, 2};
    cls.selectors = {4, 5};
    cls.methods = {{4, inCode()}, {5, inCode()}, {6, 0xFFF0}};
    script.Class(cls);
    testkit::ObjectSpec instance;
    instance.name = "aThing";
    instance.superclass = 0;
    instance.values = {3};
    instance.methods = {{4, inCode()}};
    script.Object(instance);
    script.Strings({"Hi"});
    script.Locals({1, 2, 3});
    script.End();
    dir.Put("script.005", script.File());
    DisassembleScript(ctx, dir.PathOf("script.005"), dir.PathOf("005.sca"));
    const std::string listing = dir.Read("005.sca");
    ASSERT_EQ(listing.rfind("(script 5)\n\n", 0), 0u);
    ASSERT_GE(listing.size(), 8u);
    ASSERT_EQ(listing.substr(listing.size() - 8), "(return)");

    // The same file cut off at a few places.
    const Bytes file = script.File();
    for (size_t cut = 1; cut < file.size(); cut += 1 + file.size() / 4) {
      dir.Put("script.005", Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut)));
      DisassembleScript(ctx, dir.PathOf("script.005"), dir.PathOf("005.sca"));
      ASSERT_EQ(dir.Read("005.sca").rfind("(script 5)\n\n", 0), 0u);
    }
  }
}

}  // namespace
}  // namespace vl::test
