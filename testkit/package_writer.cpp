#include "testkit/package_writer.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "testkit/builder.hpp"

namespace vl::testkit {
namespace {

void PutLong(Bytes& out, uint32_t value) {
  PutWord(out, static_cast<uint16_t>(value));
  PutWord(out, static_cast<uint16_t>(value >> 16));
}

bool IsSci1(MapLayout layout) {
  return layout == MapLayout::Sci1 || layout == MapLayout::Sci11 || layout == MapLayout::Sci2;
}

std::string Numbered(const char* stem, unsigned number) {
  char text[32];
  std::snprintf(text, sizeof text, "%s.%03u", stem, number);
  return text;
}

}  // namespace

uint16_t MethodNumber(Method method, MapLayout layout) {
  const bool sci1 = IsSci1(layout);
  switch (method) {
    case Method::Stored: return 0;
    case Method::Lzw: return 1;
    case Method::Huffman: return sci1 ? 1 : 2;
    case Method::Lzw1: return 2;
    case Method::Dcl: return sci1 ? 18 : 8;
    case Method::Lzs: return 32;
  }
  return 0;
}

Bytes Pack(Method method, const Bytes& data) {
  switch (method) {
    case Method::Stored: return data;
    case Method::Lzw: return PackLzw(data);
    case Method::Huffman: return PackHuffman(data);
    case Method::Lzw1: return PackLzw1(data);
    case Method::Dcl: return PackDcl(data);
    case Method::Lzs: return PackLzs(data);
  }
  return data;
}

Package BuildPackage(const PackageSpec& spec) {
  Package package;
  const bool sci1 = IsSci1(spec.layout);
  const bool sci11 = spec.layout == MapLayout::Sci11;
  const bool sci2 = spec.layout == MapLayout::Sci2;
  const uint8_t typeBit = sci2 && !spec.typeBit7 ? 0 : 0x80;
  package.headerSize = sci2 ? 13 : sci1 ? 9 : 8;
  std::vector<uint32_t> locations;
  for (const PackedResource& r : spec.resources) {
    Bytes& volume = package.volumes[sci2 ? 0 : r.volume];
    if (sci2) {
      for (size_t i = 0; i < spec.staleBytes; ++i) volume.push_back(static_cast<uint8_t>(0xA5 ^ i));
      const size_t at = volume.size();
      package.headerOffsets.push_back(at);
      const Bytes packed = Pack(r.method, r.data);
      volume.push_back(static_cast<uint8_t>(typeBit | r.type));
      PutWord(volume, r.number);
      PutLong(volume, static_cast<uint32_t>(packed.size()));
      PutLong(volume, static_cast<uint32_t>(r.data.size()));
      PutWord(volume, r.methodNumber.value_or(MethodNumber(r.method, spec.layout)));
      volume.insert(volume.end(), packed.begin(), packed.end());
      locations.push_back(static_cast<uint32_t>(at));
      continue;
    }
    if (sci11 && volume.size() % 2) volume.push_back(0);  // offsets count 2-byte units
    const size_t at = volume.size();
    package.headerOffsets.push_back(at);
    const Bytes packed = Pack(r.method, r.data);
    const auto packedSize = static_cast<uint16_t>(packed.size() + (sci11 ? 0 : 4));
    if (sci1) {
      volume.push_back(static_cast<uint8_t>(0x80 | r.type));
      PutWord(volume, r.number);
    } else {
      PutWord(volume, static_cast<uint16_t>(r.type << 11 | r.number));
    }
    PutWord(volume, packedSize);
    PutWord(volume, static_cast<uint16_t>(r.data.size()));
    PutWord(volume, r.methodNumber.value_or(MethodNumber(r.method, spec.layout)));
    volume.insert(volume.end(), packed.begin(), packed.end());
    switch (spec.layout) {
      case MapLayout::Sci0: locations.push_back(uint32_t{r.volume} << 26 | static_cast<uint32_t>(at)); break;
      case MapLayout::Sci0Volume4Bit:
      case MapLayout::Sci1: locations.push_back(uint32_t{r.volume} << 28 | static_cast<uint32_t>(at)); break;
      case MapLayout::Sci11: locations.push_back(static_cast<uint32_t>(at / 2)); break;
      case MapLayout::Sci2: break;
    }
  }
  for (unsigned v : spec.unshippedVolumes) package.volumes.erase(v);

  Bytes& map = package.map;
  if (!sci1) {
    for (size_t i = 0; i < spec.resources.size(); ++i) {
      PutWord(map, static_cast<uint16_t>(spec.resources[i].type << 11 | spec.resources[i].number));
      PutLong(map, locations[i]);
    }
    map.insert(map.end(), 6, 0xFF);
    return package;
  }
  // Types in order of first appearance; within a type, resources in spec order.
  std::vector<uint8_t> types;
  for (const PackedResource& r : spec.resources)
    if (std::find(types.begin(), types.end(), r.type) == types.end()) types.push_back(r.type);
  const size_t entrySize = sci11 ? 5 : 6;
  Bytes lists;
  // The 32-bit generations' maps have 4 spare bytes after the directory.
  const size_t gap = sci2 ? 4 + spec.gapAfterDirectory : spec.gapAfterDirectory;
  size_t offset = 3 * (types.size() + 1) + gap;
  for (uint8_t type : types) {
    map.push_back(static_cast<uint8_t>(typeBit | type));
    PutWord(map, static_cast<uint16_t>(offset));
    for (size_t i = 0; i < spec.resources.size(); ++i) {
      if (spec.resources[i].type != type) continue;
      PutWord(lists, spec.resources[i].number);
      if (sci11) {
        for (int b = 0; b < 3; ++b) lists.push_back(static_cast<uint8_t>(locations[i] >> (8 * b)));
      } else {
        PutLong(lists, locations[i]);
      }
      offset += entrySize;
    }
  }
  map.push_back(0xFF);
  PutWord(map, static_cast<uint16_t>(offset));
  map.insert(map.end(), gap, 0);
  map.insert(map.end(), lists.begin(), lists.end());
  return package;
}

PackedResource ResourceOfFile(const std::string& name, const Bytes& file, Method method, unsigned volume) {
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const size_t dot = lower.find('.');
  if (dot == std::string::npos || file.size() < 2) throw std::invalid_argument("not a resource file: " + name);
  const std::string stem = lower.substr(0, dot);
  if (stem != "script" && stem != "vocab" && stem != "heap")
    throw std::invalid_argument("not a script, heap or vocabulary: " + name);
  PackedResource r;
  r.type = stem == "script" ? 2 : stem == "heap" ? 0x11 : 6;
  // Read as decimal despite leading zeros: "script.012" is number 12. An extension that doesn't
  // start with a number makes stoul throw.
  r.number = static_cast<uint16_t>(std::stoul(lower.substr(dot + 1)));
  r.data.assign(file.begin() + 2, file.end());
  r.method = method;
  r.volume = volume;
  return r;
}

void WritePackage(const std::string& folder, const Package& package, bool upperCaseNames,
                  std::optional<unsigned> sci2Names) {
  if (sci2Names) {
    const bool upper = upperCaseNames;
    WriteFile(folder + "/" + Numbered(upper ? "RESMAP" : "resmap", *sci2Names), package.map);
    if (package.volumes.count(0))
      WriteFile(folder + "/" + Numbered(upper ? "RESSCI" : "ressci", *sci2Names), package.volumes.at(0));
    return;
  }
  const char* stem = upperCaseNames ? "RESOURCE" : "resource";
  WriteFile(folder + "/" + stem + (upperCaseNames ? ".MAP" : ".map"), package.map);
  for (const auto& [number, bytes] : package.volumes) WriteFile(folder + "/" + Numbered(stem, number), bytes);
}

}  // namespace vl::testkit
