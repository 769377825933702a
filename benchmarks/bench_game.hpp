#pragma once
// The generated game the benchmarks run over: mid-sized scripts with strings, said
// specifications, locals, procedures, classes with methods and an instance each.
#include <map>
#include <string>

#include "testkit/builder.hpp"

namespace vl::bench {

// Every file of a game of `scripts` scripts, by name.
std::map<std::string, testkit::Bytes> GameFiles(int scripts);

}  // namespace vl::bench
