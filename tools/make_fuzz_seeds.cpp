// Writes the seed corpora of the resource fuzzers (fuzz/corpus/<target>/) from the builders:
// small packages of every map layout, and short streams of every packer.
//   make_fuzz_seeds [CORPUS_FOLDER]    (default: fuzz/corpus)
#include <cstdio>
#include <exception>
#include <string>

#include "testkit/builder.hpp"
#include "testkit/package_writer.hpp"

namespace {

using namespace vl::testkit;

// A chunk as the fuzzers read it: a 16-bit length, then the bytes.
void PutChunk(Bytes& out, const Bytes& chunk) {
  // The length is cut to 16 bits while the bytes are written in full, so a chunk must not exceed
  // 65,535 bytes or the next one would be read from the wrong place.
  PutWord(out, static_cast<uint16_t>(chunk.size()));
  out.insert(out.end(), chunk.begin(), chunk.end());
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

void WriteSeeds(const std::string& corpus) {
  const Bytes samples[] = {Text(""), Text("x"), Text("look at the tree, look at the door, look at the tree"),
                           Bytes(300, 0x41), SelectorFile({"species", "superClass", "-info-", "name"})};
  const std::pair<const char*, Method> unpackers[] = {
      {"lzw_fuzzer", Method::Lzw}, {"lzw1_fuzzer", Method::Lzw1}, {"huffman_fuzzer", Method::Huffman}, {"dcl_fuzzer", Method::Dcl},
      {"lzs_fuzzer", Method::Lzs}};
  for (const auto& [target, method] : unpackers) {
    int n = 0;
    for (const Bytes& data : samples) {
      Bytes seed;
      PutWord(seed, static_cast<uint16_t>(data.size()));
      const Bytes packed = Pack(method, data);
      seed.insert(seed.end(), packed.begin(), packed.end());
      WriteFile(corpus + "/" + target + "/seed-" + std::to_string(n++), seed);
    }
  }

  const struct {
    const char* name;
    MapLayout layout;
    Method method;
    size_t gap;
  } packages[] = {{"sci0-stored", MapLayout::Sci0, Method::Stored, 0},
                  {"sci0-lzw", MapLayout::Sci0, Method::Lzw, 0},
                  {"sci0-4bit-huffman", MapLayout::Sci0Volume4Bit, Method::Huffman, 0},
                  {"sci1-lzw1", MapLayout::Sci1, Method::Lzw1, 0},
                  {"sci1-gap-dcl", MapLayout::Sci1, Method::Dcl, 3},
                  {"sci11", MapLayout::Sci11, Method::Stored, 0},
                  {"sci2-lzs", MapLayout::Sci2, Method::Lzs, 0},
                  {"sci2-plain-types-stale", MapLayout::Sci2, Method::Stored, 1}};
  for (const auto& p : packages) {
    PackageSpec spec;
    spec.layout = p.layout;
    spec.gapAfterDirectory = p.layout == MapLayout::Sci2 ? 0 : p.gap;
    // The second SCI2 seed: type bytes without bit 7 and stale bytes between resources.
    spec.typeBit7 = !(p.layout == MapLayout::Sci2 && p.gap);
    spec.staleBytes = p.layout == MapLayout::Sci2 ? 5 * p.gap : 0;
    spec.resources = {{6, 997, SelectorFile({"species", "name"}), p.method, 0, {}},
                      {2, 0, Text("script zero, script zero"), p.method, 1, {}},
                      {2, 12, Text("script twelve"), p.method, 2, {}},
                      {2, 0, Text("stale"), p.method, 2, {}}};
    const Package package = BuildPackage(spec);
    Bytes seed;
    PutChunk(seed, package.map);
    for (unsigned v = 0; v < 3; ++v) PutChunk(seed, package.volumes.count(v) ? package.volumes.at(v) : Bytes{});
    WriteFile(corpus + "/resource_map_fuzzer/" + p.name, seed);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds [CORPUS_FOLDER]\n");
    return 64;
  }
  const std::string corpus = argc == 2 ? argv[1] : "fuzz/corpus";
  // An exception from packing or writing ends the run with status 1; seeds written before it stay
  // in the folder.
  try {
    WriteSeeds(corpus);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_fuzz_seeds: %s\n", e.what());
    return 1;
  }
  std::printf("Fuzzing seeds written to %s\n", corpus.c_str());
  return 0;
}
