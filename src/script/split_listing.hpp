#pragma once
// The listing of one split script ("1.001.000+"): its script and heap resources together.
#include <string>

#include "model/image.hpp"

namespace vl {

// Reads the script and heap halves of the script that `scriptPath` names (patches
// "NNN.scr"/"NNN.hep" first, then "script.NNN"/"heap.NNN") and writes one listing. A number
// with neither half is passed over silently; a heap without its script is listed as data.
void DisassembleSplitScript(TScriptContext& ctx, const std::string& scriptPath, const std::string& listingPath);

}  // namespace vl
