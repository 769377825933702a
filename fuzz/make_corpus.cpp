// Writes the seed corpora of the whole-run fuzz targets, built from the sample game and
// from the hostile cases the tests use.
//   make_corpus [FOLDER]    (default: fuzz/corpus; one subfolder per target)
#include <cstdio>
#include <exception>
#include <string>

#include "fuzz/packed_game.hpp"
#include "testkit/package_writer.hpp"
#include "tools/sample_game.hpp"
#include "tools/sample_game_sci11.hpp"
#include "tools/sample_game_sci2.hpp"

namespace {

using namespace vl;
using testkit::Asm;
using testkit::Bytes;
using testkit::ObjectSpec;
using testkit::ScriptBuilder;

// A script whose class says it has 65,535 properties (V = 3) and whose instance's method
// table sends 40 methods to one routine.
Bytes HostileScript() {
  ScriptBuilder s;
  Asm code;
  // The branch goes backwards, to the routine's own first instruction.
  code.Mark("loop").Op("pushi", {1}).Op("bnt", {testkit::Label{"loop"}}).Op("ret");
  // The label is at the start of the code, so the offset Code() returns is also the routine's.
  const uint16_t routine = static_cast<uint16_t>(s.Code(code));
  const uint16_t cls = s.Class({"Odd", 0, 0xFFFF, {1, 2}, {4, 5}, {}});
  // Comes after Class(), which writes the true count in this word. Taking the four standard
  // properties off 3 gives -1, which is 65,535 in 16 bits.
  s.Patch(static_cast<uint16_t>(cls + 10), 3);
  ObjectSpec many{"many", 0, 0, {7, 8}, {}, {}};
  // The entries share selector 9 as well as the routine, so the table is full of duplicates.
  for (uint16_t i = 0; i < 40; ++i) many.methods.push_back({9, routine});
  s.Object(many);
  s.End();
  return s.File();
}

// A script whose names and strings would be markup if a page took them as it is.
Bytes MarkupScript() {
  const std::string evil = std::string("</pre><script>x</script>\"'&\x80\xff\r") + std::string(1, '\0') + "z";
  ScriptBuilder s;
  const uint16_t strings = s.Strings({"say " + evil, evil});
  Asm code;
  code.Mark("doit").Op("lofsa", {testkit::Absolute{strings}}).Op("class", {0}).Op("ret");
  const auto at = static_cast<uint16_t>(s.Offset() + 4);
  s.Code(code);
  s.Class({"Hero" + evil, 0, 0xFFFF, {1, 2}, {4, 5}, {{6, code.LabelOffset("doit", at)}}});
  s.Object({"ego" + evil, 0, 0, {1, 7}, {}, {{7, code.LabelOffset("doit", at)}}});
  s.End();
  return s.File();
}

// VOCAB.997 whose every offset names one long record.
Bytes OneRecordSelectors() {
  // A small file that expands when read: 100 selectors of 300 characters each make 30,000
  // characters out of one stored record.
  Bytes out = testkit::VocabHeader();
  // The number of the last selector, not the count, so 100 offsets follow.
  testkit::PutWord(out, 99);
  // Offsets count from the word just written: 2 bytes for it and 200 for the table put the
  // record's length word at 202.
  for (int i = 0; i < 100; ++i) testkit::PutWord(out, 202);
  testkit::PutWord(out, 300);
  out.resize(out.size() + 300, 'a');
  return out;
}

void Write(const std::string& folder, const std::string& name, const Bytes& bytes) {
  testkit::WriteFile(folder + "/" + name, bytes);
}

// Overwrites the first two bytes instead of inserting, so that every offset inside the script
// still holds. A file shorter than that is padded with zeros first. The file is taken by value,
// which leaves the caller's copy as it was.
Bytes WithHeader(Bytes file, uint8_t generation, uint8_t scriptZero) {
  file.resize(std::max<size_t>(file.size(), 2));
  file[0] = generation;
  file[1] = scriptZero;
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string root = argc > 1 ? argv[1] : "fuzz/corpus";
  try {
    const auto game = sample::SampleGameFiles();
    // Header byte 0: 0x82 % 3 picks SCI0; byte 1 picks script 0 or 1.
    const std::string scripts = root + "/script_run_fuzzer";
    for (int n = 0; n < 4; ++n) {
      const Bytes& file = game.at("script.00" + std::to_string(n));
      Write(scripts, "sample-" + std::to_string(n), WithHeader(file, 0x82, n == 0 ? 1 : 0));
    }
    Write(scripts, "hostile-sci0", WithHeader(HostileScript(), 0x82, 0));
    Write(scripts, "hostile-early", WithHeader(HostileScript(), 0x81, 0));

    // The site's target reads the same layout.
    const std::string site = root + "/site_run_fuzzer";
    for (int n = 0; n < 4; ++n) {
      const Bytes& file = game.at("script.00" + std::to_string(n));
      Write(site, "sample-" + std::to_string(n), WithHeader(file, 0x82, n == 0 ? 1 : 0));
    }
    Write(site, "markup", WithHeader(MarkupScript(), 0x82, 0));

    const std::string vocab = root + "/vocab_run_fuzzer";
    const auto vocabFiles = [&](const Bytes& v997, const Bytes& v999) {
      return std::vector<std::optional<Bytes>>{game.at("VOCAB.000"), game.at("VOCAB.996"), v997, v999};
    };
    Write(vocab, "sample-sci0", fuzz::Pack({1, vocabFiles(game.at("VOCAB.997"), game.at("VOCAB.999"))}));
    Write(vocab, "sample-early", fuzz::Pack({0, vocabFiles(game.at("VOCAB.997"), game.at("VOCAB.999"))}));
    Write(vocab, "sci1-kernels", fuzz::Pack({2, vocabFiles(game.at("VOCAB.997"),
                                                            testkit::KernelFileSci1(sample::kKernels))}));
    Write(vocab, "one-record", fuzz::Pack({1, vocabFiles(OneRecordSelectors(), game.at("VOCAB.999"))}));

    // The first byte: 0 reads VOCAB.900 as the word list, 1 decides from the files.
    const std::string words = root + "/word_list_run_fuzzer";
    const std::vector<std::pair<std::string, uint16_t>> sampleWords = {
        {"door", sample::gDoor}, {"get", sample::gGet},   {"look", sample::gLook},
        {"lookup", sample::gLook}, {"open", sample::gOpen}, {"tree", sample::gTree}};
    for (const uint8_t mode : {0, 1}) {
      Bytes file = testkit::WordList900File(sampleWords);
      file.insert(file.begin(), mode);
      Write(words, "sample-" + std::to_string(mode), file);
      file.pop_back();  // the last record runs past the end
      Write(words, "cut-" + std::to_string(mode), file);
    }

    const std::string scan = root + "/class_scan_fuzzer";
    std::vector<std::optional<Bytes>> scanFiles = {game.at("VOCAB.996")};
    for (int n = 0; n < 4; ++n) scanFiles.push_back(game.at("script.00" + std::to_string(n)));
    Write(scan, "sample-sci0", fuzz::Pack({1, scanFiles}));
    Write(scan, "sample-early", fuzz::Pack({0, scanFiles}));
    scanFiles[2] = HostileScript();
    scanFiles[0] = testkit::ClassTableFile({1, 1, 2, 0, 1, 1});
    Write(scan, "hostile", fuzz::Pack({1, scanFiles}));

    // The sample game as a package (map, volumes 0 to 2, a patch that the first byte names).
    const std::string packages = root + "/package_run_fuzzer";
    const auto packed = [&](testkit::MapLayout layout, testkit::Method method, uint8_t patch,
                            const std::optional<Bytes>& patchFile, bool damaged) {
      testkit::PackageSpec spec;
      spec.layout = layout;
      unsigned volume = 0;
      for (const auto& [name, bytes] : game) spec.resources.push_back(testkit::ResourceOfFile(name, bytes, method, volume++ % 3));
      testkit::Package package = testkit::BuildPackage(spec);
      if (damaged) package.volumes[1].resize(package.volumes[1].size() / 2);
      std::vector<std::optional<Bytes>> files = {package.map};
      for (unsigned v = 0; v < 3; ++v) files.push_back(package.volumes.count(v) ? std::optional<Bytes>(package.volumes[v]) : std::nullopt);
      files.push_back(patchFile);
      return fuzz::Pack({patch, files});
    };
    using testkit::MapLayout;
    using testkit::Method;
    Write(packages, "sci0-lzw", packed(MapLayout::Sci0, Method::Lzw, 0, std::nullopt, false));
    Write(packages, "sci0-huffman-patched", packed(MapLayout::Sci0, Method::Huffman, 1, game.at("script.002"), false));
    Write(packages, "sci1-dcl", packed(MapLayout::Sci1, Method::Dcl, 4, OneRecordSelectors(), false));
    Write(packages, "sci1-lzw1-damaged", packed(MapLayout::Sci1, Method::Lzw1, 0, HostileScript(), true));
    Write(packages, "sci0-4bit-stored", packed(MapLayout::Sci0Volume4Bit, Method::Stored, 5, std::nullopt, false));

    // The SCI2 twin as shipped (RESMAP.000 and RESSCI.000 as map and volume 0, LZS), whole
    // and with its volume cut.
    testkit::Package sci2 = sample::Sci2SamplePackage();
    Write(packages, "sci2-lzs", fuzz::Pack({0, {sci2.map, sci2.volumes[0]}}));
    sci2.volumes[0].resize(sci2.volumes[0].size() * 2 / 3);
    Write(packages, "sci2-lzs-cut", fuzz::Pack({3, {sci2.map, sci2.volumes[0], std::nullopt, std::nullopt,
                                                     sample::Sci2SampleFiles().at("999.voc")}}));

    // Split scripts: byte 0 even takes number 2, odd number 0; with bit 1 the SCI2 twin.
    const std::string split = root + "/split_run_fuzzer";
    const auto twin = sample::SplitSampleFiles();
    for (const unsigned n : {0u, 2u})
      Write(split, "sample-" + std::to_string(n),
            fuzz::Pack({static_cast<uint8_t>(n == 0 ? 1 : 0),
                        {twin.at(sample::Format3("script.", n)), twin.at(sample::Format3("heap.", n))}}));
    const auto sci2Twin = sample::Sci2SampleFiles();
    for (const unsigned n : {0u, 2u})
      Write(split, "sci2-" + std::to_string(n),
            fuzz::Pack({static_cast<uint8_t>(n == 0 ? 3 : 2),
                        {sci2Twin.at(sample::Format3("script.", n)), sci2Twin.at(sample::Format3("heap.", n))}}));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_corpus: %s\n", e.what());
    return 1;
  }
  std::printf("Seed corpora written to %s\n", root.c_str());
  return 0;
}
