#include <cstdio>
#include <string>
#include <vector>

#include "app/cli/cli.hpp"
#include "platform/command_line.hpp"

int main(int argc, char** argv) {
  // Folder names arrive as UTF-8 on every platform, as the platform layer reads them.
  const std::vector<std::string> args = vl::platform::Utf8Arguments(argc, argv);
  std::vector<const char*> utf8;
  for (const std::string& arg : args) utf8.push_back(arg.c_str());
  utf8.push_back(nullptr);
  const bool errIsTerminal = vl::platform::PrepareStandardError();
  return vl::RunCommandLine(static_cast<int>(args.size()), utf8.data(), stdout, stderr,
                            errIsTerminal);
}
