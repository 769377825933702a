// The source a run reads through: what is read before the script pass is served again from
// memory, within its budget, and handed out once after it.
#include <gtest/gtest.h>

#include <map>

#include "base/game_source.hpp"

namespace vl {
namespace {

// Counts the reads that reach the real source.
class TCountingSource : public TGameSource {
 public:
  TMemorySource files;
  mutable std::map<std::string, int, std::less<>> reads;
  std::optional<TInputFile> Read(std::string_view name, uint64_t maxBytes,
                                 const TSourceReport& report) const override {
    ++reads[std::string(name)];
    return files.Read(name, maxBytes, report);
  }
};

const TSourceReport kQuiet = [](const std::string&) {};

TEST(KeepingSource, ServesKeptFilesAsCopies) {
  TCountingSource inner;
  inner.files.Put("script.001", std::vector<uint8_t>(10, 1));
  TKeepingSource kept(inner, 100);
  for (int i = 0; i < 3; ++i) {
    auto file = kept.Read("script.001", kWholeFile, kQuiet);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->bytes, std::vector<uint8_t>(10, 1));
    file->bytes.assign(10, 9);  // a reader's changes stay its own
  }
  EXPECT_EQ(inner.reads["script.001"], 1);
}

TEST(KeepingSource, KeepsUpToExactlyItsBudget) {
  TCountingSource inner;
  inner.files.Put("a", std::vector<uint8_t>(60, 0));
  inner.files.Put("b", std::vector<uint8_t>(40, 0));  // 60 + 40: exactly the budget
  inner.files.Put("c", std::vector<uint8_t>(1, 0));   // one byte over it
  TKeepingSource kept(inner, 100);
  for (const char* name : {"a", "b", "c", "a", "b", "c"}) ASSERT_TRUE(kept.Read(name, kWholeFile, kQuiet));
  EXPECT_EQ(inner.reads["a"], 1);
  EXPECT_EQ(inner.reads["b"], 1);
  EXPECT_EQ(inner.reads["c"], 2);
}

TEST(KeepingSource, AShortReadCannotServeALongerOneButALongOneServesAShorter) {
  TCountingSource inner;
  std::vector<uint8_t> bytes(20);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  inner.files.Put("f", bytes);
  TKeepingSource kept(inner, 100);
  EXPECT_EQ(kept.Read("f", 5, kQuiet)->bytes.size(), 5u);
  const auto whole = kept.Read("f", kWholeFile, kQuiet);
  EXPECT_EQ(whole->bytes, bytes);
  EXPECT_EQ(inner.reads["f"], 2);
  const auto part = kept.Read("f", 8, kQuiet);
  EXPECT_EQ(part->bytes, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8));
  EXPECT_EQ(part->length, 20u);
  EXPECT_EQ(inner.reads["f"], 2);
}

TEST(KeepingSource, MissingFilesAreAskedForEveryTime) {
  TCountingSource inner;
  TKeepingSource kept(inner, 100);
  EXPECT_FALSE(kept.Read("script.002", kWholeFile, kQuiet));
  EXPECT_FALSE(kept.Read("script.002", kWholeFile, kQuiet));
  EXPECT_EQ(inner.reads["script.002"], 2);
}

// A source with one file whose first read says something (as a folder says of an entry it
// passes over before a package serves the file): a look at it must not stand in for that read.
class TSayingSource : public TGameSource {
 public:
  mutable bool said = false;
  mutable int reads = 0;
  std::optional<TInputFile> Read(std::string_view, uint64_t, const TSourceReport& report) const override {
    ++reads;
    if (!said) report("passed over");
    said = true;
    return TInputFile{{1, 2, 3}, 3, 3};
  }
  TPeek Peek(std::string_view, uint64_t) const override { return {TInputFile{{1, 2, 3}, 3, 3}, false, !said}; }
};

TEST(KeepingSource, ALookIsNotKeptInPlaceOfAReadThatStillSaysSomething) {
  TSayingSource inner;
  TKeepingSource kept(inner, 100);
  ASSERT_TRUE(kept.Peek("script.002", kWholeFile).file);
  std::vector<std::string> lines;
  ASSERT_TRUE(kept.Read("script.002", kWholeFile, [&](const std::string& line) { lines.push_back(line); }));
  EXPECT_EQ(lines, std::vector<std::string>{"passed over"});
  // Once said, the file is kept as any other.
  ASSERT_TRUE(kept.Peek("script.002", kWholeFile).file);
  ASSERT_TRUE(kept.Read("script.002", kWholeFile, kQuiet));
  EXPECT_EQ(inner.reads, 1);
}

}  // namespace
}  // namespace vl
