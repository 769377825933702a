#pragma once
// The steps every vocabulary reader shares: open the resource, check the vocabulary
// header, create the listing, let the reader fill its table and write its lines, then
// close everything and make sure the listing really reached the disk.
#include <functional>
#include <string>
#include <string_view>

#include "base/bytes.hpp"
#include "base/run_context.hpp"
#include "platform/files.hpp"

namespace vl {

// A vocabulary listing: text with CR LF line ends. Only the listing's own format text
// has its '\n' written as "\r\n"; the bytes of a name read from the game pass unchanged.
class TVocabListing {
 public:
  explicit TVocabListing(platform::OutputFile& file) : file_(file) {}
  // Format text: every '\n' becomes "\r\n".
  void Write(std::string_view text);
  // A name's bytes, written as they are (0x0A and 0x0D included).
  void WriteName(std::string_view name) { file_.Write(name); }

 private:
  platform::OutputFile& file_;
};

struct TVocabResource {
  const char* number;  // "000", "996", "997", "999"
};

// Runs the shared steps for resource NNN. `body` reads the file (header included, so
// positions are file positions) and writes the listing; it returns nothing and never fails.
// On any failure the table is left for the caller to empty; returns false.
bool RunVocabReader(const TRunContext& run, TVocabResource resource,
                    const std::function<void(const TByteView& file, TVocabListing& out)>& body);

}  // namespace vl
