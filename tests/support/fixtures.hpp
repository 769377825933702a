#pragma once
// Fixtures shared by the test files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/format.hpp"
#include "platform/files.hpp"
#include "support/game_dir.hpp"

namespace vl::test {

// A vocabulary reader under test: the game folder is also the output folder, and the
// reader's messages are collected.
struct VocabReaderTest : ::testing::Test {
  GameDir dir;
  TRunContext run;
  TVocabTables tables;
  std::vector<std::string> messages;
  LiveFolderSource source{dir.Path()};
  void SetUp() override {
    run.GameDirectory = run.OutputDirectory = dir.Path();
    run.Source = &source;
    run.OpenOutput = platform::CreateFileOutput;
    run.OnMessage = [this](const std::string& m) { messages.push_back(m); };
  }
};

// A game folder with a well-formed vocabulary; each test adds scripts and reads a listing.
struct ScriptListingTest : ::testing::Test {
  GameDir dir;
  VocabSet vocab;
  RunResult result;

  void Put(const testkit::ScriptBuilder& script, int number) const {
    dir.Put(Format("script.%03d", number), script.File());
  }
  // Runs the game folder and returns the listing of one script.
  std::string RunAndRead(int number) {
    vocab.WriteTo(dir);
    result = test::Run(dir.Path(), dir.Path());
    return dir.Read(Format("%03d.sca", number));
  }
};

}  // namespace vl::test
