#pragma once
// The generated game the benchmarks run over: mid-sized scripts with strings, said
// specifications, locals, procedures, classes with methods and an instance each.
#include <map>
#include <string>

#include "testkit/builder.hpp"

namespace vl::bench {

// Every file of a game of `scripts` scripts, by name. Each script has `routines` routines
// of about 200 bytes (at least 8).
std::map<std::string, testkit::Bytes> GameFiles(int scripts, int routines = 8);

}  // namespace vl::bench
