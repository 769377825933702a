// Scripts are listed whatever their number, and patch halves are read under the names they
// ship with: split games number scripts up to 65535, and their patches are named "10.scr" as
// often as "010.scr".
#include <gtest/gtest.h>

#include <algorithm>

#include "support/game_dir.hpp"
#include "testkit/package_writer.hpp"
#include "testkit/split_builder.hpp"
#include "tools/sample_game_sci11.hpp"

namespace vl::test {
namespace {

using testkit::Asm;
using testkit::ExportCode;
using testkit::SplitFiles;
using testkit::SplitScriptBuilder;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A script of one exported procedure that pushes `mark` and, when `callee` is given, calls
// that script's first export.
SplitFiles OneProcedure(uint16_t mark, std::optional<uint16_t> callee = std::nullopt) {
  SplitScriptBuilder s;
  s.Local(mark);
  s.Export(ExportCode{"go"});
  Asm code;
  code.Mark("go").W("pushi", {mark});
  if (callee) code.Op("push0").W("calle", {*callee, 0, 0});
  s.Code(code.Op("ret"));
  return s.Build();
}

// The status lines' script paths, in the order the run showed them.
std::vector<std::string> ScriptsShown(const RunResult& run) {
  std::vector<std::string> names;
  for (const std::string& status : run.statuses)
    if (status.rfind("Disassembling: ", 0) == 0) names.push_back(status.substr(status.rfind(kPathSeparator) + 1));
  return names;
}

TEST(ScriptNumbers, NumbersAbove999AreListedBefore999InEveryLayout) {
  const uint16_t numbers[] = {999, 1000, 1214, 65535};
  for (const bool packed : {false, true}) {
    for (const unsigned jobs : {1u, 3u}) {
      SCOPED_TRACE(std::string(packed ? "packed" : "loose") + ", jobs " + std::to_string(jobs));
      std::map<std::string, Bytes> files = sample::SplitSampleFiles();
      for (const uint16_t n : numbers) {
        // 1000 calls into 1214, across the old limit.
        const SplitFiles s = OneProcedure(n, n == 1000 ? std::optional<uint16_t>(1214) : std::nullopt);
        files["script." + std::to_string(n)] = s.script;
        files["heap." + std::to_string(n)] = s.heap;
      }
      GameDir game, output;
      if (packed) {
        testkit::PackageSpec spec;
        spec.layout = testkit::MapLayout::Sci11;
        for (const auto& [name, bytes] : files)
          spec.resources.push_back(testkit::ResourceOfFile(name, bytes, testkit::Method::Stored));
        testkit::WritePackage(game.Path(), testkit::BuildPackage(spec));
      } else {
        for (const auto& [name, bytes] : files) game.Put(name, bytes);
      }
      TRunState state;
      state.Jobs = jobs;
      state.SetVersion(svSci11);
      const RunResult run = test::Run(state, game.Path(), output.Path());
      EXPECT_EQ(run.outcome, roCompleted);
      EXPECT_TRUE(run.messages.empty()) << run.messages.front();
      for (const uint16_t n : numbers) {
        const std::string name = std::to_string(n) + ".sca";
        ASSERT_TRUE(output.Exists(name)) << name;
        EXPECT_TRUE(Has(output.Read(name), "(script " + std::to_string(n) + ")")) << name;
      }
      // The procedure of 1214 is named from 1000, as for any other script.
      EXPECT_TRUE(Has(output.Read("1000.sca"), "calle 1214 proc_1214_"));
      // Highest first; then 999 down to 0 as always, script 0 last.
      const std::vector<std::string> shown = ScriptsShown(run);
      ASSERT_GE(shown.size(), 1003u);
      EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 4),
                (std::vector<std::string>{"script.65535", "script.1214", "script.1000", "script.999"}));
      EXPECT_EQ(shown.size(), 1003u);
      EXPECT_EQ(shown.back(), "script.000");
    }
  }
}

// The vocabularies a split game needs when no class script is there.
std::map<std::string, Bytes> SplitVocabularies(bool patchNames) {
  const std::map<std::string, Bytes> sample = sample::SplitSampleFiles();
  return {{patchNames ? "996.voc" : "VOCAB.996", testkit::ClassTableFile({})},
          {patchNames ? "997.VOC" : "VOCAB.997", sample.at("VOCAB.997")},
          {patchNames ? "999.voc" : "VOCAB.999", sample.at("VOCAB.999")}};
}

// A folder of patches named as they ship lists their script under the detected generation.
TEST(ScriptNumbers, PatchHalvesUnderTheirShippedNames) {
  const struct {
    uint16_t number;
    const char* script;
    const char* heap;
    bool vocabPatches;
  } kCases[] = {
      {0, "0.scr", "0.hep", false},
      {10, "10.SCR", "10.Hep", false},
      {10, "010.scr", "010.hep", false},
      {10, "10.scr", "10.hep", true},
      {1214, "1214.scr", "1214.hep", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.script);
    GameDir game, output;
    for (const auto& [name, bytes] : SplitVocabularies(c.vocabPatches)) game.Put(name, bytes);
    const SplitFiles s = OneProcedure(0x4242);
    game.Put(c.script, s.script);
    game.Put(c.heap, s.heap);
    const RunResult run = RunDetecting(game.Path(), output.Path());
    EXPECT_EQ(run.outcome, roCompleted);
    ASSERT_EQ(run.detections.size(), 1u);
    EXPECT_TRUE(Has(run.detections[0], "detected 1.001.000+")) << run.detections[0];
    const std::string name = (c.number < 1000 ? sample::Format3("", c.number) : std::to_string(c.number)) + ".sca";
    ASSERT_TRUE(output.Exists(name)) << name;
    EXPECT_TRUE(Has(output.Read(name), "pushi 16962")) << output.Read(name);
  }
}

// A patch named "10.scr" wins over the packed script 10, as "010.scr" does.
TEST(ScriptNumbers, UnpaddedPatchWinsOverThePackedScript) {
  GameDir game, output;
  testkit::PackageSpec spec;
  spec.layout = testkit::MapLayout::Sci11;
  for (const auto& [name, bytes] : sample::SplitSampleFiles())
    spec.resources.push_back(testkit::ResourceOfFile(name, bytes, testkit::Method::Stored));
  const SplitFiles packed = OneProcedure(0x1111), patch = OneProcedure(0x2222);
  spec.resources.push_back(testkit::ResourceOfFile("script.010", packed.script, testkit::Method::Stored));
  spec.resources.push_back(testkit::ResourceOfFile("heap.010", packed.heap, testkit::Method::Stored));
  testkit::WritePackage(game.Path(), testkit::BuildPackage(spec));
  game.Put("10.scr", patch.script);
  game.Put("10.hep", patch.heap);
  const RunResult run = RunDetecting(game.Path(), output.Path());
  EXPECT_EQ(run.outcome, roCompleted);
  const std::string listing = output.Read("010.sca");
  EXPECT_TRUE(Has(listing, "pushi 8738"));
  EXPECT_FALSE(Has(listing, "pushi 4369"));
}

}  // namespace
}  // namespace vl::test
