#pragma once
// The well-formed files a target adds around the files it fuzzes: the sample game's.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/game_source.hpp"
#include "tools/sample_game.hpp"

namespace vl::fuzz {

inline const std::map<std::string, testkit::Bytes>& SampleFiles() {
  static const std::map<std::string, testkit::Bytes> files = sample::SampleGameFiles();
  return files;
}

inline void PutSample(TMemorySource& source, const std::string& name) {
  source.Put(name, SampleFiles().at(name));
}

// The sample game's vocabulary around one fuzzed script file. The file's first header byte
// (never read by the tool) picks the generation, its second whether it is script 0 (the
// game's globals) or script 1; classes 0 to 2 live in script 1 and class 3 in script 0, so
// the class templates are read from the fuzzed file as well.
inline TMemorySource OneScriptGame(const uint8_t* data, size_t size) {
  static const TMemorySource vocabulary = [] {
    TMemorySource source;
    for (const char* name : {"VOCAB.000", "VOCAB.997", "VOCAB.999"}) PutSample(source, name);
    source.Put("VOCAB.996", testkit::ClassTableFile({1, 1, 1, 0}));
    return source;
  }();
  TMemorySource files = vocabulary;
  files.Put(size > 1 && (data[1] & 1) ? "script.000" : "script.001", std::vector<uint8_t>(data, data + size));
  return files;
}

}  // namespace vl::fuzz
