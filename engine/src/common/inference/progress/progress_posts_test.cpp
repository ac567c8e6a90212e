/*
 * Runs tables of inputs through the two record builders and compares the fields, so no sink is
 * needed to check what a post would carry.
 */
#include "common/inference/progress/progress_posts.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace zv::progress {
namespace {

TEST(ProgressPosts, EyeBatchCapsCurrentAndFraction) {
  // Five done of 3 is expected as 3. An empty batch, 0 of 0, is expected to read as complete.
  struct Case {
    uint64_t total, done, current;
    double fraction;
  } cases[] = {{3, 5, 3, 1.0}, {0, 0, 0, 1.0}, {4, 1, 1, 0.25}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.total);
    const auto r = ogp_eye_batch_record(c.total, c.done, "第 1 张");
    EXPECT_EQ(r.stage, "ogp_eye_batch");
    EXPECT_EQ(r.current, c.current);
    EXPECT_EQ(r.total, c.total);
    EXPECT_DOUBLE_EQ(r.fraction, c.fraction);
    EXPECT_EQ(r.message, "第 1 张");
  }
}

TEST(ProgressPosts, ExportBatchPostsCountThenPercent) {
  // A started item counts: 0.333 of 7 is 2.331, expected as 3, while the percent stays 33.
  // Fractions outside 0 to 1 are held to that range, and NaN gives 0.
  struct Case {
    uint64_t total;
    double fraction;
    uint64_t current, percent;
  } cases[] = {{7, 0.333, 3, 33}, {7, 1.5, 7, 100}, {7, -0.2, 0, 0}, {7, std::nan(""), 0, 0}, {0, 0.5, 0, 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fraction);
    const auto [batch, percent] = ogp_export_batch_records(c.total, c.fraction);
    EXPECT_EQ(batch.stage, "ogp_export_batch");
    EXPECT_EQ(batch.current, c.current);
    EXPECT_EQ(batch.total, c.total);
    EXPECT_EQ(percent.stage, "ogp_export_batch_percent");
    EXPECT_EQ(percent.current, c.percent);
    EXPECT_EQ(percent.total, 100u);
    EXPECT_EQ(batch.message, "");
  }
}

}  // namespace
}  // namespace zv::progress
