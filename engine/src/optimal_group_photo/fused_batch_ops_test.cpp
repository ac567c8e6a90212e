/*
 * Runs the preview and export operations on a generated 1000x700 photo with two face replacements,
 * and checks the progress they post and the picture, marker text or JPEG they leave. run_batch
 * gives an operation a recording sink and turns its posts into a BatchRun; the picture is taken
 * separately from the result slot that operation fills. A slot must be read before the next run
 * that stores into it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <tuple>

#include "bridge/testing/progress_items.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/image_test_fixtures.hpp"
#include "common/image/packed_rgba.hpp"
#include "common/image/png_encode.hpp"
#include "common/image/resample.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "optimal_group_photo/fast_fusion/testing/synthetic_face.hpp"
#include "optimal_group_photo/fused_export_ops.hpp"
#include "optimal_group_photo/fused_preview_ops.hpp"
#include "optimal_group_photo/ogp_result_slots.hpp"
#include "optimal_group_photo/ogp_statics.hpp"

namespace zv::optimal_group_photo {
namespace {

namespace ft = fast_fusion::face_testing;

using ClusterSink = bridge::ProgressSink<bridge::ClusterProgress>;

// What one batch operation posted: fractions by stage (sorted, since
// parallel layer builds may post out of order), messages, and its status.
struct BatchRun {
  Status status = ok_status();
  std::vector<double> fractions;
  std::vector<std::string> messages;
  std::set<std::string> stages;
};

// The port is noted before the inner scope drops the sink, and the recorded items are then looked
// up by that port. op receives a ClusterSink and must return a Status.
template <typename Op>
BatchRun run_batch(Op&& op) {
  BatchRun run;
  std::int64_t port = 0;
  {
    const bridge::StreamSink sink = bridge::testing::recording_sink();
    port = sink.port();
    run.status = op(ClusterSink(sink));
  }
  for (const auto& item : bridge::testing::progress_items(port)) {
    run.stages.insert(item.stage);
    // A percent item counts as a stage name alone: adding its fraction too would break the size
    // checks, which expect one fraction per post, such as 2 for two faces.
    if (item.stage.find("percent") != std::string::npos) continue;
    run.fractions.push_back(item.fraction);
    if (!item.message.empty()) run.messages.push_back(item.message);
  }
  std::sort(run.fractions.begin(), run.fractions.end());
  std::sort(run.messages.begin(), run.messages.end());
  return run;
}

// A failed take becomes its message in angle brackets, so a comparison fails with readable text
// instead of dereferencing an error.
std::string slot_text(const Result<bridge::Bytes>& taken) {
  return taken ? std::string(taken->begin(), taken->end()) : "<" + taken.message() + ">";
}

class FusedBatchOps : public ::testing::Test {
 protected:
  // Taking from both slots discards what an earlier test left; otherwise a run that stored nothing
  // could pass on an old picture. The layer cache is cleared so that no layers carry over either.
  void SetUp() override {
    inference_testing::reset_registry();  // faces carry their 106 points; no model runs
    init_layer_cache().clear();
    (void)preview_batch_result().take();
    (void)export_batch_packed_result().take();
  }
  void TearDown() override { inference_testing::reset_registry(); }

  std::string write_png(const std::string& name, const Rgb8Image& image) {
    const std::string path = dir_ + "/" + name;
    testing_image::write_file(path, *image_utils::encode_png_rgb8(image));
    return path;
  }

  // Members initialise in this order and depend on it: write_png needs dir_, base_path_ needs
  // base_, and ops_ needs donor_path_.
  const std::string dir_ = testing_tmp::process_tmp_dir("fused_batch_ops");
  const Rgb8Image base_ = ft::textured_crop(1000, 700, 0.0f);
  const std::string base_path_ = write_png("base.png", base_);
  const std::string donor_path_ = write_png("donor.png", ft::textured_crop(760, 700, 2.0f));
  const std::vector<bridge::OgpReplaceOp> ops_ = {
      ft::direct_replace_op(donor_path_, ft::synthetic_face(-30, 60, 0.7f)),
      ft::direct_replace_op(donor_path_, ft::synthetic_face(420, 60, 0.7f))};
  const bridge::Bytes half_packed_ =
      image_utils::pack_rgba(image_utils::resize(base_, 500, 350, image_utils::ResizeFilter::Lanczos3));
};

TEST_F(FusedBatchOps, PreviewsReturnOrLeaveTheSamePictureWithFaceProgress) {
  auto direct = fused_preview(base_path_, ops_);
  ASSERT_TRUE(direct.ok()) << direct.message();
  EXPECT_NE(*direct, image_utils::pack_rgba(base_));

  const BatchRun run = run_batch([&](ClusterSink sink) { return fused_preview_with_progress(base_path_, ops_, sink); });
  ASSERT_TRUE(run.status.ok()) << run.status.message();
  EXPECT_EQ(run.stages, (std::set<std::string>{"ogp_preview_batch", "ogp_preview_batch_percent"}));
  ASSERT_EQ(run.fractions.size(), 2u);
  // With two faces, post k is 0.05 + 0.8 * k / 2: 0.45, then 0.85. k counts finished faces, not
  // positions in ops_, so the values hold whichever face is done first.
  EXPECT_NEAR(run.fractions[0], 0.05 + 0.8 / 2, 1e-9);
  EXPECT_NEAR(run.fractions[1], 0.85, 1e-9);
  EXPECT_EQ(run.messages, (std::vector<std::string>{"正在处理第1/2个人脸", "正在处理第2/2个人脸"}));
  // Posting progress must not alter the pixels: the stored bytes equal those the direct call
  // returned.
  EXPECT_EQ(*preview_batch_result().take(), *direct);

  // A packed half-size preview: faces scaled by 0.5, the picture not resized.
  const BatchRun packed = run_batch(
      [&](ClusterSink sink) { return fused_preview_batch_with_progress(half_packed_, base_path_, ops_, sink); });
  ASSERT_TRUE(packed.status.ok()) << packed.status.message();
  EXPECT_EQ(packed.fractions.size(), 2u);
  auto taken = preview_batch_result().take();
  ASSERT_TRUE(taken.ok());
  auto picture = image_utils::unpack_rgba(*taken);
  ASSERT_TRUE(picture.ok());
  EXPECT_EQ(picture->width, 500u);
  EXPECT_EQ(picture->height, 350u);
  EXPECT_NE(*taken, half_packed_);
}

TEST_F(FusedBatchOps, FailedPreviewsLeaveTheMarker) {
  EXPECT_EQ(fused_preview(base_path_, {}).message(), "ops is empty");
  // The first case pairs an empty list with pixels that are themselves too short, so its expected
  // text pins which check comes first.
  const struct {
    const char* name;
    bridge::Bytes rgba;
    std::string path;
    std::vector<bridge::OgpReplaceOp> ops;
    std::string text;  // after the marker
  } cases[] = {
      {"empty ops before the pixels", {1, 2}, base_path_, {}, "ops is empty"},
      {"short pixels", {1, 2}, base_path_, ops_, "packed rgba too short"},
      {"unreadable photo", half_packed_, dir_ + "/missing.png", ops_, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BatchRun run =
        run_batch([&](ClusterSink sink) { return fused_preview_batch_with_progress(c.rgba, c.path, c.ops, sink); });
    ASSERT_FALSE(run.status.ok());
    // These cases fail before a layer is built, so not even one face is posted.
    EXPECT_TRUE(run.fractions.empty());
    const std::string stored = slot_text(preview_batch_result().take());
    EXPECT_EQ(stored.rfind("__zv_ogp_preview_error__\n", 0), 0u) << stored;
    // The unreadable photo's text comes from the size probe and is not pinned; its marker prefix
    // alone is checked.
    if (!c.text.empty()) {
      EXPECT_EQ(stored, "__zv_ogp_preview_error__\n" + c.text);
    }
  }
  const BatchRun empty = run_batch([&](ClusterSink sink) { return fused_preview_with_progress(base_path_, {}, sink); });
  EXPECT_EQ(slot_text(preview_batch_result().take()), "__zv_ogp_preview_error__\nops is empty");
}

TEST_F(FusedBatchOps, ExportsAtFullSizeWithExportProgress) {
  const BatchRun run = run_batch([&](ClusterSink sink) { return fused_export_batch_preview(base_path_, ops_, sink); });
  ASSERT_TRUE(run.status.ok()) << run.status.message();
  EXPECT_EQ(run.stages, (std::set<std::string>{"ogp_export_batch", "ogp_export_batch_percent"}));
  ASSERT_EQ(run.fractions.size(), 3u);
  EXPECT_NEAR(run.fractions[0], 0.02 + 0.85 / 2, 1e-9);
  EXPECT_NEAR(run.fractions[1], 0.87, 1e-9);
  // Posted once the layers are blended, after the last face's 0.87.
  EXPECT_NEAR(run.fractions[2], 0.91, 1e-9);
  auto full = export_batch_packed_result().take();
  ASSERT_TRUE(full.ok()) << full.message();
  EXPECT_EQ(image_utils::unpack_rgba(*full)->width, 1000u);
  EXPECT_NE(*full, image_utils::pack_rgba(base_));

  const BatchRun packed =
      run_batch([&](ClusterSink sink) { return fused_export_batch_packed(half_packed_, base_path_, ops_, sink); });
  ASSERT_TRUE(packed.status.ok()) << packed.status.message();
  EXPECT_EQ(packed.fractions.size(), 3u);
  auto half = export_batch_packed_result().take();
  ASSERT_TRUE(half.ok());
  // The export keeps the size of the picture passed in; the 1000x700 photo gives the faces their
  // scale of 0.5.
  EXPECT_EQ(image_utils::unpack_rgba(*half)->width, 500u);
  EXPECT_EQ(image_utils::unpack_rgba(*half)->height, 350u);

  // Limit 0 keeps the size, 500 halves 1000x700 to 500x350, and 8000 exceeds the long edge and
  // must not enlarge. The first entry spells out std::tuple so that the list's element type can be
  // deduced.
  for (const auto& [limit, w, h] : {std::tuple{0u, 1000u, 700u}, {500u, 500u, 350u}, {8000u, 1000u, 700u}}) {
    const std::string out = dir_ + "/export_" + std::to_string(limit) + ".jpg";
    auto written = fused_export_jpeg(base_path_, ops_, out, limit, 0);
    ASSERT_TRUE(written.ok()) << written.message();
    EXPECT_EQ(*written, "ok");
    EXPECT_EQ(*image_utils::image_dimensions(out), std::make_pair(w, h));
  }
}

TEST_F(FusedBatchOps, FailedExportsLeaveTheMarkerAndNoFinalPost) {
  bridge::OgpReplaceOp broken = ops_[1];
  broken.donorImagePath = dir_ + "/no_donor.png";
  // The good faces may still finish and post, depending on timing, so the number of fractions is
  // not checked. Face posts for three ops can be about 0.303, 0.587 or 0.87, none of which is
  // mistaken for the closing 0.91.
  const BatchRun run = run_batch([&](ClusterSink sink) {
    return fused_export_batch_preview(base_path_, {ops_[0], broken, ops_[0]}, sink);
  });
  ASSERT_FALSE(run.status.ok());
  EXPECT_EQ(std::count(run.fractions.begin(), run.fractions.end(), 0.91), 0);
  const std::string stored = slot_text(export_batch_packed_result().take());
  EXPECT_EQ(stored.rfind("__zv_ogp_preview_error__\n", 0), 0u) << stored;

  const BatchRun empty = run_batch([&](ClusterSink sink) {
    return fused_export_batch_packed({1, 2, 3}, base_path_, {}, sink);
  });
  EXPECT_EQ(empty.status.message(), "ops is empty");
  EXPECT_EQ(slot_text(export_batch_packed_result().take()), "__zv_ogp_preview_error__\nops is empty");
  EXPECT_EQ(fused_export_jpeg(base_path_, {}, dir_ + "/none.jpg", 0, 90).message(), "ops is empty");
  // An empty list must be refused before the output file is created.
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/none.jpg"));
}

}  // namespace
}  // namespace zv::optimal_group_photo
