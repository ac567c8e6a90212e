/*
 * Runs the progress builders against a recording post function and checks the decoded items.
 * items_of gives each run its own port, lets the sink go so that the stream ends, and hands the
 * recorded bytes to decode_item. The last test calls the number conversions directly, without a
 * sink.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "api/engine_exports.hpp"
#include "bridge/arg_reader.hpp"
#include "bridge/progress.hpp"
#include "bridge/testing/posted_messages.hpp"

namespace zv::bridge {
namespace {

using testing::PostedMessages;

// Reads the fields in wire order after the action byte. The format carries no field names, so this
// order must match the writer's; finish() then checks that the fields used up the whole message.
ClusterProgress decode_item(const std::vector<std::uint8_t>& m) {
  EXPECT_EQ(m.at(0), ZV_ACTION_OK);
  ArgReader r(m.data() + 1, static_cast<std::int32_t>(m.size() - 1), static_cast<std::int32_t>(m.size() - 1));
  ClusterProgress p;
  p.stage = r.string();
  p.current = r.u64();
  p.total = r.u64();
  p.fraction = r.f64();
  p.message = r.string();
  r.finish();
  return p;
}

// Runs `post` with a fresh sink, lets the sink go, returns the items.
template <typename F>
std::vector<ClusterProgress> items_of(F&& post) {
  engine_register_post_function(&PostedMessages::post);
  const std::int64_t port = testing::fresh_port();
  {
    // The sink must go before the wait below: its destructor posts the end-of-stream message,
    // which is checked as the last one.
    StreamSink sink(port);
    post(sink);
  }
  auto messages = PostedMessages::get().wait(port, 1);
  std::vector<ClusterProgress> items;
  // Stops before the last message, the end of the stream. Writing i + 1 < size() avoids the wrap
  // that size() - 1 would give on an empty list.
  for (std::size_t i = 0; i + 1 < messages.size(); ++i) items.push_back(decode_item(messages[i]));
  EXPECT_EQ(messages.back(), std::vector<std::uint8_t>{ZV_ACTION_END_OF_STREAM});
  return items;
}

TEST(Progress, PdfExportItem) {
  auto items = items_of([](const StreamSink& s) { progress::post_pdf_export_progress(s, 3, 10, "/图片/a.jpg"); });
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].stage, "image_to_pdf");
  EXPECT_EQ(items[0].current, 3u);
  EXPECT_EQ(items[0].total, 10u);
  EXPECT_DOUBLE_EQ(items[0].fraction, 0.3);
  EXPECT_EQ(items[0].message, "正在导出 3/10 /图片/a.jpg");
  items = items_of([](const StreamSink& s) { progress::post_pdf_export_progress(s, 10, 10, "x"); });
  EXPECT_EQ(items.at(0).fraction, 1.0);
}

TEST(Progress, GroupPhotoBatchPostsCountThenPercent) {
  struct Case {
    std::uint64_t total;
    double fraction;
    std::uint64_t current;
    std::uint64_t percent;
    double sent_fraction;
  };
  // 10 x 0.25 = 2.5 counts as 3; 4 x 0.999 = 3.996 counts as 4, and 99.9 percent rounds to 100
  // while the sent fraction stays 0.999. With a total of 0 the count stays 0, yet the percent
  // still reports 50.
  const Case cases[] = {
      {10, 0.25, 3, 25, 0.25}, {4, 0.999, 4, 100, 0.999}, {10, 1.7, 10, 100, 1.0},
      {10, -0.2, 0, 0, 0.0},   {0, 0.5, 0, 50, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.total) + " " + std::to_string(c.fraction));
    auto items = items_of([&](const StreamSink& s) { progress::post_ogp_batch_progress(s, c.total, c.fraction, "合成中"); });
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].stage, "ogp_preview_batch");
    EXPECT_EQ(items[0].current, c.current);
    EXPECT_EQ(items[0].total, c.total);
    EXPECT_EQ(items[1].stage, "ogp_preview_batch_percent");
    EXPECT_EQ(items[1].current, c.percent);
    EXPECT_EQ(items[1].total, 100u);
    EXPECT_DOUBLE_EQ(items[0].fraction, c.sent_fraction);
    EXPECT_EQ(items[1].message, "合成中");
  }
}

TEST(Progress, BatchFromStateReadsTheTotalAtCallTime) {
  auto state = std::make_shared<progress::OgpBatchProgressState>();
  state->total = 8;
  auto items = items_of([&](const StreamSink& s) { progress::post_ogp_batch_progress_from_state(state, s, 0.5, "m"); });
  ASSERT_EQ(items.size(), 2u);
  // 8 x 0.5 = 4, from the total stored in the state before the call.
  EXPECT_EQ(items[0].current, 4u);
  EXPECT_EQ(items[0].total, 8u);
}

TEST(Progress, SuperResolutionRoundsHalfAwayFromZero) {
  // 0.125 is exact in binary, so 12.5 is a true tie: half away from zero gives 13, half to even
  // would give 12.
  auto items = items_of([](const StreamSink& s) { progress::post_super_resolution_progress(s, 0.125, "超分"); });
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].stage, "super_resolution");
  EXPECT_EQ(items[0].current, 13u);
  EXPECT_EQ(items[0].total, 100u);
}

TEST(Progress, ConversionsSaturate) {
  EXPECT_EQ(progress::saturating_u64(-3.0), 0u);
  EXPECT_EQ(progress::saturating_u64(std::nan("")), 0u);
  EXPECT_EQ(progress::saturating_u64(1e30), std::numeric_limits<std::uint64_t>::max());
  EXPECT_TRUE(std::isnan(progress::clamp_fraction(std::nan(""))));
  // NaN passes through round and clamp unchanged and becomes 0 only in saturating_u64.
  EXPECT_EQ(progress::percent_of(std::nan("")), 0u);
}

}  // namespace
}  // namespace zv::bridge
