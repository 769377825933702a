// A script's source file is named by its number in at least three digits, as "%03u.sc".
#include <gtest/gtest.h>

#include "app/source_pass.hpp"

namespace vl {
namespace {

TEST(SourceFileName, NumberInAtLeastThreeDigits) {
  const struct {
    unsigned n;
    const char* name;
  } cases[] = {{0, "000.sc"}, {7, "007.sc"}, {10, "010.sc"}, {99, "099.sc"}, {100, "100.sc"},
               {999, "999.sc"}, {1000, "1000.sc"}, {65535, "65535.sc"}, {4294967295u, "4294967295.sc"}};
  for (const auto& c : cases) EXPECT_EQ(TSourcePass::FileName(c.n), c.name) << c.n;
}

}  // namespace
}  // namespace vl
