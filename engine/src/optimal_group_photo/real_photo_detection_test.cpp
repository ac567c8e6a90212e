// The import's detection path and face stages on the models the set-up
// makes from real weights: the six real group photos, photos without
// people, and a class photo of many faces about 100 px wide on a
// 24-megapixel frame (11 px at the whole photo's 640 input), built at test
// time from the group photos' faces.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "common/image/resample.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "face_cluster/detection.hpp"
#include "face_cluster/face_test_fixtures.hpp"
#include "optimal_group_photo/photo_face_detection.hpp"

namespace zv::optimal_group_photo {
namespace {

namespace fs = std::filesystem;
using bridge::FaceBox;

const fs::path kMade = ZV_REAL_MODELS_DIR;
constexpr const char* kMissing =
    "the set-up made no real face models or fetched no group photos (offline?): run scripts/deps.sh";

bool have_made(std::initializer_list<const char*> files) {
  if (!fs::exists(kMade / "photos/sample6.jpg")) return false;
  return std::all_of(files.begin(), files.end(), [](const char* f) { return fs::exists(kMade / f); });
}

fs::path group_photo(int n) { return kMade / "photos" / ("sample" + std::to_string(n) + ".jpg"); }

FaceDetection face_of_side(float side) {
  FaceDetection f;
  f.box = {10, 10, side, side};
  f.score = 0.9f;
  return f;
}

TEST(SmallFaces, ManyFacesSmallAtTheDetectorInputAlsoTakeTheTiles) {
  struct Case {
    size_t count;
    float side;
    uint32_t width, height;
    bool small;
  } cases[] = {
      {88, 100, 6000, 4000, true},   // 11 px at 640
      {3, 200, 6000, 4000, true},    // 21 px; the whole pass finds few of them
      {2, 100, 6000, 4000, false},   // too few to call it a class photo
      {5, 240, 6000, 4000, false},   // 25.6 px
      {30, 100, 2000, 1500, false},  // 32 px
      {0, 0, 6000, 4000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " faces of " + std::to_string(c.side) + " on " + std::to_string(c.width));
    EXPECT_EQ(faces_come_out_small(std::vector<FaceDetection>(c.count, face_of_side(c.side)), c.width, c.height),
              c.small);
  }
  // The median decides: a few large faces among many small ones do not.
  std::vector<FaceDetection> mixed(9, face_of_side(100));
  for (int i = 0; i < 4; ++i) mixed.push_back(face_of_side(900));
  EXPECT_TRUE(faces_come_out_small(mixed, 6000, 4000));
}

constexpr uint32_t kWidth = 6000, kHeight = 4000, kColumns = 11, kRows = 8;
constexpr float kFaceSide = 100;

struct ClassPhoto {
  Rgb8Image image;
  std::vector<FaceBox> faces;  // where each pasted face's detected box lands
};

// Every face of the group photos, cut 1.6 times its box, scaled to a box of
// kFaceSide and pasted row by row on a grey frame until the grid is full.
std::optional<ClassPhoto> class_photo(SessionSlot& detector) {
  std::vector<std::pair<Rgb8Image, FaceBox>> cut;
  for (int n = 1; n <= 6; ++n) {
    const auto photo = face_testing::sample_photo(group_photo(n).c_str());
    if (!photo) return std::nullopt;
    auto faces = face_cluster::detection::detect_faces_in_shared_image(detector, *photo, photo->width, photo->height,
                                                                       kDetectThreshold);
    if (!faces.ok()) return std::nullopt;
    for (const FaceDetection& f : *faces) {
      const float side = 1.6f * std::max(f.box.width, f.box.height);
      const float x0 = f.box.x + f.box.width / 2 - side / 2, y0 = f.box.y + f.box.height / 2 - side / 2;
      if (x0 < 0 || y0 < 0 || x0 + side > float(photo->width) || y0 + side > float(photo->height)) continue;
      Rgb8Image square{uint32_t(side), uint32_t(side), {}};
      square.data.resize(size_t(square.width) * square.height * 3);
      for (uint32_t y = 0; y < square.height; ++y)
        std::copy_n(&photo->data[(size_t(y0 + float(y)) * photo->width + size_t(x0)) * 3], size_t(square.width) * 3,
                    &square.data[size_t(y) * square.width * 3]);
      const float k = kFaceSide / std::max(f.box.width, f.box.height);
      const uint32_t out = uint32_t(std::lround(float(square.width) * k));
      cut.push_back({image_utils::resize(square, out, out, image_utils::ResizeFilter::Lanczos3),
                     FaceBox{(f.box.x - x0) * k, (f.box.y - y0) * k, f.box.width * k, f.box.height * k}});
    }
  }
  if (cut.size() < 20) return std::nullopt;
  ClassPhoto c;
  c.image = {kWidth, kHeight, std::vector<uint8_t>(size_t(kWidth) * kHeight * 3)};
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x)
      for (int ch = 0; ch < 3; ++ch) c.image.data[(size_t(y) * kWidth + x) * 3 + ch] = uint8_t(90 + (x + y) % 600 / 10);
  const uint32_t cell_w = kWidth / kColumns, cell_h = kHeight / kRows;
  for (uint32_t i = 0; i < kColumns * kRows; ++i) {
    const auto& [square, box] = cut[i % cut.size()];
    const uint32_t ox = (i % kColumns) * cell_w + (cell_w - square.width) / 2;
    const uint32_t oy = (i / kColumns) * cell_h + (cell_h - square.height) / 2;
    for (uint32_t y = 0; y < square.height; ++y)
      std::copy_n(&square.data[size_t(y) * square.width * 3], size_t(square.width) * 3,
                  &c.image.data[(size_t(oy + y) * kWidth + ox) * 3]);
    c.faces.push_back({box.x + float(ox), box.y + float(oy), box.width, box.height});
  }
  return c;
}

TEST(SmallFaces, AClassPhotoOfEightyEightSmallFacesIsFoundInTiles) {
  if (!have_made({"face_detection.onnx"})) GTEST_SKIP() << kMissing;
  auto session = model_registry::build_session_from_source("face_detection", (kMade / "face_detection.onnx").string(), "");
  ASSERT_TRUE(session.ok()) << session.message();
  SessionSlot detector(std::move(*session));
  const auto photo = class_photo(detector);
  ASSERT_TRUE(photo) << "could not cut the faces of the group photos";

  double last = 0;
  bool backwards = false;
  auto found = detect_photo_faces(detector, photo->image, [&](double local, std::string_view) {
    backwards = backwards || local < last;
    last = local;
  });
  ASSERT_TRUE(found.ok()) << found.message();
  EXPECT_TRUE(found->tiled);
  EXPECT_FALSE(backwards) << "progress went back";
  size_t hit = 0;
  for (const FaceBox& want : photo->faces) {
    const float cx = want.x + want.width / 2, cy = want.y + want.height / 2;
    const auto on_it = std::count_if(found->faces.begin(), found->faces.end(), [&](const FaceDetection& f) {
      return cx >= f.box.x && cx <= f.box.x + f.box.width && cy >= f.box.y && cy <= f.box.y + f.box.height;
    });
    EXPECT_LE(on_it, 1) << "two boxes on the face at " << cx << "," << cy;
    hit += on_it > 0 ? 1 : 0;
  }
  EXPECT_GE(double(hit), 0.95 * double(photo->faces.size()));
  EXPECT_LE(found->faces.size(), photo->faces.size() + 2) << "boxes on no face";
  std::printf("class photo %ux%u: %zu of %zu faces found, %zu boxes\n", kWidth, kHeight, hit, photo->faces.size(),
              found->faces.size());
}

class RealImport : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_made({"face_detection.onnx", "face_recognition.onnx", "face_quality.onnx", "landmark_106.onnx"}))
      GTEST_SKIP() << kMissing;
    inference_testing::reset_registry();
    for (const char* id : {"face_detection", "face_recognition", "face_quality", "landmark_106"})
      ASSERT_TRUE(model_registry::load_model(id, (kMade / (std::string(id) + ".onnx")).string(), "").ok()) << id;
  }
  void TearDown() override { inference_testing::reset_registry(); }

  static Result<PhotoFaceResult> import(const fs::path& file) {
    const auto photo = face_testing::sample_photo(file.c_str());
    if (!photo) return make_error("cannot open " + file.string());
    PhotoFacesInput in;
    in.photo = DecodedImage::from_rgb8(*photo);
    in.path = file.string();
    return process_photo_faces(std::move(in));
  }
};

// The import's quality gate at its own 0.4 keeps the faces of the group
// photos, each with its 106 points and an embedding.
TEST_F(RealImport, KeepsTheFacesOfTheGroupPhotos) {
  const size_t people[] = {3, 3, 3, 4, 5, 4};
  size_t kept = 0;
  for (int n = 1; n <= 6; ++n) {
    SCOPED_TRACE("sample" + std::to_string(n));
    auto r = import(group_photo(n));
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_LE(r->kept_faces.size(), people[n - 1]) << "a kept face on no person";
    EXPECT_EQ(r->embeddings.size(), r->kept_faces.size());
    for (const FaceDetection& f : r->kept_faces) {
      ASSERT_TRUE(f.landmarks && f.landmarks->densePoints);
      EXPECT_EQ(f.landmarks->densePoints->size(), 106u);
    }
    kept += r->kept_faces.size();
  }
  EXPECT_GE(kept, 21u);
  std::printf("group photos: %zu of 22 faces kept\n", kept);
}

// Real photos without a person: a cup, a cat, a rocket, fruit, sweets and
// objects on a desk give no face.
TEST_F(RealImport, FindsNoFaceWhereThereIsNoPerson) {
  const char* photos[] = {"/usr/lib/python3/dist-packages/skimage/data/coffee.png",
                          "/usr/lib/python3/dist-packages/skimage/data/chelsea.png",
                          "/usr/lib/python3/dist-packages/skimage/data/rocket.jpg",
                          "/usr/share/doc/opencv-doc/examples/data/fruits.jpg",
                          "/usr/share/doc/opencv-doc/examples/data/smarties.png",
                          "/usr/share/doc/opencv-doc/examples/data/stuff.jpg"};
  for (const char* file : photos) {
    SCOPED_TRACE(file);
    if (!fs::exists(file)) GTEST_SKIP() << file << " missing: install python3-skimage and opencv-doc";
    auto r = import(file);
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_EQ(r->kept_faces.size(), 0u);
    std::printf("%s: %u detected, %zu kept\n", file, r->det_faces, r->kept_faces.size());
  }
}

}  // namespace
}  // namespace zv::optimal_group_photo
