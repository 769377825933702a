#pragma once
// Path texts as the run forms them, and their meeting point with the file system.
//
// Paths are 8-bit texts in UTF-8. On Windows they reach the file system through the
// wide-character functions (std::filesystem), so any folder name can be used; elsewhere the
// bytes are the file system's own. The separator is the platform's; the helpers that form
// paths take it as a parameter so that either platform's paths can be formed (and tested)
// on both.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/game_source.hpp"

namespace vl::platform {

inline constexpr char kSeparator = kPathSeparator;

// The file-system path of a UTF-8 text, and the UTF-8 text of a file-system path.
std::filesystem::path PathFromText(std::string_view text);
std::string TextFromPath(const std::filesystem::path& path);

// Removes one trailing separator, if the text ends with one. A drive root "C:\" becomes
// "C:", so that the paths formed from it read "C:\script.999".
void TrimOneSeparator(std::string& path, char separator = kSeparator);

// folder + separator + name, the folder taken as it stands (a trailing separator doubles).
std::string JoinPath(std::string_view folder, std::string_view name, char separator = kSeparator);

// One turn of the script loop: each directory text first loses one trailing separator (the
// texts are changed, so a run's later users see them trimmed), then the paths of script n
// and of its listing are formed from them.
struct TScriptPaths {
  std::string script;   // "<game>\script.NNN"
  std::string listing;  // "<output>\NNN.sca"
};
TScriptPaths NextScriptPaths(std::string& gameDirectory, std::string& outputDirectory,
                             unsigned n, char separator = kSeparator);

// The paths of the whole loop, from script 999 down to 0, exactly as NextScriptPaths forms
// them turn by turn, but each formed only when asked for. Taking the list leaves the two
// directory texts as the loop's last turn leaves them.
class TScriptPathList {
 public:
  TScriptPathList(std::string& gameDirectory, std::string& outputDirectory, char separator = kSeparator);
  // A number above 999 comes before 999 in the run and takes the paths of 999's turn.
  std::string Script(unsigned n) const;
  std::string Listing(unsigned n) const;

 private:
  std::string game_, output_;  // as they stood before the first turn
  size_t gameTrailing_ = 0, outputTrailing_ = 0;  // their trailing separators
  char separator_;
};

}  // namespace vl::platform
