/*
 * Checks the letterbox geometry, canvas and tensor, the window rules and the merge against numbers
 * worked out by hand, then runs whole detections through a test model that reacts to red. The
 * DetectorModel tests paint squares at known places and compare the returned boxes, scores, errors
 * and log lines with what those places imply. Log texts and the error prefix are matched
 * literally, so rewording them in the detector breaks tests here.
 */
#include "face_cluster/detection.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "common/log/log_capture.hpp"
#include "face_cluster/face_test_fixtures.hpp"

namespace zv::face_cluster::detection {
namespace {

using face_testing::paint_face;
using face_testing::solid_rgb8;

TEST(Letterbox, GeometryOfTheExamples) {
  struct Case {
    uint32_t w, h;
    float scale;
    uint32_t nw, nh;
    float pad_x, pad_y;
  };
  // 641 x 1 covers both roundings: a height of 0.998 becomes 1, and 639 spare rows are halved to
  // 319.5 and floored to 319.
  for (const Case& c : {Case{640, 640, 1.0f, 640, 640, 0, 0}, Case{1000, 500, 0.64f, 640, 320, 0, 160},
                        Case{500, 1000, 0.64f, 320, 640, 160, 0}, Case{641, 1, 640.0f / 641.0f, 640, 1, 0, 319},
                        Case{320, 320, 2.0f, 640, 640, 0, 0}}) {
    const Letterbox g = letterbox_geometry(c.w, c.h);
    EXPECT_FLOAT_EQ(g.scale, c.scale) << c.w << "x" << c.h;
    EXPECT_EQ(g.width, c.nw) << c.w << "x" << c.h;
    EXPECT_EQ(g.height, c.nh) << c.w << "x" << c.h;
    EXPECT_EQ(g.pad_x, c.pad_x) << c.w << "x" << c.h;
    EXPECT_EQ(g.pad_y, c.pad_y) << c.w << "x" << c.h;
  }
  // The zero width makes one ratio infinite, so the scale is 640 / 480, and 0 times that stays 0.
  EXPECT_EQ(letterbox_geometry(0, 480).width, 0u);
}

TEST(Letterbox, CanvasKeepsSameSizePicturesAndBlendsAlpha) {
  Rgb8Image pic = solid_rgb8(640, 640, 51, 102, 255);
  const Rgba32fImage canvas = letterbox_canvas(pic, letterbox_geometry(640, 640));
  EXPECT_EQ(canvas.pixel(17, 300)[0], 51.0f / 255.0f);  // converted, not resampled
  EXPECT_EQ(canvas.pixel(17, 300)[2], 1.0f);

  Rgba32fImage alpha(640, 640, 1.0f);
  alpha.pixel(3, 4)[3] = 0.5f;
  alpha.pixel(5, 4)[3] = 0.0f;
  const Rgba32fImage blended = letterbox_canvas(alpha, letterbox_geometry(640, 640));
  // Half-transparent white over grey gives 0.5 * 1 + 0.5 * 0.5 = 0.75. Alpha 0 leaves the grey,
  // alpha 1 hides it.
  EXPECT_FLOAT_EQ(blended.pixel(3, 4)[0], 0.75f);
  EXPECT_FLOAT_EQ(blended.pixel(5, 4)[0], 0.5f);
  EXPECT_FLOAT_EQ(blended.pixel(6, 4)[0], 1.0f);

  // A picture without pixels must come back as plain grey, before a resize is tried. The index
  // steps over whole pixels, so only red is compared.
  const Rgba32fImage empty = letterbox_canvas(Rgb8Image{0, 10, {}}, letterbox_geometry(0, 10));
  for (size_t i = 0; i < empty.data.size(); i += 4) ASSERT_EQ(empty.data[i], 0.5f);

  // 1000 x 500: rows 0..159 and 480..639 stay grey, the tensor maps them to 0.
  const FloatTensor t = canvas_tensor(letterbox_canvas(solid_rgb8(1000, 500, 255, 255, 255),
                                                       letterbox_geometry(1000, 500)));
  ASSERT_EQ(t.shape, (std::vector<int64_t>{1, 3, 640, 640}));
  // The indices are row * 640 + column in the red plane, the first of the three. Rows 160 and 479
  // are the picture's first and last, so padding that is off by one row shows up here.
  EXPECT_EQ(t.data[159 * 640 + 10], 0.0f);
  EXPECT_FLOAT_EQ(t.data[160 * 640 + 10], 1.0f);
  EXPECT_FLOAT_EQ(t.data[479 * 640 + 639], 1.0f);
  EXPECT_EQ(t.data[480 * 640 + 10], 0.0f);
}

TEST(Windows, StartsAlongOneSide) {
  struct Case {
    uint32_t side;
    std::vector<uint32_t> starts;
  };
  // 2048 still fits one window, and 2049 needs a second one shifted by a single pixel. At 3584 the
  // regular step lands exactly on the flush end, so 1536 must appear once. 4000 ends at 4000 -
  // 2048 = 1952.
  for (const Case& c : {Case{1000, {0}}, Case{2048, {0}}, Case{2049, {0, 1}}, Case{3584, {0, 1536}},
                        Case{4000, {0, 1536, 1952}}, Case{6000, {0, 1536, 3072, 3952}},
                        Case{8000, {0, 1536, 3072, 4608, 5952}},
                        Case{12000, {0, 1536, 3072, 4608, 6144, 7680, 9216, 9952}}}) {
    EXPECT_EQ(window_starts(c.side), c.starts) << c.side;
  }
}

TEST(Windows, OnlyHugeElongatedPicturesAreCut) {
  struct Case {
    uint32_t w, h;
    bool windows;
  };
  // 6000 is not above the long-side limit despite its ratio of 2, and 6400 x 3600 is exactly 16:9,
  // which is not above the aspect limit. 7000 x 0 counts the short side as 1, a ratio of 7000.
  for (const Case& c : {Case{6000, 3000, false}, Case{6001, 3375, true}, Case{6001, 3376, false},
                        Case{6400, 3600, false}, Case{12000, 6000, true}, Case{1000, 8000, true},
                        Case{7000, 0, true}}) {
    EXPECT_EQ(uses_windows(c.w, c.h), c.windows) << c.w << "x" << c.h;
  }
}

FaceDetection face(float x, float y, float w, float h, float score) {
  FaceDetection f;
  f.box = {x, y, w, h};
  f.score = score;
  return f;
}

TEST(Windows, MergeKeepsIouAtLimitAndDropsAbove) {
  // 10 x 10 against 10 x 4 inside it: IoU 0.4 exactly; 10 x 5: 0.5.
  auto kept = nms_faces({face(0, 0, 10, 4, 0.7f), face(0, 0, 10, 10, 0.9f), face(0, 0, 10, 5, 0.8f),
                         face(100, 0, 10, 10, 0.95f)});
  // The 10 x 5 box falls to the 0.9 box first and so cannot remove the 10 x 4 box, although those
  // two overlap at 0.8. That leaves three.
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].score, 0.95f);
  EXPECT_EQ(kept[1].score, 0.9f);
  EXPECT_EQ(kept[2].score, 0.7f);
  // A NaN score compares equal to every score, so nothing passes it and it passes nothing.
  kept = nms_faces({face(50, 0, 10, 10, 0.2f), face(0, 0, 10, 10, std::nanf("")), face(80, 0, 10, 10, 0.6f)});
  // The NaN entry stays between 0.2 and 0.6, so the result keeps the input order and is not
  // descending.
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].score, 0.2f);
  EXPECT_TRUE(std::isnan(kept[1].score));
  EXPECT_EQ(kept[2].score, 0.6f);
}

// GoogleTest makes a new fixture for each test, so slot_ is created per test, before SetUp resets
// the switches for this model.
class DetectorModel : public ::testing::Test {
 protected:
  void SetUp() override { inference_testing::reset_switches({kModelId}); }
  SlotPtr slot_ = face_testing::model_slot(kModelId, "face_detection.onnx");
};

// The stand-in model scores a 32-pixel cell of the letterboxed input by how
// far red stands above green and blue, and puts a box of one stride around
// the cell's corner.
TEST_F(DetectorModel, FindsARedSquareWithFivePointsInPicturePixels) {
  // Scale 0.64 with 160 rows of padding puts the square at 320 to 384 on both canvas axes. Centres
  // left in canvas space would miss the x range of 480 to 620 below.
  Rgb8Image pic = solid_rgb8(1000, 500, 0, 0, 0);
  paint_face(pic, 500, 250, 100, 100);
  auto faces = scrfd_detect_rgb8(*slot_, pic, 1000, 500, 0.95f);
  ASSERT_TRUE(faces.ok()) << faces.message();
  ASSERT_FALSE(faces->empty());
  for (size_t i = 0; i < faces->size(); ++i) {
    const FaceDetection& f = (*faces)[i];
    if (i) {
      EXPECT_LE(f.score, (*faces)[i - 1].score);
    }
    EXPECT_GT(f.score, 0.95f);
    // Box centres lie on the square (in picture pixels, not 640-space).
    const float cx = f.box.x + f.box.width / 2, cy = f.box.y + f.box.height / 2;
    EXPECT_GE(cx, 480.0f);
    EXPECT_LE(cx, 620.0f);
    EXPECT_GE(cy, 230.0f);
    EXPECT_LE(cy, 370.0f);
    ASSERT_TRUE(f.landmarks.has_value());
    EXPECT_FALSE(f.landmarks->densePoints.has_value());
    EXPECT_LT(f.landmarks->leftEye.first, f.landmarks->rightEye.first);
    EXPECT_FALSE(f.faceParsing || f.hairParsing || f.headPitchDeg || f.headYawDeg || f.headRollDeg);
  }
}

TEST_F(DetectorModel, FloatAndEightBitPathsAgreeAndClampToTheGivenExtent) {
  Rgb8Image pic = solid_rgb8(640, 640, 0, 0, 0);
  paint_face(pic, 0, 0, 64, 64);  // boxes reach past the top-left corner
  // The fill of 1 gives opaque alpha; the loop then writes the colours as byte / 255. With equal
  // input the x positions must match exactly, not just nearly.
  Rgba32fImage f(640, 640, 1.0f);
  for (uint32_t y = 0; y < 640; ++y)
    for (uint32_t x = 0; x < 640; ++x)
      for (int c = 0; c < 3; ++c) f.pixel(x, y)[c] = pic.data[(size_t(y) * 640 + x) * 3 + c] / 255.0f;
  auto a = scrfd_detect_rgb8(*slot_, pic, 640, 640, 0.9f);
  auto b = scrfd_detect_rgba32f(*slot_, f, 640, 640, 0.9f);
  ASSERT_TRUE(a.ok() && b.ok());
  ASSERT_EQ(a->size(), b->size());
  for (size_t i = 0; i < a->size(); ++i) {
    EXPECT_EQ((*a)[i].box.x, (*b)[i].box.x);
    EXPECT_GE((*a)[i].box.x, 0.0f);
    EXPECT_GE((*a)[i].box.y, 0.0f);
  }
  // Clamped into a smaller extent than the picture.
  auto small = scrfd_detect_rgb8(*slot_, pic, 20, 20, 0.9f);
  // The geometry still comes from the 640 x 640 pixels; 20 x 20 only lowers the limits used for
  // clamping.
  ASSERT_TRUE(small.ok());
  for (const auto& face : *small) {
    EXPECT_LE(face.box.x + face.box.width, 20.0f);
    EXPECT_LE(face.landmarks->rightMouth.second, 20.0f);
  }
}

TEST_F(DetectorModel, ModelWithoutTheNineOutputsFailsAsTaggedPanic) {
  auto short_slot = face_testing::model_slot(kModelId, "face_detection_short.onnx");
  auto faces = detect_faces_in_shared_image(*short_slot, solid_rgb8(64, 64, 200, 0, 0), 64, 64, 0.5f);
  ASSERT_FALSE(faces.ok());
  EXPECT_EQ(faces.message().rfind("[AI_ENGINE_INFERENCE_FAILED:cause=panic:model=face_detection] ", 0), 0u)
      << faces.message();
  // A failing window fails the whole windowed call with the same error.
  log::testing::ScopedCapture capture;
  auto windowed = detect_faces_in_shared_image(*short_slot, solid_rgb8(8000, 1000, 0, 0, 0), 8000, 1000, 0.5f);
  ASSERT_FALSE(windowed.ok());
  EXPECT_EQ(windowed.message(), faces.message());
  // The completion line is logged after the merge, which a call with a failed window does not
  // reach.
  EXPECT_EQ(capture.count("滑窗检测完成"), 0u);
  // The slot stays usable.
  EXPECT_TRUE(scrfd_detect_rgb8(*slot_, solid_rgb8(64, 64, 0, 0, 0), 64, 64, 0.5f).ok());
}

TEST_F(DetectorModel, WindowedPictureLogsPlanAndReturnsWholePictureCoordinates) {
  // Window starts are 0, 1536, 3072, 4608 and 5952. The square spans 6500 to 6700: the window from
  // 4608 ends at 6656 and sees a part, the last one sees it whole.
  Rgb8Image pic = solid_rgb8(8000, 1000, 0, 0, 0);
  paint_face(pic, 6500, 400, 200, 200);  // only in the last two windows
  log::testing::ScopedCapture capture;
  auto faces = detect_faces_in_shared_image(*slot_, pic, 8000, 1000, 0.95f);
  ASSERT_TRUE(faces.ok()) << faces.message();
  EXPECT_EQ(capture.count(log::Level::Info, "检测启用滑窗: 原图 8000x1000, 比例 8, 窗口 2048x2048, 重叠 512"), 1u);
  EXPECT_EQ(capture.count(log::Level::Info, "滑窗检测开始: 横向 5 块, 纵向 1 块, 共 5 块, 步长 1536"), 1u);
  EXPECT_EQ(capture.count(log::Level::Info, "滑窗检测完成: 合并后 " + std::to_string(faces->size()) + " 张人脸"), 1u);
  ASSERT_FALSE(faces->empty());
  for (size_t i = 0; i < faces->size(); ++i) {
    const FaceDetection& f = (*faces)[i];
    if (i) {
      EXPECT_LE(f.score, (*faces)[i - 1].score);
    }
    // Positions inside a window do not exceed 2048, so a missing shift fails this check.
    EXPECT_GT(f.box.x, 6300.0f);
    EXPECT_LT(f.box.x, 6800.0f);
    EXPECT_GT(f.landmarks->nose.first, 6300.0f);
  }
}

// Warm and skin tones of an ordinary photo, a gradient as a wall or a sky.
Rgb8Image ordinary_photo(uint32_t w, uint32_t h) {
  Rgb8Image img = solid_rgb8(w, h, 0, 0, 0);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &img.data[(size_t(y) * w + x) * 3];
      const float t = float(x) / float(w);
      // The skin area is an ellipse with half axes w / 4 and h / 3. The bottom eighth outside it
      // is brick, and the rest fades from (120, 60, 200) on the left towards (240, 160, 50).
      const bool skin = (x - w / 2.0f) * (x - w / 2.0f) / (w * w / 16.0f) + (y - h / 2.0f) * (y - h / 2.0f) / (h * h / 9.0f) < 1;
      const bool brick = y > h * 7 / 8;
      p[0] = skin ? 232 : brick ? 190 : uint8_t(120 + 120 * t);
      p[1] = skin ? 192 : brick ? 80 : uint8_t(60 + 100 * t);
      p[2] = skin ? 154 : brick ? 64 : uint8_t(200 - 150 * t);
    }
  return img;
}

TEST_F(DetectorModel, OrdinaryColoursHoldNoFaceAndOneRedCellIsOneFace) {
  Rgb8Image photo = ordinary_photo(1280, 960);
  auto none = detect_faces_in_shared_image(*slot_, photo, 1280, 960, 0.5f);
  ASSERT_TRUE(none.ok()) << none.message();
  EXPECT_TRUE(none->empty()) << none->size() << " faces in an ordinary photo";

  // Half scale, 80 pixels of padding on top: the cell at (320, 320) of the
  // 640 frame is the picture's square at (640, 480), 64 pixels wide.
  paint_face(photo, 640, 480, 64, 64);
  auto one = detect_faces_in_shared_image(*slot_, photo, 1280, 960, 0.5f);
  ASSERT_TRUE(one.ok()) << one.message();
  ASSERT_EQ(one->size(), 1u);
  const FaceDetection& f = (*one)[0];
  EXPECT_NEAR(f.score, 1.0f, 0.02f);
  // One stride of 32 on each side of (320, 320) spans 288 to 352. Mapped back, x is 288 / 0.5 =
  // 576, y is (288 - 80) / 0.5 = 416 and the size is 64 / 0.5 = 128.
  EXPECT_NEAR(f.box.x, 576.0f, 0.01f);
  EXPECT_NEAR(f.box.y, 416.0f, 0.01f);
  EXPECT_NEAR(f.box.width, 128.0f, 0.01f);
  EXPECT_NEAR(f.box.height, 128.0f, 0.01f);
}

// A red square that covers several cells of the 640 frame is still one face,
// as a real detector's neighbouring anchors agree on one box; squares apart
// stay apart.
TEST_F(DetectorModel, OneRedSquareIsOneFaceWhateverCellsItCovers) {
  const struct {
    const char* name;
    uint32_t w, h;
    std::vector<std::array<uint32_t, 4>> squares;  // x, y, width, height
  } cases[] = {
      {"2 x 2 cells", 640, 640, {{320, 320, 64, 64}}},
      {"across two columns", 640, 640, {{300, 320, 40, 32}}},
      {"3 x 3 cells", 640, 640, {{96, 96, 96, 96}}},
      {"group photo at 0.4", 1600, 1000, {{100, 100, 100, 100}, {600, 150, 100, 100}, {1100, 500, 100, 100}}},
      {"grid of twenty", 3000, 2000, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::array<uint32_t, 4>> squares = c.squares;
    if (squares.empty()) {
      // Five columns 600 apart and four rows 500 apart: k = 7 is column 2, row 1, at (1350, 625).
      // The empty list in the table selects this grid.
      for (uint32_t k = 0; k < 20; ++k) squares.push_back({(k % 5) * 600 + 150, (k / 5) * 500 + 125, 300, 250});
    }
    Rgb8Image pic = solid_rgb8(c.w, c.h, 40, 40, 40);
    for (const auto& q : squares) paint_face(pic, q[0], q[1], q[2], q[3]);
    auto faces = detect_faces_in_shared_image(*slot_, pic, c.w, c.h, 0.5f);
    ASSERT_TRUE(faces.ok()) << faces.message();
    EXPECT_EQ(faces->size(), squares.size());
    for (const auto& q : squares) {
      // A box centre sits at a cell corner, which can lie before the square's left or top edge,
      // hence the slack of half a box on that side only. Together with the total above, one match
      // per square rules out duplicates and strays.
      const auto near = std::count_if(faces->begin(), faces->end(), [&](const FaceDetection& f) {
        const float cx = f.box.x + f.box.width / 2, cy = f.box.y + f.box.height / 2;
        return cx >= float(q[0]) - f.box.width / 2 && cx <= float(q[0] + q[2]) &&
               cy >= float(q[1]) - f.box.height / 2 && cy <= float(q[1] + q[3]);
      });
      EXPECT_EQ(near, 1) << "square at " << q[0] << ", " << q[1];
    }
  }
}

TEST_F(DetectorModel, RealPhotoRunsThroughDecodeLetterboxAndMapping) {
  for (const char* path : {face_testing::kAstronaut, face_testing::kMessi}) {
    auto photo = face_testing::sample_photo(path);
    if (!photo) {
      // GTEST_SKIP returns from the test, so a missing first photo also leaves the second
      // unchecked.
      GTEST_SKIP() << "sample photo not installed (python3-skimage / opencv-doc): " << path;
    }
    auto faces = detect_faces_in_shared_image(*slot_, *photo, photo->width, photo->height, 0.6f);
    ASSERT_TRUE(faces.ok()) << faces.message();
    // No saturated red: no face, or a stray one, where the old stand-in found hundreds.
    EXPECT_LE(faces->size(), 2u) << path;
    for (const auto& f : *faces) {
      EXPECT_GE(f.box.x, 0.0f);
      // x plus width is a new float sum and can round just past the clamped edge, hence the small
      // slack.
      EXPECT_LE(f.box.x + f.box.width, float(photo->width) + 0.01f);
      EXPECT_LE(f.box.y + f.box.height, float(photo->height) + 0.01f);
    }
  }
}

}  // namespace
}  // namespace zv::face_cluster::detection
