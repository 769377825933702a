#pragma once
// The well-formed files a target adds around the files it fuzzes: the sample game's.
#include <string>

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

}  // namespace vl::fuzz
