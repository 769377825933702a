// Paths as the run forms them, for either platform's separator (the table runs on both),
// and the file system's answers for roots, trailing separators and names beyond ASCII.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.hpp"
#include "support/game_dir.hpp"

namespace vl::test {
namespace {

namespace fs = std::filesystem;

// Path forming is checked first as plain text, with the separator passed in, so drive, share and
// POSIX shapes need no such folders to exist. The later tests work in a real folder: they convert
// between UTF-8 text and file system paths, ask what is a directory, change the process's current
// directory, and finally make a whole run in a folder with a non-ASCII name. The script loop is
// stateful: each turn may shorten the folder texts it is given, so results depend on the turns
// before.
TEST(PathForming, ScriptLoopTrimsOneSeparatorPerTurn) {
  const struct {
    char separator;
    std::string game, output;
    std::string script999, listing999, script998, gameAfter;
  } cases[] = {
      // Windows: the shapes a user types or the folder dialog gives.
      {'\\', "C:\\GAMES\\KQ", "D:\\out",
       "C:\\GAMES\\KQ\\script.999", "D:\\out\\999.sca", "C:\\GAMES\\KQ\\script.998", "C:\\GAMES\\KQ"},
      {'\\', "C:\\game\\", "D:\\out\\",
       "C:\\game\\script.999", "D:\\out\\999.sca", "C:\\game\\script.998", "C:\\game"},
      {'\\', "C:\\game\\\\", "D:\\out\\\\",  // two trailing: doubled for script 999 only
       "C:\\game\\\\script.999", "D:\\out\\\\999.sca", "C:\\game\\script.998", "C:\\game"},
      {'\\', "C:\\", "D:\\out\\",  // a drive root loses its backslash, the path keeps one
       "C:\\script.999", "D:\\out\\999.sca", "C:\\script.998", "C:"},
      {'\\', "C:\\game/", "D:\\",  // only the platform's separator is trimmed
       "C:\\game/\\script.999", "D:\\999.sca", "C:\\game/\\script.998", "C:\\game/"},
      {'\\', "\\\\server\\share\\", "\\\\server\\share",
       "\\\\server\\share\\script.999", "\\\\server\\share\\999.sca",
       "\\\\server\\share\\script.998", "\\\\server\\share"},
      // POSIX.
      {'/', "/games/kq/", "/out", "/games/kq/script.999", "/out/999.sca", "/games/kq/script.998",
       "/games/kq"},
      {'/', "/games//", "/out//", "/games//script.999", "/out//999.sca", "/games/script.998",
       "/games"},
      {'/', "/", "/", "/script.999", "/999.sca", "/script.998", ""},
      {'/', "games\\", "out", "games\\/script.999", "out/999.sca", "games\\/script.998", "games\\"},
  };
  for (const auto& c : cases) {
    std::string game = c.game;
    std::string output = c.output;
    // Both texts are changed in place, and the trim comes before the join. "C:\game\\" loses one
    // backslash and is joined with another, so script 999 still shows two; the next turn trims the
    // other and script 998 shows one.
    const platform::TScriptPaths first = platform::NextScriptPaths(game, output, 999, c.separator);
    EXPECT_EQ(first.script, c.script999) << c.game;
    EXPECT_EQ(first.listing, c.listing999) << c.output;
    const platform::TScriptPaths second = platform::NextScriptPaths(game, output, 998, c.separator);
    EXPECT_EQ(second.script, c.script998) << c.game;
    EXPECT_EQ(game, c.gameAfter) << c.game;
    // An unsigned counter cannot go below zero, so the loop stops at 1 and the check below takes
    // script 0 itself. By now the text must have stopped changing, even where it is empty, as it
    // is for "/".
    for (unsigned n = 997; n > 0; --n) platform::NextScriptPaths(game, output, n, c.separator);
    EXPECT_EQ(platform::NextScriptPaths(game, output, 0, c.separator).script,
              platform::JoinPath(c.gameAfter, "script.000", c.separator))
        << "each turn trims at most one: " << c.game;

    // The list forms every turn's paths as the loop does, and leaves the texts as it does.
    std::string listGame = c.game, listOutput = c.output;
    // Fresh copies are needed because the turns above have already trimmed game and output, and
    // because the list and the loop each change the texts they are given.
    std::string loopGame = c.game, loopOutput = c.output;
    const platform::TScriptPathList list(listGame, listOutput, c.separator);
    // The count must go down from 999: a path depends on how many turns came before it, not on its
    // number alone.
    for (int n = 999; n >= 0; --n) {
      const platform::TScriptPaths turn =
          platform::NextScriptPaths(loopGame, loopOutput, static_cast<unsigned>(n), c.separator);
      // A fatal check, so one wrong rule does not report up to a thousand mismatches for the same
      // row.
      ASSERT_EQ(list.Script(static_cast<unsigned>(n)), turn.script) << c.game << " " << n;
      ASSERT_EQ(list.Listing(static_cast<unsigned>(n)), turn.listing) << c.output << " " << n;
    }
    EXPECT_EQ(listGame, loopGame);
    EXPECT_EQ(listOutput, loopOutput);
  }
}

TEST(PathForming, JoinKeepsTheFolderAsItStands) {
  // The vocabulary listings and the class scripts use the untrimmed folder texts.
  EXPECT_EQ(platform::JoinPath("C:\\game\\", "script.009", '\\'), "C:\\game\\\\script.009");
  // The script loop turns the same "D:\" into a single backslash, because it trims first; a plain
  // join adds its separator whatever the folder ends with.
  EXPECT_EQ(platform::JoinPath("D:\\", "vocab997.txt", '\\'), "D:\\\\vocab997.txt");
  // An empty folder still gets the separator, which is how the loop's "/" row, trimmed to nothing,
  // yields "/script.999".
  EXPECT_EQ(platform::JoinPath("", "script.001", '\\'), "\\script.001");
  EXPECT_EQ(platform::JoinPath("/g/", "script.009", '/'), "/g//script.009");
  // Without a third argument the join uses the platform's own separator.
  EXPECT_EQ(platform::JoinPath("dir", "x"), "dir" + std::string(1, kPathSeparator) + "x");
}

TEST(PlatformPaths, RootsAndTrailingSeparatorsNameDirectories) {
  GameDir dir;
  dir.Put("file.txt", {'x'});
  const std::string sep(1, platform::kSeparator);
  // The root comes from the test folder's own path, so it is one that exists on whatever drive the
  // test runs.
  const std::string root = platform::TextFromPath(platform::PathFromText(dir.Path()).root_path());
  // Fatal, because back() on an empty string is undefined.
  ASSERT_FALSE(root.empty());
  EXPECT_EQ(root.back(), platform::kSeparator) << root;  // "/" or "C:\"
  const struct {
    std::string text;
    bool exists;
  } cases[] = {
      {dir.Path(), true},
      {dir.Path() + sep, true},
      {dir.Path() + sep + sep, true},
      {root, true},
      {dir.PathOf("file.txt"), false},
      {dir.PathOf("file.txt") + sep, false},
      {dir.PathOf("missing"), false},
      {"", false},
  };
  // A trailing separator must not turn a file into a directory, nor may an empty text stand for
  // the current one.
  for (const auto& c : cases) EXPECT_EQ(platform::DirectoryExists(c.text), c.exists) << c.text;
}

TEST(PlatformPaths, CurrentDirectoryKeepsASeparatorOnlyAtARoot) {
  GameDir dir;
  // The current directory belongs to the whole process, so it is kept here and put back before the
  // checks, leaving later tests where they expect to be.
  const fs::path before = fs::current_path();
  const fs::path root = platform::PathFromText(dir.Path()).root_path();
  fs::current_path(platform::PathFromText(dir.Path()));
  const std::string here = platform::CurrentDirectory();
  fs::current_path(root);
  const std::string atRoot = platform::CurrentDirectory();
  fs::current_path(before);
  // Texts are compared, not folders, so the test folder's path must be spelled as the system
  // reports it.
  EXPECT_EQ(here, dir.Path());
  EXPECT_EQ(atRoot, platform::TextFromPath(root));
}

// A game folder and file names beyond ASCII, held as UTF-8 texts: found, read, listed into
// and named in messages as typed.
TEST(PlatformPaths, NamesBeyondAsciiWorkThroughout) {
  GameDir dir;
  const std::string folder = dir.PathOf("Spiele Über 日本");
  EXPECT_EQ(platform::TextFromPath(platform::PathFromText(folder)), folder);
  // Nothing has created the folder yet; the WriteFile calls below do, which the later
  // DirectoryExists check relies on.
  EXPECT_FALSE(platform::DirectoryExists(folder));
  VocabSet vocab;
  vocab.classScripts = {7};  // missing: its warning names the folder
  for (const auto& [name, bytes] :
       std::vector<std::pair<std::string, Bytes>>{{"VOCAB.000", testkit::WordListFile(vocab.words)},
                                                  {"VOCAB.996", testkit::ClassTableFile(vocab.classScripts)},
                                                  {"VOCAB.997", testkit::SelectorFile(vocab.selectors)},
                                                  {"VOCAB.999", testkit::KernelFile(vocab.kernels)},
                                                  {"Ünïcødé.txt", {'u', '8'}}})
    testkit::WriteFile(platform::JoinPath(folder, name), bytes);
  // A script holding only its end is enough to make the run produce 004.sca.
  testkit::ScriptBuilder s;
  s.End();
  testkit::WriteFile(platform::JoinPath(folder, "script.004"), s.File());
  ASSERT_TRUE(platform::DirectoryExists(folder));

  const platform::TFolderSource source(folder);
  // Only ASCII letters change case here; Ü, ï, ø and é are asked for exactly as stored, so the
  // lookup need not fold them.
  const auto file = source.Read("ÜNïCøDé.TXT", kWholeFile, nullptr);  // the ASCII letters differ
  ASSERT_TRUE(file);
  EXPECT_EQ(std::string(file->bytes.begin(), file->bytes.end()), "u8");

  // The same folder is game and output, so the listings land beside the files being read.
  const RunResult r = test::Run(folder, folder);
  EXPECT_EQ(r.outcome, roCompleted);
  // The whole vector is compared: script 7, named by the class table, is the one absence reported,
  // though nearly all other script numbers have no file either.
  EXPECT_EQ(r.messages, std::vector<std::string>{"** Warning: Unable to open file " +
                                                 platform::JoinPath(folder, "script.007") +
                                                 " for reading!"});
  // The run counts down from 999 and announces a script even when its file is absent.
  EXPECT_EQ(r.statuses.front(), "Disassembling: " + platform::JoinPath(folder, "script.999"));
  // The text goes through PathFromText because on Windows a path built straight from a narrow
  // string is not read as UTF-8.
  EXPECT_TRUE(fs::exists(platform::PathFromText(platform::JoinPath(folder, "004.sca"))));
  EXPECT_TRUE(fs::exists(platform::PathFromText(platform::JoinPath(folder, "vocab997.txt"))));
}

}  // namespace
}  // namespace vl::test
