// The eye check of one face on the stand-in face_mesh and eye_classifier
// models: the mesh gives a fixed open-eyed face, the classifier follows the
// colour, so a blue photo has closed eyes and a red one open eyes.

#include <gtest/gtest.h>

#include <tuple>

#include "eye_detection/face_eye_state.hpp"
#include "face_cluster/face_test_fixtures.hpp"

namespace zv::eye_detection {
namespace {

using face_testing::model_slot;
using face_testing::solid_rgb8;

// gtest builds a fresh fixture for each test, so the two slots are made anew before SetUp clears
// the switches of both models. The slots go straight into the check as arguments, and nothing here
// touches the model registry.
class FaceEyeStateTest : public ::testing::Test {
 protected:
  void SetUp() override { inference_testing::reset_switches({"eye_classifier", "face_mesh"}); }
  SlotPtr eye = model_slot("eye_classifier", "eye_classifier.onnx");
  SlotPtr mesh = model_slot("face_mesh", "face_mesh.onnx");
};

// Without points the landmarks stay empty, and the check has to place them from the box itself.
// With points they hold those same box fractions, so both variants describe the same face.
bridge::FaceDetection face_at(float x, float y, float side, bool with_points) {
  bridge::FaceDetection f;
  f.box = {x, y, side, side};
  if (with_points) f.landmarks = box_key_points(f.box);
  return f;
}

TEST_F(FaceEyeStateTest, BlueEyesAreClosedWithTwoRegionsOnTheFace) {
  const Rgb8Image photo = solid_rgb8(800, 600, 0, 0, 255);
  for (bool with_points : {true, false}) {
    SCOPED_TRACE(with_points ? "five key points" : "box fractions");
    const auto face = face_at(300, 200, 200, with_points);
    // The null tile list makes the check cut the face's square from the photo, and the null mask
    // leaves the face counted.
    const FaceEyeState s = detect_face_eye_state(0, face, photo, nullptr, 800, 600, nullptr, *eye, mesh.get(), 0.9f);
    EXPECT_TRUE(s.closed);
    EXPECT_TRUE(s.counted);
    ASSERT_TRUE(s.min_open);
    EXPECT_LT(*s.min_open, 0.05f);
    ASSERT_EQ(s.regions.size(), 2u);
    // Contour A is the subject's left eye, on the right of the photo.
    const float a = s.regions[0].x + s.regions[0].width / 2, b = s.regions[1].x + s.regions[1].width / 2;
    EXPECT_GT(a, b);
    // The face box covers x 300 to 500 and y 200 to 400. Its eye key points lie at y = 200 + 0.38
    // × 200 = 276, and the limit of 320 is 60 % of the way down, so a region that slipped to the
    // mouth at y 356 would fail.
    for (const auto& r : s.regions) {
      EXPECT_GT(r.x, 300.0f);
      EXPECT_LT(r.x + r.width, 500.0f);
      EXPECT_GT(r.y + r.height / 2, 200.0f);
      EXPECT_LT(r.y + r.height / 2, 320.0f);  // upper part of the face
    }
    EXPECT_EQ(s.face_box.x, 300.0f);
  }
}

TEST_F(FaceEyeStateTest, RedEyesAreOpenAndAPreCutTileIsUsed) {
  const Rgb8Image red = solid_rgb8(800, 600, 255, 0, 0);
  const auto face = face_at(300, 200, 200, true);
  const FaceEyeState open = detect_face_eye_state(0, face, red, nullptr, 800, 600, nullptr, *eye, mesh.get(), 0.9f);
  EXPECT_FALSE(open.closed);
  ASSERT_TRUE(open.min_open);
  EXPECT_GT(*open.min_open, 0.95f);
  EXPECT_TRUE(open.regions.empty());
  // A blue tile handed in wins over the red photo.
  auto tile = image_utils::crop_face_square_1024(solid_rgb8(800, 600, 0, 0, 255), face.box);
  ASSERT_TRUE(tile.ok());
  std::vector<std::optional<image_utils::RoiCrop1024>> tiles(3);
  // Only entry 2 holds a tile. Index 2 therefore finds the blue tile, while index 5 lies past the
  // three entries and falls back to the red photo, which gives the opposite verdict.
  tiles[2] = *tile;
  EXPECT_TRUE(detect_face_eye_state(2, face, red, &tiles, 800, 600, nullptr, *eye, mesh.get(), 0.9f).closed);
  // A list too short for the index: the face is cut from the photo.
  EXPECT_FALSE(detect_face_eye_state(5, face, red, &tiles, 800, 600, nullptr, *eye, mesh.get(), 0.9f).closed);
}

TEST_F(FaceEyeStateTest, FailuresLeaveTheFaceWithoutVerdict) {
  const Rgb8Image blue = solid_rgb8(800, 600, 0, 0, 255);
  const auto face = face_at(300, 200, 200, true);
  // A null mesh stops the check before a verdict, yet the face stays counted, since being counted
  // does not depend on the eyes being judged.
  const FaceEyeState no_mesh = detect_face_eye_state(0, face, blue, nullptr, 800, 600, nullptr, *eye, nullptr, 0.9f);
  EXPECT_FALSE(no_mesh.closed);
  EXPECT_FALSE(no_mesh.min_open);
  EXPECT_TRUE(no_mesh.counted);
  // An empty photo also costs the face its counted flag, unlike a mesh failure, so the merge would
  // skip it even if it were closed.
  const FaceEyeState no_pixels =
      detect_face_eye_state(0, face, Rgb8Image{}, nullptr, 0, 0, nullptr, *eye, mesh.get(), 0.9f);
  EXPECT_FALSE(no_pixels.counted);
  EXPECT_FALSE(no_pixels.min_open);
  // A mesh slot that is present can fail as well, and the outcome is then the same as with no
  // slot: no min_open and no error to the caller.
  auto short_mesh = model_slot("face_mesh", "face_mesh_short.onnx");
  EXPECT_FALSE(detect_face_eye_state(0, face, blue, nullptr, 800, 600, nullptr, *eye, short_mesh.get(), 0.9f).min_open);
}

TEST_F(FaceEyeStateTest, SaliencyOnlyMarksTheFace) {
  const Rgb8Image blue = solid_rgb8(800, 600, 0, 0, 255);
  const auto face = face_at(300, 200, 200, true);
  // Each mask is uniform, so the result does not depend on which cells the face falls on. At 4 × 3
  // for an 800 × 600 photo, one cell stands for 200 × 200 photo pixels. The views only point into
  // these vectors, which must outlive them.
  const std::vector<float> low(4 * 3, 0.2f), high(4 * 3, 0.8f);
  const SaliencyMaskView background{4, 3, low.data()}, subject{4, 3, high.data()}, empty{0, 3, low.data()};
  // A mask of width 0 is not the same as a null mask: it makes the face background, whereas null
  // leaves it counted.
  for (const auto& [mask, counted] : {std::pair{&background, false}, {&subject, true}, {&empty, false}}) {
    const FaceEyeState s = detect_face_eye_state(0, face, blue, nullptr, 800, 600, mask, *eye, mesh.get(), 0.9f);
    EXPECT_EQ(s.counted, counted);
    // The mask does not hold back the verdict. A background face is still judged closed, and
    // leaving it out is up to whoever reads both flags.
    EXPECT_TRUE(s.closed);
  }
}

// Noise that differs in every sample, so any tile pixel made differently
// shows in the aligned face.
Rgb8Image noisy_photo(uint32_t w, uint32_t h) {
  // Widening w first keeps the whole product in size_t, so the buffer size is not computed in 32
  // bits.
  Rgb8Image img{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
  // This is a xorshift generator with a fixed start value, so each run gives the same photo and a
  // mismatch can be repeated. The start must not be zero, because the shifts and XORs would then
  // yield zero forever.
  uint32_t v = 2463534242u;
  for (uint8_t& b : img.data) {
    v ^= v << 13;
    v ^= v >> 17;
    v ^= v << 5;
    b = uint8_t(v >> 24);
  }
  return img;
}

// Both routes get the same face and photo: one cuts the whole tile and aligns from it, the other
// aligns straight from the photo. Their results must agree exactly, whatever the position, scale
// or key points.
TEST(AlignFaceInPhoto, MatchesTheAlignmentOutOfTheWholeTile) {
  struct Case {
    const char* name;
    uint32_t w, h;
    bridge::FaceBox box;
    std::optional<bridge::FaceLandmark> points;
  };
  const bridge::FaceBox middle{450, 320, 300, 250};
  bridge::FaceLandmark tilted = box_key_points(middle);
  // The line between the eyes rises 50 pixels over 100, about 27 degrees, so the warp reads a
  // rotated area of the tile.
  tilted.leftEye = {540, 380};
  tilted.rightEye = {640, 330};
  bridge::FaceLandmark far_off = box_key_points(middle);
  // All five points shrink to a fifth of their spacing and move away from the face. The left eye
  // goes from (555, 415) to (811, 583), outside a box that ends at x 750 and y 570.
  for (auto* p : {&far_off.leftEye, &far_off.rightEye, &far_off.nose, &far_off.leftMouth, &far_off.rightMouth})
    *p = {p->first * 0.2f + 700, p->second * 0.2f + 500};
  bridge::FaceLandmark one_point;
  // With all points in one place there is no distance or angle to derive a scale or rotation from.
  // Both routes must still give a face here.
  one_point.leftEye = one_point.rightEye = one_point.nose = one_point.leftMouth = one_point.rightMouth = {600, 450};
  const Case cases[] = {
      {"enlarged in the middle", 1201, 901, middle, std::nullopt},
      {"against the top-left edge", 1201, 901, {3, 5, 280, 260}, std::nullopt},
      {"against the bottom-right edge", 1201, 901, {1000, 760, 190, 135}, std::nullopt},
      {"smallest square", 1201, 901, {611, 407, 9, 7}, std::nullopt},
      {"reduced from a large face", 1990, 1500, {400, 300, 700, 760}, std::nullopt},
      {"larger than the photo", 517, 389, {-40, -30, 700, 600}, std::nullopt},
      {"tilted key points", 1201, 901, middle, tilted},
      {"key points reaching past the tile", 1201, 901, middle, far_off},
      {"degenerate key points", 1201, 901, middle, one_point},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Rgb8Image photo = noisy_photo(c.w, c.h);
    bridge::FaceDetection face;
    face.box = c.box;
    face.landmarks = c.points;
    auto tile = image_utils::crop_face_square_1024(photo, face.box);
    ASSERT_TRUE(tile.ok()) << tile.message();
    const std::optional<AlignedFace> whole = align_face_in_tile(face, *tile);
    auto part = align_face_in_photo(face, photo);
    ASSERT_TRUE(part.ok()) << part.message();
    ASSERT_EQ(whole.has_value(), part->has_value());
    // Equal emptiness is not enough: if both warps failed, the comparison below would have nothing
    // to compare, so each case must produce a face.
    ASSERT_TRUE(whole);
    const AlignedFace& a = *whole;
    const AlignedFace& b = **part;
    EXPECT_EQ(a.face.width, b.face.width);
    EXPECT_EQ(a.face.height, b.face.height);
    // The comparison is exact, over 256 × 256 × 3 = 196,608 bytes, with no tolerance for rounding
    // differences between the routes.
    EXPECT_TRUE(a.face.data == b.face.data);
    EXPECT_EQ(a.tile_to_face, b.tile_to_face);
    EXPECT_EQ(std::tie(a.left, a.top, a.side), std::tie(b.left, b.top, b.side));
  }
}

TEST(AlignFaceInPhoto, AnUncuttableTileKeepsItsError) {
  bridge::FaceDetection face;
  face.box = {10, 10, 50, 50};
  // The second photo claims 640 × 480 but holds 100 bytes instead of 921,600, so a cut must be
  // refused on the buffer's size and not only on zero dimensions.
  for (const Rgb8Image& photo : {Rgb8Image{}, Rgb8Image{640, 480, std::vector<uint8_t>(100)}}) {
    const auto whole = image_utils::crop_face_square_1024(photo, face.box);
    const auto part = align_face_in_photo(face, photo);
    ASSERT_FALSE(whole.ok());
    ASSERT_FALSE(part.ok());
    EXPECT_EQ(part.message(), whole.message());
  }
}

}  // namespace
}  // namespace zv::eye_detection
