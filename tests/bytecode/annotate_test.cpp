// What lofsa and lofss addresses are shown as: strings, local variables, instances and
// said specifications.
#include "base/format.hpp"
#include "bytecode_fixture.hpp"

namespace vl::test {
namespace {

using testkit::Bytes;
using testkit::SaidGroup;
using testkit::SaidOp;

struct AnnotateTest : BytecodeFixture {
  void SetUp() override {
    BytecodeFixture::SetUp();
    Resize(0x0400);
    Put(0x0120, {'H', 'i', 0, 'B', 'y', 'e', 0});
    image.strings = {0x0120, 0x0130};
    Put(0x0140, {0x01, 0x00, 0xFF, 0xFF, 0x34, 0x12, 0x00, 0x00});
    image.locals = {0x0140, 0x0148};
    // look / tree; [ (no operator) look; a group cut off by the end of the range.
    Put(0x0160, testkit::Concat({SaidGroup(0x102), SaidOp('/'), SaidGroup(0x304), {0xFF}}));
    Put(0x0166, testkit::Concat({SaidOp('['), {0xFA}, SaidGroup(0x102), {0xFF}}));
    Put(0x016B, {0x03, 0x04});
    image.said = {0x0160, 0x016C};
    Put(0x0180, {'f', 'i', 'r', 's', 't', 0, 's', 'e', 'c', 'o', 'n', 'd', 0, 't', 'h', 'i',
                 'r', 'd', 0, 'l', 'a', 't', 'e', 'r', 0});
    image.objects = {{0x0180, 0x0190}, {0x0186, 0x01A0}, {0x018D, 0x01B0}, {0x0193, 0x01B0}};
  }
};

TEST_F(AnnotateTest, AddressTexts) {
  struct Case {
    uint16_t address;
    const char* text;
  };
  const Case cases[] = {
      {0x0120, "\"Hi\" // String @ $0120"},
      {0x0121, "\"i\" // String @ $0121"},
      {0x0123, "\"Bye\" // String @ $0123"},
      {0x0122, "\"\" // String @ $0122"},
      {0x0130, ""},  // the end of a range is outside it
      {0x0142, "@local_0142 // Value:FFFF,65535"},
      {0x0144, "@local_0144 // Value:1234,4660"},
      {0x0141, "@local_0141 // Value:FF00,65280"},
      {0x0148, ""},
      {0x0160, "\"look\"/\"tree\" // said @ $0160"},
      {0x0162, "/\"tree\" // said @ $0162"},
      {0x0161, "\"vocgroup[754]\"\"tree\" // said @ $0161"},
      {0x0166, "[\"look\" // said @ $0166"},
      {0x016B, " // said @ $016B"},
      {0x0190, "{first} // Instance @ $0190"},
      {0x01B0, "{third} // Instance @ $01B0"},  // the first of two entries counts
      {0x01C0, ""},                             // a class: not in the object table
      {0x0000, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(AnnotateAddress(ctx, c.address), c.text);
  }
}

TEST_F(AnnotateTest, OnlyLocalSlotsAreRecorded) {
  for (uint16_t a : {0x0120, 0x0142, 0x0160, 0x0190, 0x01C0}) AnnotateAddress(ctx, a);
  for (uint32_t o = 0; o < 0x10000; ++o)
    EXPECT_EQ(refs.local.Test(static_cast<uint16_t>(o)), o == 0x0142) << o;
  for (uint32_t o = 0; o < 0x10000; ++o) ASSERT_FALSE(refs.global.Test(static_cast<uint16_t>(o)));
}

TEST_F(AnnotateTest, LofsaLines) {
  PutCode(0x0200, Asm()
                      .W("lofsa", {Absolute{0x0120}})
                      .W("lofss", {Absolute{0x01C0}})
                      .W("lofss", {Absolute{0x01A0}}));
  EXPECT_EQ(TextAt(0x0200), "\t\t    lofsa \"Hi\" // String @ $0120\n");
  EXPECT_EQ(TextAt(0x0203), "\t\t    lofss code_01C0\n");
  EXPECT_EQ(TextAt(0x0206), "\t\t    lofss {second} // Instance @ $01A0\n");
}

TEST_F(AnnotateTest, EmptyRangesNameNothing) {
  image.strings = image.locals = image.said = TRange{};
  image.objects.clear();
  for (uint16_t a : {0x0000, 0x0120, 0x0142, 0x0160, 0x0190}) EXPECT_EQ(AnnotateAddress(ctx, a), "") << a;
  EXPECT_FALSE(refs.local.Test(0x0142));
}

// Long texts are shown whole, and a text that runs into the end of the data ends there.
TEST_F(AnnotateTest, LongAndUnendedTexts) {
  const std::string longText(700, 'x');
  Put(0x0200, Bytes(longText.begin(), longText.end()));
  Put(0x0200 + 700, {0});
  image.strings = {0x0200, 0x0300};
  EXPECT_EQ(AnnotateAddress(ctx, 0x0200), "\"" + longText + "\" // String @ $0200");

  Resize(0x0603);
  Put(0x0600, {'e', 'n', 'd'});
  image.strings = {0x0600, 0x0700};
  EXPECT_EQ(AnnotateAddress(ctx, 0x0601), "\"nd\" // String @ $0601");
  image.objects = {{0x0602, 0x0700}};
  EXPECT_EQ(AnnotateAddress(ctx, 0x0700), "{d} // Instance @ $0700");
  // A said specification without its end byte stops at the end of the data.
  image.strings = {};
  image.said = {0x0600, 0xFFFF};
  Put(0x0600, {0x01, 0x02, 0xF0});
  EXPECT_EQ(AnnotateAddress(ctx, 0x0600), "\"look\" // said @ $0600");
}

// A string of 236 characters makes its annotation exactly 256 characters long, the edge
// where formatting leaves its small buffer; the strings on either side of it too are listed
// whole.
TEST_F(AnnotateTest, StringsAtTheFormattingEdgeAreListedWhole) {
  const uint16_t first = 0x0200;
  uint16_t at = first;
  Asm code;
  std::string expected;
  for (size_t length : {235, 236, 237}) {
    const std::string text(length, static_cast<char>('a' + length % 3));
    Put(at, testkit::Concat({Bytes(text.begin(), text.end()), {0}}));
    code.W("lofsa", {Absolute{at}});
    expected += "\t\t    lofsa \"" + text + "\" // String @ $" + Format("%04X", at) + "\n";
    at = static_cast<uint16_t>(at + length + 1);
  }
  image.strings = {first, at};
  PutCode(0x0500, code.Op("ret"));
  Procedure(0x0500);
  EXPECT_EQ(Listing(), expected + "\t\t    ret\n");
}

}  // namespace
}  // namespace vl::test
