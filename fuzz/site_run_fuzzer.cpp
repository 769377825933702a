// A whole run with the HTML site over one fuzzed script file, laid out as OneScriptGame says
// (the first header byte picks the generation, the second script 0 or 1).
// Whatever the script holds, every listing gets its page, the page's text is the listing
// byte for byte (and each source page's its source, written too), no page grows past its
// bound, and game text adds no script to any page.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory_resource>
#include <string>
#include <system_error>

#include "fuzz/fixed_game.hpp"
#include "fuzz/fuzz_run.hpp"
#include "platform/files.hpp"
#include "site/site.hpp"
#include "testkit/html_page.hpp"

namespace {

std::string ReadAll(const std::string& path) {
  std::pmr::vector<uint8_t> bytes;
  vl::fuzz::Check(vl::platform::ReadRegularFileInto(path, bytes), "the file written can be read");
  return std::string(bytes.begin(), bytes.end());
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vl;
  const TMemorySource files = fuzz::OneScriptGame(data, size);

  static TRunState run;  // reused from run to run, as the window does
  static site::TSiteBuilder builder;
  run.Generation = SettingsOf(fuzz::GenerationOf(size > 0 ? data[0] : 1));
  run.DetectsGeneration = false;
  run.WritesSource = true;  // the source pages too
  run.OpenGame = [&files](const std::string&) { return std::make_unique<TMemorySource>(files); };
  run.OnDiagnostic = [](const std::string&) {};
  const std::string& folder = fuzz::OutputFolder();
  builder.Attach(run);
  builder.SetSourcePages(true);
  const TRunOutcome outcome = run.RunDisassembly(folder, folder);
  fuzz::Check(outcome != roDirectoryMissing, "the output folder is there");
  if (outcome == roCompleted) fuzz::Check(builder.Write(run), "the site is written");
  builder.Detach(run);

  const std::string pages = site::TSiteBuilder::SiteFolder(folder);
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (outcome != roCompleted || name.size() != 7 || !name.ends_with(".sca")) continue;
    const std::string page = ReadAll((std::filesystem::path(pages) / (name.substr(0, 3) + ".html")).string());
    const std::string listing = ReadAll(entry.path().string());
    fuzz::Check(testkit::ListingBytesOf(page) == listing, "a page's text is its listing");
    // Text at most 8 bytes a byte, tags at most 2 (and 4 KiB), and the page's frame.
    fuzz::Check(page.size() <= 10 * listing.size() + 8192, "a page is held to its bound");
    fuzz::Check(Count(page, "<script") == 2, "game text adds no script");
  }
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(folder) / "src", ec)) {
    const std::string name = entry.path().filename().string();
    if (outcome != roCompleted || name.size() != 6 || !name.ends_with(".sc")) continue;
    const std::string page = ReadAll((std::filesystem::path(pages) / "src" / (name.substr(0, 3) + ".html")).string());
    fuzz::Check(testkit::ListingBytesOf(page) == ReadAll(entry.path().string()), "a source page's text is its source");
    fuzz::Check(Count(page, "<script") == 2, "game text adds no script to a source page");
  }
  std::filesystem::remove_all(std::filesystem::path(folder) / "src", ec);
  std::filesystem::remove_all(pages, ec);
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) std::filesystem::remove(entry.path(), ec);
  return 0;
}
