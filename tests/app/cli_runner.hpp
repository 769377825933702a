/*
 * Hands an argument list to RunCommandLine with two temporary files as its output streams, then
 * reads both back into an Outcome, so a test can check the exit code and both texts together.
 */
#pragma once
// Runs the command line in process, as a shell would, and collects what it printed.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/cli/cli.hpp"
#include "app/run_state.hpp"

namespace vl::test {

inline std::string Contents(std::FILE* f) {
  std::fflush(f);
  // Writing left the position at the end, so without this the loop would read nothing.
  std::rewind(f);
  std::string text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  return text;
}

struct Outcome {
  int code = -1;
  std::string out, err;
};

inline Outcome Cli(std::vector<std::string> args, bool terminal = false,
                   const std::function<void(TRunState&)>& prepare = {}) {
  // Stands as argv[0]. It goes in before the pointers are taken, since a later insert could move
  // the strings.
  args.insert(args.begin(), "vesperline");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  Outcome o;
  o.code = RunCommandLine(static_cast<int>(argv.size()), argv.data(), out, err, terminal, prepare);
  o.out = Contents(out);
  o.err = Contents(err);
  std::fclose(out);
  std::fclose(err);
  return o;
}

}  // namespace vl::test
