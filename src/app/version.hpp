#pragma once
// The program's version: the number from the build (CMake's project version) and the git
// commit it was built from, when it was built from a checkout.
#include <string>
#include <string_view>

namespace vl {

extern const char kVersionNumber[];  // "1.0.0"
extern const char kVersionCommit[];  // "3f2a9c1d0b7e", "+" after it for changed files; or ""
extern const char kReleaseDate[];    // "2026-12-15"

// "vesperline 1.0.0 (commit 3f2a9c1d0b7e)", or "vesperline 1.0.0" without a commit.
std::string VersionLine(std::string_view program);

}  // namespace vl
