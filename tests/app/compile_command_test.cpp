// vesperline compile, and the round trip that --source runs: source with errors writes
// nothing and exits 65; a new selector's vocabulary is written beside the script; an edited
// routine of the shared real game compiles to a patch that lists with that change and no
// other; the real game's and the samples' sources compile back.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli_runner.hpp"
#include "support/game_dir.hpp"

namespace vl::test {
namespace {

namespace fs = std::filesystem;

const fs::path kRealGame = "/work/shared/games/betrayed-alliance-1/extracted";

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

TEST(CompileCommand, SourceWithErrorsWritesNothingAndExits65) {
  GameDir game, sources, output;
  VocabSet{}.WriteTo(game);
  WriteText(sources.PathOf("good.sc"), "(script# 3)\n(procedure (p) (Load 1))\n");
  WriteText(sources.PathOf("bad.sc"), "(script# 4)\n(procedure (p)\n    (Frob 1)\n    (break))\n");
  const Outcome o = Cli({"compile", game.Path(), sources.Path(), "-o", output.Path()});
  EXPECT_EQ(o.code, 65);
  EXPECT_NE(o.err.find(sources.PathOf("bad.sc") + ":3:6: error: unknown name 'Frob'"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find(sources.PathOf("bad.sc") + ":4:5: error: 'break' outside a loop"), std::string::npos) << o.err;
  // The good file is written; nothing of the bad one.
  EXPECT_TRUE(output.Exists("script.003"));
  EXPECT_FALSE(output.Exists("script.004"));
  EXPECT_EQ(output.Files().size(), 1u);
}

TEST(CompileCommand, Sci2WritesScriptAndHeap) {
  const char* root = std::getenv("VESPERLINE_SOURCE_DIR");
  if (!root) GTEST_SKIP() << "VESPERLINE_SOURCE_DIR is not set";
  GameDir sources, output;
  WriteText(sources.PathOf("3.sc"), "(script# 3)\n(procedure (p) (return 1))\n");
  const Outcome o = Cli({"compile", (fs::path(root) / "samples" / "game-sci2").string(), sources.PathOf("3.sc"), "-o", output.Path()});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_TRUE(output.Exists("3.scr"));
  EXPECT_TRUE(output.Exists("3.hep"));
}

TEST(CompileCommand, NewSelectorGetsTheNextNumberAndItsVocabulary) {
  GameDir game, sources;
  VocabSet{}.WriteTo(game);
  WriteText(sources.PathOf("3.sc"), "(script# 3)\n(procedure (p param1) (param1 frobnicate: 1))\n");
  const Outcome o = Cli({"compile", game.Path(), sources.PathOf("3.sc")});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_NE(o.err.find("new selector frobnicate = 6"), std::string::npos) << o.err;
  // Beside the script, in the game folder (the default output).
  EXPECT_TRUE(game.Exists("script.003"));
  const std::string vocab = game.Read("vocab.997");
  EXPECT_EQ(Bytes(vocab.begin(), vocab.end()),
            testkit::SelectorFile({"species", "superClass", "-info-", "name", "x", "y", "frobnicate"}));
}

TEST(CompileCommand, EditedRoutineOfTheRealGameListsWithOnlyThatChange) {
  if (!fs::exists(kRealGame)) GTEST_SKIP() << "the shared real game is absent";
  GameDir copy, decompiled, before, after;
  for (const auto& entry : fs::directory_iterator(kRealGame)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    copy.Put(entry.path().filename().string(), Bytes(bytes.begin(), bytes.end()));
  }
  ASSERT_EQ(Cli({"-g", "sci0", "--source", "-q", copy.Path(), "-o", decompiled.Path()}).code, 0);
  std::string source = decompiled.Read("src/045.sc");
  const std::string from = "What if they", to = "What of they";
  const size_t at = source.find(from);
  ASSERT_NE(at, std::string::npos);
  source.replace(at, from.size(), to);
  WriteText(decompiled.PathOf("045.sc"), source);
  ASSERT_EQ(Cli({"-g", "sci0", "-q", copy.Path(), "-o", before.Path()}).code, 0);
  const Outcome compiled = Cli({"compile", "-g", "sci0", copy.Path(), decompiled.PathOf("045.sc")});
  ASSERT_EQ(compiled.code, 0) << compiled.err;
  ASSERT_EQ(Cli({"-g", "sci0", "-q", copy.Path(), "-o", after.Path()}).code, 0);
  const auto a = before.Files(), b = after.Files();
  ASSERT_EQ(a.size(), b.size());
  for (const auto& [name, text] : a) {
    if (name != "045.sca") {
      EXPECT_EQ(text, b.at(name)) << name;
      continue;
    }
    // Line by line: only the lines that show the string differ, and each shows it changed.
    std::istringstream x(text), y(b.at(name));
    std::string lx, ly;
    int changed = 0;
    while (std::getline(x, lx) && std::getline(y, ly)) {
      if (lx == ly) continue;
      ++changed;
      EXPECT_NE(lx.find(from), std::string::npos) << lx;
      EXPECT_NE(ly.find(to), std::string::npos) << ly;
    }
    EXPECT_GE(changed, 1);
    EXPECT_FALSE(std::getline(x, lx) || std::getline(y, ly));
  }
}

TEST(CompileBack, RealGameAndSamples) {
  struct Game {
    fs::path folder;
    TSciVersion version;
    uint64_t scripts;    // compiled back
    uint64_t identical;  // routines that come back identical, at least
    uint64_t scriptsIdentical;  // whole scripts that come back identical, at least
  };
  const char* root = std::getenv("VESPERLINE_SOURCE_DIR");
  const std::vector<Game> games = {
      // Said specs stepped token by token, relocated data words written as what they name,
      // objects where their code stands, a said spec stored twice written twice.
      {kRealGame, svSci0, 129, 1162, 128},
      {root ? fs::path(root) / "samples" / "game" : fs::path(), svSci0, 4, 0, 0},
      {root ? fs::path(root) / "samples" / "game-sci11" : fs::path(), svSci11, 4, 0, 0},
      {root ? fs::path(root) / "samples" / "game-sci2" : fs::path(), svSci2, 4, 0, 0},
  };
  for (const Game& g : games) {
    if (g.folder.empty() || !fs::exists(g.folder)) continue;
    GameDir output;
    TRunState state;
    state.SetVersion(g.version);
    state.WritesSource = true;
    ASSERT_EQ(test::Run(state, g.folder.string(), output.Path()).outcome, roCompleted);
    const decompile::TSourceStats& stats = state.SourceStats();
    EXPECT_EQ(stats.backScripts, g.scripts) << g.folder;
    EXPECT_GE(stats.backRoutinesIdentical, g.identical) << g.folder;
    EXPECT_GE(stats.backScriptsIdentical, g.scriptsIdentical) << g.folder;
    if (g.scripts == 0) continue;
    EXPECT_EQ(stats.backRoutines, stats.routines) << g.folder;
    // Every routine that does not come back identical is marked, in a script that compiled.
    static const char* const kFailed = "; compile back: does not compile: ";
    size_t marks = 0, failed = 0;
    for (const auto& [name, text] : FolderFiles(fs::path(output.Path()) / "src")) {
      for (size_t p = text.find("; compile back: "); p != std::string::npos; p = text.find("; compile back: ", p + 1))
        (text.compare(p, std::strlen(kFailed), kFailed) == 0 ? failed : marks) += 1;
    }
    if (failed == 0) {
      EXPECT_EQ(marks, stats.backRoutines - stats.backRoutinesIdentical) << g.folder;
    }
  }
}

}  // namespace
}  // namespace vl::test
