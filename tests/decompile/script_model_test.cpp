// The source pass reads every script into one model, which keeps the room of the last read:
// a model read again must be the model a fresh read gives, whatever the script before it
// held (more objects, fewer, longer names, methods, a symbol, a broken object).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decompile/script_model.hpp"
#include "testkit/builder.hpp"

namespace vl::decompile {
namespace {

using testkit::Asm;
using testkit::Bytes;
using testkit::ObjectSpec;
using testkit::ScriptBuilder;

void ExpectSame(const TScriptModel& got, const TScriptModel& fresh) {
  EXPECT_EQ(got.number, fresh.number);
  EXPECT_EQ(got.halvesSelectors, fresh.halvesSelectors);
  EXPECT_EQ(got.code.Data(), fresh.code.Data());
  EXPECT_EQ(got.code.Size(), fresh.code.Size());
  EXPECT_EQ(got.codeRanges, fresh.codeRanges);
  ASSERT_EQ(got.objects.size(), fresh.objects.size());
  for (size_t i = 0; i < got.objects.size(); ++i) {
    const TModelObject& a = got.objects[i];
    const TModelObject& b = fresh.objects[i];
    EXPECT_EQ(a.name, b.name) << i;
    EXPECT_EQ(a.symbol, b.symbol) << i;
    EXPECT_EQ(a.isClass, b.isClass) << i;
    EXPECT_EQ(a.species, b.species) << i;
    EXPECT_EQ(a.superclass, b.superclass) << i;
    EXPECT_EQ(a.address, b.address) << i;
    EXPECT_EQ(a.propertySelectors, b.propertySelectors) << i;
    EXPECT_EQ(a.propertyValues, b.propertyValues) << i;
    EXPECT_EQ(a.propertiesAt, b.propertiesAt) << i;
    EXPECT_EQ(a.fixedProperties, b.fixedProperties) << i;
    ASSERT_EQ(a.methods.size(), b.methods.size()) << i;
    for (size_t m = 0; m < a.methods.size(); ++m) {
      EXPECT_EQ(a.methods[m].selector, b.methods[m].selector);
      EXPECT_EQ(a.methods[m].start, b.methods[m].start);
    }
  }
  EXPECT_EQ(got.objectsByAddress, fresh.objectsByAddress);
  ASSERT_EQ(got.exports.size(), fresh.exports.size());
  for (size_t e = 0; e < got.exports.size(); ++e) {
    EXPECT_EQ(got.exports[e].value, fresh.exports[e].value);
    EXPECT_EQ(got.exports[e].isObject, fresh.exports[e].isObject);
  }
  EXPECT_EQ(got.localValues, fresh.localValues);
  EXPECT_EQ(got.localsAt, fresh.localsAt);
  EXPECT_EQ(got.relocations, fresh.relocations);
  EXPECT_EQ(got.stringRanges, fresh.stringRanges);
  EXPECT_EQ(got.saidRanges, fresh.saidRanges);
  EXPECT_EQ(got.problems, fresh.problems);
}

TEST(ScriptModel, ReadAgainIsAFreshRead) {
  // Class 3's template names three selectors; its last word is cut by the span's end.
  const Bytes templateWords = {0x10, 0x00, 0x11, 0x00, 0x12};
  TVocabTables vocab;
  vocab.classes.resize(4);
  vocab.classes[3].templateIndex = 0;
  TClassTemplate t;
  t.words = TByteView(templateWords.data(), templateWords.size());
  t.selectorsAt = 0;
  t.selectorCount = 3;
  t.valueCount = 4 + 3;
  vocab.templates.push_back(t);

  std::vector<Bytes> files;
  {  // a class with a method, an instance whose name is no symbol (its symbol in the strings), locals, exports
    ScriptBuilder s;
    const uint16_t code = static_cast<uint16_t>(s.Offset() + 4);
    s.Code(Asm().Op("ret").Op("ret"));
    s.Class({"Door", 3, 2, {1, 2, 3}, {4, 5, 6}, {{6, code}}});
    const uint16_t door = s.Object({"my door", 0, 3, {7, 8, 9, 10}, {}, {{6, static_cast<uint16_t>(code + 1)}}});
    s.Object({"Other", 0, 3, {}, {}, {}});
    s.Strings({"my_door"});
    s.Locals({1, 2, 3});
    s.Public({code, static_cast<uint16_t>(door + 4 + 8)});
    s.End();
    files.push_back(s.File());
  }
  {  // one instance, with a name longer than a short string holds
    ScriptBuilder s;
    s.Object({"aVeryLongInstanceNameIndeed", 0, 3, {5}, {}, {}});
    s.End();
    files.push_back(s.File());
  }
  {  // more objects than the first, one of them broken
    ScriptBuilder s;
    for (const char* n : {"one", "two", "three"}) s.Object({n, 0, 3, {1, 2}, {}, {}});
    ObjectSpec broken{"broken", 0, 3, {}, {}, {}};
    broken.id = 0x1111;
    s.Object(broken);
    s.End();
    files.push_back(s.File());
  }
  {  // nothing
    ScriptBuilder s;
    s.End();
    files.push_back(s.File());
  }
  const auto view = [&](size_t i) { return TByteView(files[i].data() + 2, files[i].size() - 2); };
  TScriptModel model;
  for (const size_t i : {0, 1, 2, 0, 3, 2, 1, 0}) {
    ReadBlockModel(model, static_cast<unsigned>(i), view(i), false, vocab);
    TScriptModel fresh;
    ReadBlockModel(fresh, static_cast<unsigned>(i), view(i), false, vocab);
    SCOPED_TRACE(i);
    ExpectSame(model, fresh);
  }
  // What the first script's instance takes from the template: its three selectors, the last
  // with its missing byte as 0, and none for a value past them.
  ReadBlockModel(model, 0, view(0), false, vocab);
  ASSERT_EQ(model.objects.size(), 3u);
  EXPECT_EQ(model.objects[1].propertySelectors,
            (std::vector<uint16_t>{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x10, 0x11, 0x12, 0xFFFF}));
  EXPECT_EQ(model.objects[1].symbol, "my_door");
  EXPECT_TRUE(model.exports[1].isObject);
  EXPECT_EQ(model.NameAddress(model.objects[2].address).index, 2u);
}

}  // namespace
}  // namespace vl::decompile
