// The package reader over volumes in memory: every map layout, duplicates, volumes that are
// not shipped, the SCI1.1 layout, and damaged maps, headers, volumes and data.
#include <gtest/gtest.h>

#include <algorithm>

#include "resource/package.hpp"
#include "testkit/package_writer.hpp"

namespace vl::resource {
namespace {

using testkit::Bytes;
using testkit::MapLayout;
using testkit::Method;
using testkit::PackageSpec;
using testkit::PackedResource;

// Builds the reader from the package as it stands at the call, so a test must apply its damage
// before calling this. Volumes are keyed by number, and the name given for the map is the one the
// map warnings quote.
std::unique_ptr<TResourcePackage> Open(const testkit::Package& package) {
  auto volumes = std::make_unique<TMemoryVolumes>();
  for (const auto& [number, bytes] : package.volumes) volumes->Put(number, bytes);
  return std::make_unique<TResourcePackage>("RESOURCE.MAP", package.map, std::move(volumes));
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The extracted file of a resource: 0x80 | type, 0x00, then the data.
Bytes FileOf(const PackedResource& r) {
  Bytes file(2 + r.data.size());
  // The high bit marks the type byte: a script (type 2) starts with 0x82, a vocabulary (type 6)
  // with 0x86.
  file[0] = static_cast<uint8_t>(0x80 | r.type);
  std::copy(r.data.begin(), r.data.end(), file.begin() + 2);
  return file;
}

// Scripts and vocabularies over three volumes, with numbers that need every id bit.
std::vector<PackedResource> Resources(Method method) {
  std::vector<PackedResource> list;
  // The order matters to the tests below, which reach into the list by index: 5 is script 12 and 6
  // is script 300.
  const std::pair<uint8_t, uint16_t> ids[] = {{6, 0}, {6, 996}, {6, 997}, {6, 999}, {2, 0}, {2, 12}, {2, 300}, {2, 999}};
  unsigned i = 0;
  for (const auto& [type, number] : ids) {
    PackedResource r;
    r.type = type;
    r.number = number;
    // The text names its own type and number, so serving the wrong resource shows up as different
    // bytes. The repeated word gives the packers something to shorten.
    r.data = Text("resource " + std::to_string(type) + "." + std::to_string(number) + " says hello, hello, hello");
    r.method = method;
    // Volumes go round 0, 1, 2 in list order: script 12 (index 5) lands in volume 2, script 300 in
    // volume 0 and script 999 in volume 1. Script 12 is therefore the last resource put in volume
    // 2, which the truncation tests rely on.
    r.volume = i++ % 3;
    list.push_back(r);
  }
  return list;
}

// Pairs the layout the writer is told to produce with the one the reader must work out from the
// bytes alone. They are separate enums, so the expected answer is spelled out per row.
struct LayoutRow {
  const char* name;
  MapLayout layout;
  size_t gap;
  TMapLayout read;
};

const LayoutRow kLayouts[] = {
    {"SCI0", MapLayout::Sci0, 0, TMapLayout::Sci0},
    {"SCI0 4-bit volumes", MapLayout::Sci0Volume4Bit, 0, TMapLayout::Sci0Volume4Bit},
    {"SCI1", MapLayout::Sci1, 0, TMapLayout::Sci1},
    {"SCI1 with spare bytes", MapLayout::Sci1, 5, TMapLayout::Sci1},
};

TEST(Package, EveryLayoutAndMethodServesTheExtractedBytes) {
  for (const LayoutRow& row : kLayouts)
    for (const Method method : {Method::Stored, Method::Lzw, Method::Huffman, Method::Lzw1, Method::Dcl}) {
      PackageSpec spec{row.layout, Resources(method), row.gap, {}};
      const auto package = Open(testkit::BuildPackage(spec));
      const std::string where = std::string(row.name) + ", method " + std::to_string(static_cast<int>(method));
      EXPECT_EQ(package->Map().Layout(), row.read) << where;
      EXPECT_EQ(package->MapWarning(), std::nullopt) << where;
      for (const PackedResource& r : spec.resources) {
        // The name passed to Load serves the warnings; the lookup goes by type and number. That is
        // why a bare "x" is enough wherever no warning text is checked.
        const TLoadResult loaded = package->Load(r.type, r.number, "x");
        EXPECT_EQ(loaded.status, TLoadResult::Loaded) << where << " " << r.number << ": " << loaded.warning;
        EXPECT_EQ(loaded.file, FileOf(r)) << where << " " << r.number;
      }
      EXPECT_EQ(package->Load(2, 13, "script.013").status, TLoadResult::Absent) << where;
      // Number 12 exists, but as type 2, so this fails if the lookup ignores the type.
      EXPECT_EQ(package->Load(3, 12, "x").status, TLoadResult::Absent) << where << ": another type";
    }
}

TEST(Package, TheFirstOfDuplicateEntriesWinsAndUnshippedVolumesHoldNothing) {
  for (const LayoutRow& row : kLayouts) {
    PackageSpec spec{row.layout, Resources(Method::Lzw), row.gap, {}};
    // This is a copy, taken before the list grows, so changing its data and volume leaves the
    // original at index 5 as the expected answer.
    PackedResource stale = spec.resources[5];  // script 12
    stale.data = Text("an older copy");
    stale.volume = 1;
    // Appending puts the duplicate after the original in the list, which makes the original the
    // first entry and the one that must be served.
    spec.resources.push_back(stale);
    // The other resources use volumes 0 to 2, so withholding volume 3 takes away script 300 and
    // nothing else.
    spec.resources[6].volume = 3;  // script 300, on a disk that is not there
    spec.unshippedVolumes = {3};
    const auto package = Open(testkit::BuildPackage(spec));
    EXPECT_EQ(package->Load(2, 12, "x").file, FileOf(spec.resources[5])) << row.name;
    const TLoadResult missing = package->Load(2, 300, "script.300");
    EXPECT_EQ(missing.status, TLoadResult::Absent) << row.name;
    // A volume that is not shipped is an ordinary state, not damage: the resource is Absent and
    // the user is told nothing.
    EXPECT_EQ(missing.warning, "") << row.name;
    EXPECT_EQ(package->Load(2, 999, "x").status, TLoadResult::Loaded) << row.name;
  }
}

// The two SCI0 variants differ only in entries on a volume above 0, told apart by the
// headers they point at; a map whose other volumes are not shipped, or that has one volume
// only, offers no such header and is read with 6-bit volumes.
TEST(Package, SciZeroMapsWithNoHeaderToProbeReadSixBitVolumes) {
  const struct {
    const char* name;
    // Position gives the script number: {0, 2, 1} puts script 1 in volume 0, script 2 in volume 2
    // and script 3 in volume 1. With volumes 1 and 2 unshipped, just script 1 can load.
    std::vector<unsigned> volumes;  // of scripts 1, 2, ...
    std::vector<unsigned> unshipped;
  } rows[] = {
      {"volume 1 not shipped", {0, 1, 0}, {1}},
      {"volumes 1 and 2 not shipped", {0, 2, 1}, {1, 2}},
      {"one volume", {0, 0, 0}, {}},
  };
  for (const auto& row : rows) {
    PackageSpec spec{MapLayout::Sci0, {}, 0, row.unshipped};
    for (size_t i = 0; i < row.volumes.size(); ++i)
      spec.resources.push_back({2, static_cast<uint16_t>(i + 1), Text("script"), Method::Stored, row.volumes[i], {}});
    const auto package = Open(testkit::BuildPackage(spec));
    EXPECT_EQ(package->Map().Layout(), TMapLayout::Sci0) << row.name;
    for (const PackedResource& r : spec.resources) {
      // The expected status depends on the volume the writer was given. Reading the volume bits
      // with the wrong width would look in another volume and break this agreement.
      const bool shipped = std::find(row.unshipped.begin(), row.unshipped.end(), r.volume) == row.unshipped.end();
      const TLoadResult loaded = package->Load(r.type, r.number, "script");
      EXPECT_EQ(loaded.status, shipped ? TLoadResult::Loaded : TLoadResult::Absent) << row.name << " " << r.number;
      // Both header warnings contain the word "header", so its absence shows that an entry in an
      // unshipped volume was not looked up at a wrong place and reported as a mismatch.
      EXPECT_EQ(loaded.warning.find("header"), std::string::npos) << row.name << " " << r.number << ": " << loaded.warning;
    }
  }
}

// A resource of no bytes: packed size 4 (the unpacked size and method words only).
TEST(Package, AnEmptyResourceIsTheTwoByteFile) {
  for (const LayoutRow& row : kLayouts) {
    // Last in its volume, so that its (empty) data ends exactly at the volume's end.
    PackageSpec spec{row.layout, Resources(Method::Stored), row.gap, {}};
    spec.resources.push_back({2, 20, {}, Method::Stored, 0, {}});
    const testkit::Package built = testkit::BuildPackage(spec);
    // Checks the set-up before the reader: the header must end on the last byte of volume 0.
    // Otherwise the test would pass without trying the boundary where data starts at the volume's
    // end and has length zero.
    ASSERT_EQ(built.headerOffsets.back() + built.headerSize, built.volumes.at(0).size());
    const auto package = Open(built);
    const TLoadResult loaded = package->Load(2, 20, "script.020");
    EXPECT_EQ(loaded.status, TLoadResult::Loaded) << row.name;
    EXPECT_EQ(loaded.warning, "") << row.name;
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(loaded.file, (Bytes{0x82, 0x00})) << row.name;
  }
}

TEST(Package, SciOneOneMapsAreRecognisedAndRead) {
  // Lists of 8 entries (40 bytes) fit only 5-byte entries; lists of 6 scripts (30 bytes) fit
  // both sizes and are told apart by the headers they point at.
  for (const size_t scripts : {size_t{8}, size_t{6}}) {
    PackageSpec spec;
    spec.layout = MapLayout::Sci11;
    for (uint16_t n = 0; n < scripts; ++n) spec.resources.push_back({2, n, Text("script and heap"), Method::Stored, 0, {}});
    const auto package = Open(testkit::BuildPackage(spec));
    EXPECT_EQ(package->Map().Layout(), TMapLayout::Sci11) << scripts;
    EXPECT_EQ(package->MapWarning(), std::nullopt);
    // The last script is asked for because its entry is found only if the whole list was stepped
    // through with the right entry size; the first entry starts at the same place under either
    // size.
    const TLoadResult loaded = package->Load(2, static_cast<uint16_t>(scripts - 1), "script.00N");
    EXPECT_EQ(loaded.status, TLoadResult::Loaded) << scripts;
    Bytes file{0x82, 0x00};
    for (const uint8_t b : Text("script and heap")) file.push_back(b);
    EXPECT_EQ(loaded.file, file) << scripts;
  }
  // The same 30-byte list as SCI1 (5 entries of 6 bytes) stays SCI1.
  PackageSpec spec;
  spec.layout = MapLayout::Sci1;
  // The scripts alternate between volumes 0 and 1, so the SCI1 reading has to hold for entries in
  // more than one volume.
  for (uint16_t n = 0; n < 5; ++n) spec.resources.push_back({2, n, Text("script"), Method::Stored, n % 2u, {}});
  EXPECT_EQ(Open(testkit::BuildPackage(spec))->Map().Layout(), TMapLayout::Sci1);
}

TEST(Package, DamagedMapsKeepTheEntriesBeforeTheDamage) {
  for (const MapLayout layout : {MapLayout::Sci0, MapLayout::Sci1}) {
    PackageSpec spec{layout, Resources(Method::Stored), 0, {}};
    testkit::Package built = testkit::BuildPackage(spec);
    // SCI0: cut inside the end mark, then inside the last entry; SCI1: inside the last entry.
    for (const size_t cut : {size_t{3}, size_t{9}}) {
      if (layout == MapLayout::Sci1 && cut == 9) continue;
      testkit::Package damaged = built;
      damaged.map.resize(damaged.map.size() - cut);
      const auto package = Open(damaged);
      EXPECT_EQ(package->MapWarning(),
                "** Warning: RESOURCE.MAP is damaged; the resources it lists after the damage are missing!");
      EXPECT_EQ(package->Load(2, 300, "x").status, TLoadResult::Loaded);
      EXPECT_EQ(package->Load(2, 999, "x").status, cut == 3 && layout == MapLayout::Sci0 ? TLoadResult::Loaded
                                                                                          : TLoadResult::Absent);
    }
  }
  // SCI1.1: a cut anywhere inside the last list keeps the layout and every whole entry, and
  // names no volume but the one its entries are in. Scripts 0 to 5 make a 30-byte list
  // that 6-byte entries would fit too; the heap list of 4 entries (20 bytes) comes last.
  {
    PackageSpec spec;
    spec.layout = MapLayout::Sci11;
    for (uint16_t n = 0; n < 6; ++n) spec.resources.push_back({2, n, Text("script half"), Method::Stored, 0, {}});
    for (uint16_t n = 0; n < 4; ++n) spec.resources.push_back({0x11, n, Text("heap half"), Method::Stored, 0, {}});
    const testkit::Package built = testkit::BuildPackage(spec);
    for (size_t cut = 1; cut <= 20; ++cut) {
      testkit::Package damaged = built;
      damaged.map.resize(damaged.map.size() - cut);
      const auto package = Open(damaged);
      EXPECT_EQ(package->Map().Layout(), TMapLayout::Sci11) << cut;
      EXPECT_EQ(package->MapWarning(),
                "** Warning: RESOURCE.MAP is damaged; the resources it lists after the damage are missing!")
          << cut;
      EXPECT_EQ(package->VolumeWarnings(), std::vector<std::string>{}) << cut;
      for (uint16_t n = 0; n < 6; ++n) EXPECT_EQ(package->Load(2, n, "x").status, TLoadResult::Loaded) << cut;
      const size_t heapsLeft = (20 - cut) / 5;
      for (uint16_t n = 0; n < 4; ++n)
        EXPECT_EQ(package->Load(0x11, n, "x").status, n < heapsLeft ? TLoadResult::Loaded : TLoadResult::Absent)
            << cut << " heap " << n;
    }
  }
  for (const Bytes& junk : {Bytes{}, Bytes{1, 2, 3, 4, 5}}) {
    testkit::Package built = testkit::BuildPackage({MapLayout::Sci0, Resources(Method::Stored), 0, {}});
    built.map = junk;
    const auto package = Open(built);
    EXPECT_EQ(package->Map().Layout(), TMapLayout::Unknown);
    EXPECT_EQ(package->MapWarning(),
              "** Warning: RESOURCE.MAP is not a resource map that can be read; the game's packages are not used!");
    EXPECT_EQ(package->Load(2, 0, "x").status, TLoadResult::Absent);
  }
}

// Damage done to script 12 (the sixth resource, in volume 2) of a built package.
struct DamageRow {
  const char* name;
  MapLayout layout;
  Method method;
  // Edits the built package in place, given where script 12's header starts in volume 2 and how
  // long it is. The offset counts from the start of the volume.
  std::function<void(testkit::Package&, size_t header, size_t headerSize)> damage;
  std::string warning;
};

TEST(Package, DamagedResourcesAreReportedByNameAndVolume) {
  // Overwrites the packed data and leaves the header alone, so the header and range checks still
  // pass and the failure has to come from the unpacker.
  const auto fillData = [](testkit::Package& p, size_t header, size_t size) {
    Bytes& volume = p.volumes[2];
    // Both header kinds end in the same three little-endian words: packed size, unpacked size,
    // method. Counting back from the header's end therefore works for 8 and 9 bytes alike. The
    // packed size includes the last two words, hence the 4 taken off below to get the data's
    // length.
    const size_t packedSize = volume[header + size - 6] | volume[header + size - 5] << 8;
    std::fill(volume.begin() + static_cast<std::ptrdiff_t>(header + size),
              volume.begin() + static_cast<std::ptrdiff_t>(header + size + packedSize - 4), 0xFF);
  };
  const std::string unpack = "** Warning: Unable to unpack script.012 from resource.002!";
  const std::string mismatch = "** Warning: Unable to read script.012 from resource.002: its header does not match the map!";
  const std::string pastEnd = "** Warning: Unable to read script.012 from resource.002: its data runs past the end of the volume!";
  // Offsets from h follow one header kind, so they fit just the layout in their row: h + 2 is the
  // packed size in SCI0. Offsets from h + s fit both: s - 4 is the unpacked size and s - 2 the
  // method. Cutting volume 2 short harms no other resource, since script 12 comes last in it.
  std::vector<DamageRow> rows = {
      {"SCI0 header of another number", MapLayout::Sci0, Method::Lzw,
       [](testkit::Package& p, size_t h, size_t) { p.volumes[2][h] ^= 1; }, mismatch},
      {"SCI1 header of another type", MapLayout::Sci1, Method::Lzw,
       [](testkit::Package& p, size_t h, size_t) { p.volumes[2][h] = 0x83; }, mismatch},
      {"packed size below 4", MapLayout::Sci0, Method::Stored,
       [](testkit::Package& p, size_t h, size_t) { p.volumes[2][h + 2] = 3, p.volumes[2][h + 3] = 0; }, mismatch},
      {"volume ends inside the data", MapLayout::Sci0, Method::Stored,
       [](testkit::Package& p, size_t h, size_t s) { p.volumes[2].resize(h + s + 4); }, pastEnd},
      {"volume ends inside the header", MapLayout::Sci1, Method::Stored,
       [](testkit::Package& p, size_t h, size_t) { p.volumes[2].resize(h + 5); },
       "** Warning: Unable to read script.012 from resource.002: the volume ends before its header!"},
      {"stored with another size", MapLayout::Sci0, Method::Stored,
       [](testkit::Package& p, size_t h, size_t s) { ++p.volumes[2][h + s - 4]; }, unpack},
      {"unknown method", MapLayout::Sci1, Method::Stored,
       [](testkit::Package& p, size_t h, size_t s) { p.volumes[2][h + s - 2] = 5; }, unpack},
  };
  // Stored is left out because it has no structure to violate: 0xFF bytes of the right length
  // would be accepted. Methods 1 and 2 can each mean two algorithms, so the filled data has to be
  // refused under both meanings.
  for (const MapLayout layout : {MapLayout::Sci0, MapLayout::Sci1})
    for (const Method method : {Method::Lzw, Method::Huffman, Method::Lzw1, Method::Dcl})
      rows.push_back({"bad data", layout, method, fillData, unpack});

  for (const DamageRow& row : rows) {
    PackageSpec spec{row.layout, Resources(row.method), 0, {}};
    // Built anew for every row, because the damage changes the package itself.
    testkit::Package built = testkit::BuildPackage(spec);
    row.damage(built, built.headerOffsets[5], built.headerSize);
    const auto package = Open(built);
    const std::string where = std::string(row.name) + ", method " + std::to_string(static_cast<int>(row.method));
    const TLoadResult loaded = package->Load(2, 12, "script.012");
    EXPECT_EQ(loaded.status, TLoadResult::Damaged) << where;
    EXPECT_EQ(loaded.warning, row.warning) << where;
    // A damaged resource yields no partial bytes.
    EXPECT_TRUE(loaded.file.empty()) << where;
    // Damage must stay local: the other seven resources still load whole, including vocabulary
    // 997, which shares volume 2 with script 12.
    for (const PackedResource& r : spec.resources)
      if (r.number != 12 || r.type != 2) {
        EXPECT_EQ(package->Load(r.type, r.number, "x").file, FileOf(r)) << where << ": " << r.number;
      }
  }
}

// A resource ends where the next one the map lists in its volume starts: data that runs
// into another resource is damage, so one run of bytes never serves two resources.
TEST(Package, DataThatRunsIntoTheNextResourceIsDamage) {
  for (const MapLayout layout : {MapLayout::Sci0, MapLayout::Sci1}) {
    std::vector<PackedResource> list = Resources(Method::Stored);
    // With everything in one volume, script 300's header follows directly on script 12's data.
    for (PackedResource& r : list) r.volume = 0;
    testkit::Package built = testkit::BuildPackage({layout, list, 0, {}});
    // Script 12 (the sixth resource) claims its own data and the next resource's header.
    const size_t header = built.headerOffsets[5];
    Bytes& volume = built.volumes[0];
    const size_t sizeAt = header + built.headerSize - 6;
    // Two bytes are enough to cross the boundary. Script 12 has 38 bytes of text, so its packed
    // size goes from 42 to 44 and its data would end two bytes into script 300's header.
    const size_t packedSize = (volume[sizeAt] | volume[sizeAt + 1] << 8) + 2;
    volume[sizeAt] = static_cast<uint8_t>(packedSize), volume[sizeAt + 1] = static_cast<uint8_t>(packedSize >> 8);
    const auto package = Open(built);
    const TLoadResult loaded = package->Load(2, 12, "script.012");
    EXPECT_EQ(loaded.status, TLoadResult::Damaged);
    // The claimed range still lies inside the volume, so the past-the-end check cannot catch it.
    // The unpacked size stays 38 against 40 claimed bytes, so this wording also shows that the
    // range is checked before unpacking.
    EXPECT_EQ(loaded.warning, "** Warning: Unable to read script.012 from resource.000: its data runs into the next resource!");
    EXPECT_EQ(package->Load(2, 300, "script.300").file, FileOf(list[6])) << "the next one is whole";
  }
}

TEST(Package, HeadersAreMatchedByKindTypeAndNumber) {
  const TMapEntry script12{2, 12, 0, 0};
  // The SCI0 id is one word with the type above 11 bits of number: 2 << 11 | 12 = 0x100C, stored
  // as 12, 16. The words 10, 6 and 1 follow, for packed size, unpacked size and method.
  const Bytes sci0 = {12, 2 << 3, 10, 0, 6, 0, 1, 0};
  // SCI1 gives the type a byte of its own, 0x80 | 2, and the number a whole word, which makes the
  // header one byte longer.
  const Bytes sci1 = {0x82, 12, 0, 10, 0, 6, 0, 2, 0};
  const auto h0 = MatchHeader(sci0, script12, THeaderKind::Sci0);
  ASSERT_TRUE(h0);
  EXPECT_EQ(h0->size, 8u);
  EXPECT_EQ(h0->packedSize, 10);
  EXPECT_EQ(h0->unpackedSize, 6);
  EXPECT_EQ(h0->method, 1);
  const auto h1 = MatchHeader(sci1, script12, THeaderKind::Sci1);
  ASSERT_TRUE(h1);
  EXPECT_EQ(h1->size, 9u);
  EXPECT_EQ(h1->method, 2);
  EXPECT_FALSE(MatchHeader(sci0, script12, THeaderKind::Sci1));
  // Read as SCI0, the first two bytes form 0x0C82, which is type 1, number 1154, so the id does
  // not match script 12.
  EXPECT_FALSE(MatchHeader(sci1, script12, THeaderKind::Sci0));
  // One byte short of a full header must be refused, even though the id at its start matches.
  EXPECT_FALSE(MatchHeader(Bytes(sci0.begin(), sci0.end() - 1), script12, THeaderKind::Sci0)) << "7 bytes";
  EXPECT_FALSE(MatchHeader(Bytes(sci1.begin(), sci1.end() - 1), script12, THeaderKind::Sci1)) << "8 bytes";
  // This entry and the next differ from the header in one field each, so neither the type nor the
  // number alone is enough for a match.
  EXPECT_FALSE(MatchHeader(sci0, TMapEntry{6, 12, 0, 0}, THeaderKind::Sci0)) << "another type";
  EXPECT_FALSE(MatchHeader(sci1, TMapEntry{2, 13, 0, 0}, THeaderKind::Sci1)) << "another number";
}

}  // namespace
}  // namespace vl::resource

namespace vl::resource {
namespace {

// The 32-bit generations' packages: type bytes with and without bit 7, stored and LZS
// resources, stale data between them, byte offsets into the map's one volume.
TEST(Sci2Package, BothTypeFormsStoredAndLzsWithStaleGapsServeTheExtractedBytes) {
  for (const bool bit7 : {true, false})
    for (const Method method : {Method::Stored, Method::Lzs})
      for (const size_t stale : {size_t{0}, size_t{7}}) {
        PackageSpec spec{MapLayout::Sci2, Resources(method), 0, {}};
        spec.resources.push_back({0x11, 12, Text("the heap of script twelve, twelve, twelve"), method, 0, {}});
        spec.typeBit7 = bit7;
        spec.staleBytes = stale;
        const auto package = Open(testkit::BuildPackage(spec));
        const std::string where = std::string(bit7 ? "0x8N" : "0x0N") + (method == Method::Lzs ? ", LZS" : ", stored") +
                                  ", stale " + std::to_string(stale);
        EXPECT_EQ(package->Map().Layout(), TMapLayout::Sci2) << where;
        EXPECT_EQ(package->MapWarning(), std::nullopt) << where;
        EXPECT_EQ(package->VolumeWarnings(), std::vector<std::string>{}) << where;
        for (const PackedResource& r : spec.resources) {
          const TLoadResult loaded = package->Load(r.type, r.number, "x");
          EXPECT_EQ(loaded.status, TLoadResult::Loaded) << where << " " << r.number << ": " << loaded.warning;
          EXPECT_EQ(loaded.file, FileOf(r)) << where << " " << r.number;
        }
        EXPECT_TRUE(package->ScriptNumbers().test(12)) << where;
      }
}

// A 13-byte header's first bytes are an SCI1 header's: a map with bit 7 is SCI1 when its
// entries point at SCI1 headers, and with no volume to look at.
TEST(Sci2Package, AnSciOneMapStaysSciOne) {
  std::vector<PackedResource> list = Resources(Method::Stored);
  for (PackedResource& r : list) r.volume = 0;
  EXPECT_EQ(Open(testkit::BuildPackage({MapLayout::Sci1, list, 0, {}}))->Map().Layout(), TMapLayout::Sci1);
  testkit::Package sci2 = testkit::BuildPackage({MapLayout::Sci2, list, 0, {}});
  sci2.volumes.clear();
  EXPECT_EQ(Open(sci2)->Map().Layout(), TMapLayout::Sci1) << "no volume: nothing says 32-bit";
}

TEST(Sci2Package, HostileEntriesAndHeadersGetOneLineEach) {
  const std::string unable = "** Warning: Unable to read script.012 from resource.000: ";
  const struct {
    const char* name;
    std::function<void(testkit::Package&, size_t header)> damage;
    std::string warning;
  } rows[] = {
      {"an entry at the volume's last byte",
       [](testkit::Package& p, size_t) {
         // Script 12's entry (the sixth in the map's lists) points at the volume's last byte.
         const uint32_t last = static_cast<uint32_t>(p.volumes[0].size() - 1);
         const size_t at = p.map.size() - 6 * 4 + 2;  // scripts 0, 12, 300, 999 come last
         for (int b = 0; b < 4; ++b) p.map[at + 6 + static_cast<size_t>(b)] = static_cast<uint8_t>(last >> (8 * b));
       },
       unable + "the volume ends before its header!"},
      {"a packed size past the volume",
       [](testkit::Package& p, size_t h) { p.volumes[0][h + 6] = 0x7F; }, unable + "its data runs past the end of the volume!"},
      {"an unpacked size of 2 GB",
       [](testkit::Package& p, size_t h) { p.volumes[0][h + 10] = 0x80; },
       unable + "its header says it unpacks to 2147483686 bytes, more than a resource can hold!"},
      {"a header of another number", [](testkit::Package& p, size_t h) { p.volumes[0][h + 1] ^= 1; },
       unable + "its header does not match the map!"},
  };
  for (const auto& row : rows) {
    std::vector<PackedResource> list = Resources(Method::Lzs);
    testkit::Package built = testkit::BuildPackage({MapLayout::Sci2, list, 0, {}});
    row.damage(built, built.headerOffsets[5]);
    const auto package = Open(built);
    ASSERT_EQ(package->Map().Layout(), TMapLayout::Sci2) << row.name;
    const TLoadResult loaded = package->Load(2, 12, "script.012");
    EXPECT_EQ(loaded.status, TLoadResult::Damaged) << row.name;
    EXPECT_EQ(loaded.warning, row.warning) << row.name;
    EXPECT_EQ(package->Load(2, 300, "x").file, FileOf(list[6])) << row.name;
  }
}

TEST(Sci2Package, HeadersAreThirteenBytesWithOrWithoutBitSeven) {
  const TMapEntry script12{2, 12, 0, 0};
  for (const uint8_t type : {uint8_t{0x82}, uint8_t{0x02}}) {
    const Bytes header = {type, 12, 0, 10, 0, 0, 0, 6, 0, 1, 0, 32, 0};
    const auto h = MatchHeader(header, script12, THeaderKind::Sci2);
    ASSERT_TRUE(h) << int{type};
    EXPECT_EQ(h->size, 13u);
    EXPECT_EQ(h->packedSize, 10u);
    EXPECT_EQ(h->unpackedSize, 0x10006u);
    EXPECT_EQ(h->method, 32);
    EXPECT_FALSE(MatchHeader(Bytes(header.begin(), header.end() - 1), script12, THeaderKind::Sci2)) << "12 bytes";
    EXPECT_FALSE(MatchHeader(header, TMapEntry{0x11, 12, 0, 0}, THeaderKind::Sci2)) << "another type";
  }
}

}  // namespace
}  // namespace vl::resource
