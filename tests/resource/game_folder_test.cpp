// A game folder as shipped: the sample game, packed with every method in every map layout,
// lists exactly as it does extracted; loose files win over packed ones; damaged packages
// cost the damaged resource and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "resource/game_folder_source.hpp"
#include "support/game_dir.hpp"
#include "testkit/package_writer.hpp"
#include "tools/sample_game.hpp"

namespace vl::test {
namespace {

namespace fs = std::filesystem;
using testkit::MapLayout;
using testkit::Method;

// The sample game, with one more class whose script the game does not have, so that a run
// has messages to compare as well.
std::map<std::string, Bytes> GameFiles() {
  auto files = sample::SampleGameFiles();
  std::vector<uint16_t> classScripts = sample::kClassScripts;
  classScripts.push_back(7);
  files["VOCAB.996"] = testkit::ClassTableFile(classScripts);
  return files;
}

void Clear(const GameDir& dir) {
  for (const auto& entry : fs::directory_iterator(dir.Path())) fs::remove_all(entry.path());
}

void PutLoose(const GameDir& dir, const std::map<std::string, Bytes>& files) {
  for (const auto& [name, bytes] : files) dir.Put(name, bytes);
}

// The game as a package: vocabularies first, then scripts 0 to 3, over volumes 0 to 2; then a
// stale copy of script 1 and a script on a volume that is not shipped.
testkit::PackageSpec Spec(MapLayout layout, Method method, const std::map<std::string, Bytes>& files, size_t gap = 0) {
  testkit::PackageSpec spec;
  spec.layout = layout;
  spec.gapAfterDirectory = gap;
  unsigned volume = 0;
  for (const char* stem : {"VOCAB", "script"})
    for (const auto& [name, bytes] : files)
      if (name.rfind(stem, 0) == 0) spec.resources.push_back(testkit::ResourceOfFile(name, bytes, method, volume++ % 3));
  testkit::PackedResource stale = testkit::ResourceOfFile("script.001", files.at("script.001"), method, 1);
  stale.data.resize(stale.data.size() / 2);
  spec.resources.push_back(stale);
  spec.resources.push_back(testkit::ResourceOfFile("script.005", files.at("script.003"), method, 3));
  spec.unshippedVolumes = {3};
  return spec;
}

struct Outcome {
  RunResult run;
  std::map<std::string, std::string> listings;
};

// A run as the window makes it ("0.000.343+"), or deciding the generation as the command
// line's default does.
Outcome RunOver(const GameDir& game, bool detecting = false) {
  GameDir output;
  Outcome outcome;
  outcome.run = detecting ? RunDetecting(game.Path(), output.Path()) : Run(game.Path(), output.Path());
  for (const auto& entry : fs::directory_iterator(output.Path()))
    outcome.listings[entry.path().filename().string()] = output.Read(entry.path().filename().string());
  return outcome;
}

// Most packages of Spec() list script 5 in a volume that is not shipped, which a packed run
// says once; an extracted run has nothing to say of it.
bool SaysVolume3IsMissing(const std::string& message) {
  return LowerAscii(message) == "** warning: resource.003 is missing; 1 script listed in resource.map is absent!";
}

void ExpectSame(const Outcome& expected, const Outcome& actual, const std::string& where) {
  EXPECT_EQ(actual.run.outcome, expected.run.outcome) << where;
  std::vector<std::string> messages = actual.run.messages;
  if (std::none_of(expected.run.messages.begin(), expected.run.messages.end(), SaysVolume3IsMissing)) {
    EXPECT_LE(std::count_if(messages.begin(), messages.end(), SaysVolume3IsMissing), 1) << where;
    std::erase_if(messages, SaysVolume3IsMissing);
  }
  EXPECT_EQ(messages, expected.run.messages) << where;
  EXPECT_EQ(actual.run.statuses, expected.run.statuses) << where;
  EXPECT_EQ(actual.listings.size(), expected.listings.size()) << where;
  for (const auto& [name, bytes] : expected.listings) {
    const auto found = actual.listings.find(name);
    EXPECT_TRUE(found != actual.listings.end() && found->second == bytes) << where << ": " << name;
  }
}

class GameFolder : public testing::Test {
 protected:
  // The run over the extracted files of `files`, in the same folder (so paths in messages
  // match), which is emptied again afterwards.
  Outcome Extracted(const std::map<std::string, Bytes>& files, bool detecting = false) {
    PutLoose(game_, files);
    Outcome outcome = RunOver(game_, detecting);
    Clear(game_);
    return outcome;
  }
  // Writes the game's packages (SCI0 map, LZW) with the data of script 3 damaged, so that
  // it cannot be unpacked.
  void WriteWithScript3Damaged() {
    const testkit::PackageSpec spec = Spec(MapLayout::Sci0, Method::Lzw, files_);
    testkit::Package package = testkit::BuildPackage(spec);
    const size_t script3 = 7;
    ASSERT_EQ(spec.resources[script3].number, 3);
    Bytes& volume = package.volumes[script3 % 3];
    const size_t data = package.headerOffsets[script3] + package.headerSize;
    std::fill(volume.begin() + static_cast<std::ptrdiff_t>(data), volume.begin() + static_cast<std::ptrdiff_t>(data + 8), 0xFF);
    testkit::WritePackage(game_.Path(), package);
  }
  GameDir game_;
  const std::map<std::string, Bytes> files_ = GameFiles();
};

TEST_F(GameFolder, EveryLayoutAndMethodListsLikeTheExtractedGame) {
  const Outcome extracted = Extracted(files_);
  ASSERT_EQ(extracted.run.outcome, roCompleted);
  ASSERT_FALSE(extracted.run.messages.empty());
  ASSERT_EQ(extracted.listings.size(), 8u);
  const struct {
    const char* name;
    MapLayout layout;
    size_t gap;
    bool upperCase;
  } layouts[] = {{"SCI0", MapLayout::Sci0, 0, true},
                 {"SCI0 4-bit volumes", MapLayout::Sci0Volume4Bit, 0, false},
                 {"SCI1", MapLayout::Sci1, 0, false},
                 {"SCI1 with spare bytes", MapLayout::Sci1, 4, true}};
  for (const auto& layout : layouts)
    for (const Method method : {Method::Stored, Method::Lzw, Method::Huffman, Method::Lzw1, Method::Dcl}) {
      testkit::WritePackage(game_.Path(), testkit::BuildPackage(Spec(layout.layout, method, files_, layout.gap)),
                            layout.upperCase);
      ExpectSame(extracted, RunOver(game_),
                 std::string(layout.name) + ", method " + std::to_string(static_cast<int>(method)));
      Clear(game_);
    }
}

TEST_F(GameFolder, LooseFilesWinOverPackedOnesWhateverTheirCase) {
  std::map<std::string, Bytes> patched = files_;
  patched["script.003"] = files_.at("script.002");  // another script under the same name
  patched["VOCAB.997"] = testkit::SelectorFile({"species", "superClass", "-info-", "name", "patched"});
  const Outcome expected = Extracted(patched);

  testkit::WritePackage(game_.Path(), testkit::BuildPackage(Spec(MapLayout::Sci0, Method::Lzw, files_)));
  game_.Put("SCRIPT.003", patched.at("script.003"));
  game_.Put("vocab.997", patched.at("VOCAB.997"));
  const Outcome packed = RunOver(game_);
  EXPECT_EQ(packed.listings.at("003.sca"), expected.listings.at("003.sca"));
  EXPECT_EQ(packed.listings.at("vocab997.txt"), expected.listings.at("vocab997.txt"));
}

// Deciding the generation looks at the loose files first too: a word list beside packages
// that hold none is a word list the game has.
TEST_F(GameFolder, DetectionSeesLooseFilesBesideThePackages) {
  const Outcome extracted = Extracted(files_, true);
  ASSERT_EQ(extracted.run.detections.size(), 1u);
  ASSERT_NE(extracted.run.detections[0].find("VOCAB.000 present"), std::string::npos) << extracted.run.detections[0];
  std::map<std::string, Bytes> packed = files_;
  packed.erase("VOCAB.000");
  testkit::WritePackage(game_.Path(), testkit::BuildPackage(Spec(MapLayout::Sci0, Method::Lzw, packed)));
  game_.Put("vocab.000", files_.at("VOCAB.000"));
  Outcome patched = RunOver(game_, true);
  EXPECT_EQ(patched.run.detections, extracted.run.detections);
  EXPECT_EQ(patched.listings["vocab000.txt"], extracted.listings.at("vocab000.txt"));
}

// Damage to one resource of the packed game: the run says so once, in one line, and goes on
// exactly as over the extracted game without that file (but for the lines that name a missing
// file there).
TEST_F(GameFolder, DamagedPackagesCostOnlyWhatIsDamaged) {
  const struct {
    const char* name;
    MapLayout layout;
    Method method;
    std::string lost;  // the file the damage takes away
    std::function<void(testkit::Package&, size_t index)> damage;
    std::string warning;
  } rows[] = {
      {"SCI0 map cut short", MapLayout::Sci0, Method::Stored, "",
       [](testkit::Package& p, size_t) { p.map.resize(p.map.size() - 6 * 3 - 2); },
       "** Warning: RESOURCE.MAP is damaged; the resources it lists after the damage are missing!"},
      {"SCI1 map cut short", MapLayout::Sci1, Method::Lzw, "",
       [](testkit::Package& p, size_t) { p.map.resize(p.map.size() - 6 * 2 - 1); },
       "** Warning: RESOURCE.MAP is damaged; the resources it lists after the damage are missing!"},
      {"header mismatch", MapLayout::Sci0, Method::Dcl, "script.001",
       [](testkit::Package& p, size_t i) { p.volumes[i % 3][p.headerOffsets[i]] ^= 0x02; },
       "** Warning: Unable to read script.001 from RESOURCE.002: its header does not match the map!"},
      {"volume too short", MapLayout::Sci1, Method::Huffman, "script.001",
       [](testkit::Package& p, size_t i) { p.volumes[i % 3].resize(p.headerOffsets[i] + 20); },
       "** Warning: Unable to read script.001 from RESOURCE.002: its data runs past the end of the volume!"},
  };
  for (const auto& row : rows) {
    const testkit::PackageSpec spec = Spec(row.layout, row.method, files_);
    testkit::Package package = testkit::BuildPackage(spec);
    const size_t script1 = 5;  // four vocabularies, then script 0
    ASSERT_EQ(spec.resources[script1].number, 1);
    row.damage(package, script1);

    std::map<std::string, Bytes> without = files_;
    if (!row.lost.empty()) without.erase(row.lost);
    else without.erase("script.003");  // the map's last entry of the game's own resources
    Outcome expected = Extracted(without);
    // Script 1 holds a class: over the extracted game each of its uses names the missing
    // file; a packed copy found damaged has said so once, and nothing is added about a file.
    if (!row.lost.empty()) {
      const std::string missing = "** Warning: Unable to open file " + game_.PathOf(row.lost) + " for reading!";
      EXPECT_GE(std::erase(expected.run.messages, missing), 2u) << row.name;
    }
    testkit::WritePackage(game_.Path(), package);
    Outcome packed = RunOver(game_);
    Clear(game_);
    ASSERT_FALSE(packed.run.messages.empty()) << row.name;
    EXPECT_EQ(std::count(packed.run.messages.begin(), packed.run.messages.end(), row.warning), 1) << row.name;
    std::erase(packed.run.messages, row.warning);
    ExpectSame(expected, packed, row.name);
  }
}

TEST_F(GameFolder, BadDataOfEveryMethodIsReportedAndTheRestListed) {
  std::map<std::string, Bytes> without = files_;
  without.erase("script.003");
  const Outcome expected = Extracted(without);
  for (const MapLayout layout : {MapLayout::Sci0, MapLayout::Sci1})
    for (const Method method : {Method::Stored, Method::Lzw, Method::Huffman, Method::Lzw1, Method::Dcl}) {
      const testkit::PackageSpec spec = Spec(layout, method, files_);
      testkit::Package package = testkit::BuildPackage(spec);
      const size_t script3 = 7;
      ASSERT_EQ(spec.resources[script3].number, 3);
      Bytes& volume = package.volumes[script3 % 3];
      const size_t data = package.headerOffsets[script3] + package.headerSize;
      if (method == Method::Stored) ++volume[data - 4];  // the unpacked size no longer fits
      else std::fill(volume.begin() + static_cast<std::ptrdiff_t>(data), volume.begin() + static_cast<std::ptrdiff_t>(data + 8), 0xFF);
      testkit::WritePackage(game_.Path(), package);
      Outcome packed = RunOver(game_);
      Clear(game_);
      const std::string where = "layout " + std::to_string(static_cast<int>(layout)) + ", method " +
                                std::to_string(static_cast<int>(method));
      const std::string warning = "** Warning: Unable to unpack script.003 from RESOURCE.001!";
      EXPECT_EQ(std::count(packed.run.messages.begin(), packed.run.messages.end(), warning), 1) << where;
      std::erase(packed.run.messages, warning);
      ExpectSame(expected, packed, where);
    }
}

// Deciding the generation reads every script first; what the packages have to say still
// reaches the run once, where the run without detection says it.
TEST_F(GameFolder, WarningsOfThePackagesSurviveDetection) {
  std::map<std::string, Bytes> without = files_;
  without.erase("script.003");
  const Outcome expected = Extracted(without, true);
  WriteWithScript3Damaged();
  if (HasFatalFailure()) return;
  const Outcome plain = RunOver(game_);
  Outcome detecting = RunOver(game_, true);
  Clear(game_);
  const std::string warning = "** Warning: Unable to unpack script.003 from RESOURCE.001!";
  EXPECT_EQ(std::count(detecting.run.messages.begin(), detecting.run.messages.end(), warning), 1);
  EXPECT_EQ(detecting.run.messages, plain.run.messages);
  std::erase(detecting.run.messages, warning);
  ExpectSame(expected, detecting, "detecting");
  EXPECT_EQ(detecting.run.detections, expected.run.detections);

  testkit::PackageSpec later = Spec(MapLayout::Sci11, Method::Stored, files_);
  later.unshippedVolumes.clear();
  for (auto& r : later.resources) r.volume = 0;
  testkit::WritePackage(game_.Path(), testkit::BuildPackage(later));
  const Outcome sci11 = RunOver(game_, true);
  Clear(game_);
  // An SCI1.1 map is read like any other: its scripts are listed, and nothing is said of it.
  EXPECT_EQ(sci11.listings.count("000.sca"), 1u);
  for (const std::string& message : sci11.run.messages) EXPECT_EQ(message.find("RESOURCE.MAP"), std::string::npos);
}

// With several threads the scripts are read ahead while the vocabulary is read; what the
// packages have to say about a script still reaches the run once, where one thread says it.
TEST_F(GameFolder, WarningsOfThePackagesSurviveTheReadAhead) {
  WriteWithScript3Damaged();
  if (HasFatalFailure()) return;
  auto runWith = [&](unsigned jobs) {
    GameDir output;
    TRunState state;
    state.SetVersion(svSci0);
    state.Jobs = jobs;
    Outcome outcome;
    outcome.run = test::Run(state, game_.Path(), output.Path());
    for (const auto& entry : fs::directory_iterator(output.Path()))
      outcome.listings[entry.path().filename().string()] = output.Read(entry.path().filename().string());
    return outcome;
  };
  const Outcome one = runWith(1);
  const std::string warning = "** Warning: Unable to unpack script.003 from RESOURCE.001!";
  ASSERT_EQ(std::count(one.run.messages.begin(), one.run.messages.end(), warning), 1);
  for (const unsigned jobs : {2u, 4u}) ExpectSame(one, runWith(jobs), std::to_string(jobs) + " threads");
  Clear(game_);
}

// An SCI1.1 map and volume (9-byte headers, sizes of the data alone, offsets in 2-byte units,
// DCL as methods 18 to 20) serve the same files as an SCI1 package.
TEST_F(GameFolder, SciOneOneMapsServeWhatSciOneMapsServe) {
  auto sameVolume = [&](MapLayout layout, Method method, uint16_t methodNumber) {
    testkit::PackageSpec spec = Spec(layout, method, files_);
    spec.unshippedVolumes.clear();
    for (auto& r : spec.resources) {
      r.volume = 0;
      if (method == Method::Dcl) r.methodNumber = methodNumber;
    }
    return spec;
  };
  testkit::WritePackage(game_.Path(), testkit::BuildPackage(sameVolume(MapLayout::Sci1, Method::Stored, 0)));
  const Outcome sci1 = RunOver(game_);
  Clear(game_);
  ASSERT_EQ(sci1.run.outcome, roCompleted);
  for (const uint16_t methodNumber : {uint16_t{18}, uint16_t{19}, uint16_t{20}}) {
    testkit::WritePackage(game_.Path(), testkit::BuildPackage(sameVolume(MapLayout::Sci11, Method::Dcl, methodNumber)));
    ExpectSame(sci1, RunOver(game_), "SCI1.1, method " + std::to_string(methodNumber));
    Clear(game_);
  }
  testkit::WritePackage(game_.Path(), testkit::BuildPackage(sameVolume(MapLayout::Sci11, Method::Stored, 0)));
  ExpectSame(sci1, RunOver(game_), "SCI1.1, stored");
  Clear(game_);
}

// A real game, when its extracted files are present: packed, it lists exactly as extracted.
TEST_F(GameFolder, ARealGamePackedListsLikeItsExtractedFiles) {
  const fs::path real = "/work/shared/games/betrayed-alliance-1/extracted";
  if (!fs::is_directory(real)) GTEST_SKIP() << real << " is not present";
  std::map<std::string, Bytes> files;
  for (const auto& entry : fs::directory_iterator(real)) {
    const std::string name = entry.path().filename().string();
    if (resource::ResourceOfFileName(name)) files[name] = [&] {
      std::ifstream in(entry.path(), std::ios::binary);
      return Bytes(std::istreambuf_iterator<char>(in), {});
    }();
  }
  const Outcome extracted = Extracted(files);
  ASSERT_GT(extracted.listings.size(), 100u);
  for (const auto& [layout, method] : {std::pair{MapLayout::Sci0, Method::Lzw}, std::pair{MapLayout::Sci1, Method::Dcl}}) {
    testkit::PackageSpec spec;
    spec.layout = layout;
    unsigned volume = 0;
    for (const auto& [name, bytes] : files) spec.resources.push_back(testkit::ResourceOfFile(name, bytes, method, volume++ % 4));
    testkit::WritePackage(game_.Path(), testkit::BuildPackage(spec));
    ExpectSame(extracted, RunOver(game_), "method " + std::to_string(static_cast<int>(method)));
    Clear(game_);
  }
}

TEST(ResourceNames, OnlyTheNamesOfExtractedScriptsAndVocabulariesArePacked) {
  using R = std::optional<std::pair<uint8_t, uint16_t>>;
  const std::pair<const char*, R> rows[] = {
      {"script.012", R{{2, 12}}},   {"SCRIPT.012", R{{2, 12}}}, {"Vocab.997", R{{6, 997}}},
      {"VOCAB.000", R{{6, 0}}},     {"script.1000", R{{2, 1000}}}, {"script.65535", R{{2, 65535}}},
      {"script.65536", R{}},        {"script.12", R{}},         {"script.0012", R{}},
      {"script.01a", R{}},          {"script.", R{}},           {"text.001", R{}},
      {"script012", R{}},           {"xscript.012", R{}},       {"resource.map", R{}},
  };
  for (const auto& [name, expected] : rows) EXPECT_EQ(resource::ResourceOfFileName(name), expected) << name;
}

TEST_F(GameFolder, ServesPartsAndWholesFromSeveralThreadsAlike) {
  testkit::WritePackage(game_.Path(), testkit::BuildPackage(Spec(MapLayout::Sci1, Method::Dcl, files_)));
  const auto source = resource::OpenGameFolder(game_.Path());
  const auto part = source->Read("script.002", 10, nullptr);
  ASSERT_TRUE(part);
  EXPECT_EQ(part->bytes, Bytes(files_.at("script.002").begin(), files_.at("script.002").begin() + 10));
  EXPECT_EQ(part->length, files_.at("script.002").size());

  constexpr size_t kThreads = 4;
  std::vector<std::thread> threads;
  std::vector<int> wrong(kThreads, 0);
  for (size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 30; ++round)
        for (const auto& [name, bytes] : files_) {
          const auto file = source->Read(name, kWholeFile, nullptr);
          if (!file || file->bytes != bytes) ++wrong[t];
        }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
}

}  // namespace
}  // namespace vl::test
