// The import's detection path and face stages on the models the set-up
// makes from real weights: the six real group photos, photos without
// people, and a class photo of many faces about 100 px wide on a
// 24-megapixel frame (11 px at the whole photo's 640 input), built at test
// time from the group photos' faces.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "common/image/image_decode.hpp"
#include "common/image/resample.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "face_cluster/detection.hpp"
#include "optimal_group_photo/photo_face_detection.hpp"
#include "optimal_group_photo/testing/class_photo.hpp"

namespace zv::optimal_group_photo {
namespace {

namespace fs = std::filesystem;
using bridge::FaceBox;

const fs::path& kMade = group_photo_testing::kMadeModels;
constexpr const char* kMissing = group_photo_testing::kNoRealModels;

bool have_made(std::initializer_list<const char*> files) {
  if (!fs::exists(kMade / "photos/sample6.jpg")) return false;
  return std::all_of(files.begin(), files.end(), [](const char* f) { return fs::exists(kMade / f); });
}

fs::path group_photo(int n) { return group_photo_testing::group_photo_path(n); }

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

using group_photo_testing::class_photo;
using group_photo_testing::kClassHeight;
using group_photo_testing::kClassWidth;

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
  std::printf("class photo %ux%u: %zu of %zu faces found, %zu boxes\n", kClassWidth, kClassHeight, hit, photo->faces.size(),
              found->faces.size());
}

class RealImport : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!group_photo_testing::have_import_models()) GTEST_SKIP() << kMissing;
    inference_testing::reset_registry();
    const Status loaded = group_photo_testing::load_import_models();
    ASSERT_TRUE(loaded.ok()) << loaded.message();
  }
  void TearDown() override { inference_testing::reset_registry(); }

  static Result<PhotoFaceResult> import(const fs::path& file) { return group_photo_testing::import_photo(file); }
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

float cosine(const std::vector<float>& a, const std::vector<float>& b) {
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) ab += a[i] * b[i], aa += a[i] * a[i], bb += b[i] * b[i];
  return aa > 0 && bb > 0 ? float(ab / std::sqrt(aa * bb)) : 0.0f;
}

// The embedding of the kept face whose box holds the centre of `box`, none
// when no kept face does.
const std::vector<float>* embedding_at(const PhotoFaceResult& r, const FaceBox& box) {
  const float cx = box.x + box.width / 2, cy = box.y + box.height / 2;
  for (size_t i = 0; i < r.kept_faces.size(); ++i) {
    const FaceBox& b = r.kept_faces[i].box;
    if (cx >= b.x && cx <= b.x + b.width && cy >= b.y && cy <= b.y + b.height) return &r.embeddings[i];
  }
  return nullptr;
}

// The import of a class photo crops each small face from the full-resolution
// frame, so its embedding stays that of the same face in its own photo.
TEST_F(RealImport, AClassPhotosSmallFacesKeepTheirIdentity) {
  const auto detector = model_registry::get_model_handle("face_detection");
  ASSERT_TRUE(detector && detector->slot);
  const auto photo = class_photo(*detector->slot);
  ASSERT_TRUE(photo) << "could not cut the faces of the group photos";
  PhotoFacesInput in;
  in.photo = DecodedImage::from_rgb8(photo->image);
  in.path = "class_photo.jpg";
  auto in_class = process_photo_faces(std::move(in));
  ASSERT_TRUE(in_class.ok()) << in_class.message();
  std::map<int, PhotoFaceResult> at_source;
  for (int n = 1; n <= 6; ++n) {
    auto r = import(group_photo(n));
    ASSERT_TRUE(r.ok()) << r.message();
    at_source[n] = std::move(*r);
  }
  // Different people stay apart at source.
  std::vector<const std::vector<float>*> people;
  for (const auto& [n, r] : at_source)
    for (const auto& e : r.embeddings) people.push_back(&e);
  double apart_sum = 0, apart_max = -1;
  int pairs = 0;
  for (size_t i = 0; i < people.size(); ++i)
    for (size_t j = i + 1; j < people.size(); ++j, ++pairs) {
      const double c = cosine(*people[i], *people[j]);
      apart_sum += c;
      apart_max = std::max(apart_max, c);
    }
  ASSERT_GE(people.size(), 21u);
  EXPECT_LT(apart_sum / pairs, 0.3) << "mean cosine between different faces";
  EXPECT_LT(apart_max, 0.7) << "two different faces as close as one face's copies";
  std::printf("group photos: %zu faces, mean cosine between different faces %.3f, highest %.3f\n", people.size(),
              apart_sum / pairs, apart_max);
  std::vector<float> cosines;
  size_t lost = 0, not_kept_at_source = 0, profile_below = 0;
  for (size_t i = 0; i < photo->faces.size(); ++i) {
    const auto& source = photo->sources[i];
    const std::vector<float>* original = embedding_at(at_source[source.photo], source.box);
    if (!original) {
      ++not_kept_at_source;  // the import's gate drops it in its own photo too
      continue;
    }
    const std::vector<float>* small = embedding_at(*in_class, photo->faces[i]);
    if (!small) {
      ++lost;
      continue;
    }
    const float c = cosine(*small, *original);
    if (c < 0.7f)
      std::printf("class photo: sample%d's face at %.0f,%.0f%s pasted at %.0f,%.0f has cosine %.3f\n", source.photo,
                  source.box.x, source.box.y, source.in_profile ? " (in profile)" : "", photo->faces[i].x,
                  photo->faces[i].y, c);
    // sample2's face in profile is the hard one: the detector's points on
    // it wander at 100 px (one eye a tenth of the box lower).
    if (source.in_profile) profile_below += c < 0.7f ? 1 : 0;
    EXPECT_GE(c, 0.7f) << "sample" << source.photo << "'s face pasted at " << photo->faces[i].x << ","
                       << photo->faces[i].y << (source.in_profile ? " (in profile)" : "");
    cosines.push_back(c);
  }
  ASSERT_FALSE(cosines.empty());
  const auto close = std::count_if(cosines.begin(), cosines.end(), [](float c) { return c >= 0.7f; });
  EXPECT_LE(double(lost), 0.05 * double(cosines.size() + lost)) << lost << " faces kept at source lost in the class photo";
  std::sort(cosines.begin(), cosines.end());
  EXPECT_GE(cosines[cosines.size() / 2], 0.9f) << "median cosine";
  std::printf("class photo: %zu faces compared, %zd at cosine 0.7 or more (%zu below in profile), median %.3f, worst "
              "%.3f; %zu lost, %zu not kept at source either\n",
              cosines.size(), close, profile_below, cosines[cosines.size() / 2], cosines.front(), lost,
              not_kept_at_source);
}

// Without the 106 model the import aligns recognition on the detector's
// points: every face of a group photo is still kept and embedded, as the
// same person, on another alignment.
TEST_F(RealImport, EmbedsOnTheDetectorsPointsWithoutThe106Model) {
  auto with = import(group_photo(1));
  ASSERT_TRUE(with.ok()) << with.message();
  inference_testing::reset_registry();
  for (const char* id : group_photo_testing::kImportModels) {
    if (std::string(id) == "landmark_106") continue;
    ASSERT_TRUE(model_registry::load_model(id, (kMade / (std::string(id) + ".onnx")).string(), "").ok()) << id;
  }
  auto without = import(group_photo(1));
  ASSERT_TRUE(without.ok()) << without.message();
  ASSERT_EQ(without->kept_faces.size(), 3u);
  ASSERT_EQ(without->embeddings.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const std::vector<float>* same = embedding_at(*with, without->kept_faces[i].box);
    ASSERT_TRUE(same) << "face " << i;
    const float c = cosine(*same, without->embeddings[i]);
    EXPECT_GT(c, 0.5f) << "face " << i;
    EXPECT_LT(c, 0.999f) << "face " << i << ": the same alignment with the 106 model as without";
  }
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

// One frame of a burst at its own 2.5 megapixels and enlarged to
// 24 megapixels (6000 wide) reads the same: the same faces, each with the
// same closed-eye verdict (and openness, when plainly open) at the page's threshold and the same pose issues
// (a severity of 1 or more), so the page marks them alike.
TEST_F(RealImport, AFrameAndItsEnlargementGiveTheirFacesTheSameMarks) {
  for (const char* id : {"eye_classifier", "face_mesh"}) {
    const fs::path model = kMade / (std::string(id) + ".onnx");
    if (!fs::exists(model)) GTEST_SKIP() << kMissing;
    ASSERT_TRUE(model_registry::load_model(id, model.string(), "").ok());
  }
  auto decoded = image_utils::open_image(group_photo(1).string());
  ASSERT_TRUE(decoded.ok());
  const Rgb8Image frame = to_rgb8(*decoded);
  const float k = 6000.0f / float(frame.width);
  const auto read = [](const Rgb8Image& photo) {
    PhotoFacesInput in;
    in.photo = DecodedImage::from_rgb8(photo);
    in.path = "burst_frame.jpg";
    in.detect_closed_eyes = true;
    in.closed_eye_threshold = 0.9f;
    return process_photo_faces(std::move(in));
  };
  auto small = read(frame);
  auto large = read(image_utils::resize(frame, 6000, uint32_t(std::lround(float(frame.height) * k)),
                                        image_utils::ResizeFilter::Lanczos3));
  ASSERT_TRUE(small.ok() && large.ok()) << small.message() << large.message();
  ASSERT_EQ(small->kept_faces.size(), 3u);
  ASSERT_EQ(large->kept_faces.size(), small->kept_faces.size());
  const auto issue = [](const std::optional<float>& severity, float sign) {
    return severity && *severity * sign >= 1.0f;
  };
  for (size_t i = 0; i < small->kept_faces.size(); ++i) {
    const FaceDetection& a = small->kept_faces[i];
    const FaceBox& box = a.box;
    // The same face in the enlargement: the one whose box holds this one's centre.
    const float cx = (box.x + box.width / 2) * k, cy = (box.y + box.height / 2) * k;
    size_t j = 0;
    while (j < large->kept_faces.size() &&
           !(cx >= large->kept_faces[j].box.x && cx <= large->kept_faces[j].box.x + large->kept_faces[j].box.width &&
             cy >= large->kept_faces[j].box.y && cy <= large->kept_faces[j].box.y + large->kept_faces[j].box.height))
      ++j;
    ASSERT_LT(j, large->kept_faces.size()) << "face " << i << " is not found in the enlargement";
    const FaceDetection& b = large->kept_faces[j];
    SCOPED_TRACE("face " + std::to_string(i));
    EXPECT_EQ(small->eye_batch.faceClosedEyes[i], large->eye_batch.faceClosedEyes[j]) << "闭眼";
    ASSERT_TRUE(small->eye_batch.faceMinEyeOpen[i] && large->eye_batch.faceMinEyeOpen[j]);
    // An eye plainly open reads alike; one half shut (a look down) sits on
    // the steep part of the network's curve, where only the verdict counts.
    if (*small->eye_batch.faceMinEyeOpen[i] > 0.9f) {
      EXPECT_NEAR(*small->eye_batch.faceMinEyeOpen[i], *large->eye_batch.faceMinEyeOpen[j], 0.2f);
    }
    EXPECT_EQ(issue(a.headYawDeg, 1), issue(b.headYawDeg, 1)) << "侧脸";
    EXPECT_EQ(issue(a.headRollDeg, 1), issue(b.headRollDeg, 1)) << "歪头";
    EXPECT_EQ(issue(a.headPitchDeg, 1), issue(b.headPitchDeg, 1)) << "仰头";
    EXPECT_EQ(issue(a.headPitchDeg, -1), issue(b.headPitchDeg, -1)) << "低头";
    for (const auto& [x, y] : {std::pair{a.headYawDeg, b.headYawDeg}, {a.headRollDeg, b.headRollDeg}})
      if (x && y) {
        EXPECT_NEAR(*x, *y, 0.15f);
      }
  }
}

}  // namespace
}  // namespace zv::optimal_group_photo
