#pragma once
// One script file into one .sca listing.
#include <string>

#include "model/image.hpp"

namespace vl {

// Reads the script file, walks its blocks twice and writes the listing. A script file that
// cannot be opened is passed over silently; other failures are reported through the run.
void DisassembleScript(TScriptContext& ctx, const std::string& scriptPath,
                       const std::string& listingPath);

// The number in a script path's extension ("script.012" gives 12); 0 without digits.
int ScriptNumberFromPath(const std::string& path);

}  // namespace vl
