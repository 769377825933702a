// Scripts disassembled on several workers give exactly the sequential run: every listing,
// every message and message box in order, the status sequence, and the global variables
// that script 0 lists as used by the other scripts.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "base/format.hpp"
#include "support/game_dir.hpp"

namespace vl::test {
namespace {

using testkit::Asm;
using testkit::ObjectSpec;
using testkit::ScriptBuilder;

// Forty scripts that use globals, name superclasses in scripts that do not exist (a warning
// each), and one declaration with a wrong ID word (a message box).
void WriteGame(const GameDir& dir) {
  VocabSet vocab;
  vocab.classScripts = {0, 77, 500};  // script 500 does not exist
  vocab.WriteTo(dir);
  for (int n = 0; n < 40; ++n) {
    const int number = n == 0 ? 0 : n * 20 + 3;
    ScriptBuilder s;
    s.Strings({Format("script %d", number)});
    s.Locals(n == 0 ? std::vector<uint16_t>(130, 9) : std::vector<uint16_t>{1, 2, 3});
    Asm code;
    code.Op("lag", {n * 3}).Op("sag", {n * 3 + 1}).Op("lal", {1}).Op("ret");
    const uint16_t body = static_cast<uint16_t>(s.Offset() + 4);
    s.Code(code);
    ObjectSpec instance;
    instance.name = Format("thing%d", number);
    instance.superclass = n % 3 == 0 ? 2 : 1;
    instance.values = {5};
    instance.methods = {{3, body}};
    if (n == 17) instance.id = 0x1235;
    s.Object(instance);
    s.End();
    dir.Put(Format("script.%03d", number), s.File());
  }
  ScriptBuilder classScript;
  ObjectSpec cls;
  cls.name = "Thing";
  cls.species = 1;
  cls.values = {7};
  cls.selectors = {4};
  classScript.Class(cls);
  classScript.End();
  dir.Put("script.077", classScript.File());
}

struct Outcome {
  RunResult run;
  std::vector<std::string> boxes;
  std::map<std::string, std::string> files;
};

Outcome RunWith(unsigned jobs, const GameDir& game) {
  GameDir out;
  TRunState state;
  state.Jobs = jobs;
  Outcome o;
  state.OnMessageBox = [&](const std::string& text) { o.boxes.push_back(text); };
  o.run = Run(state, game.Path(), out.Path());
  for (const auto& entry : std::filesystem::directory_iterator(out.Path()))
    o.files[entry.path().filename().string()] = out.Read(entry.path().filename().string());
  return o;
}

TEST(ParallelRun, GivesExactlyTheSequentialRun) {
  GameDir game;
  WriteGame(game);
  const Outcome sequential = RunWith(1, game);
  ASSERT_EQ(sequential.run.outcome, roCompleted);
  ASSERT_EQ(sequential.files.size(), 45u);
  ASSERT_EQ(sequential.boxes.size(), 1u);
  ASSERT_NE(sequential.files.at("000.sca").find("  local_0075 = 9"), std::string::npos)
      << "script 0 lists a global that only script 783 uses";
  ASSERT_FALSE(sequential.run.messages.empty());
  for (unsigned jobs : {2u, 3u, 8u}) {
    SCOPED_TRACE(jobs);
    const Outcome parallel = RunWith(jobs, game);
    EXPECT_EQ(parallel.run.outcome, sequential.run.outcome);
    EXPECT_EQ(parallel.run.messages, sequential.run.messages);
    EXPECT_EQ(parallel.run.statuses, sequential.run.statuses);
    EXPECT_EQ(parallel.boxes, sequential.boxes);
    EXPECT_EQ(parallel.files, sequential.files);
  }
}

// A front end's hook may throw (the window passes a failed message box back this way): the
// run stops where the sequential run stops, every worker is joined, and the exception
// reaches the caller. Listings already under way may be written; each is what the whole
// run writes.
// The default number of jobs: one below 128 scripts, three from there on, never more than
// the processors the process may use.
TEST(ParallelRun, TheDefaultJobsFollowTheGameAndTheCores) {
  const struct {
    size_t scripts;
    unsigned cores, jobs;
  } rows[] = {
      {0, 15, 1}, {127, 15, 1}, {128, 15, 3}, {5000, 64, 3}, {128, 2, 2}, {128, 1, 1}, {128, 0, 1}, {127, 2, 1},
  };
  for (const auto& row : rows)
    EXPECT_EQ(DefaultJobs(row.scripts, row.cores), row.jobs) << row.scripts << " scripts, " << row.cores << " cores";
}

TEST(ParallelRun, AHookThatThrowsEndsTheRunWhereTheSequentialRunEnds) {
  GameDir game;
  WriteGame(game);
  struct TBoxFailed {};
  const Outcome whole = RunWith(1, game);
  for (unsigned jobs : {1u, 2u, 8u}) {
    SCOPED_TRACE(jobs);
    GameDir out;
    TRunState state;
    state.Jobs = jobs;
    std::vector<std::string> messages, statuses;
    state.OnMessage = [&](const std::string& text) { messages.push_back(text); };
    state.OnStatus = [&](const std::string& text) { statuses.push_back(text); };
    state.OnMessageBox = [](const std::string&) { throw TBoxFailed{}; };
    EXPECT_THROW(state.RunDisassembly(game.Path(), out.Path()), TBoxFailed);
    // The box comes with script 343; nothing is reported after it.
    ASSERT_FALSE(statuses.empty());
    EXPECT_NE(statuses.back().find("script.343"), std::string::npos) << statuses.back();
    EXPECT_EQ(messages, std::vector<std::string>(whole.run.messages.begin(),
                                                 whole.run.messages.begin() +
                                                     static_cast<std::ptrdiff_t>(messages.size())));
    EXPECT_FALSE(std::filesystem::exists(out.PathOf("000.sca")));
    for (const auto& entry : std::filesystem::directory_iterator(out.Path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_EQ(out.Read(name), whole.files.at(name)) << name;
    }
    // The state is usable again: the next run completes.
    state.OnMessageBox = nullptr;
    GameDir again;
    EXPECT_EQ(state.RunDisassembly(game.Path(), again.Path()), roCompleted);
  }
}

// A script that throws on a worker (its output cannot be opened and the factory throws)
// ends the run as with one job: the exception reaches the caller after the same messages,
// and script 0 is not written. Beyond the sequential run's listings, only those of scripts
// below the failing one that other workers had already taken come out, each whole.
TEST(ParallelRun, AScriptThatThrowsEndsTheRunAsWithOneJob) {
  GameDir game;
  WriteGame(game);
  struct TOutputFailed {};
  struct TEnded {
    std::vector<std::string> messages;
    std::map<std::string, std::string> files;
  };
  const auto runWith = [&](unsigned jobs) {
    GameDir out;
    TRunState state;
    state.Jobs = jobs;
    TEnded ended;
    state.OnMessage = [&](const std::string& text) { ended.messages.push_back(text); };
    const auto open = state.OpenOutput;
    state.OpenOutput = [open](const std::string& path, std::string* refusal) -> std::unique_ptr<TOutputSink> {
      if (path.find("403.sca") != std::string::npos) throw TOutputFailed{};
      return open(path, refusal);
    };
    EXPECT_THROW(state.RunDisassembly(game.Path(), out.Path()), TOutputFailed);
    for (const auto& entry : std::filesystem::directory_iterator(out.Path()))
      ended.files[entry.path().filename().string()] = out.Read(entry.path().filename().string());
    return ended;
  };
  const Outcome whole = RunWith(1, game);
  const TEnded sequential = runWith(1);
  ASSERT_TRUE(sequential.files.count("423.sca"));
  ASSERT_FALSE(sequential.files.count("383.sca"));
  for (unsigned jobs : {2u, 3u, 8u}) {
    SCOPED_TRACE(jobs);
    const TEnded parallel = runWith(jobs);
    EXPECT_EQ(parallel.messages, sequential.messages);
    EXPECT_FALSE(parallel.files.count("000.sca"));
    for (const auto& [name, text] : sequential.files) EXPECT_EQ(parallel.files.count(name), 1u) << name;
    for (const auto& [name, text] : parallel.files) {
      EXPECT_EQ(text, whole.files.at(name)) << name;
      if (!sequential.files.count(name)) {
        EXPECT_LT(name, "403.sca") << name;
      }
    }
  }
}

}  // namespace
}  // namespace vl::test
