#include "face_cluster/tiled_face_stage.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "common/image/image_decode.hpp"
#include "common/image/jpeg_encode.hpp"
#include "common/log/log_capture.hpp"
#include "common/parallel/frame_recycler.hpp"
#include "face_cluster/detection.hpp"
#include "face_cluster/face_dedup.hpp"
#include "face_cluster/face_producer.hpp"
#include "face_cluster/face_test_fixtures.hpp"
#include "face_cluster/face_tile_refine.hpp"
#include "face_cluster/quality.hpp"

namespace zv::face_cluster::service {
namespace {

using face_testing::paint_face;
using face_testing::solid_rgb8;

FaceDetection face_at(float x, float y, float w, float h, float score = 0.97f) {
  FaceDetection f;
  f.box = {x, y, w, h};
  f.score = score;
  return f;
}

// The tile is centred on the face with twice its longer edge as side, at least 48 and at most the
// image's shorter edge, then moved inside. The 300 x 200 face at (1000, 1000) has its centre at
// (1150, 1100) and side 600, so the tile starts at (850, 800). The far-corner face has its centre
// at 975 and side 100, so 925 moves back to 900 to end at 1000.
TEST(FaceTile, SquareGeometry) {
  struct Case {
    const char* what;
    uint32_t width, height;
    FaceBox box;
    uint32_t x, y, side;
  };
  const Case cases[] = {
      {"tiny face: side 48 centred", 4000, 3000, {2000, 1500, 10, 10}, 1981, 1481, 48},
      {"300 x 200 face: side 600", 4000, 3000, {1000, 1000, 300, 200}, 850, 800, 600},
      {"corner face shifted inside", 1000, 1000, {0, 0, 100, 100}, 0, 0, 200},
      {"far corner", 1000, 1000, {950, 950, 50, 50}, 900, 900, 100},
      {"image smaller than 48", 40, 30, {5, 5, 10, 10}, 0, 0, 30},
  };
  for (const Case& c : cases) {
    // The solid image has no face in it: the tile follows from the box and the image size alone.
    auto tile = crop_square_face_tile(solid_rgb8(c.width, c.height, 10, 20, 30), face_at(c.box.x, c.box.y, c.box.width, c.box.height));
    ASSERT_TRUE(tile.ok()) << c.what << ": " << tile.message();
    EXPECT_EQ(tile->x, c.x) << c.what;
    EXPECT_EQ(tile->y, c.y) << c.what;
    EXPECT_EQ(tile->side, c.side) << c.what;
    // Whatever side was cut, 30 or 600 pixels, the tile's image comes out 1024 wide.
    EXPECT_EQ(tile->image.width, 1024u) << c.what;
  }
}

// A quality equal to the threshold passes. Below it, an exempt face still passes when its
// confidence is high enough, 0.85 but not 0.8, and its quality is not too low, 0.2 but not 0.05.
// Without the exemption the same 0.2 and 0.85 fail, and a NaN quality fails even at confidence
// 0.99.
TEST(FaceTile, QualityGateRule) {
  struct Case {
    float q, threshold, confidence;
    bool exempt, pass;
  };
  const Case cases[] = {
      {0.5f, 0.5f, 0.1f, false, true},   {0.05f, 0.5f, 0.95f, true, false}, {0.2f, 0.5f, 0.85f, true, true},
      {0.2f, 0.5f, 0.8f, true, false},   {0.2f, 0.5f, 0.85f, false, false}, {NAN, 0.5f, 0.99f, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quality_gate(c.q, c.threshold, c.confidence, c.exempt), c.pass)
        << c.q << " " << c.threshold << " " << c.confidence << " " << c.exempt;
  }
}

class TileModels : public ::testing::Test {
 protected:
  // Runs before each test, so that state kept under these model ids does not carry over. The
  // failing-tile test loads a different model file under the same detection id.
  void SetUp() override { inference_testing::reset_switches({detection::kModelId, quality::kModelId}); }
  // The producer's context as a batch sets it up, on these models.
  FaceProducerContext producer_context(PipelineTiming& timing) const {
    FaceProducerContext ctx;
    ctx.timing = &timing;
    ctx.detector = slot_handle(ModelKind::FaceDetection, detector_);
    ctx.quality_model = slot_handle(ModelKind::FaceQuality, quality_);
    // A threshold of 0 turns the quality gate off, so the faces counted in these tests depend on
    // detection and merging alone.
    ctx.quality_threshold = 0;
    ctx.detect_threshold = 0.95f;
    return ctx;
  }
  SlotPtr detector_ = face_testing::model_slot(detection::kModelId, "face_detection.onnx");
  SlotPtr quality_ = face_testing::model_slot(quality::kModelId, "face_quality.onnx");
};

TEST(FaceTile, RedetectionChoice) {
  const FaceBox face{0, 0, 100, 100};
  // IoU 0.3 passes alone but not beside another; among several the best IoU x score wins, the later on ties.
  const FaceDetection iou03 = face_at(0, 0, 100, 30, 0.9f), iou05 = face_at(0, 0, 100, 50, 0.9f);
  EXPECT_EQ(pick_redetection({iou03}, face), std::optional<size_t>(0));
  // With two candidates even IoU 0.5 is not enough, so the result is no match rather than the
  // better of the two.
  EXPECT_EQ(pick_redetection({iou03, iou05}, face), std::nullopt);
  // The products are 0.8 x 0.9, 0.9 x 0.8 and 0.8 x 0.9, all 0.72, so the last index is taken.
  EXPECT_EQ(pick_redetection({face_at(0, 0, 100, 80, 0.9f), face_at(0, 0, 100, 90, 0.8f), face_at(0, 0, 100, 80, 0.9f)}, face),
            std::optional<size_t>(2));
  // A high score does not help a box that misses the face: the IoU here is 0.
  EXPECT_EQ(pick_redetection({face_at(200, 0, 100, 100, 0.99f)}, face), std::nullopt);
  EXPECT_EQ(pick_redetection({}, face), std::nullopt);
}

// The stand-in detector's boxes are a few stride cells, far smaller than a
// face's tile, so they never match it: every refinement here falls back.
TEST_F(TileModels, RefinementWithoutAMatchKeepsTheFaceAndStoresAtMost24Lines) {
  Rgb8Image image = solid_rgb8(3000, 2000, 0, 0, 0);
  paint_face(image, 1000, 800, 200, 200);
  LargeFaceDiag diag;
  // One pass more than the 24 stored lines, so the counter and the list must part: 25 fallbacks
  // are counted, yet the details stop at kMaxDiagDetails.
  for (uint32_t i = 0; i < 25; ++i) {
    FaceDetection f = face_at(990, 790, 220, 220, 0.9f);
    // Filled in on purpose: the fallback has to clear the parsing while it leaves box and score as
    // they were.
    f.faceParsing.emplace();
    auto chip = face_chip_for_face(image, f, *detector_, 0.95f, diag, i, "/photos/a.jpg");
    ASSERT_TRUE(chip.ok()) << chip.message();
    EXPECT_EQ(chip->width, 112u);
    EXPECT_NEAR(f.box.x, 990.0f, 0.01f);
    EXPECT_NEAR(f.box.width, 220.0f, 0.01f);
    EXPECT_EQ(f.score, 0.9f);
    EXPECT_FALSE(f.faceParsing.has_value());
  }
  EXPECT_EQ(diag.roi_refine_ok, 0u);
  EXPECT_EQ(diag.roi_refine_fallback, 25u);
  ASSERT_EQ(diag.details.size(), kMaxDiagDetails);
  // The line names the file without its directory, so /photos/a.jpg appears as a.jpg.
  EXPECT_EQ(diag.details[0].rfind("face#0 file=a.jpg roi_refine_fallback roi_dets=", 0), 0u) << diag.details[0];
}

TEST_F(TileModels, QualityGateOffRunsNoModelAndCountsNothing) {
  LargeFaceDiag diag;
  const Rgba32fImage chip(112, 112, 0.5f);
  // The confidence is low and the exemption off, so nothing but the disabled gate can let this
  // chip through. A NaN threshold counts as disabled too.
  EXPECT_TRUE(passes_face_quality(chip, *quality_, 0.0f, "p.jpg", 0, 0.1f, false, diag));
  EXPECT_TRUE(passes_face_quality(chip, *quality_, NAN, "p.jpg", 0, 0.1f, false, diag));
  EXPECT_EQ(diag.quality_pass + diag.quality_reject + diag.quality_err, 0u);
  log::testing::ScopedCapture capture;
  log_large_face_diag(diag, "/x/p.jpg", 10, 20);
  // With no quality measured, the average, minimum and maximum must print as 0.000 and not as the
  // NaN of a division by zero.
  EXPECT_EQ(capture.count(log::Level::Info, "[large_face_diag] SUMMARY image=10x20 candidates=0 kept=0 align_fail=0 "
                                            "quality_err=0 quality_reject=0 quality_pass=0 q_avg=0.000 q_min=0.000 "
                                            "q_max=0.000"),
            1u);
}

struct StageRun {
  std::vector<FaceDetectionCore> faces;
  std::vector<FloatTensor> chips;
  std::vector<bridge::ClusterProgress> posted;
  uint64_t units = 0;
  Status status = ok_status();
};

// Runs the stage as a photo on its own, with the quality gate off. The inputs hold plain pointers
// to the progress, units and tile counter, so all of these are locals that live until the stage
// has returned.
StageRun run_stage(const Rgb8Image& image, SessionSlot& detector, SessionSlot& quality) {
  StageRun run;
  std::mutex m;
  DetectionProgress progress(
      [&](const bridge::ClusterProgress& p) {
        // The lock keeps the list whole if tiles report from several threads at once.
        std::lock_guard lock(m);
        run.posted.push_back(p);
      },
      1);
  ImageUnits units(&progress);
  TileCounter tiles;
  TiledStageInputs in;
  in.image = &image;
  in.path = "/photos/panorama.jpg";
  in.detector = &detector;
  in.quality_model = &quality;
  in.quality_threshold = 0;
  in.detect_threshold = 0.95f;
  in.progress = &progress;
  in.units = &units;
  in.tiles = &tiles;
  in.face_label = "正在对齐人脸";
  run.status = detect_faces_tiled(in, run.faces, run.chips);
  // Read after the stage even when it failed, so a test can look at the units either way.
  run.units = units.value();
  return run;
}

// Tiles start every 1536 pixels and are 2048 wide, so neighbours share 512. The face spans x 1950
// to 2150: the first tile ends at 2048 and cuts it, while the second starts at 1536 and holds it
// whole. Four tiles would reach only 4608 + 2048 = 6656 of the 8000 pixels, hence five.
TEST_F(TileModels, TiledStageFindsAFaceCutByATileBorderOnce) {
  Rgb8Image image = solid_rgb8(8000, 1000, 0, 0, 0);
  paint_face(image, 1950, 400, 200, 200);  // across the first tile's right edge
  log::testing::ScopedCapture capture;
  StageRun run = run_stage(image, *detector_, *quality_);
  ASSERT_TRUE(run.status.ok()) << run.status.message();
  EXPECT_EQ(capture.count(log::Level::Info, "超大图改走分块检测: 原图 8000x1000, 横向 5 块, 纵向 1 块, 共 5 块, 步长 1536"), 1u);
  EXPECT_EQ(capture.count(log::Level::Info, "[large_face_diag] SUMMARY"), 1u);
  ASSERT_FALSE(run.faces.empty());
  ASSERT_EQ(run.faces.size(), run.chips.size());
  for (size_t i = 0; i < run.faces.size(); ++i) {
    const FaceBox& b = run.faces[i].box;
    EXPECT_NEAR(b.x + b.width / 2, 2050.0f, 120.0f);
    EXPECT_EQ(run.chips[i].shape, (std::vector<int64_t>{1, 3, 112, 112}));
    for (size_t j = i + 1; j < run.faces.size(); ++j) {
      EXPECT_FALSE(is_duplicate_face(b, run.faces[j].box));
    }
  }
  // The tiles earn 400 of the image's 1000 units; a single image shows its tiles.
  EXPECT_EQ(run.units, kTileShareUnits);
  bool saw_last_tile = false;
  // Looks through all posts instead of the last one, since later steps may post other messages.
  for (const auto& p : run.posted) saw_last_tile = saw_last_tile || p.message == "正在检测人脸位置… 5/5 分块";
  EXPECT_TRUE(saw_last_tile);
}

TEST_F(TileModels, AFailingTileFailsTheStageWithNothingAppended) {
  auto short_slot = face_testing::model_slot(detection::kModelId, "face_detection_short.onnx");
  log::testing::ScopedCapture capture;
  StageRun run = run_stage(solid_rgb8(6001, 3000, 0, 0, 0), *short_slot, *quality_);
  ASSERT_FALSE(run.status.ok());
  // The error has to name the model that failed, so that the message alone tells where the stage
  // stopped.
  EXPECT_NE(run.status.message().find("face_detection"), std::string::npos) << run.status.message();
  EXPECT_TRUE(run.faces.empty());
  EXPECT_TRUE(run.chips.empty());
  // The completion line must not be logged for a stage that failed.
  EXPECT_EQ(capture.count("超大图分块检测完成"), 0u);
}

TEST_F(TileModels, AHugeWidePhotoTakesTheTiledPathInTheProducer) {
  // 12000 x 6000 takes this path too (see the tiling rule's table); a
  // smaller wide photo keeps the test quick.
  Rgb8Image image = solid_rgb8(6001, 3000, 0, 0, 0);
  paint_face(image, 3000, 1400, 300, 300);
  auto jpeg = image_utils::encode_jpeg(image, 90, 0);
  ASSERT_TRUE(jpeg.ok()) << jpeg.message();
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "zv_tiled_producer.jpg";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the producer opens it.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(jpeg->data()), std::streamsize(jpeg->size()));

  PipelineTiming timing;
  const FaceProducerContext ctx = producer_context(timing);
  auto channel = std::make_shared<FaceChannel>(2);
  log::testing::ScopedCapture capture;
  // As a batch holds it: the photo's frame is left for the next decode.
  const FrameRecyclingScope batch;
  // Starts from an empty pool, so the bytes found after the run come from this photo: at least
  // 6001 x 3000 x 3 = 54,009,000.
  ASSERT_EQ(pooled_frame_bytes(), 0u);
  {
    FaceSender sender(channel);
    process_face_image(ctx, file.string(), sender);
  }
  EXPECT_GE(pooled_frame_bytes(), size_t(6001) * 3000 * 3);
  auto message = channel->receive();
  // Removed ahead of the assertions below, which would leave the test early on failure.
  std::filesystem::remove(file);
  ASSERT_TRUE(message.has_value());
  EXPECT_FALSE(message->error.has_value()) << *message->error;
  EXPECT_EQ(timing.tiled_images.load(), 1u);
  // Across, three tiles end at 3072 + 2048 = 5120, short of 6001, so a fourth is needed. Down,
  // 3000 exceeds one tile's 2048, so there are two rows and eight tiles.
  EXPECT_EQ(capture.count("超大图改走分块检测: 原图 6001x3000, 横向 4 块, 纵向 2 块, 共 8 块"), 1u);
  ASSERT_FALSE(message->detections.empty());
  EXPECT_EQ(message->detections.size(), message->face_tensors.size());
  for (const auto& f : message->detections) EXPECT_NEAR(f.box.x + f.box.width / 2, 3150.0f, 200.0f);
}

// Work on the same photos (the pick thumbnails) takes the batch's decode:
// once for a photo that decodes, with open_image's pixels, never for one
// that does not, and the faces found are those found without it.
TEST_F(TileModels, ThePhotoDecodedForTheFacesIsLentOnceToWhatSharesIt) {
  Rgb8Image image = solid_rgb8(1200, 900, 40, 40, 40);
  paint_face(image, 500, 300, 250, 250);
  auto jpeg = image_utils::encode_jpeg(image, 90, 0);
  ASSERT_TRUE(jpeg.ok()) << jpeg.message();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zv_lent_decode";
  std::filesystem::create_directories(dir);
  const auto write = [&](const char* name, size_t bytes) {
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(jpeg->data()), std::streamsize(bytes));
    return path;
  };
  // The first 300 bytes of the same JPEG make a file that exists and can be read but does not
  // decode.
  const std::string whole = write("whole.jpg", jpeg->size()), cut = write("cut.jpg", 300);

  struct Lent {
    std::string path;
    std::vector<uint8_t> bytes;
  };
  // Processes one photo with a fresh context and channel. A null `lent` leaves the hook unset,
  // which gives the run to compare against.
  const auto run = [&](const std::string& path, std::vector<Lent>* lent) {
    PipelineTiming timing;
    FaceProducerContext ctx = producer_context(timing);
    if (lent) ctx.on_decoded = [lent](const std::string& p, const DecodedImage& photo) {
      // Copies the pixels, so the later comparison does not rely on the photo outliving the
      // callback.
      lent->push_back({p, photo.bytes});
    };
    auto channel = std::make_shared<FaceChannel>(2);
    {
      FaceSender sender(channel);
      process_face_image(ctx, path, sender);
    }
    return channel->receive();
  };
  struct Case {
    const std::string& path;
    bool decodes;
  } cases[] = {{whole, true}, {cut, false}};
  for (const Case& c : cases) {
    std::vector<Lent> lent;
    auto shared = run(c.path, &lent);
    auto alone = run(c.path, nullptr);
    ASSERT_TRUE(shared.has_value() && alone.has_value()) << c.path;
    EXPECT_EQ(shared->error.has_value(), !c.decodes) << c.path;
    // Compares the error texts as well: the hook must not change how a bad file is reported.
    EXPECT_EQ(shared->error, alone->error) << c.path;
    ASSERT_EQ(lent.size(), c.decodes ? 1u : 0u) << c.path;
    if (c.decodes) {
      auto own = image_utils::open_image(c.path);
      ASSERT_TRUE(own) << own.message();
      EXPECT_EQ(lent[0].path, c.path);
      EXPECT_TRUE(lent[0].bytes == own->bytes);
      EXPECT_FALSE(shared->detections.empty());
    }
    ASSERT_EQ(shared->detections.size(), alone->detections.size()) << c.path;
    for (size_t i = 0; i < shared->detections.size(); ++i) {
      // Exact equality, with no tolerance: lending the photo must not alter the pixels the
      // detector sees.
      EXPECT_EQ(shared->detections[i].box.x, alone->detections[i].box.x);
      EXPECT_EQ(shared->detections[i].box.width, alone->detections[i].box.width);
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zv::face_cluster::service
