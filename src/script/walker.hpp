#pragma once
// One script file into one .sca listing.
#include <cstdint>
#include <exception>
#include <string>

#include "model/image.hpp"

namespace vl {

// Reads the script file, walks its blocks twice and writes the listing. A script file that
// cannot be opened is passed over silently; other failures are reported through the run.
void DisassembleScript(TScriptContext& ctx, const std::string& scriptPath,
                       const std::string& listingPath);

// Opens `listingPath` as the image's listing, held to `limit` bytes. A listing that cannot
// be opened is reported (with the reason when it was refused) and counted as lost; the
// script is then listed into nothing, so that the global variables it uses are still marked
// for script 0 and it says what it would have said. Returns false for a lost listing.
bool OpenListing(TScriptContext& ctx, const std::string& listingPath, uint64_t limit);

// Finishes the listing OpenListing opened: a write that failed, or a listing cut at its
// limit, is reported and counted (not again for a listing already lost).
void CloseListing(TScriptContext& ctx, const std::string& listingPath, uint64_t limit, bool lost);

// Finishes a listing when an exception leaves the walk (a front end's hook may throw out of
// it): what was listed so far reaches the file then, not whenever the writer is next used.
struct TFinishOnThrow {
  TTextWriter& listing;
  const int exceptions = std::uncaught_exceptions();
  ~TFinishOnThrow() {
    if (std::uncaught_exceptions() > exceptions) listing.Finish();
  }
};

// The number in a script path's extension ("script.012" gives 12); 0 without digits.
int ScriptNumberFromPath(const std::string& path);

}  // namespace vl
