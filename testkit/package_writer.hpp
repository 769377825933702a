#pragma once
// Resource packages as games ship them: a map in any of the known layouts and the volumes it
// points into, each resource packed with a chosen method. Tests lay out a game's files as a
// package with this, then damage the result as they need.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testkit/packers.hpp"

namespace vl::testkit {

// Sci2: the 32-bit generations' RESMAP.00N and RESSCI.00N, every resource in volume 0.
enum class MapLayout { Sci0, Sci0Volume4Bit, Sci1, Sci11, Sci2 };
enum class Method { Stored, Lzw, Huffman, Lzw1, Dcl, Lzs };

struct PackedResource {
  uint8_t type = 2;     // 2 script, 6 vocab
  uint16_t number = 0;
  Bytes data;           // unpacked, without an extracted file's 2-byte header
  Method method = Method::Stored;
  unsigned volume = 0;
  std::optional<uint16_t> methodNumber;  // default: what the layout's generation writes
};

struct PackageSpec {
  MapLayout layout = MapLayout::Sci0;
  // In map order; a later resource of the same type and number is a duplicate entry.
  std::vector<PackedResource> resources;
  size_t gapAfterDirectory = 0;            // SCI1 layouts: spare bytes after the type directory
  std::vector<unsigned> unshippedVolumes;  // listed in the map, but not written
  bool typeBit7 = true;                    // Sci2: type bytes of map and headers with bit 7
  size_t staleBytes = 0;                   // Sci2: stale data that no entry names, before each resource
};

struct Package {
  Bytes map;
  std::map<unsigned, Bytes> volumes;
  // Per resource of the spec: where its header starts in its volume, and the header's size.
  std::vector<size_t> headerOffsets;
  size_t headerSize = 8;
};

// The method number a layout's generation uses for a method (SCI0: LZW 1, Huffman 2, LZW1 2,
// DCL 8; SCI1: Huffman 1, LZW 1, LZW1 2, DCL 18; LZS 32 in any).
uint16_t MethodNumber(Method method, MapLayout layout);
Bytes Pack(Method method, const Bytes& data);

Package BuildPackage(const PackageSpec& spec);

// The resource an extracted file holds ("script.012", "VOCAB.997": type, number and the data
// after the 2-byte header).
PackedResource ResourceOfFile(const std::string& name, const Bytes& file, Method method, unsigned volume = 0);

// Writes RESOURCE.MAP and RESOURCE.NNN (or lower-case names) into a folder; with `sci2Names`
// RESMAP.NNN and RESSCI.NNN for the volume's number instead.
void WritePackage(const std::string& folder, const Package& package, bool upperCaseNames = true,
                  std::optional<unsigned> sci2Names = std::nullopt);

}  // namespace vl::testkit
