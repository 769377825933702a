#include "vocab/reader_steps.hpp"

#include "base/format.hpp"
#include "base/game_source.hpp"

namespace vl {

bool RunVocabReader(const TRunContext& run, TVocabResource resource,
                    const std::function<void(const TByteView& file, TVocabListing& out)>& body,
                    TVocabTables* holdIn) {
  const std::string nnn = resource.number;
  // Read as far as a resource can reach; a longer file says so, once, here.
  auto bytes = run.ReadGameFile("VOCAB." + nnn, kResourceFileLimit);
  if (bytes && bytes->length > kResourceFileLimit)
    run.AddMessage("** Warning: File 'VOCAB." + nnn + "' is longer than 65537 bytes; only its first " +
                   (resource.firstPart ? resource.firstPart : "65537") + " are read!");
  if (!bytes) {
    run.AddMessage("** Error: Unable to open file 'VOCAB." + nnn + "' for reading!");
    return false;
  }
  const std::vector<uint8_t>& data = bytes->bytes;
  if (data.size() < 2 || data[0] != 0x86 || data[1] != 0x00) {
    run.AddMessage("** Error: File 'VOCAB." + nnn + "' is not a Vocab file!");
    return false;
  }
  if (resource.problem) {
    const std::string problem = resource.problem(TByteView(data));
    if (!problem.empty()) {
      run.AddMessage(std::string("** Warning: Unable to read the ") + resource.what + " in 'VOCAB." + nnn +
                     "': " + problem + "!");
      return true;
    }
  }
  const std::string listingPath =
      run.OutputDirectory + kPathSeparator + "vocab" + nnn + ".txt";
  std::string refusal;
  auto sink = run.CreateOutput(listingPath, &refusal);
  if (!sink) {
    run.ReportListingFailure(refusal.empty() ? "** Error: Unable to open file 'VOCAB" + nnn + ".TXT' for writing!"
                                             : "** Error: " + refusal + "!");
    return false;
  }
  const uint64_t limit = ListingLimitOf(*bytes);
  TVocabListing listing;
  listing.Open(std::move(sink), TTextWriter::leCrLf);
  listing.SetLimit(limit);
  body(holdIn ? holdIn->Hold(std::move(bytes->bytes)) : TByteView(data), listing);
  const bool cut = listing.Cut();
  // The two losses name the listing as it is written; only the message of a listing that
  // cannot be opened keeps its upper-case spelling.
  if (!listing.Finish()) {
    // A listing that did not reach the disk whole is no success.
    run.ReportListingFailure("** Error: Unable to write file 'vocab" + nnn + ".txt'!");
    return false;
  }
  // The table is whole; only its listing stops short.
  if (cut)
    run.ReportListingFailure(Format("** Warning: Listing 'vocab%s.txt' cut short at its limit of %llu bytes!",
                                    nnn.c_str(), static_cast<unsigned long long>(limit)));
  return true;
}

}  // namespace vl
