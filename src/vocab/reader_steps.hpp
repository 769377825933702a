#pragma once
// The steps every vocabulary reader shares: open the resource, check the vocabulary
// header, create the listing, let the reader fill its table and write its lines, then
// close everything and make sure the listing really reached the disk.
#include <functional>
#include <string>
#include <string_view>

#include "base/bytes.hpp"
#include "base/run_context.hpp"
#include "base/text_writer.hpp"
#include "vocab/vocab_tables.hpp"

namespace vl {

// A vocabulary listing: text with CR LF line ends (TTextWriter::leCrLf): every '\n' of its
// format text becomes "\r\n".
using TVocabListing = TTextWriter;

struct TVocabResource {
  const char* number;  // "000", "900", "996", "997", "999"
  // For a resource whose layout can be checked before it is read: what it holds ("word
  // list") and why a file cannot be read as one (empty when it can). A file that cannot is
  // reported in a warning and read no further; the reader then still succeeds, so that the
  // run goes on without it.
  const char* what = nullptr;
  std::string (*problem)(const TByteView& file) = nullptr;
  // What of a file longer than a resource can be is read, as its warning says it ("16383
  // classes"); by default "65537" (bytes).
  const char* firstPart = nullptr;
};

// Runs the shared steps for resource NNN. `body` reads the file (header included, so
// positions are file positions) and writes the listing; it returns nothing and never fails.
// With `holdIn` the file's bytes are held by those tables, so that names may view them.
// On any failure the table is left for the caller to empty; returns false. A file with a
// `problem` gets no listing and its body is not called.
bool RunVocabReader(const TRunContext& run, TVocabResource resource,
                    const std::function<void(const TByteView& file, TVocabListing& out)>& body,
                    TVocabTables* holdIn = nullptr);

}  // namespace vl
