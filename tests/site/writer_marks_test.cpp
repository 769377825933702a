// The marks the listing writers report are the marks the text scan of the listings finds:
// over the samples and the shared real game, every listing's facts made from its writer's
// marks equal those its scan reads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/run_state.hpp"
#include "site/listing_marks.hpp"
#include "site/listing_scan.hpp"
#include "support/game_dir.hpp"

namespace vl::test {
namespace {

namespace fs = std::filesystem;

// Keeps a listing's bytes and its writer's marks, and compares both ways of reading it once
// it is whole.
class TComparingSink : public TOutputSink {
 public:
  TComparingSink(std::unique_ptr<TOutputSink> inner, std::string path, int number, int& compared)
      : inner_(std::move(inner)), path_(std::move(path)), number_(number), compared_(compared) {}
  bool Write(std::string_view bytes) override {
    bytes_.append(bytes);
    return inner_->Write(bytes);
  }
  TMarkSink* Marks() override { return &marks_; }
  bool Close() override {
    Compare();
    ++compared_;
    return inner_->Close();
  }

 private:
  struct TAt {
    uint64_t begin, end;
    uint32_t value, extra;
    TMarkKind kind;
    bool operator==(const TAt&) const = default;
  };
  std::string Show(const std::vector<TAt>& all, size_t i) const {
    if (i >= all.size()) return "none";
    const TAt& m = all[i];
    return std::to_string(m.begin) + ".." + std::to_string(m.end) + " kind " + std::to_string(m.kind) + " value " +
           std::to_string(m.value) + " extra " + std::to_string(m.extra) + " '" +
           bytes_.substr(m.begin, m.end - m.begin) + "'";
  }
  void Compare() const {
    // The writer's marks over what the listing kept; one over text that spans lines (a
    // string with line breaks) is one the scan cannot see, nor may it find any in those lines.
    std::vector<TAt> written;
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    for (const TTextMark& m : marks_.Marks()) {
      if (m.begin >= bytes_.size() || m.end > bytes_.size() || m.kind == mkExported) continue;
      if (bytes_.find('\n', m.begin) < m.end) {
        spans.emplace_back(m.begin, m.end);
        continue;
      }
      written.push_back(ScanForm(m));
    }
    std::vector<TAt> scanned;
    site::TScanState state;
    std::vector<site::TMark> line;
    site::ForEachLine(bytes_, [&](std::string_view text, size_t start) {
      for (const auto& [b, e] : spans)
        if (start > b && start <= e) return;
      line.clear();
      site::ScanLine(text, state, line);
      for (const site::TMark& m : line) scanned.push_back({start + m.begin, start + m.end, m.value, m.extra, m.kind});
    });
    size_t i = 0;
    while (i < scanned.size() && i < written.size() && scanned[i] == written[i]) ++i;
    if (i == scanned.size() && i == written.size()) return;
    const uint64_t at = i < scanned.size() ? scanned[i].begin : written[i].begin;
    const size_t lineStart = bytes_.rfind('\n', at);
    ADD_FAILURE() << path_ << ": mark " << i << " of " << scanned.size() << " and " << written.size() << ": scan "
                  << Show(scanned, i) << ", writer " << Show(written, i) << " in line '"
                  << bytes_.substr(lineStart == std::string::npos ? 0 : lineStart + 1, 60) << "'";
  }
  // A writer's mark as the scan would read it: without the numbers the scan cannot read from
  // a name (a selector's, a kernel function's, a class's), and with its two misreadings: a local array whose first word
  // shows before its "[N]" is one slot to it, and a property line's selector runs to the
  // line's last blank (into a split script's string remark, if it has one).
  TAt ScanForm(const TTextMark& m) const {
    TAt at{m.begin, m.end, m.value, std::min<uint32_t>(m.extra, 0xFFFF), m.kind};
    if (m.kind == mkSelector || m.kind == mkKernel || m.kind == mkClassRef) at.value = 0;
    if (m.kind == mkDecl) at.value = declarations_++;
    if (m.kind == mkLocal && m.end < bytes_.size() && bytes_[m.end] != '[') at.extra = 1;
    if (m.kind == mkSelector && m.extra == 3) {
      const size_t lineEnd = bytes_.find('\n', m.end);
      const size_t last = bytes_.rfind(' ', lineEnd == std::string::npos ? bytes_.size() : lineEnd - 1);
      if (last != std::string::npos && last > m.end) at.end = last;
    }
    return at;
  }

  std::unique_ptr<TOutputSink> inner_;
  std::string path_;
  int number_;
  int& compared_;
  std::string bytes_;
  site::TMarkList marks_;
  mutable uint32_t declarations_ = 0;
};

int CompareOver(const fs::path& game, TSciVersion version) {
  GameDir out;
  TRunState run;
  run.Jobs = 2;
  run.SetVersion(version);
  int compared = 0;
  const auto inner = run.OpenOutput;
  run.OpenOutput = [&](const std::string& path, std::string* refusal) -> std::unique_ptr<TOutputSink> {
    auto sink = inner(path, refusal);
    if (!sink || !path.ends_with(".sca")) return sink;
    const std::string name = fs::path(path).stem().string();
    return std::make_unique<TComparingSink>(std::move(sink), path, std::stoi(name), compared);
  };
  EXPECT_EQ(run.RunDisassembly(game.string(), out.Path()), roCompleted);
  return compared;
}

TEST(WriterMarks, AreTheMarksTheScanFinds) {
  const char* dir = std::getenv("VESPERLINE_SOURCE_DIR");
  ASSERT_NE(dir, nullptr);
  const fs::path source(dir);
  EXPECT_GT(CompareOver(source / "samples/game", svSci0), 3);
  EXPECT_GT(CompareOver(source / "samples/game", svSci1), 3);
  EXPECT_GT(CompareOver(source / "samples/game-sci11", svSci11), 3);
  EXPECT_GT(CompareOver(source / "samples/game-sci2", svSci2), 3);
  const fs::path real = "/work/shared/games/betrayed-alliance-1/extracted";
  if (!fs::exists(real)) GTEST_SKIP() << "no real game at " << real;
  EXPECT_GT(CompareOver(real, svSci0), 100);
  EXPECT_GT(CompareOver(real, svEarlySci0), 100);
}

}  // namespace
}  // namespace vl::test
