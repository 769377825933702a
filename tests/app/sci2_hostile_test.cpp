// Hostile SCI2 packages in whole runs: an LZS resource that unpacks to far more than it
// stores lists within 512 bytes for each stored byte, and a volume cut anywhere gives
// messages, never a crash (ASan and UBSan builds run this too).
#include <gtest/gtest.h>

#include <filesystem>

#include "support/game_dir.hpp"
#include "testkit/package_writer.hpp"
#include "tools/sample_game_sci2.hpp"

namespace vl::test {
namespace {

namespace fs = std::filesystem;

uint64_t FolderBytes(const std::string& folder) {
  uint64_t bytes = 0;
  for (const auto& entry : fs::directory_iterator(folder)) bytes += entry.file_size();
  return bytes;
}

// The twin with script 2 replaced by 30,000 push0 instructions, LZS-packed to about a
// thousand bytes: its listing is some 360 KB. `bombBytes` gets what script 2 and its heap
// take in the volume, headers included.
testkit::Package BombPackage(uint64_t& bombBytes) {
  testkit::SplitScriptBuilder s;
  testkit::Asm code;
  code.WideFrames();
  code.Mark("run");
  for (int i = 0; i < 30000; ++i) code.Op("push0");
  code.Op("ret");
  s.Code(code);
  s.Export(testkit::ExportCode{"run"});
  const testkit::SplitFiles bomb = s.Build();
  testkit::PackageSpec spec;
  spec.layout = testkit::MapLayout::Sci2;
  std::vector<size_t> bombs;
  for (const auto& [name, bytes] : sample::Sci2SampleFiles()) {
    if (name == "3.scr") continue;
    const bool isBomb = name == "script.002" || name == "heap.002";
    if (isBomb) bombs.push_back(spec.resources.size());
    const testkit::Bytes& file = name == "script.002" ? bomb.script : name == "heap.002" ? bomb.heap : bytes;
    spec.resources.push_back(testkit::ResourceOfFile(name == "999.voc" ? "VOCAB.999" : name, file,
                                                     isBomb ? testkit::Method::Lzs : testkit::Method::Stored));
  }
  const testkit::Package package = testkit::BuildPackage(spec);
  bombBytes = 0;
  for (const size_t i : bombs) {
    const size_t next = i + 1 < package.headerOffsets.size() ? package.headerOffsets[i + 1] : package.volumes.at(0).size();
    bombBytes += next - package.headerOffsets[i];
  }
  return package;
}

TEST(Sci2Hostile, AnLzsBombListsInProportionToItsStoredBytes) {
  uint64_t stored = 0;
  const testkit::Package package = BombPackage(stored);
  GameDir game, output;
  testkit::WritePackage(game.Path(), package, true, 0u);
  ASSERT_LT(stored, 2000u);
  const RunResult result = RunDetecting(game.Path(), output.Path());
  EXPECT_EQ(result.outcome, roCompleted);
  EXPECT_TRUE(result.messages.empty()) << result.messages.front();
  const uint64_t listed = fs::file_size(fs::path(output.Path()) / "002.sca");
  EXPECT_GT(listed, 100 * stored) << "a bomb: far more out than stored";
  EXPECT_LE(listed, kListingBytesPerInputByte * kUnpackedPerStoredByte * stored + kListingAllowance);
}

TEST(Sci2Hostile, AVolumeCutAnywhereGivesMessagesNotACrash) {
  const testkit::Package whole = sample::Sci2SamplePackage();
  const size_t size = whole.volumes.at(0).size();
  for (size_t cut = 0; cut < size; cut += 37) {
    testkit::Package package = whole;
    package.volumes[0].resize(cut);
    GameDir game, output;
    testkit::WritePackage(game.Path(), package, true, 0u);
    const RunResult result = RunDetecting(game.Path(), output.Path());
    EXPECT_FALSE(result.messages.empty()) << cut;
    EXPECT_LE(FolderBytes(output.Path()), 64 * size + 8 * kListingAllowance) << cut;
  }
}

}  // namespace
}  // namespace vl::test
