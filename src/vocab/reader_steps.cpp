#include "vocab/reader_steps.hpp"

#include "base/format.hpp"
#include "base/game_source.hpp"

namespace vl {

bool RunVocabReader(const TRunContext& run, TVocabResource resource,
                    const std::function<void(const TByteView& file, TVocabListing& out)>& body) {
  const std::string nnn = resource.number;
  const auto bytes = run.ReadGameFile("VOCAB." + nnn);
  if (!bytes) {
    run.AddMessage("** Error: Unable to open file 'VOCAB." + nnn + "' for reading!");
    return false;
  }
  const std::vector<uint8_t>& data = bytes->bytes;
  if (data.size() < 2 || data[0] != 0x86 || data[1] != 0x00) {
    run.AddMessage("** Error: File 'VOCAB." + nnn + "' is not a Vocab file!");
    return false;
  }
  const std::string listingPath =
      run.OutputDirectory + kPathSeparator + "vocab" + nnn + ".txt";
  auto sink = run.CreateOutput(listingPath);
  if (!sink) {
    run.AddMessage("** Error: Unable to open file 'VOCAB" + nnn + ".TXT' for writing!");
    return false;
  }
  TVocabListing listing;
  listing.Open(std::move(sink), TTextWriter::leCrLf);
  body(TByteView(data), listing);
  if (!listing.Finish()) {
    // A listing that did not reach the disk whole is no success.
    run.AddMessage("** Error: Unable to write file 'VOCAB" + nnn + ".TXT'!");
    return false;
  }
  return true;
}

}  // namespace vl
