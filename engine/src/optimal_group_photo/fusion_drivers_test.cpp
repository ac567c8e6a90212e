/*
 * Runs the fusion drivers, the timeline flushes and the whole timeline walk on generated pictures,
 * and compares their pixels, progress posts, log lines and cache sizes. The fixture writes a base
 * and a donor picture to disk, builds replace operations from synthetic faces, and moves the pixel
 * limits so that one small picture reaches each worker mode. Expected pictures come from another
 * mode or driver, or from laying the built layers by hand. The layer cache, the pixel limits, the
 * model registry and the expression caches outlive a single test, so they are reset around the
 * checks that count their entries.
 */
#include "optimal_group_photo/fusion_drivers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>

#include "common/image/packed_rgba.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "common/log/log_capture.hpp"
#include "common/testing/process_tmp_dir.hpp"
#include "common/image/image_test_fixtures.hpp"
#include "live_portrait/appearance_cache.hpp"
#include "live_portrait/chain/expression_edit.hpp"
#include "live_portrait/chain/testing/lp_chain_fixtures.hpp"
#include "live_portrait/paste/fusion_layer.hpp"
#include "optimal_group_photo/composition_cache_ops.hpp"
#include "optimal_group_photo/composition_records.hpp"
#include "optimal_group_photo/fast_fusion/testing/synthetic_face.hpp"
#include "optimal_group_photo/fusion_timeline_ops.hpp"
#include "optimal_group_photo/ogp_statics.hpp"
#include "optimal_group_photo/preview_base.hpp"
#include "optimal_group_photo/result_files.hpp"
#include "optimal_group_photo/smart_replace.hpp"
#include "real_size_photo.h"

namespace zv::optimal_group_photo {
namespace {

namespace ft = fast_fusion::face_testing;

// 700'000 pixels, far below the 80'000'000 where the normal limits leave the all-at-once mode. The
// long edge of 1000 is also below the 3000 given to the previews, so a preview is not scaled down
// and can be compared with an export byte for byte.
constexpr uint32_t kW = 1000, kH = 700;

// Uses EXPECT because gtest's ASSERT macros need a void function. The path is therefore returned
// even when saving failed, and the test goes on with the failure recorded.
std::string write_png(const std::string& name, const Rgb8Image& image) {
  const std::string path = testing_tmp::process_tmp_dir("fusion") + "/" + name;
  EXPECT_TRUE(save_rgba_png(path, image.width, image.height, image_utils::rgb_to_rgba_vec(image)).ok());
  return path;
}

// Collects what a driver posts. The sink keeps a pointer to this object, so the object must
// outlive the driver call that uses it.
struct RecordedPosts {
  std::mutex mu;
  std::vector<std::pair<double, std::string>> items;
  FusionProgress sink() {
    // The lock is needed because layers may finish on several threads; the message is copied since
    // a string_view need not stay valid after the call.
    return {[this](double f, std::string_view m) {
      std::lock_guard<std::mutex> l(mu);
      items.emplace_back(f, std::string(m));
    }};
  }
  // Gives the fractions in order of arrival. It reads without the lock, as messages() does, so
  // call it after the driver has returned.
  std::vector<double> fractions() {
    std::vector<double> out;
    for (const auto& [f, m] : items) out.push_back(f);
    return out;
  }
  // A multiset makes the comparison independent of the order in which threads finish, yet still
  // counts a message posted twice. Empty messages, such as those of an export, are left out.
  std::multiset<std::string> messages() {
    std::multiset<std::string> out;
    for (const auto& [f, m] : items)
      if (!m.empty()) out.insert(m);
    return out;
  }
};

class FusionDrivers : public ::testing::Test {
 protected:
  void SetUp() override {
    inference_testing::reset_registry();  // faces carry their 106 points; no model runs
    // Tests below expect exact entry counts, so entries left by an earlier test must go first.
    init_layer_cache().clear();
  }
  void TearDown() override {
    // Drops the limits a test has set; otherwise the next test would choose its worker mode by
    // them, and the check of the 80'000'000 bound would fail.
    set_fusion_pixel_limits_for_testing({});
    init_layer_cache().clear();
    inference_testing::reset_registry();
  }
  // Makes a direct replacement (mode 1) onto the given target face. The donor picture and donor
  // face are the same each time, so two such operations differ in target and eyes_only alone.
  bridge::OgpReplaceOp op_for(const fast_fusion::Landmarks106& target, bool eyes_only = false) const {
    bridge::OgpReplaceOp op;
    op.donorImagePath = donor_path_;
    op.targetFace = ft::face_record_of(target);
    op.donorFace = ft::face_record_of(ft::synthetic_face(90, 60, 0.8f));
    op.fusionMode = 1;
    op.replaceEyesOnly = eyes_only;
    op.faceSharpenAmount = 0.2f;
    op.replaceRange = 2.3f;
    return op;
  }
  // Limits that put this picture's pixel count in each mode.
  static FusionPixelLimits limits_for(uint32_t workers) {
    // The bounds are inclusive. With p = 700'000, {700'000, 700'001} keeps p within the first
    // bound and gives 0; {699'999, 700'000} puts it over the first but within the second and gives
    // 2; {699'998, 699'999} puts it over both and gives 1.
    const uint64_t p = uint64_t(kW) * kH;
    if (workers == 0) return {p, p + 1};
    if (workers == 2) return {p - 1, p};
    return {p - 2, p - 1};
  }

  // Members are initialised in the order they are declared, so base_ must stay above base_path_,
  // which writes it to disk.
  const Rgb8Image base_ = ft::textured_crop(kW, kH, 0.0f);
  const std::string base_path_ = write_png("base.png", base_);
  const std::string donor_path_ = write_png("donor.png", ft::textured_crop(760, 700, 2.0f));
  // The two faces lie 450 pixels apart, which keeps their layers from overlapping; the split
  // timeline below relies on that.
  const fast_fusion::Landmarks106 left_ = ft::synthetic_face(-30, 60, 0.7f);
  const fast_fusion::Landmarks106 right_ = ft::synthetic_face(420, 60, 0.7f);
};

TEST_F(FusionDrivers, WorkerModesByPixelCountGiveTheSameFusion) {
  // Each bound is checked at its last value and one pixel above, since a bound itself still
  // belongs to the faster mode.
  EXPECT_EQ(fusion_workers_for_pixels(80'000'000), 0u);
  EXPECT_EQ(fusion_workers_for_pixels(80'000'001), 2u);
  EXPECT_EQ(fusion_workers_for_pixels(150'000'000), 2u);
  EXPECT_EQ(fusion_workers_for_pixels(150'000'001), 1u);

  const std::vector<bridge::OgpReplaceOp> ops = {op_for(left_), op_for(right_, true)};
  const DecodedImage base = DecodedImage::from_rgb8(base_);
  std::optional<Rgb8Image> reference;
  for (const uint32_t workers : {0u, 2u, 1u}) {
    SCOPED_TRACE(workers);
    set_fusion_pixel_limits_for_testing(limits_for(workers));
    // The all-at-once preview leaves two entries behind; without this clear, the following modes
    // could not show that they store none.
    init_layer_cache().clear();
    for (const bool preview : {true, false}) {
      // A new capture for each driver run, so that a count of 1 means one line from this run.
      log::testing::ScopedCapture logs;
      RecordedPosts posts;
      auto out = preview ? fuse_preview(base, ops, base_path_, 3000, std::nullopt, 0, 2, posts.sink())
                         : fuse_export(base, ops, base_path_, posts.sink());
      ASSERT_TRUE(out.ok()) << out.message();
      EXPECT_EQ(logs.count("fusion_workers=" + std::to_string(workers)), 1u);
      if (preview) {
        EXPECT_EQ(logs.count(std::string("cache_enabled=") + (workers == 0 ? "true" : "false")), 1u);
        EXPECT_EQ(logs.count("[ogp] 底图 1000x700："), workers == 0 ? 0u : 1u);
        // One entry for each of the two operations when the cache is on, none in the modes that
        // work without it.
        EXPECT_EQ(init_layer_cache().size(), workers == 0 ? 2u : 0u);
      }
      // Guards the comparison below: drivers that all returned the base unchanged would agree with
      // each other too.
      EXPECT_NE(out->data, base_.data);
      // The first run, a preview with all layers built at once, becomes the reference for the five
      // runs after it.
      if (!reference) reference = *out;
      EXPECT_EQ(out->data, reference->data) << "every mode and both drivers blend the same layers";
    }
  }
}

TEST_F(FusionDrivers, ExportFractionsAndPreviewFaceMessages) {
  const std::vector<bridge::OgpReplaceOp> four = {op_for(left_), op_for(right_), op_for(left_, true),
                                                  op_for(right_, true)};
  const DecodedImage base = DecodedImage::from_rgb8(base_);
  for (const uint32_t workers : {0u, 2u, 1u}) {
    SCOPED_TRACE(workers);
    set_fusion_pixel_limits_for_testing(limits_for(workers));
    RecordedPosts posts;
    ASSERT_TRUE(fuse_export(base, four, base_path_, posts.sink()).ok());
    std::vector<double> f = posts.fractions();
    // One post for each of the four layers and a last one when the fusion is finished.
    ASSERT_EQ(f.size(), 5u);
    EXPECT_DOUBLE_EQ(f.back(), 0.91);
    f.pop_back();
    // The finished count is taken before the lock, so with several threads the post for k = 2 may
    // arrive ahead of k = 1. On one thread the order is fixed and is checked as it came.
    if (workers != 1) std::sort(f.begin(), f.end());
    // k × 0.85 ÷ 4 + 0.02 for k = 1 to 4: the first is 0.2125 + 0.02 = 0.2325, the last 0.85 +
    // 0.02 = 0.87.
    const std::vector<double> expected = {0.2325, 0.445, 0.6575, 0.87};
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(f[i], expected[i], 1e-12);

    // A flush of 3 operations after 2 earlier faces out of 5.
    FusionTimeline timeline;
    // Two faces count as done before this flush, so its three layers are announced as 2 + 1, 2 + 2
    // and 2 + 3 of 5.
    timeline.faces_done = 2;
    timeline.pending = {op_for(left_), op_for(right_), op_for(left_, true)};
    RecordedPosts preview;
    ASSERT_TRUE(
        flush_timeline_ops_preview(timeline, base, base_path_, 3000, std::nullopt, 5, preview.sink()).ok());
    EXPECT_EQ(preview.messages(),
              (std::multiset<std::string>{"正在处理第3/5个人脸", "正在处理第4/5个人脸", "正在处理第5/5个人脸"}));
    if (workers == 1) {
      EXPECT_EQ(preview.items.front().second, "正在处理第3/5个人脸");
    }
    // A successful flush adds its own three operations to the count, so the next flush would go on
    // from 5.
    EXPECT_EQ(timeline.faces_done, 5u);
    EXPECT_TRUE(timeline.pending.empty());
    ASSERT_TRUE(timeline.canvas.has_value());

    // An empty flush changes nothing and posts nothing.
    RecordedPosts none;
    // A copy of the pixels, not a reference, so that a change made by the second flush would show.
    const auto before = timeline.canvas->data;
    ASSERT_TRUE(flush_timeline_ops_preview(timeline, base, base_path_, 3000, std::nullopt, 5, none.sink()).ok());
    EXPECT_TRUE(none.items.empty());
    EXPECT_EQ(timeline.faces_done, 5u);
    EXPECT_EQ(timeline.canvas->data, before);
  }
}

TEST_F(FusionDrivers, NoOperationsGiveTheBaseAndAFailureLeavesNoCanvas) {
  const DecodedImage base = DecodedImage::from_rgb8(base_);
  RecordedPosts posts;
  auto empty = fuse_export(base, {}, base_path_, posts.sink());
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->data, base_.data);
  // Without operations there is no layer post, and the closing 0.91 still comes.
  EXPECT_EQ(posts.fractions(), std::vector<double>{0.91});

  bridge::OgpReplaceOp broken = op_for(right_);
  broken.donorImagePath = testing_tmp::process_tmp_dir("fusion") + "/无此供体.png";
  for (const uint32_t workers : {0u, 2u, 1u}) {
    SCOPED_TRACE(workers);
    set_fusion_pixel_limits_for_testing(limits_for(workers));
    FusionTimeline timeline;
    // The timeline starts with a canvas so that the check below shows a failed flush dropping it,
    // rather than one that was missing from the start.
    timeline.canvas = base_;
    // The failing operation stands between two good ones, so layers built before or after it must
    // not turn the flush into a success.
    timeline.pending = {op_for(left_), broken, op_for(left_, true)};
    const Status flushed = flush_timeline_ops_export(timeline, base, base_path_, {});
    ASSERT_FALSE(flushed.ok());
    // The error must name the donor file that could not be read, whichever thread met it.
    EXPECT_NE(flushed.message().find("无此供体.png"), std::string::npos) << flushed.message();
    EXPECT_FALSE(timeline.canvas.has_value());
    EXPECT_TRUE(timeline.pending.empty());
  }
}

TEST_F(FusionDrivers, OverlappingLayersLetTheLaterOneWin) {
  const DecodedImage base = DecodedImage::from_rgb8(base_);
  bridge::OgpReplaceOp first = op_for(left_);
  bridge::OgpReplaceOp second = op_for(left_);
  // Same target face but another donor texture, so the pixels tell which of the two layers lies on
  // top.
  second.donorImagePath = write_png("donor2.png", ft::textured_crop(760, 700, 4.0f));
  auto both = fuse_export(base, {first, second}, base_path_, {});
  auto only_second = fuse_export(base, {second}, base_path_, {});
  ASSERT_TRUE(both.ok() && only_second.ok());
  // The face centre is under both masks at full weight.
  const std::size_t i = (std::size_t(316) * kW + 226) * 3;
  // At full weight nothing of the layer below shows through, so the pixel at x 226, y 316 must be
  // exactly that of the second operation alone.
  for (int c = 0; c < 3; ++c) EXPECT_EQ(both->data[i + c], only_second->data[i + c]);
}

// The layers are laid on the base itself; the result is the one blend of
// every layer in order on a copy of the base, overlaps and soft edges
// included, and the layers reach the caller with single-channel masks.
TEST_F(FusionDrivers, LayersLaidOnTheBaseMatchTheBlendOnACopy) {
  // Moved 70 pixels right and 30 down from the left face, little enough for the two layers to
  // overlap.
  bridge::OgpReplaceOp shifted = op_for(ft::synthetic_face(40, 90, 0.7f));
  shifted.donorImagePath = write_png("donor3.png", ft::textured_crop(760, 700, 5.0f));
  const std::vector<bridge::OgpReplaceOp> ops = {op_for(left_), shifted, op_for(right_, true)};
  LayerBase base;
  base.rgb = &base_;
  base.path = base_path_;
  // The first and third operations share a donor and are built together, yet the layers must come
  // back in the order of ops, since laying order decides who wins an overlap.
  auto layers = build_layers_parallel(ops, base, false, 0, {});
  ASSERT_TRUE(layers.ok()) << layers.message();
  ASSERT_EQ(layers->size(), 3u);
  const FusionLayer& a = (*layers)[0];
  const FusionLayer& b = (*layers)[1];
  // Two rectangles overlap when each starts before the other ends, on both axes. Were the faces
  // moved apart, the test would still pass but say nothing about overlaps.
  ASSERT_TRUE(a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height)
      << "the first two faces' rectangles overlap";
  Rgb8Image expected = base_;
  for (const FusionLayer& layer : *layers) {
    EXPECT_EQ(layer.mask.size(), std::size_t(layer.width) * layer.height);
    const std::vector<float> mask = layer.mask.values();
    // The blend goes into expected, which gathers the layers, while base_ stays unpainted for
    // every layer.
    ASSERT_TRUE(live_portrait::apply_fusion_layer(expected, layer.patch, base_, layer.x, layer.y, layer.width,
                                                  layer.height, {mask, layer.width, layer.height, 1})
                    .ok());
  }
  auto fused = fuse_export(DecodedImage::from_rgb8(base_), ops, base_path_, {});
  ASSERT_TRUE(fused.ok()) << fused.message();
  EXPECT_EQ(fused->data, expected.data);
}

// Expression edits of a camera-sized photo are laid one by one on a copy,
// alone and among direct replacements, and smart replacements keep their
// generated face until laid, alone and among edits: the pixels are those of
// every layer built at once on the base and laid in order, overlaps of an
// edit with an edit and with a direct replacement, and of smart
// replacements with each other and with an edit included, and the export
// keeps nothing in the expression caches (a preview still does).
TEST_F(FusionDrivers, EditsAndSmartReplacementsMatchTheLayersLaidInOrderOnAFullSizePhoto) {
  ASSERT_TRUE(live_portrait::chain_testing::load_set("one_by_one").ok());
  // The sizes of the expression caches are checked below and must start from nothing.
  clear_composition_caches();
  using testing_support::kRealSizeHeight;
  using testing_support::kRealSizeWidth;
  Rgb8Image photo = live_portrait::chain_testing::photo(kRealSizeWidth, kRealSizeHeight);
  testing_support::addSensorGrain(photo.data.data(), photo.width, photo.height, std::size_t(photo.width) * 3, 3, 3,
                                  7);
  const std::string path = testing_tmp::process_tmp_dir("fusion") + "/real_size.jpg";
  // JPEG loses detail, so the file need not decode to the same bytes. Both the expected and the
  // fused picture therefore start from the photo in memory.
  testing_image::write_file(path, testing_image::make_jpeg(photo));
  const auto edit = [](float cx, float cy, float blink) {
    bridge::OgpReplaceOp op;
    // An edit changes the target's own face, so a donor path that does not exist must not make it
    // fail.
    op.donorImagePath = "/no/such/donor.jpg";
    op.targetFace = live_portrait::chain_testing::face_with_dense(cx, cy, 260);
    op.fusionMode = 2;
    op.faceSharpenAmount = 0.2f;
    op.expressionControls.emplace();
    op.expressionControls->smile = 0.7f;
    op.expressionControls->blink = blink;
    return op;
  };
  Rgb8Image donor = live_portrait::chain_testing::photo(kRealSizeWidth, kRealSizeHeight, 90);
  const std::string donor_path = testing_tmp::process_tmp_dir("fusion") + "/real_size_donor.jpg";
  testing_image::write_file(donor_path, testing_image::make_jpeg(donor));
  // Without a face detector the identity stage keeps the smart result.
  const auto smart = [&](float cx, float cy, bool identity) {
    bridge::OgpReplaceOp op;
    op.donorImagePath = donor_path;
    op.targetFace = live_portrait::chain_testing::face_with_dense(cx, cy, 260);
    op.donorFace = live_portrait::chain_testing::face_with_dense(cx + 150, cy - 80, 240);
    op.fusionMode = 0;
    op.identityEnhance = identity;
    op.expressionWeight = 1.0f;
    op.faceSharpenAmount = 0.2f;
    op.replaceRange = 2.3f;
    return op;
  };
  // The second face of each step sits close to the first, so their
  // rectangles overlap.
  const struct {
    const char* name;
    // The first step is used again after the loop for the caching check, so it must keep a single
    // edit as its first operation.
    std::vector<bridge::OgpReplaceOp> ops;
  } steps[] = {
      {"edits alone", {edit(1500, 1600, 0.0f), edit(2100, 1750, 0.1f), edit(4300, 2400, 0.2f)}},
      {"edits among direct replacements",
       {edit(1500, 1600, 0.0f), op_for(ft::synthetic_face(1700, 1450, 1.0f)), edit(4300, 2400, 0.2f),
        op_for(ft::synthetic_face(3000, 600, 1.0f))}},
      {"smart replacements", {smart(1500, 1600, false), smart(2100, 1750, true), smart(4300, 2400, false)}},
      {"smart replacements among edits", {smart(1500, 1600, false), edit(2100, 1750, 0.1f), smart(2500, 1500, true)}},
  };
  LayerBase base;
  base.rgb = &photo;
  base.path = path;
  base.stamp = file_stamp(path);
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    // These layers are built with their pixels at once and serve as the reference for both the
    // deferred layers and the export.
    auto layers = build_layers_parallel(step.ops, base, false, 0, {});
    ASSERT_TRUE(layers.ok()) << layers.message();
    const FusionLayer& a = (*layers)[0];
    const FusionLayer& b = (*layers)[1];
    ASSERT_TRUE(a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height);
    Rgb8Image expected = photo;
    for (const FusionLayer& layer : *layers) {
      const std::vector<float> mask = layer.mask.values();
      ASSERT_TRUE(live_portrait::apply_fusion_layer(expected, layer.patch, photo, layer.x, layer.y, layer.width,
                                                    layer.height, {mask, layer.width, layer.height, 1})
                      .ok());
    }
    // Guards against layers that change nothing, with which the comparisons below would hold
    // without proving anything.
    ASSERT_FALSE(expected.data == photo.data);
    // Built to be laid later, a smart layer holds its face, not its pixels,
    // and makes the very patch and mask from the base.
    LayerBase deferring = base;
    // Set on a copy, so base keeps building finished layers for the check after the loop.
    deferring.defer_paste = true;
    auto deferred = build_layers_parallel(step.ops, deferring, false, 0, {});
    ASSERT_TRUE(deferred.ok()) << deferred.message();
    for (std::size_t i = 0; i < step.ops.size(); ++i) {
      FusionLayer& later = (*deferred)[i];
      const FusionLayer& now = (*layers)[i];
      const bool smart_op = replace_method(step.ops[i].fusionMode) == ReplaceMethod::Smart;
      if (!smart_op) {
        EXPECT_FALSE(later.paste.has_value());
      }
      // With identity enhancement the layer may come back either way, so only the plain smart
      // replacement is required to be deferred.
      if (smart_op && !step.ops[i].identityEnhance) {
        EXPECT_TRUE(later.paste.has_value());
      }
      // A layer that already has its pixels has nothing left to make.
      if (!later.paste) continue;
      EXPECT_TRUE(later.patch.data.empty() && later.mask.size() == 0);
      // Takes a pointer to the layer's top left pixel in the base and the row length in pixels,
      // not bytes. For x = 10, y = 2 the offset is (2 × width + 10) × 3.
      ASSERT_TRUE(make_layer_pixels(later, &photo.data[(std::size_t(later.y) * photo.width + later.x) * 3],
                                    photo.width)
                      .ok());
      EXPECT_TRUE(later.patch.data == now.patch.data);
      EXPECT_TRUE(later.mask.values() == now.mask.values());
    }
    EXPECT_EQ(live_portrait::init_expression_edit_cache().size(), 0u);
    EXPECT_EQ(live_portrait::init_appearance_cache().size(), 0u);

    RecordedPosts posts;
    // The temporary selects the overload that takes over its base; photo itself stays unpainted
    // for the next step.
    auto fused = fuse_export(DecodedImage::from_rgb8(photo), step.ops, path, posts.sink());
    ASSERT_TRUE(fused.ok()) << fused.message();
    EXPECT_TRUE(fused->data == expected.data);
    const std::vector<double> fractions = posts.fractions();
    EXPECT_EQ(fractions.size(), step.ops.size() + 1);
    // Progress must not run backwards. Three layers give about 0.303, 0.587 and 0.87, then 0.91.
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_EQ(live_portrait::init_expression_edit_cache().size(), 0u);
    EXPECT_EQ(live_portrait::init_appearance_cache().size(), 0u);
  }

  // The same kind of edit with caching on leaves one entry in each cache, which shows that the
  // zeros above come from the export and not from caches that stay empty anyway.
  auto kept = build_fusion_layers(steps[0].ops[0], base, true);
  ASSERT_TRUE(kept.ok()) << kept.message();
  EXPECT_EQ(live_portrait::init_expression_edit_cache().size(), 1u);
  EXPECT_EQ(live_portrait::init_appearance_cache().size(), 1u);
  // TearDown clears the layer cache but not the expression caches, so their entries are dropped
  // here.
  clear_composition_caches();
}

// A patch image as a PNG file covering the left face.
std::string write_patch(const std::string& name, uint8_t r, uint8_t g, uint8_t b) {
  Rgb8Image patch{300, 300, std::vector<uint8_t>(300 * 300 * 3)};
  for (std::size_t i = 0; i < patch.data.size(); i += 3) patch.data[i] = r, patch.data[i + 1] = g, patch.data[i + 2] = b;
  return write_png(name, patch);
}

// Places the 300 by 300 patch with its corner at (80, 150), so it covers x 80 to 379 and y 150 to
// 449 of the base.
bridge::OgpFusionComposeStep patch_step(const std::string& path) {
  bridge::OgpFusionComposeStep s;
  s.kind = 1;
  s.patchPath = path;
  s.cropContext = {80, 150, 300, 300, 80, 150, 300, 300, 1.0, 300, 300, 0, 0};
  return s;
}

bridge::OgpFusionComposeStep replace_step(std::vector<bridge::OgpReplaceOp> ops) {
  bridge::OgpFusionComposeStep s;
  s.kind = 0;
  s.replaceOps = std::move(ops);
  return s;
}

TEST_F(FusionDrivers, TimelineWalkFlushesAtBarriersAndSkipsMissingPatches) {
  const std::string green = write_patch("green.png", 20, 230, 40);
  // This file is not created, while the next one exists but holds no readable image; both ways of
  // losing a patch must be survived.
  const std::string missing = testing_tmp::process_tmp_dir("fusion") + "/没有的补丁.png";
  const std::string not_image = testing_tmp::process_tmp_dir("fusion") + "/坏补丁.png";
  std::filesystem::create_directories(std::filesystem::path(not_image).parent_path());
  FILE* f = std::fopen(not_image.c_str(), "wb");
  std::fputs("GIF89a but not really", f);
  std::fclose(f);

  for (const TimelineBase kind : {TimelineBase::Preview, TimelineBase::FullSize}) {
    SCOPED_TRACE(int(kind));
    EXPECT_EQ(walk_fusion_timeline(base_path_, {}, kind, {}).message(), "timeline is empty");
    {
      log::testing::ScopedCapture logs;
      // A lost patch is skipped rather than failing the walk, but as the sole step it leaves no
      // canvas, and that is an error of its own.
      EXPECT_EQ(walk_fusion_timeline(base_path_, {patch_step(missing)}, kind, {}).message(),
                "timeline produced no output");
      EXPECT_EQ(logs.count(log::Level::Warn, "OGP AI 重绘 patch 缺失或不可读，已跳过: " + missing), 1u);
    }
    // Replacements, an unreadable or refused patch, more replacements: as if
    // the patch were not there.
    auto plain = walk_fusion_timeline(base_path_, {replace_step({op_for(left_)}), replace_step({op_for(right_)})},
                                      kind, {});
    ASSERT_TRUE(plain.ok()) << plain.message();
    auto skipped = walk_fusion_timeline(
        base_path_, {replace_step({op_for(left_)}), patch_step(not_image), replace_step({op_for(right_)})}, kind, {});
    ASSERT_TRUE(skipped.ok()) << skipped.message();
    // A barrier splits the batch: two flushes, the second over the first's canvas.
    RecordedPosts posts;
    bridge::OgpFusionComposeStep barrier;
    barrier.kind = 2;
    auto split = walk_fusion_timeline(base_path_, {replace_step({op_for(left_)}), barrier, replace_step({op_for(right_)})},
                                      kind, posts.sink());
    ASSERT_TRUE(split.ok());
    // The face count carries over from the first flush to the second, so the messages run 1 of 2,
    // then 2 of 2, instead of starting again.
    if (kind == TimelineBase::Preview) {
      EXPECT_EQ(posts.messages(), (std::multiset<std::string>{"正在处理第1/2个人脸", "正在处理第2/2个人脸"}));
    } else {
      const std::vector<double> f = posts.fractions();
      // Each flush is an export of its own and ends with its own 0.91, so two of them prove that
      // the barrier split the batch.
      EXPECT_EQ(std::count(f.begin(), f.end(), 0.91), 2);
      EXPECT_EQ(split->data, plain->data) << "at full size the faces do not overlap, so the split changes nothing";
    }
    EXPECT_EQ(skipped->data, plain->data);

    // An AI step first paints a copy; the shared preview base stays as decoded.
    auto painted = walk_fusion_timeline(base_path_, {patch_step(green)}, kind, {});
    ASSERT_TRUE(painted.ok()) << painted.message();
    // The patch's centre: x = 80 + 150 and y = 150 + 150. The offset is (300 × 1000 + 230) × 3 =
    // 900'690, and one more gives the green byte, which must be exactly the patch's 230.
    const std::size_t inside = (std::size_t(300) * kW + 230) * 3;
    EXPECT_EQ(painted->data[inside + 1], 230);
    // Asks for the preview base again after the painting; paint laid on the shared picture instead
    // of a copy would show here.
    auto preview = decode_ogp_preview(base_path_);
    ASSERT_TRUE(preview.ok());
    EXPECT_EQ(to_rgb8(*preview->image).data, base_.data);
  }
}

TEST_F(FusionDrivers, RemovingAnAiStepBringsThePreviewBackExactly) {
  const std::string green = write_patch("green2.png", 20, 230, 40);
  const std::vector<bridge::OgpFusionComposeStep> without = {replace_step({op_for(left_)})};
  // The patch lies under the left face, so the same operation now meets a different canvas, and a
  // layer made there is wrong for the unpatched picture.
  const std::vector<bridge::OgpFusionComposeStep> with = {patch_step(green), replace_step({op_for(left_)})};
  auto reference = walk_fusion_timeline(base_path_, without, TimelineBase::Preview, {});
  ASSERT_TRUE(reference.ok());
  // The reference walk has stored its layer already; the cache is emptied so that the counts below
  // start from zero. The picture is small enough for the normal limits to keep the cache on.
  init_layer_cache().clear();
  auto patched = walk_fusion_timeline(base_path_, with, TimelineBase::Preview, {});
  ASSERT_TRUE(patched.ok());
  EXPECT_NE(patched->data, reference->data);
  EXPECT_EQ(init_layer_cache().size(), 1u);
  auto again = walk_fusion_timeline(base_path_, without, TimelineBase::Preview, {});
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->data, reference->data) << "the layer made on the patched canvas is not reused";
  // One entry for each canvas: the layer made over the patch and the one made over the plain base
  // stand side by side.
  EXPECT_EQ(init_layer_cache().size(), 2u);
  auto hit = walk_fusion_timeline(base_path_, without, TimelineBase::Preview, {});
  EXPECT_EQ(init_layer_cache().size(), 2u) << "the same canvas hits its entry";
  EXPECT_EQ(hit->data, reference->data);
}

}  // namespace
}  // namespace zv::optimal_group_photo
