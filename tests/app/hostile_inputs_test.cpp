// Whole runs over hostile game folders, each made small with the builders: what the run
// says, its exit code, and the bounds its output and memory keep to relative to its input.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/format.hpp"
#include "cli_runner.hpp"
#include "heap_meter.hpp"
#include "platform/files.hpp"
#include "support/game_dir.hpp"

namespace vl::test {
namespace {

namespace fs = std::filesystem;
using testkit::Absolute;
using testkit::Asm;
using testkit::ObjectSpec;
using testkit::ScriptBuilder;

uint64_t FolderBytes(const std::string& folder) {
  uint64_t total = 0;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file()) total += entry.file_size();
  return total;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// A class whose property count word is 3 (65,535 properties) and an instance whose word is
// 0 (65,532), in as few bytes as the builder makes them.
Bytes WrappedPropertyCounts() {
  ScriptBuilder s;
  const uint16_t cls = s.Class({"", 0, 0xFFFF, {}, {}, {}});
  s.Patch(static_cast<uint16_t>(cls + 10), 3);
  const uint16_t obj = s.Object({"", 0, 0xFFFF, {}, {}, {}});
  s.Patch(static_cast<uint16_t>(obj + 10), 0);
  s.End();
  return s.File();
}

// An instance with 2,000 methods that all start at one routine of 4,000 instructions.
Bytes ManyMethodsOneRoutine() {
  ScriptBuilder s;
  Asm code;
  for (int i = 0; i < 4000; ++i) code.Op("push0");
  code.Op("ret");
  const uint16_t routine = s.Code(code);
  ObjectSpec many{"many", 0, 0xFFFF, {}, {}, {}};
  many.methods.assign(2000, {9, routine});
  s.Object(many);
  s.End();
  return s.File();
}

// A name file (VOCAB.997 or, with the count itself, VOCAB.999) whose 4,000 offsets all name
// one record of 1,000 characters.
Bytes OneRecordNames(uint16_t countWord) {
  Bytes out = testkit::VocabHeader();
  testkit::PutWord(out, countWord);
  const auto record = static_cast<uint16_t>(2 + 2 * 4000);
  for (int i = 0; i < 4000; ++i) testkit::PutWord(out, record);
  testkit::PutWord(out, 1000);
  out.resize(out.size() + 1000, 'n');
  return out;
}

// 3,000 lofsa instructions naming one string of 3,000 characters.
Bytes OneStringQuotedThousandsOfTimes() {
  ScriptBuilder s;
  const uint16_t text = s.Strings({std::string(3000, 's')});
  Asm code;
  for (int i = 0; i < 3000; ++i) code.Op("lofsa", {Absolute{text}}, testkit::Form::Word);
  code.Op("ret");
  s.Code(code);
  s.End();
  return s.File();
}

// Class 0 in a script of 64 KB whose property count, 65,535, reaches far past the file.
Bytes ClassReachingPastItsFile() {
  ScriptBuilder s;
  const uint16_t cls = s.Class({"Wide", 0, 0xFFFF, {}, {}, {}});
  s.Patch(static_cast<uint16_t>(cls + 10), 0xFFFF);
  s.End();
  s.Raw(Bytes(0xFFFF - s.Data().size(), 7));
  return s.File();
}

// Classes 0 to 1,199 in one script, each with a property count of 65,535: every template
// reaches over the rest of the file.
Bytes ManyClassesReachingPastTheirFile() {
  ScriptBuilder s;
  for (uint16_t n = 0; n < 1200; ++n) {
    const uint16_t cls = s.Class({"", n, 0xFFFF, {}, {}, {}});
    s.Patch(static_cast<uint16_t>(cls + 10), 0xFFFF);
  }
  s.End();
  return s.File();
}

// 2,400 instances of class 0, each of which loads the class's template.
Bytes ManyInstances() {
  ScriptBuilder s;
  for (int i = 0; i < 2400; ++i) s.Object({"", 0, 0, {}, {}, {}});
  s.End();
  return s.File();
}

Bytes EndOnly() {
  ScriptBuilder s;
  s.End();
  return s.File();
}

Bytes BadDeclarationId() {
  ScriptBuilder s;
  s.Class({"bad", 0, 0xFFFF, {}, {}, {}, 0x1235});
  s.End();
  return s.File();
}

struct HostileCase {
  const char* what;
  std::function<void(const GameDir& game, const GameDir& out)> make;
  std::vector<std::string> options;
  // Expected standard error, one entry a line; "{game}" and "{out}" stand for the folders,
  // "{sep}" for the path separator.
  std::vector<std::string> messages;
  int exitCode;
  uint64_t outputPerInputByte;  // the listings together stay within this many bytes per
                                // input byte, plus 8 KiB for the fixed vocabulary
};

const std::string kMissing = "The game is missing files! Cannot disassemble!";
const std::string kListingLost = "** Error: A vocabulary listing could not be written; no script is disassembled!";
const std::string kLeftAlone = "; a listing is only ever written as a regular file, so it is left as it is!";

std::string Limit(uint64_t inputBytes) {
  return std::to_string(ListingLimit(inputBytes));
}

const std::vector<HostileCase>& Cases() {
  static const std::vector<HostileCase> cases = {
      {"property count word below 4",
       [](const GameDir& g, const GameDir&) { g.Put("script.005", WrappedPropertyCounts()); },
       {}, {}, 0, 4},
      {"2,000 methods starting at one routine",
       [](const GameDir& g, const GameDir&) { g.Put("script.005", ManyMethodsOneRoutine()); },
       {}, {}, 0, 24},
      {"2,400 instances of a class whose property count reaches past its file",
       [](const GameDir& g, const GameDir&) {
         g.Put("VOCAB.996", testkit::ClassTableFile({1}));
         g.Put("script.001", ClassReachingPastItsFile());
         g.Put("script.005", ManyInstances());
       },
       {}, {}, 0, 2},
      {"1,200 classes of one script whose property counts reach past it",
       [](const GameDir& g, const GameDir&) {
         g.Put("VOCAB.996", testkit::ClassTableFile(std::vector<uint16_t>(1200, 1)));
         g.Put("script.001", ManyClassesReachingPastTheirFile());
       },
       {}, {}, 0, 8},
      {"VOCAB.997 whose offsets all name one long record",
       [](const GameDir& g, const GameDir&) { g.Put("VOCAB.997", OneRecordNames(3999)); },
       {},
       {"** Warning: Listing 'vocab997.txt' cut short at its limit of " + Limit(2 + 2 + 8000 + 2 + 1000) +
        " bytes!"},
       3, 64},
      {"VOCAB.999 whose offsets all name one long record",
       [](const GameDir& g, const GameDir&) { g.Put("VOCAB.999", OneRecordNames(4000)); },
       {},
       {"** Warning: Listing 'vocab999.txt' cut short at its limit of " + Limit(2 + 2 + 8000 + 2 + 1000) +
        " bytes!"},
       3, 64},
      {"one string quoted by 3,000 instructions",
       [](const GameDir& g, const GameDir&) { g.Put("script.005", OneStringQuotedThousandsOfTimes()); },
       {},
       {"** Warning: Listing {out}{sep}005.sca cut short at its limit of " +
        Limit(OneStringQuotedThousandsOfTimes().size()) + " bytes!"},
       3, 64},
#if !defined(_WIN32)  // FIFOs and devices are POSIX file system entries
      {"FIFO named script.005",
       [](const GameDir& g, const GameDir&) { ASSERT_EQ(::mkfifo(g.PathOf("script.005").c_str(), 0600), 0); },
       {}, {"** Warning: {game}{sep}script.005 is not a regular file; it is passed over!"}, 0, 1},
      {"FIFO named VOCAB.997",
       [](const GameDir& g, const GameDir&) {
         fs::remove(g.PathOf("VOCAB.997"));
         ASSERT_EQ(::mkfifo(g.PathOf("VOCAB.997").c_str(), 0600), 0);
       },
       {},
       {"** Warning: {game}{sep}VOCAB.997 is not a regular file; it is passed over!",
        "** Error: Unable to open file 'VOCAB.997' for reading!", kMissing},
       1, 1},
      {"endless device named script.005",
       [](const GameDir& g, const GameDir&) { fs::create_symlink("/dev/zero", g.PathOf("script.005")); },
       {}, {"** Warning: {game}{sep}script.005 is not a regular file; it is passed over!"}, 0, 1},
      {"000.sca a link to a full device",
       [](const GameDir& g, const GameDir& o) {
         g.Put("script.000", EndOnly());
         fs::create_symlink("/dev/full", o.PathOf("000.sca"));
       },
       {}, {"** Error: {out}{sep}000.sca is a symbolic link" + kLeftAlone}, 3, 1},
      {"000.sca a link to a full device, quiet",
       [](const GameDir& g, const GameDir& o) {
         g.Put("script.000", EndOnly());
         fs::create_symlink("/dev/full", o.PathOf("000.sca"));
       },
       {"-q"}, {}, 3, 1},
#endif
      {"a folder where 000.sca goes",
       [](const GameDir& g, const GameDir& o) {
         g.Put("script.000", EndOnly());
         fs::create_directory(o.PathOf("000.sca"));
       },
       {}, {"** Error: Unable To Open Output File: {out}{sep}000.sca.sc!"}, 3, 1},
      {"a folder where vocab997.txt goes",
       [](const GameDir&, const GameDir& o) { fs::create_directory(o.PathOf("vocab997.txt")); },
       {}, {"** Error: Unable to open file 'VOCAB997.TXT' for writing!", kListingLost}, 3, 1},
      {"script of 70,000 bytes",
       [](const GameDir& g, const GameDir&) {
         Bytes file = EndOnly();
         file.resize(70000, 0);
         g.Put("script.005", file);
       },
       {}, {"** Warning: {game}{sep}script.005 is longer than 65537 bytes; only its first 65537 are listed!"}, 0, 1},
      {"VOCAB.996 of 70,000 bytes",
       [](const GameDir& g, const GameDir&) {
         Bytes file = testkit::ClassTableFile(std::vector<uint16_t>(17500, 1));
         file.resize(70000, 0);
         g.Put("VOCAB.996", file);
         g.Put("script.001", EndOnly());
       },
       {}, {"** Warning: File 'VOCAB.996' is longer than 65537 bytes; only its first 16383 classes are read!"}, 0, 8},
      {"declaration ID not 0x1234",
       [](const GameDir& g, const GameDir&) { g.Put("script.005", BadDeclarationId()); },
       {}, {"** Error at 0004: Class/Object ID not 0x1234!"}, 0, 1},
      {"declaration ID not 0x1234, quiet",
       [](const GameDir& g, const GameDir&) { g.Put("script.005", BadDeclarationId()); },
       {"-q"}, {}, 0, 1},
  };
  return cases;
}

std::string WithFolders(std::string text, const GameDir& game, const GameDir& out) {
  for (const auto& [mark, path] : {std::pair{std::string("{game}"), game.Path()}, {"{out}", out.Path()},
                                   {"{sep}", std::string(1, kPathSeparator)}})
    for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), path);
  return text;
}

TEST(HostileInputs, EachIsReportedAndStaysInBounds) {
  for (const HostileCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    GameDir game;
    GameDir out;
    VocabSet{}.WriteTo(game);
    c.make(game, out);
    const uint64_t input = FolderBytes(game.Path());

    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-g", "sci0", "-o", out.Path(), game.Path()});
    const size_t heapBefore = HeapInUse();
    ResetHeapPeak();
    const Outcome o = Cli(args);
    const size_t heapUsed = HeapPeak() - heapBefore;

    std::vector<std::string> expected;
    for (const std::string& m : c.messages) expected.push_back(WithFolders(m, game, out));
    EXPECT_EQ(Lines(o.err), expected);
    EXPECT_EQ(o.code, c.exitCode);
    EXPECT_LE(FolderBytes(out.Path()), c.outputPerInputByte * input + 8192) << "input " << input;
    // A run holds its input a few times over (read, held, listed) and a fixed working set.
    EXPECT_LE(heapUsed, 8 * input + (1u << 20)) << "input " << input;
  }
}

}  // namespace
}  // namespace vl::test
