// The rule tables of the face batch: decode plan, detection progress,
// isolated clusters, face filters, quality gate, tiling and avatar squares.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <thread>
#include <unistd.h>

#include "common/image/png_encode.hpp"
#include "common/system/decode_budget.hpp"
#include "face_cluster/detection_progress.hpp"
#include "face_cluster/face_avatar.hpp"
#include "face_cluster/face_batch_run.hpp"
#include "face_cluster/face_producer.hpp"
#include "face_cluster/preprocess_budget.hpp"
#include "face_cluster/task_registry.hpp"

namespace zv::face_cluster {
namespace {

constexpr uint64_t kMiB = uint64_t(1) << 20;
constexpr uint64_t kGiB = uint64_t(1) << 30;

// The second row has less free memory (2048 MiB) than the reserve (3200 MiB) and still gets a
// budget of 256 MiB, so the plan never subtracts its way to zero there. Zeros for both memory
// figures mean unknown, which gives a fixed 1 GiB and no reserve.
TEST(DecodePlan, BudgetFollowsMemoryTable) {
  using preprocess_budget::MachineFacts;
  struct Case {
    const char* name;
    MachineFacts facts;
    uint64_t budget, reserve;
  };
  const Case cases[] = {
      {"8 GiB, 4 free: lower clamp", {false, 4 * kGiB, 8 * kGiB, 8, 4}, 512 * kMiB, 3200 * kMiB},
      {"8 GiB, 2 free: tight", {false, 2 * kGiB, 8 * kGiB, 8, 4}, 256 * kMiB, 3200 * kMiB},
      {"16 GiB, 10 free: cap side", {false, 10 * kGiB, 16 * kGiB, 8, 4}, 5'633'789'133ull, 1'717'986'918ull + 2'097'152'000ull},
      {"nothing known", {false, 0, 0, 8, 4}, kGiB, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto plan = preprocess_budget::plan_for(c.facts);
    EXPECT_EQ(plan.budget_bytes, c.budget);
    EXPECT_EQ(plan.reserve_bytes, c.reserve);
  }
}

// With the flag set the first count is used whole up to 16, so 64 gives 16. Without it these cases
// give half the first count and at least one: 8 gives 4, 4 gives 2, and 1 gives 1 rather than 0.
// The 4 and 4 case shows that the last argument alone is not the answer.
TEST(DecodePlan, ThreadsFromCores) {
  EXPECT_EQ(preprocess_budget::pool_threads(true, 8, 4), 8u);
  EXPECT_EQ(preprocess_budget::pool_threads(false, 8, 4), 4u);
  EXPECT_EQ(preprocess_budget::pool_threads(false, 4, 4), 2u);
  EXPECT_EQ(preprocess_budget::pool_threads(true, 64, 32), 16u);
  EXPECT_EQ(preprocess_budget::pool_threads(false, 1, 1), 1u);
}

// A request larger than the whole budget can never fit beside another, so it is admitted once
// nothing else is held. Here 40 of 100 are in use when 500 are asked for.
TEST(DecodeBudget, OversizeRunsAloneAndBlocksSmallOnes) {
  auto budget = std::make_shared<preprocess_budget::DecodeBudget>(100);
  auto small = budget->acquire(40);
  ASSERT_TRUE(small);
  std::atomic<bool> big_in{false}, late_in{false};
  std::thread big([&] {
    auto p = budget->acquire(500);
    big_in = true;
    // The full 500 are counted although the limit is 100, and the exact value shows that no other
    // hold overlaps this one.
    EXPECT_EQ(budget->used(), 500u);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  });
  // Give the oversize request time to register before the small one asks.
  while (budget->used() == 40 && !big_in) {
    std::thread late([&] {
      auto q = budget->acquire(10);
      late_in = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(big_in) << "the oversize request waits for the one in flight";
    // Gives back the 40 that keep the oversize request out; without this, neither it nor the join
    // of its thread could finish.
    small->release();
    late.join();
    break;
  }
  // The permit lives inside the thread's lambda, so once the thread is joined its 500 are given
  // back and used() can be expected to be 0.
  big.join();
  EXPECT_TRUE(big_in);
  EXPECT_TRUE(late_in);
  EXPECT_EQ(budget->used(), 0u);
}

// The task is registered before the cancelling thread starts, so the cancel finds it. It does not
// matter whether the cancel lands before or during the wait: acquire has to come back empty in
// both cases.
TEST(DecodeBudget, CancelledWaiterGivesUp) {
  auto guard = service::register_task(service::kOgpImportTask);
  auto budget = std::make_shared<preprocess_budget::DecodeBudget>(100);
  // Takes the whole budget and keeps it to the end of the test, so the request for 50 can only end
  // through the cancel.
  auto held = budget->acquire(100);
  std::thread canceller([] { service::cancel_tasks_of_type(service::kOgpImportTask); });
  EXPECT_FALSE(budget->acquire(50, true, guard.id()).has_value());
  // Unregistered before the join, because the cancel waits for its tasks to end; joining first
  // would have each side waiting on the other.
  service::unregister_task(guard);
  canceller.join();
}

// Three images make 3000 units of each kind. With 1500 image units and 600 embedding units the
// fraction is 0.85 x (0.55 x 0.5 + 0.45 x 0.2) = 0.31025, so this phase ends at 0.85 and not at 1.
// One and a half images show as 2, while all 3000 units show as 3 and not 4.
TEST(DetectionProgress, FractionAndCountsFromUnits) {
  service::DetectionProgress p({}, 3);
  p.image_units = 1500;
  p.embed_units = 600;
  const auto item = service::detection_progress_item(p, {}, {});
  EXPECT_EQ(item.current, 2u);
  EXPECT_EQ(item.total, 3u);
  EXPECT_NEAR(item.fraction, 0.31025, 1e-12);
  EXPECT_EQ(item.message, "正在处理 2 / 3 张");
  p.image_units = 3000;
  p.embed_units = 3000;
  const auto full = service::detection_progress_item(p, {}, {});
  EXPECT_EQ(full.current, 3u);
  EXPECT_NEAR(full.fraction, 0.85, 1e-12);
  // One step shows the default text; several show index of count.
  EXPECT_EQ(service::detection_progress_item(p, {std::string("正在对齐人脸 1/1"), 1, 1}, {}).message, "正在处理 3 / 3 张");
  // With several steps the step's own index and count, 2 of 4, replace the image counts in current
  // and total as well as the text.
  const auto stepped = service::detection_progress_item(p, {std::string("正在对齐人脸 2/4"), 2, 4}, {});
  EXPECT_EQ(stepped.message, "正在对齐人脸 2/4");
  EXPECT_EQ(stepped.current, 2u);
  EXPECT_EQ(stepped.total, 4u);
  // No units are done yet, but the count starts at image 1 rather than 0; the tile part is added
  // after it.
  EXPECT_EQ(service::default_progress_message(0, 0, 1, {true, 2, 6}), "正在处理 1 / 1 张，2 / 6 分块");
}

TEST(DetectionProgress, GateDropsInvisibleChanges) {
  std::vector<bridge::ClusterProgress> posted;
  service::DetectionProgress p([&](const bridge::ClusterProgress& i) { posted.push_back(i); }, 1000);
  // A tenth of the 1,000,000 image units for 1000 images. The first report has nothing before it
  // to compare with and is posted.
  p.image_units = 100000;
  service::report_detection_progress(p);
  p.image_units += 7;  // fraction + 0.0000033
  service::report_detection_progress(p);
  EXPECT_EQ(posted.size(), 1u);
  // These 200 units move the fraction by about 0.00009, which is enough to be posted where 7 units
  // were not.
  p.image_units += 200;
  service::report_detection_progress(p);
  EXPECT_EQ(posted.size(), 2u);
}

bridge::ImageFaceResult image(std::string path, size_t faces, std::optional<std::vector<uint64_t>> hash) {
  bridge::ImageFaceResult r;
  r.path = std::move(path);
  r.faces.resize(faces);
  r.perceptualHash = std::move(hash);
  return r;
}

// Cluster members are face numbers counted across all results. Each photo has one face, so 0 to 5
// are the p photos, 6 is five_bits, 7 is six_bits and 8 is no_hash.
TEST(IsolatedClusters, OnePhotoOrANearBurst) {
  std::vector<bridge::ImageFaceResult> results;
  for (int i = 0; i < 6; ++i) results.push_back(image("p" + std::to_string(i), 1, std::vector<uint64_t>{0, 0, 0, 0}));
  results.push_back(image("five_bits", 1, std::vector<uint64_t>{0x1f, 0, 0, 0}));
  results.push_back(image("six_bits", 1, std::vector<uint64_t>{0x3f, 0, 0, 0}));
  results.push_back(image("no_hash", 1, std::nullopt));
  auto cluster = [](std::vector<uint64_t> members) {
    bridge::FaceCluster c;
    c.faceIndices = std::move(members);
    // Starts as true, so each false expected below shows that the function clears a stale flag.
    c.isIsolated = true;
    return c;
  };
  std::vector<bridge::FaceCluster> clusters = {cluster({0}),       cluster({0, 6}),    cluster({0, 7}),
                                               cluster({0, 1, 2, 3, 4, 5}), cluster({0, 8}), cluster({}),
                                               cluster({0, 99})};
  // Two photos count as one moment when their hashes differ in at most 5 bits: {0, 6} passes and
  // {0, 7}, with 6 bits, does not. Six photos are too many even with equal hashes, a missing hash
  // rules the pair out, and an empty cluster is not isolated. Index 99 has no face and is passed
  // over, which leaves {0, 99} with one photo.
  service::mark_isolated_clusters(clusters, results);
  const bool expected[] = {true, true, false, false, false, false, true};
  for (size_t i = 0; i < clusters.size(); ++i) {
    EXPECT_EQ(clusters[i].isIsolated, expected[i]) << "cluster " << i;
  }
}

service::FaceDetectionCore core(float x, float y, float w, float h, float score = 0.9f) {
  service::FaceDetectionCore f;
  f.box = {x, y, w, h};
  f.score = score;
  return f;
}

// The same inputs object is changed step by step, so each check runs with the settings left by the
// ones before it.
TEST(FaceFilters, SizeSaliencyAreaAndLargest) {
  service::FilterInputs in{1000, 1000, nullptr, false, 0.5f, false, false};
  EXPECT_TRUE(service::filter_faces({core(0, 0, 40, 47)}, in, "a").empty());
  std::vector<float> mask(100, 1.0f);
  mask[0] = 0.2f;  // top-left cell dims a face centred there
  // The view only points into `mask`, which therefore must neither be resized nor go out of scope
  // while the filters use it.
  service::SaliencyMaskView view{10, 10, mask.data()};
  in.mask = &view;
  in.saliency_on = true;
  // Each mask cell covers 100 by 100 pixels. The first face is centred at (25, 25), in the cell of
  // 0.2 and under the 0.5 limit; the second falls in a cell of 1.0. The third has a longer side of
  // 47.
  auto kept = service::filter_faces({core(0, 0, 50, 50), core(500, 500, 100, 100), core(700, 700, 30, 47)},
                                    in, "b");
  ASSERT_EQ(kept.size(), 1u);  // one dimmed, one under 48 pixels
  // The 60 by 15 face passes the size rule on its longer side and lies in a bright cell, but its
  // small area drops it. That rule applies only with a mask: the same pair is kept whole once the
  // mask is null.
  kept = service::filter_faces({core(500, 500, 100, 100), core(300, 300, 60, 15)}, in, "c");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].box.x, 500);
  in.mask = nullptr;
  EXPECT_EQ(service::filter_faces({core(500, 500, 100, 100), core(300, 300, 60, 15)}, in, "d").size(), 2u);
  in.keep_largest_face = true;
  // The bigger box loses, so raw area does not decide: area times score is 5000 for the first and
  // 7290 for the second.
  kept = service::filter_faces({core(0, 0, 100, 100, 0.5f), core(200, 0, 90, 90, 0.9f)}, in, "e");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].box.x, 200);
  // With no face left, the whole image becomes one face of score 1, so such a photo still has
  // something to embed.
  in.whole_image_fallback = true;
  kept = service::filter_faces({}, in, "f");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].box.width, 1000);
  EXPECT_EQ(kept[0].score, 1.0f);
}

// A first value that reaches the second passes outright, even with a third of only 0.1. Below
// that, 0.2 still passes with 0.9 and 0.4 but not once the last value is 0.5, and 0.1 fails
// however good the other two are.
TEST(FaceFilters, QualityGateAndTiling) {
  EXPECT_TRUE(service::passes_quality(0.2f, 0.5f, 0.9f, 0.4f));
  EXPECT_FALSE(service::passes_quality(0.2f, 0.5f, 0.9f, 0.5f));
  EXPECT_TRUE(service::passes_quality(0.5f, 0.5f, 0.1f, 0.5f));
  EXPECT_FALSE(service::passes_quality(0.1f, 0.5f, 0.99f, 0.3f));
  EXPECT_TRUE(service::is_tiled(12000, 6000));
  // Neither a long shape alone (3:1 at 12 megapixels) nor many pixels alone (48 megapixels at 4:3)
  // is enough for tiling.
  EXPECT_FALSE(service::is_tiled(6000, 2000));
  EXPECT_FALSE(service::is_tiled(8000, 6000));
}

// NaN needs a rule of its own, since every ordered comparison with it is false and a plain clamp
// could let it through; it gives the default, as a missing value does. Infinities and other values
// out of range go to the nearer end of 0 to 1.
TEST(FaceFilters, ScoreThresholdsFromTheWireStayInTheirRange) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::optional<float> value;
    float expected;
  } cases[] = {
      {std::nullopt, 0.5f}, {std::numeric_limits<float>::quiet_NaN(), 0.5f}, {-inf, 0.0f}, {-0.2f, 0.0f},
      {0.28f, 0.28f},       {1.0f, 1.0f},                                     {7.0f, 1.0f}, {inf, 1.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(service::score_threshold_or(c.value, 0.5f), c.expected);
}

TEST(AvatarSquare, PlacementRules) {
  using service::AvatarLandmarks;
  const bridge::FaceBox box{400, 300, 100, 130};
  // Box rule: f = 130 / 1.3 = 100, centre x 450.
  auto sq = service::place_avatar_square(1000, 1000, 1000, 1000, box, {}, false);
  ASSERT_TRUE(sq.ok());
  EXPECT_EQ(sq->side, 439u);  // tall: top 102 (300 + 52 - 250), bottom 541 (300 + 91 + 150)
  EXPECT_EQ(sq->left, 230u);  // 450 - 439 / 2
  EXPECT_EQ(sq->top, 102u);
  auto upper = service::place_avatar_square(1000, 1000, 1000, 1000, box, {}, true);
  ASSERT_TRUE(upper.ok());
  // Unsigned "greater than the edge minus one" means that the lower edge may be equal to the plain
  // square's or further down, not higher.
  EXPECT_GT(upper->top + upper->side, sq->top + sq->side - 1);
  // Eyes and nose: landmark rule, eye distance 60.
  AvatarLandmarks eyes{420, 340, 480, 340, 450, 380, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  auto lm = service::place_avatar_square(1000, 1000, 1000, 1000, box, eyes, false);
  ASSERT_TRUE(lm.ok());
  EXPECT_EQ(lm->side, 301u);  // chin 380 + 21, bottom 401 + 90, top 340 - 150; wider than 4 x 60
  AvatarLandmarks mouth = eyes;
  // Slots 6 to 9 are the two mouth corners as x, y pairs. The chin line moves from 401 to their
  // mean height, 415, so the side grows by the same 14 pixels, from 301 to 315.
  mouth[6] = 430;
  mouth[7] = 410;
  mouth[8] = 470;
  mouth[9] = 420;  // chin line 415
  EXPECT_EQ(service::place_avatar_square(1000, 1000, 1000, 1000, box, mouth, false)->side, 315u);
  // Eyes without nose fall back to the box rule.
  AvatarLandmarks no_nose = eyes;
  // Clearing the x alone is enough to make the nose count as missing.
  no_nose[4].reset();
  EXPECT_EQ(service::place_avatar_square(1000, 1000, 1000, 1000, box, no_nose, false)->side, sq->side);
  // Near the top-left border the square starts at the border.
  auto corner = service::place_avatar_square(1000, 1000, 1000, 1000, bridge::FaceBox{0, 0, 100, 130}, {}, false);
  ASSERT_TRUE(corner.ok());
  // The box rule would put the top at 0 + 52 - 250 = -198, so it has to be cut to 0 before it is
  // stored as an unsigned value.
  EXPECT_EQ(corner->left, 0u);
  EXPECT_EQ(corner->top, 0u);
  EXPECT_EQ(service::place_avatar_square(1000, 1000, 1000, 1000, bridge::FaceBox{}, {}, false).message(),
            "无效的人脸边界框");
}

// The denominator doubles as the photo grows, 9000 giving 4, and stops at 8, the strongest
// reduction used here: 40000 is still 5000 after it.
TEST(AvatarSquare, SingleAvatarScale) {
  EXPECT_EQ(service::single_avatar_denominator(3000), 1u);
  EXPECT_EQ(service::single_avatar_denominator(6000), 2u);
  EXPECT_EQ(service::single_avatar_denominator(9000), 4u);
  EXPECT_EQ(service::single_avatar_denominator(40000), 8u);
}

}  // namespace
}  // namespace zv::face_cluster

namespace zv::face_cluster {
namespace {

// A photo TurboJPEG cannot scale (a PNG) is decoded whole; that decode is
// admitted for its real size once the small first hold is given back, so it
// fits beside what others hold instead of waiting on itself.
TEST(AvatarFallbackDecode, FullDecodeHoldReplacesTheFirstOne) {
  const uint32_t w = 2000, h = 1500;  // first hold 3 M, full decode 12 M
  Rgb8Image image{w, h, std::vector<uint8_t>(size_t(w) * h * 3, 90)};
  // Brightens only the red byte of the pixels that the face box passed below covers.
  for (uint32_t y = 500; y < 900; ++y)
    for (uint32_t x = 800; x < 1200; ++x) image.data[(size_t(y) * w + x) * 3] = 230;
  auto png = image_utils::encode_png_rgb8(image);
  ASSERT_TRUE(png.ok());
  const auto path = std::filesystem::temp_directory_path() / ("zv_avatar_fallback_" + std::to_string(::getpid()) + ".png");
  {
    // The inner block closes the stream, so the file is complete on disk before the worker opens
    // it.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
  }
  // Others hold all but 13 M: 3 M and 12 M together would never fit.
  const uint64_t others = decode_budget::acquire(decode_budget::kBudgetBytes - 13'000'000);
  // Written by the worker without a lock and read only after its join.
  size_t bytes = 0;
  std::string error;
  std::atomic<bool> done{false};
  // Runs on a thread of its own so that a decode stuck on the budget becomes a failed check after
  // 20 seconds and not a hung test.
  std::thread worker([&] {
    const auto jpeg = service::extract_face_avatar(path.string(), bridge::FaceBox{800, 500, 400, 400}, {}, 128);
    if (jpeg.ok()) {
      bytes = jpeg->size();
    } else {
      error = jpeg.message();
    }
    done = true;
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Noted before the others' hold is released. The release lets a stuck worker finish so that the
  // join returns, and reading `done` after that would hide the wait.
  const bool finished = done;
  decode_budget::release(others);
  worker.join();
  // Asserted only after the join, because leaving the test with a joinable std::thread would end
  // the whole program.
  ASSERT_TRUE(finished) << "the full decode waited on its own first hold";
  EXPECT_EQ(error, "");
  EXPECT_GT(bytes, 0u);
  EXPECT_EQ(decode_budget::in_use(), 0u) << "every hold is given back";
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace zv::face_cluster
