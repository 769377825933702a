#pragma once
// Reading a site page back: the bytes of the listing it shows.
#include <string>

namespace vl::testkit {

// The text of a page's listing (between "<pre id=listing>\n" and the last "</pre>"), tags
// stripped and references decoded, each character taken back to the byte the page made it
// from (U+0080 to U+00FF to bytes 0x80 to 0xFF, U+2400 to NUL). A page that is not of that
// form gives a text in angle brackets that says what is wrong, never a listing.
std::string ListingBytesOf(const std::string& page);

}  // namespace vl::testkit
