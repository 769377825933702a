// The steps every vocabulary reader shares: opening the resource, the header check,
// creating and writing the listing, and files that end before what they announce.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/files.hpp"
#include "support/game_dir.hpp"
#include "vocab/vocab_readers.hpp"

namespace vl::test {
namespace {

using testkit::Bytes;

struct Reader {
  const char* number;  // "000", ...
  std::function<bool(const TRunContext&, TVocabTables&)> read;
  std::function<size_t(const TVocabTables&)> count;
  Bytes goodFile;
};

std::vector<Reader> Readers() {
  return {
      {"000", ReadWordList, [](const TVocabTables& t) { return t.words.size(); },
       testkit::WordListFile({{"look", 0x25}})},
      {"996", ReadClassTable, [](const TVocabTables& t) { return t.classes.size(); },
       testkit::ClassTableFile({0})},
      {"997", ReadSelectorNames, [](const TVocabTables& t) { return t.selectors.size(); },
       testkit::SelectorFile({"species", "name"})},
      {"999", ReadKernelNames, [](const TVocabTables& t) { return t.kernels.size(); },
       testkit::KernelFile({"Load"})},
      {"900", ReadWordList900, [](const TVocabTables& t) { return t.words.size(); },
       testkit::WordList900File({{"look", 0x25}})},
  };
}

struct Attempt {
  bool ok = false;
  std::vector<std::string> messages;
  size_t count = 0;
};

// The reader's good file under `inputName` (its own name unless given), and the script 0
// that the class table's good file names. That script is given in upper case, so it is
// also found by the lookup that ignores case.
void PutGoodFiles(const GameDir& game, const Reader& r, std::string inputName = {}) {
  if (inputName.empty()) inputName = std::string("VOCAB.") + r.number;
  game.Put(inputName, r.goodFile);
  testkit::ScriptBuilder s;
  s.End();
  game.Put("SCRIPT.000", s.File());
}

std::string ListingName(const Reader& r) { return std::string("vocab") + r.number + ".txt"; }

Attempt Read(const Reader& r, const GameDir& game, const std::string& output, const std::string& fullListing = {}) {
  TRunContext run;
  const LiveFolderSource source(game.Path());
  run.Source = &source;
  run.OpenOutput = platform::CreateFileOutput;
  if (!fullListing.empty()) FailWritesTo(run, fullListing);
  run.GameDirectory = game.Path();
  run.OutputDirectory = output;
  Attempt a;
  run.OnMessage = [&](const std::string& m) { a.messages.push_back(m); };
  TVocabTables tables;
  a.ok = r.read(run, tables);
  a.count = r.count(tables);
  return a;
}

TEST(VocabReaderSteps, MissingFileGivesMessageA) {
  for (const Reader& r : Readers()) {
    GameDir dir;
    const Attempt a = Read(r, dir, dir.Path());
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.messages, std::vector<std::string>{std::string("** Error: Unable to open file 'VOCAB.") +
                                                   r.number + "' for reading!"});
    EXPECT_FALSE(dir.Exists(std::string("vocab") + r.number + ".txt"));
  }
}

TEST(VocabReaderSteps, DirectoryInPlaceOfTheFileGivesMessageA) {
  for (const Reader& r : Readers()) {
    GameDir dir;
    const std::string folder = dir.PathOf(std::string("VOCAB.") + r.number);
    std::filesystem::create_directory(folder);
    const Attempt a = Read(r, dir, dir.Path());
    EXPECT_FALSE(a.ok);
    // The folder is named, and passed over; then the reader's own message.
    EXPECT_EQ(a.messages, (std::vector<std::string>{
                              "** Warning: " + folder + " is not a regular file; it is passed over!",
                              std::string("** Error: Unable to open file 'VOCAB.") + r.number + "' for reading!"}));
  }
}

TEST(VocabReaderSteps, BadHeaderGivesMessageBAndNoListing) {
  const Bytes headers[] = {{}, {0x86}, {0x86, 0x01}, {0x00, 0x86}, {0x87, 0x00, 0x00, 0x00}};
  for (const Reader& r : Readers()) {
    for (const Bytes& file : headers) {
      GameDir dir;
      dir.Put(std::string("VOCAB.") + r.number, file);
      const Attempt a = Read(r, dir, dir.Path());
      EXPECT_FALSE(a.ok);
      EXPECT_EQ(a.messages, std::vector<std::string>{std::string("** Error: File 'VOCAB.") +
                                                     r.number + "' is not a Vocab file!"});
      EXPECT_FALSE(dir.Exists(std::string("vocab") + r.number + ".txt"));
    }
  }
}

TEST(VocabReaderSteps, ListingThatCannotBeCreatedGivesMessageCAndEmptyTable) {
  for (const Reader& r : Readers()) {
    GameDir dir;
    PutGoodFiles(dir, r);
    // Once a folder stands where the listing goes, once the output folder is missing.
    std::filesystem::create_directory(dir.PathOf(ListingName(r)));
    for (const std::string& output : {dir.Path(), dir.PathOf("no-such-folder")}) {
      const Attempt a = Read(r, dir, output);
      EXPECT_FALSE(a.ok);
      EXPECT_EQ(a.count, 0u);
      EXPECT_EQ(a.messages, std::vector<std::string>{std::string("** Error: Unable to open file 'VOCAB") +
                                                     r.number + ".TXT' for writing!"});
    }
  }
}

TEST(VocabReaderSteps, ListingThatCannotBeWrittenFailsTheReader) {
  for (const Reader& r : Readers()) {
    GameDir dir;
    PutGoodFiles(dir, r);
    const Attempt a = Read(r, dir, dir.Path(), dir.PathOf(ListingName(r)));
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.count, 0u);
    EXPECT_EQ(a.messages, std::vector<std::string>{std::string("** Error: Unable to write file 'vocab") +
                                                   r.number + ".txt'!"});
  }
}

TEST(VocabReaderSteps, GoodFilesSucceedSilentlyAndInputNamesIgnoreCase) {
  for (const Reader& r : Readers()) {
    GameDir dir;
    PutGoodFiles(dir, r, std::string("vocab.") + r.number);
    const Attempt a = Read(r, dir, dir.Path());
    EXPECT_TRUE(a.ok) << r.number;
    EXPECT_TRUE(a.messages.empty()) << r.number;
    EXPECT_EQ(a.count, 1u + (std::string(r.number) == "997")) << r.number;
  }
}

TEST(VocabReaderSteps, TruncatedFilesReadMissingBytesAsZero) {
  struct Case {
    const char* number;
    Bytes file;
    std::string listing;
  };
  const std::string h997 = "Vocab.997 Listing\r\n=================\r\n\r\nTotal Selectors: ";
  const std::string h999 = "Vocab.999 Listing\r\n=================\r\n\r\nTotal Kernels: ";
  Bytes cutName = testkit::SelectorFile({"species", "name"});
  cutName.resize(cutName.size() - 2);  // "name" loses "me"
  const Case cases[] = {
      // Header only: the count word reads as 0, so one selector with offset 0, whose
      // length word is the count word itself (0).
      {"997", testkit::VocabHeader(), h997 + "1\r\n\r\n0   : \r\n"},
      {"997", cutName, h997 + "2\r\n\r\n0   : species\r\n1   : na\r\n"},
      // Three kernels announced, none present: offsets read as 0 lead to the count word 3
      // as a length and then to the bytes past the end.
      {"999", Bytes{0x86, 0x00, 0x03, 0x00}, h999 + "3\r\n\r\n0    : \r\n1    : \r\n2    : \r\n"},
  };
  for (const Case& c : cases) {
    GameDir dir;
    dir.Put(std::string("VOCAB.") + c.number, c.file);
    const Reader r = std::string(c.number) == "997" ? Readers()[2] : Readers()[3];
    const Attempt a = Read(r, dir, dir.Path());
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(dir.Read(std::string("vocab") + c.number + ".txt"), c.listing);
  }
}

}  // namespace
}  // namespace vl::test
