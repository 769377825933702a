#pragma once
// The SCI2 twin of the sample game ("2.000.000+"): the split twin's classes, objects and
// routines with two-byte frame operands and the name selector 0x20, shipped as the 32-bit
// generations ship it: RESMAP.000 with type bytes without bit 7 and RESSCI.000 with 13-byte
// headers, stale bytes between resources, three resources LZS-packed; beside them the
// kernel names as the patch 999.voc and script 3 as the patch 3.scr, whose header is 02 00
// (its packed copy, an older build with one-byte frames, is not read). The make_sample tool
// writes it to samples/game-sci2; the golden tests regenerate it and compare.
#include <map>
#include <string>

#include "testkit/package_writer.hpp"
#include "tools/sample_game_sci11.hpp"

namespace vl::sample {

// The split twin's selectors, `name` moved to 0x20.
inline std::map<uint16_t, std::string> Sci2SelectorNames() {
  std::map<uint16_t, std::string> names = SplitSelectorNames();
  names.erase(sName);
  names[kSci2NameSelector] = "name";
  return names;
}

// Every file of the twin as extracted, by file name; the patches by their own names.
inline std::map<std::string, Bytes> Sci2SampleFiles() {
  std::map<std::string, Bytes> files;
  files["VOCAB.996"] = testkit::ClassTableFile(kClassScripts);
  files["VOCAB.997"] = testkit::SelectorFileSplit(Sci2SelectorNames());
  files["999.voc"] = testkit::KernelFile(kKernels);
  const testkit::SplitFiles scripts[] = {SplitScript0(true), SplitScript1(true), SplitScript2(true), SplitScript3(true)};
  for (unsigned n = 0; n < 3; ++n) {
    files[Format3("script.", n)] = scripts[n].script;
    files[Format3("heap.", n)] = scripts[n].heap;
  }
  files["heap.003"] = scripts[3].heap;
  Bytes patch = scripts[3].script;
  patch[0] = 0x02;  // the type without bit 7, as one original game's patches have it
  files["3.scr"] = patch;
  files["heap.004"] = SplitHeap4().heap;
  return files;
}

// The twin as shipped: RESMAP.000 and RESSCI.000, with an older script 3 packed.
inline testkit::Package Sci2SamplePackage() {
  testkit::PackageSpec spec;
  spec.layout = testkit::MapLayout::Sci2;
  spec.typeBit7 = false;
  spec.staleBytes = 3;
  std::map<std::string, Bytes> packed = Sci2SampleFiles();
  packed.erase("999.voc");
  packed.erase("3.scr");
  packed["script.003"] = SplitScript3(false).script;
  for (const auto& [name, bytes] : packed) {
    testkit::PackedResource r = testkit::ResourceOfFile(name, bytes, testkit::Method::Stored);
    if (name == "script.002" || name == "heap.002" || name == "VOCAB.997") r.method = testkit::Method::Lzs;
    spec.resources.push_back(r);
  }
  return testkit::BuildPackage(spec);
}

inline void WriteSci2SampleGame(const std::string& folder) {
  testkit::WritePackage(folder, Sci2SamplePackage(), true, 0u);
  const std::map<std::string, Bytes> files = Sci2SampleFiles();
  for (const char* patch : {"999.voc", "3.scr"}) testkit::WriteFile(folder + "/" + patch, files.at(patch));
}

}  // namespace vl::sample
