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

// The same game as split scripts ("1.001.000+"): each script a script and a heap resource
// with the same routines, classes, instance, strings and locals, and the SCI1.1 vocabularies.
// With `wideFrames` the SCI2 form ("2.000.000+"): the same code with two-byte frames.
std::map<std::string, testkit::Bytes> SplitGameFiles(int scripts, bool wideFrames = false);

}  // namespace vl::bench
