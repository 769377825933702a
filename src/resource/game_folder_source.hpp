#pragma once
// A game folder as shipped or as extracted: loose files first (extracted resources, and
// patches beside the packages, which the game itself takes in place of packed copies), then
// the resource packages (resource.map and resource.000, resource.001, ...).
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/game_source.hpp"
#include "resource/package.hpp"

namespace vl::resource {

// The type and number a file name asks for: "script.NNN", "vocab.NNN" or "heap.NNN" (any letter case,
// the number written as an extracted file's name writes it, at least 3 digits).
std::optional<std::pair<uint8_t, uint16_t>> ResourceOfFileName(std::string_view name);

// Loose files from one source, packed resources from a package. A packed resource is
// served as exactly the bytes of its extracted file. What the package has to say about its
// map and its volumes (and the `notes` given) is reported with the first read; a damaged
// resource is reported once and is absent. Without a package only the loose files serve.
// Nothing unpacked is kept here: a run reads through a TKeepingSource, which keeps what it
// reads before its script pass.
class TPackedGameSource : public TGameSource {
 public:
  TPackedGameSource(std::unique_ptr<TGameSource> loose, std::unique_ptr<TResourcePackage> package,
                    std::vector<std::string> notes = {});
  std::optional<TInputFile> Read(std::string_view name, uint64_t maxBytes, const TSourceReport& report) const override;
  // Reports nothing and leaves the map's word and a damaged resource's line to the first Read.
  TPeek Peek(std::string_view name, uint64_t maxBytes) const override;
  // The layout of the package's resource map; nothing without a package (a map that
  // cannot be read).
  TSourceEvidence Evidence() const override;
  std::vector<std::string> Notes() const override { return notes_; }
  TScriptNumbers ScriptNumbers() const override;

 private:
  // Read (with `report`) or Peek (without).
  TPeek Fetch(std::string_view name, uint64_t maxBytes, const TSourceReport* report) const;

  std::unique_ptr<TGameSource> loose_;
  std::unique_ptr<TResourcePackage> package_;
  std::vector<std::string> notes_;  // reported with the first read
  mutable std::mutex mutex_;
  mutable bool notesReported_ = false;
  mutable std::set<uint32_t> damaged_;
};

// The source for a game folder: its loose files (platform::TFolderSource), and its packages
// when it holds a resource.map (any letter case). The folder is listed, the map read (as far
// as a map can reach, kResourceMapLimit) and indexed, and the volumes opened once, here;
// volumes are read a resource at a time. A map that cannot be read, one that is longer
// than a map can be, and volumes the map needs that are missing, unreadable or not regular
// files are each reported in one line with the first read.
std::unique_ptr<TGameSource> OpenGameFolder(const std::string& folder);

}  // namespace vl::resource
