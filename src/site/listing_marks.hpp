#pragma once
// A listing's facts made from the marks its writer reported while it wrote it (TMarkSink),
// together with the bytes it wrote: nothing is read from the text but what a mark covers (a
// name, a string's text for the search), so game text, whatever it holds, makes no mark.
#include <algorithm>
#include <memory>
#include <memory_resource>
#include <string_view>
#include <vector>

#include "base/text_marks.hpp"
#include "site/listing_facts.hpp"

namespace vl::site {

// The marks of one listing as its writer reports them.
class TMarkList final : public TMarkSink {
 public:
  void Mark(const TTextMark& mark) override { marks_.push_back(mark); }
  void MarkAll(const TTextMark* marks, size_t count) override {
    // Room for a listing's marks (most have fewer) at the first batch, not grown to it.
    if (marks_.empty()) marks_.reserve(std::max<size_t>(count, kFirstRoom));
    marks_.insert(marks_.end(), marks, marks + count);
  }
  const std::vector<TTextMark>& Marks() const { return marks_; }
  std::vector<TTextMark> Take() { return std::move(marks_); }
  void Clear() { std::vector<TTextMark>().swap(marks_); }

 private:
  static constexpr size_t kFirstRoom = 2048;
  std::vector<TTextMark> marks_;
};

// The facts of listing `number`, whose bytes are `text`, from the marks reported over it,
// `marks`, which are left as the marks its page shows, in order (a declaration's value made
// its ordinal).
// Marks that lie past the text (over what the listing did not keep: past its limit, after it
// was dropped), marks out of order and the property lines of objects are left out.
// `declsNumbered`: the marks give each declaration its ordinal (the source printer's) rather
// than the site numbering them in order (the listings').
std::unique_ptr<TListingFacts> FactsOf(int number, std::string_view text, std::vector<TTextMark>& marks,
                                       std::pmr::memory_resource* memory, bool declsNumbered = false);

}  // namespace vl::site
