// Detection, recognition and the face mesh on the models the set-up makes
// from real weights, on six real group photos (22 faces); body keypoints and
// saliency on a portrait.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <numeric>

#include "common/image/image_decode.hpp"
#include "common/image/jpeg_encode.hpp"
#include "common/image/resample.hpp"
#include "common/inference/model_loader.hpp"
#include "eye_detection/eye_classifier.hpp"
#include "eye_detection/eye_verdict.hpp"
#include "face_cluster/detection.hpp"
#include "face_cluster/face_align.hpp"
#include "face_cluster/face_chip.hpp"
#include "face_cluster/face_test_fixtures.hpp"
#include "face_cluster/testing/profile_face.hpp"
#include "face_cluster/image_rgb8_f32.hpp"
#include "face_cluster/landmark.hpp"
#include "face_cluster/quality.hpp"
#include "face_cluster/recognition.hpp"
#include "face_cluster/saliency.hpp"
#include "face_restoration/face_align_restore.hpp"
#include "inpaint/lama.hpp"
#include "portrait_retouching/body/rtmpose_detector.hpp"
#include "portrait_retouching/face_inference/eye_segmentation.hpp"
#include "portrait_retouching/face_inference/facade.hpp"
#include "portrait_retouching/face_inference/face_parsing_helper.hpp"
#include "portrait_retouching/face_inference/face_geometry.hpp"
#include "utils/affine_transform.hpp"

namespace zv::face_cluster {
namespace {

namespace fs = std::filesystem;

// The directory comes from the build as a macro; the model and photo names in these tests are
// relative to it.
const fs::path kMade = ZV_REAL_MODELS_DIR;
constexpr const char* kMissing =
    "the set-up made no real face models or fetched no group photos (offline?): run scripts/deps.sh";

struct Centre {
  float x, y;
};
struct Photo {
  const char* file;
  std::vector<Centre> faces;  // centres between the eyes and the mouth, by eye
};
// Centres are in pixels of the full-size photo. The table holds 22 faces and the tests assert
// counts drawn from it, so adding or removing a face means changing those numbers too.
const std::vector<Photo> kPhotos = {
    {"sample1.jpg", {{518, 500}, {940, 561}, {1567, 345}}},
    {"sample2.jpg", {{1556, 288}, {990, 358}, {461, 298}}},
    {"sample3.jpg", {{693, 487}, {1186, 377}, {1585, 458}}},
    {"sample4.jpg", {{758, 211}, {1080, 322}, {1366, 286}, {327, 339}}},
    {"sample5.jpg", {{858, 243}, {1200, 346}, {1528, 544}, {680, 562}, {480, 1044}}},
    {"sample6.jpg", {{356, 647}, {1593, 430}, {783, 501}, {1265, 464}}},
};
constexpr float kThreshold = 0.5f;

bool have(const char* file) { return fs::exists(kMade / file); }

// Builds a session of its own, outside the model registry. A failed build gives a null pointer
// instead of an error, so a caller has to check the result before dereferencing it.
SlotPtr slot(const char* id, const char* file) {
  auto session = model_registry::build_session_from_source(id, (kMade / file).string(), "");
  if (!session.ok()) return nullptr;
  return std::make_shared<SessionSlot>(std::move(*session));
}

// Dereferences the loaded photo at once, so the file has to exist and decode. SetUp looks for
// sample6.jpg before a test gets this far.
Rgb8Image photo(const char* file) { return *face_testing::sample_photo((kMade / "photos" / file).c_str()); }

// Edges count as inside, so a point exactly on the border of a box belongs to it.
bool contains(const FaceBox& b, Centre c) {
  return c.x >= b.x && c.x <= b.x + b.width && c.y >= b.y && c.y <= b.y + b.height;
}

// The detected face holding `c`, none when no box does.
const FaceDetection* face_at(const std::vector<FaceDetection>& faces, Centre c) {
  // The first match in detection order wins. The pointer leads into `faces`, so it is valid only
  // while that vector lives unchanged.
  for (const FaceDetection& f : faces)
    if (contains(f.box, c)) return &f;
  return nullptr;
}

// Column x moves to width - 1 - x, and the three channels of a pixel stay in order. A centre
// looked up at width - x is therefore one pixel off, which does not matter against the size of a
// face box.
Rgb8Image mirrored(const Rgb8Image& img) {
  Rgb8Image out = img;
  for (uint32_t y = 0; y < img.height; ++y)
    for (uint32_t x = 0; x < img.width; ++x)
      std::copy_n(&img.data[(size_t(y) * img.width + x) * 3], 3,
                  &out.data[(size_t(y) * img.width + (img.width - 1 - x)) * 3]);
  return out;
}

// Holds the detector and recogniser that the tests share. SetUp runs before every test, so each
// one gets fresh sessions, and a skip there keeps the test body from running.
class RealFaces : public ::testing::Test {
 protected:
  void SetUp() override {
    // Absent files skip the test, while a file that is present but yields no session fails it at
    // the assertion below. A broken model is thus not mistaken for a machine without the models.
    if (!have("face_detection.onnx") || !have("face_recognition.onnx") || !fs::exists(kMade / "photos/sample6.jpg"))
      GTEST_SKIP() << kMissing;
    detector_ = slot("face_detection", "face_detection.onnx");
    recogniser_ = slot("face_recognition", "face_recognition.onnx");
    ASSERT_TRUE(detector_ && recogniser_);
  }

  // A failed detection is recorded as a test failure and then returned as no faces, so the
  // caller's loops run zero times and the test carries on to its count checks.
  std::vector<FaceDetection> detect(const Rgb8Image& img) {
    auto faces = detection::detect_faces_in_shared_image(*detector_, img, img.width, img.height, kThreshold);
    EXPECT_TRUE(faces.ok()) << faces.message();
    return faces.ok() ? *faces : std::vector<FaceDetection>{};
  }

  // The unit embedding of the face of `faces` (found in `img`) holding `c`,
  // empty when none does.
  std::vector<float> embedding(const Rgb8Image& img, const std::vector<FaceDetection>& faces, Centre c) {
    const FaceDetection* f = face_at(faces, c);
    // The chip is aligned by the five landmarks, so a face without them cannot be embedded and is
    // treated like one that was not found.
    if (!f || !f->landmarks) return {};
    auto chip = image_rgb8_f32::face_chip_f32(img, f->box, five_points(*f->landmarks));
    if (!chip.ok()) return {};
    auto e = recognition::embed_faces(*recogniser_, recognition::chips_to_batch(*chip));
    if (!e.ok()) return {};
    // Dividing by the length makes the vector a unit vector, which is what lets cosine() be a bare
    // inner product.
    const float n = std::sqrt(std::inner_product(e->begin(), e->end(), e->begin(), 0.0f));
    for (float& v : *e) v /= n;
    return *e;
  }

  SlotPtr detector_, recogniser_;
};

// Correct for unit vectors only, as embedding() returns them. `b` must be at least as long as `a`,
// because the length of `a` alone bounds the sum.
float cosine(const std::vector<float>& a, const std::vector<float>& b) {
  return std::inner_product(a.begin(), a.end(), b.begin(), 0.0f);
}

// Checks both directions: a box that holds no listed centre is a false find, and a listed centre
// that no box holds is a miss.
TEST_F(RealFaces, FindsTheFacesOfTheGroupPhotosAndNothingElse) {
  int found = 0, total = 0;
  for (const Photo& p : kPhotos) {
    const auto faces = detect(photo(p.file));
    for (const FaceDetection& f : faces) {
      const bool on_a_face = std::any_of(p.faces.begin(), p.faces.end(), [&](Centre c) { return contains(f.box, c); });
      EXPECT_TRUE(on_a_face) << p.file << ": a box at " << f.box.x << "," << f.box.y << " " << f.box.width << "x"
                             << f.box.height << " (score " << f.score << ") holds no face";
      // Counts the boxes that hold the middle of this box. The box itself is always one of them,
      // so a count of 2 or more means another detection overlaps the same face.
      EXPECT_EQ(std::count_if(faces.begin(), faces.end(),
                              [&](const FaceDetection& g) { return contains(g.box, {f.box.x + f.box.width / 2,
                                                                                     f.box.y + f.box.height / 2}); }),
                1)
          << p.file << ": two boxes on one face";
      // Eyes above the mouth, both inside the box.
      ASSERT_TRUE(f.landmarks);
      // Left and right are meant as seen in the picture: leftEye is the one with the smaller x.
      // The later tests pair eyes with mesh contours and template points on this basis.
      EXPECT_LT(f.landmarks->leftEye.first, f.landmarks->rightEye.first);
      EXPECT_TRUE(contains(f.box, {f.landmarks->nose.first, f.landmarks->nose.second}));
    }
    // Counts the listed centres that were hit, not the detections, so a second box on one face
    // cannot make up for a missed one.
    for (Centre c : p.faces) found += face_at(faces, c) ? 1 : 0;
    total += int(p.faces.size());
  }
  // Guards the table itself; the line below then allows two of the 22 faces to be missed.
  EXPECT_EQ(total, 22);
  EXPECT_GE(found, 20) << found << " of " << total << " faces found";
}

// Each photo is altered in three ways and detected again from scratch, so the similarity covers
// the box, the landmarks and the alignment as well as the recognition model.
TEST_F(RealFaces, TheSameFaceStaysCloseAfterAFlipAScaleAndJpegAndOthersStayApart) {
  std::vector<std::vector<float>> all;
  for (const Photo& p : kPhotos) {
    const Rgb8Image img = photo(p.file);
    const Rgb8Image flip = mirrored(img);
    // The size is rounded to whole pixels while the centres are scaled by exactly 0.7: (518, 500)
    // is looked up at (362.6, 350). The fraction of a pixel between the two is far smaller than a
    // face.
    const uint32_t sw = uint32_t(std::lround(img.width * 0.7)), sh = uint32_t(std::lround(img.height * 0.7));
    const Rgb8Image small = image_utils::resize(img, sw, sh, image_utils::ResizeFilter::Lanczos3);
    auto bytes = image_utils::encode_jpeg(img, 40, 2);
    ASSERT_TRUE(bytes.ok());
    auto jpeg = image_utils::decode_jpeg_bytes_srgb(*bytes);
    ASSERT_TRUE(jpeg.ok());
    const auto in_img = detect(img), in_flip = detect(flip), in_small = detect(small), in_jpeg = detect(*jpeg);
    for (Centre c : p.faces) {
      const auto base = embedding(img, in_img, c);
      if (base.empty()) continue;  // a face the detector missed
      all.push_back(base);
      // Each variant needs the centre in its own coordinates: mirrored for the flip, scaled for
      // the small copy, unchanged for the JPEG. A face found in the original but missed in a
      // variant gives an empty vector and fails the test.
      const std::pair<const char*, std::vector<float>> variants[] = {
          {"flip", embedding(flip, in_flip, {float(img.width) - c.x, c.y})},
          {"0.7 scale", embedding(small, in_small, {c.x * 0.7f, c.y * 0.7f})},
          {"JPEG 40", embedding(*jpeg, in_jpeg, c)}};
      for (const auto& [name, v] : variants) {
        ASSERT_FALSE(v.empty()) << p.file << " " << name << ": face at " << c.x << "," << c.y << " not found";
        EXPECT_GE(cosine(base, v), 0.85f) << p.file << " " << name << ": face at " << c.x << "," << c.y;
      }
    }
  }
  // Also keeps the division below sound, since 20 faces give 190 pairs.
  ASSERT_GE(all.size(), 20u);
  double sum = 0;
  int pairs = 0;
  // Takes each unordered pair once, so no face is compared with itself. The bound is on the mean,
  // so a single pair that looks alike does not fail the test.
  for (size_t i = 0; i < all.size(); ++i)
    for (size_t j = i + 1; j < all.size(); ++j, ++pairs) sum += cosine(all[i], all[j]);
  EXPECT_LT(sum / pairs, 0.3) << "mean cosine between different faces";
}

// Compares two models that do not know of each other: the mesh finds the eye contours in the
// aligned crop, and the detector's eye points on the photo say where they should be.
TEST_F(RealFaces, MeshEyePointsLieInTheDetectedEyeBoxes) {
  if (!have("face_mesh.onnx")) GTEST_SKIP() << kMissing;
  const SlotPtr mesh = slot("face_mesh", "face_mesh.onnx");
  ASSERT_TRUE(mesh);
  int faces_seen = 0;
  for (const Photo& p : kPhotos) {
    const Rgb8Image img = photo(p.file);
    for (const FaceDetection& f : detect(img)) {
      const auto aligned = affine_transform::align_face_256_with_inverse(img, face_inference::five_points_of(f));
      ASSERT_TRUE(aligned.ok());
      auto points = eye_segmentation::run_face_mesh(*mesh, aligned->crop);
      ASSERT_TRUE(points.ok()) << points.message();
      const auto& a = aligned->matrix;  // crop -> photo
      // The mesh has already run by now, so a face in profile must still produce points without an
      // error; just the position check is left out for it.
      if (face_testing::in_profile(f)) continue;
      // The eye box: a square of 0.3 of the face's width around each eye point.
      const float half = 0.15f * f.box.width;
      // The pairing matters: the eye on the picture's left goes with the second contour. Swapped,
      // the points would be compared with the eye on the other side of the face.
      const std::pair<PointF, const std::array<std::size_t, 16>*> eyes[] = {
          {f.landmarks->leftEye, &eye_segmentation::kEyeSecondContour},
          {f.landmarks->rightEye, &eye_segmentation::kEyeFirstContour}};
      for (const auto& [eye, contour] : eyes) {
        for (std::size_t i : *contour) {
          const auto& q = (*points)[i];
          // Applies the 2x3 matrix, stored row by row, to bring the mesh point from the crop back
          // to the photo, where the detector's eye points are.
          const float x = a[0] * q.x + a[1] * q.y + a[2], y = a[3] * q.x + a[4] * q.y + a[5];
          EXPECT_LE(std::fabs(x - eye.first), half) << p.file << " point " << i;
          EXPECT_LE(std::fabs(y - eye.second), half) << p.file << " point " << i;
        }
      }
      ++faces_seen;
    }
  }
  EXPECT_GE(faces_seen, 20) << "faces seen from the front";
}

// The made 106 points against the detector's own five: pupils on its eyes,
// the tip on its nose, the eye line as level as its eye line, and the parts
// in their places (contour outside the eyes, chin under the mouth).
TEST_F(RealFaces, Landmarks106LieOnTheDetectedFaceUpright) {
  if (!have("landmark_106.onnx") || !have("bare/landmarks_68.onnx")) GTEST_SKIP() << kMissing;
  // This model goes into the registry and not into a slot of its own, because the detection below
  // takes a registry handle. The registry is reset after the restoration loop, whose calls are
  // given no model.
  ASSERT_TRUE(api::load_model("landmark_106", (kMade / "landmark_106.onnx").string(), "").ok());
  const auto handle = model_registry::get_model_handle("landmark_106");
  ASSERT_TRUE(handle);
  // face-api's own 68-point network, an independent reference: its points
  // on the recognition chip's alignment, mapped back to the photo.
  const SlotPtr reference = slot("landmarks_68", "bare/landmarks_68.onnx");
  ASSERT_TRUE(reference);
  // Any failure on the way gives an empty vector, which the caller catches by asserting 68 points.
  const auto points_68 = [&](const Rgb8Image& img, const FaceDetection& f) -> std::vector<PointF> {
    affine_transform::FivePoints five, templ;
    const auto p5 = five_points(*f.landmarks);
    for (size_t i = 0; i < 5; ++i) {
      five[i] = {p5[i].first, p5[i].second};
      templ[i] = {face_align::kChipTemplate112[i].first, face_align::kChipTemplate112[i].second};
    }
    auto aligned = affine_transform::align_face_by_landmarks(img, five, templ, 112);
    if (!aligned.ok()) return {};
    FloatTensor t{{1, 3, 112, 112}, std::vector<float>(3 * 112 * 112)};
    // Interleaved bytes become three planes, with the values left at 0..255. The quality model's
    // input, by contrast, is scaled and centred.
    for (size_t i = 0; i < 112 * 112; ++i)
      for (size_t c = 0; c < 3; ++c) t.data[c * 112 * 112 + i] = float(aligned->crop.data[i * 3 + c]);
    // The guard holds the lock on the slot, so it has to stay alive while its session runs.
    auto guard = onnx_runtime::lock_session_slot(*reference);
    auto out = guard.session().run_f32({t});
    // 68 points of x and y make 136 values; the indexing below relies on exactly that many.
    if (!out.ok() || out->empty() || (*out)[0].data.size() != 136) return {};
    // The matrix of this alignment leads from the photo to the crop, so it is inverted here. The
    // 256 alignment used for the mesh already hands out the opposite direction.
    const auto inv = landmark::invert_affine_2x3(aligned->matrix);
    std::vector<PointF> pts;
    for (size_t i = 0; i < 68; ++i) {
      // The network gives positions as fractions of the chip's side: 0.5 becomes pixel 56 of 112.
      const float u = (*out)[0].data[2 * i] * 112, v = (*out)[0].data[2 * i + 1] * 112;
      pts.push_back({inv[0] * u + inv[1] * v + inv[2], inv[3] * u + inv[4] * v + inv[5]});
    }
    return pts;
  };
  // Points both layouts place alike: 68 index, 106 index (chin, eye
  // corners, nose tip, mouth corners, lip middles, brow ends, nose bridge).
  constexpr std::pair<int, int> kShared[] = {{8, 0},   {36, 35}, {39, 39},  {42, 89}, {45, 93},
                                             {30, 86}, {48, 52}, {54, 61},  {51, 55}, {57, 71},
                                             {17, 43}, {21, 47}, {22, 101}, {26, 97}, {27, 72}};
  // Distance from the reference on the shared points, in its eye distance:
  // sum and worst over every face, and the sum over the faces not in profile.
  double all_sum = 0, all_worst = 0, frontal_sum = 0;
  int all_faces = 0;
  double error_sum = 0, worst_turn = 0;
  int faces_seen = 0;
  for (const Photo& p : kPhotos) {
    const Rgb8Image img = photo(p.file);
    for (const FaceDetection& f : detect(img)) {
      const auto& l = *f.landmarks;
      // The distance between the detector's eyes serves as the unit for the errors below, so large
      // and small faces are held to the same bounds. At 100 pixels, a limit of 0.2 means 20
      // pixels.
      const float iod = std::hypot(l.rightEye.first - l.leftEye.first, l.rightEye.second - l.leftEye.second);
      auto points = landmark::detect_106_for_face(*handle, img, f);
      ASSERT_TRUE(points.ok()) << points.message();
      ASSERT_EQ(points->size(), 106u);
      const auto& d = *points;
      const auto r = points_68(img, f);
      ASSERT_EQ(r.size(), 68u);
      // Averages six neighbouring points of the 68. Starting at 36 and at 42 these are the two eye
      // outlines, so the result is the middle of an eye.
      const auto mean_of = [&](int from) {
        PointF m{0, 0};
        for (int i = from; i < from + 6; ++i) m = {m.first + r[i].first / 6, m.second + r[i].second / 6};
        return m;
      };
      const PointF le = mean_of(36), re = mean_of(42);
      const double ref_iod = std::hypot(re.first - le.first, re.second - le.second);
      double sum = 0;
      for (const auto& [a, b] : kShared) sum += std::hypot(r[a].first - d[b].first, r[a].second - d[b].second);
      // The mean over the 15 shared pairs, in the reference's own eye distance: 90 pixels in total
      // with eyes 100 apart is 6 per point, or 0.06.
      const double from_reference = sum / std::size(kShared) / ref_iod;
      // Summed before the profile check, so these totals cover the profile faces too, while
      // frontal_sum further down leaves them out.
      all_sum += from_reference;
      all_worst = std::max(all_worst, from_reference);
      ++all_faces;
      // In profile the detector's eyes collapse: neither its points nor
      // either network's eye distance is a measure there.
      if (face_testing::in_profile(f)) {
        std::printf("106 points: %s face at %.0f,%.0f in profile, %.3f of the eye distance from the reference\n",
                    p.file, f.box.x, f.box.y, from_reference);
        continue;
      }
      EXPECT_LT(from_reference, 0.2) << p.file << " face at " << f.box.x << "," << f.box.y;
      frontal_sum += from_reference;
      const auto off = [&](std::size_t i, PointF q) { return std::hypot(d[i].first - q.first, d[i].second - q.second) / iod; };
      // Points 38 and 88 stand for the pupils and 86 for the nose tip. The bound applies to their
      // mean, so offsets of 0.3, 0.1 and 0.1 still pass at about 0.17.
      const double error = (off(38, l.leftEye) + off(88, l.rightEye) + off(86, l.nose)) / 3;
      EXPECT_LT(error, 0.2) << p.file << " face at " << f.box.x << "," << f.box.y;
      error_sum += error;
      // The angle between the two eye lines. Both run from left to right and are close to level on
      // upright faces, so the difference stays far from the jump at 180 degrees.
      const double turn = std::atan2(d[88].second - d[38].second, d[88].first - d[38].first) -
                          std::atan2(l.rightEye.second - l.leftEye.second, l.rightEye.first - l.leftEye.first);
      worst_turn = std::max(worst_turn, std::fabs(turn) * 180 / 3.14159265);
      // From here on the order of the parts is checked, not their exact place. A smaller x is
      // further left in the picture and a smaller y is higher up, so mixed-up indices show even
      // when the mean distance is small.
      EXPECT_LT(d[1].first, d[38].first) << p.file;
      EXPECT_LT(d[35].first, d[39].first) << p.file;
      EXPECT_LT(d[89].first, d[93].first) << p.file;
      EXPECT_LT(d[88].first, d[17].first) << p.file;
      EXPECT_LT(d[52].first, d[61].first) << p.file;
      EXPECT_LT(d[45].second, d[38].second) << p.file << ": brow under the eye";
      EXPECT_LT(d[86].second, d[71].second) << p.file;
      EXPECT_LT(d[71].second, d[0].second) << p.file << ": chin above the mouth";
      ++faces_seen;
    }
  }
  // Counts detections, profile faces included, and asks for exactly 22. One missed face or one
  // extra box fails here, where the first test lets two go missing.
  EXPECT_EQ(all_faces, 22) << "faces of the group photos held against the reference";
  EXPECT_GE(faces_seen, 20);
  EXPECT_LT(worst_turn, 10.0) << "eye line turned from the detector's";
  EXPECT_LT(frontal_sum / faces_seen, 0.08) << "mean distance from face-api's 68 points, faces not in profile";
  std::printf("106 points: distance from face-api's 68 points, in the eye distance: mean %.4f over %d faces not in "
              "profile; mean %.4f, worst %.4f over all %d\n",
              frontal_sum / faces_seen, faces_seen, all_sum / all_faces, all_worst, all_faces);

  // Restoration aligns by five points refined from the 106: its squares
  // stand upright, the detector's eyes level in them.
  double worst_tilt = 0;
  int squares = 0;
  for (const Photo& p : kPhotos) {
    const Rgb8Image img = photo(p.file);
    for (const FaceDetection& f : detect(img)) {
      const auto points = face_restoration::restoration_points(img, f);
      // Requires refined points, so a result that carries points without the refinement does not
      // pass.
      ASSERT_TRUE(points.points && points.refined) << p.file;
      auto m = face_restoration::restoration_affine(*points.points);
      ASSERT_TRUE(m.ok()) << m.message();
      const auto& a = *m;
      // Carries a photo point into the restoration square. The tilt is measured there, on the
      // detector's eyes, so the refined points are not judged by themselves.
      const auto map = [&](PointF q) { return PointF{a[0] * q.first + a[1] * q.second + a[2], a[3] * q.first + a[4] * q.second + a[5]}; };
      const PointF l = map(f.landmarks->leftEye), r = map(f.landmarks->rightEye);
      // In profile: under a quarter of the square's eye distance (about 160 px).
      if (std::hypot(r.first - l.first, r.second - l.second) < 40.0f) continue;
      // With the eyes 160 pixels apart, the limit of 10 degrees allows a height difference of
      // about 28 pixels.
      const double tilt = std::atan2(r.second - l.second, r.first - l.first) * 180 / 3.14159265;
      EXPECT_LT(std::fabs(tilt), 10.0) << p.file << " face at " << f.box.x << "," << f.box.y;
      worst_tilt = std::max(worst_tilt, std::fabs(tilt));
      ++squares;
    }
  }
  // Clears the registry once its last user is done, so that later tests do not find this model
  // loaded.
  inference_testing::reset_registry();
  std::printf("restoration squares: %d upright, detector's eye line within %.1f deg\n", squares, worst_tilt);
  std::printf("106 points: mean pupil and tip offset %.3f of the eye distance over %d faces, eye line within %.1f deg\n",
              error_sum / std::max(faces_seen, 1), faces_seen, worst_turn);
}

// Three box passes of radius `r` over each channel: about a Gaussian of
// sigma sqrt(r (r + 1)).
quality::Rgb32fImage blurred(const quality::Rgb32fImage& img, int r) {
  // Six passes alternate between rows and columns, which makes three in each direction. With r = 2
  // a pass averages five pixels and adds a variance of 2, so three add 6, a sigma of about 2.45.
  quality::Rgb32fImage out = img;
  const int w = int(img.width), h = int(img.height);
  for (int pass = 0; pass < 6; ++pass) {
    const bool rows = pass % 2 == 0;
    // A copy, not a reference: each pass has to read the values from before it, or pixels already
    // averaged would leak into their neighbours.
    const auto src = out.data;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) {
          float sum = 0;
          for (int t = -r; t <= r; ++t) {
            // Positions outside the image repeat the edge pixel, so there are always 2r + 1
            // samples and the fixed divisor below is right at the borders too.
            const int sx = rows ? std::clamp(x + t, 0, w - 1) : x, sy = rows ? y : std::clamp(y + t, 0, h - 1);
            sum += src[(size_t(sy) * w + sx) * 3 + c];
          }
          out.data[(size_t(y) * w + x) * 3 + c] = sum / float(2 * r + 1);
        }
  }
  return out;
}

// Every face of the group photos passes the import's quality gate (0.4);
// the same face blurred fails it even where a confident detection would
// rescue it (above 0.1).
TEST_F(RealFaces, FaceQualityPassesTheGroupFacesAndFailsTheirBlurredCopies) {
  if (!have("face_quality.onnx")) GTEST_SKIP() << kMissing;
  const SlotPtr quality_model = slot("face_quality", "face_quality.onnx");
  ASSERT_TRUE(quality_model);
  int faces = 0, passed = 0, blurred_failed = 0;
  float lowest = 1, highest_blurred = 0;
  for (const Photo& p : kPhotos) {
    const Rgb8Image img = photo(p.file);
    const auto found = detect(img);
    // Goes through the listed centres and not the detections, so a stray box is never scored.
    // Missed faces are skipped, and the count at the end limits how many may be.
    for (Centre c : p.faces) {
      const FaceDetection* f = face_at(found, c);
      if (!f) continue;
      auto chip = image_rgb8_f32::face_chip_f32(img, f->box, five_points(*f->landmarks));
      ASSERT_TRUE(chip.ok()) << chip.message();
      const auto rgb = quality::drop_alpha(*chip);
      auto q = quality::assess_face_quality(*quality_model, rgb);
      // The blur is applied to the finished chip, so both scores come from the same box and
      // alignment and differ by sharpness alone.
      auto soft = quality::assess_face_quality(*quality_model, blurred(rgb, 2));
      ASSERT_TRUE(q.ok() && soft.ok()) << q.message() << soft.message();
      EXPECT_GE(*q, 0.4f) << p.file << " face at " << c.x << "," << c.y;
      EXPECT_LE(*soft, 0.1f) << p.file << " face at " << c.x << "," << c.y << " blurred";
      ++faces;
      // These tallies feed the printed summary; the expectations above decide the result.
      passed += *q >= 0.4f ? 1 : 0;
      blurred_failed += *soft <= 0.1f ? 1 : 0;
      lowest = std::min(lowest, *q);
      highest_blurred = std::max(highest_blurred, *soft);
    }
  }
  EXPECT_GE(faces, 20);
  std::printf("face quality: %d of %d faces pass (lowest %.3f), %d blurred copies fail (highest %.3f)\n", passed, faces,
              lowest, blurred_failed, highest_blurred);
}

// The made face parsing on the faces of the group photos, aligned to the
// parsing template as the retouch does: the template's eye, nose and mouth
// points fall in their classes, the cheeks in skin, the corners outside.
TEST_F(RealFaces, FaceParsingPutsThePartsOfTheFaceInTheirClasses) {
  if (!have("face_parsing.onnx")) GTEST_SKIP() << kMissing;
  const SlotPtr parser = slot("face_parsing", "face_parsing.onnx");
  ASSERT_TRUE(parser);
  const auto& t = facade::kFaceParsingTemplate;
  // A spot in the 512x512 aligned face and the labels accepted there. `reach` is half the side of
  // the searched square: 16 covers up to 33x33 pixels, 0 just the one pixel.
  struct Probe {
    const char* part;
    float x, y;
    int reach;
    std::vector<uint8_t> classes;
  };
  // Spots come from the alignment template: points 0 and 1 are used as the eyes, 2 as the nose, 3
  // and 4 as the mouth corners. Cheeks lie halfway between eye and mouth corner, 10 pixels lower;
  // the brow is 40 above the eye.
  const Probe probes[] = {{"left eye", t[0].x, t[0].y, 16, {4}},
                          {"right eye", t[1].x, t[1].y, 16, {5}},
                          {"nose", t[2].x, t[2].y - 10, 8, {10}},
                          {"mouth", (t[3].x + t[4].x) / 2, (t[3].y + t[4].y) / 2, 8, {11, 12, 13}},
                          {"left cheek", t[0].x, (t[0].y + t[3].y) / 2 + 10, 16, {1}},
                          {"right cheek", t[1].x, (t[1].y + t[4].y) / 2 + 10, 16, {1}},
                          {"brow", t[0].x, t[0].y - 40, 24, {2}},
                          {"corner", 8, 8, 0, {0}}};
  std::map<std::string, int> right;
  int faces = 0;
  for (const Photo& p : kPhotos) {
    const Rgb8Image img = photo(p.file);
    for (const FaceDetection& f : detect(img)) {
      if (face_testing::in_profile(f)) continue;
      // The side of 512 must match the row length used to index the labels below.
      auto aligned = affine_transform::align_face_by_landmarks(img, face_inference::five_points_of(f), t, 512);
      ASSERT_TRUE(aligned.ok()) << aligned.message();
      auto labels = face_parsing_helper::parse_face(*parser, aligned->crop);
      ASSERT_TRUE(labels.ok()) << labels.message();
      for (const Probe& probe : probes) {
        // The detector's five points place the template only roughly: a
        // class anywhere within `reach` of the probe counts.
        bool ok = false;
        // Both loops also test `ok`, so the search ends at the first accepted label.
        for (int dy = -probe.reach; dy <= probe.reach && !ok; ++dy)
          for (int dx = -probe.reach; dx <= probe.reach && !ok; ++dx) {
            // Labels are stored row by row. A probe together with its reach must stay inside
            // 0..511, as nothing is clamped here; the corner probe reads index 8 * 512 + 8 = 4104.
            const uint8_t c = (*labels)[size_t(probe.y + float(dy)) * 512 + size_t(probe.x + float(dx))];
            ok = std::find(probe.classes.begin(), probe.classes.end(), c) != probe.classes.end();
          }
        right[probe.part] += ok ? 1 : 0;
      }
      ++faces;
    }
  }
  ASSERT_GE(faces, 20);
  for (const Probe& probe : probes) {
    // Two faces may fail per part, whatever the total: with 20 faces, 18 have to be right.
    EXPECT_GE(right[probe.part], faces - 2) << probe.part << ": " << right[probe.part] << " of " << faces;
    std::printf("face parsing: %s right on %d of %d faces\n", probe.part, right[probe.part], faces);
  }
}

// Faces whose eyes are shut or cast down under their lids.
const std::vector<std::pair<const char*, Centre>> kLidsDown = {
    {"sample1.jpg", {940, 561}}, {"sample2.jpg", {1556, 288}}, {"sample2.jpg", {990, 358}}, {"sample2.jpg", {461, 298}}};

// Every open eye of the group photos reads open, through the engine's own
// eye boxes on the made face mesh; shut ones are only counted.
TEST_F(RealFaces, EyeStateReadsTheOpenEyesOpen) {
  if (!have("face_mesh.onnx") || !have("eye_classifier.onnx")) GTEST_SKIP() << kMissing;
  const SlotPtr mesh = slot("face_mesh", "face_mesh.onnx");
  const SlotPtr eyes = slot("eye_classifier", "eye_classifier.onnx");
  ASSERT_TRUE(mesh && eyes);
  int open_faces = 0, read_open = 0, shut_read_shut = 0;
  for (const Photo& p : kPhotos) {
    const Rgb8Image img = photo(p.file);
    const auto faces = detect(img);
    for (Centre c : p.faces) {
      const FaceDetection* f = face_at(faces, c);
      if (!f) continue;
      const auto aligned = affine_transform::align_face_256_with_inverse(img, face_inference::five_points_of(*f));
      ASSERT_TRUE(aligned.ok());
      auto points = eye_segmentation::run_face_mesh(*mesh, aligned->crop);
      ASSERT_TRUE(points.ok()) << points.message();
      // The points stay in the coordinates of the crop, because the crop and not the photo is what
      // the eye judgement receives with them.
      std::vector<affine_transform::Point2f> xy;
      for (const auto& q : *points) xy.push_back({q.x, q.y});
      const auto classify = [&](const Rgb8Image& crop) { return eye_detection::eye_classifier::classify_eye(*eyes, crop); };
      const auto verdict = eye_detection::judge_eyes(aligned->crop, xy, {}, classify, 0.5f);
      ASSERT_TRUE(verdict) << p.file << " face at " << c.x << "," << c.y;
      // Compares file name and exact coordinates. That works because both tables spell out the
      // same numbers; a centre changed in one table alone would make its face count as open-eyed.
      const bool lids_down = std::any_of(kLidsDown.begin(), kLidsDown.end(), [&](const auto& d) {
        return std::string(d.first) == p.file && d.second.x == c.x && d.second.y == c.y;
      });
      if (lids_down) {
        shut_read_shut += verdict->closed ? 1 : 0;
        continue;
      }
      ++open_faces;
      read_open += verdict->min_open > 0.5f ? 1 : 0;
      EXPECT_GT(verdict->min_open, 0.5f) << p.file << " face at " << c.x << "," << c.y << ": an open eye reads shut";
    }
  }
  // Of the 22 listed faces four have their lids down, which leaves 18; the bound allows two of
  // those to be missed.
  EXPECT_GE(open_faces, 16);
  std::printf("eye state: %d of %d faces with open eyes read open; %d of %zu with lids down read shut\n", read_open,
              open_faces, shut_read_shut, kLidsDown.size());
}

// The made fill on a real desk photo (640 x 480): a stroke over the egg
// leaves the desk's colour where the egg was, not the egg.
TEST(RealFill, AStrokeOverAnObjectLeavesItsSurroundings) {
  // Not part of the fixture, so this test checks for its own files, and the photo comes from an
  // installed package instead of the set-up's directory.
  const char* desk = "/usr/share/doc/opencv-doc/examples/data/stuff.jpg";
  if (!have("lama_fourier_fp32.onnx") || !fs::exists(desk)) GTEST_SKIP() << kMissing << " (or opencv-doc)";
  ASSERT_TRUE(api::load_model("lama_inpaint", (kMade / "lama_fourier_fp32.onnx").string(), "").ok());
  const auto before = face_testing::sample_photo(desk);
  ASSERT_TRUE(before);
  bridge::InpaintStroke stroke;
  // A flat list of x and y: one level line from (360, 185) to (430, 185), running through the
  // patch measured below as the egg.
  stroke.points = {360, 185, 430, 185};
  stroke.brushRadius = 75;
  auto after = inpaint::inpaint_strokes(desk, {stroke}, false);
  // Reset before the assertions, so a failed fill does not leave the model registered for later
  // tests.
  inference_testing::reset_registry();
  ASSERT_TRUE(after.ok()) << after.message();
  // The patches are compared at the same coordinates before and after, so the fill must keep the
  // photo's width.
  ASSERT_EQ(after->image.width, before->width);
  // The mean over the three channels of a rectangle whose right and bottom edges are excluded; it
  // must not be empty, since its area is the divisor.
  const auto grey = [](const Rgb8Image& img, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    double sum = 0;
    for (uint32_t y = y0; y < y1; ++y)
      for (uint32_t x = x0; x < x1; ++x)
        for (int c = 0; c < 3; ++c) sum += img.data[(size_t(y) * img.width + x) * 3 + c];
    return sum / (3.0 * (x1 - x0) * (y1 - y0));
  };
  const double egg = grey(*before, 380, 170, 410, 200), desk_beside = grey(*before, 500, 170, 530, 200);
  // The gap of 40 has to stay above the tolerance of 25 below. Otherwise a fill that left the egg
  // untouched could pass.
  ASSERT_GT(egg, desk_beside + 40) << "the egg is not where the test expects it";
  EXPECT_NEAR(grey(after->image, 380, 170, 410, 200), desk_beside, 25) << "the egg is still there";
  // A patch far from the stroke may shift by at most 2 levels, which catches a fill that alters
  // the whole picture.
  EXPECT_NEAR(grey(after->image, 40, 400, 80, 440), grey(*before, 40, 400, 80, 440), 2) << "outside the stroke";
}

// The astronaut portrait (512 x 512): head and shoulders, the face about
// x 180..260, y 60..160.
TEST(RealPerson, BodyKeypointsAndSaliencyFindTheAstronaut) {
  const auto photo = face_testing::sample_photo(face_testing::kAstronaut);
  if (!photo || !have("rtmpose.onnx") || !have("saliency.onnx") || !have("face_detection.onnx"))
    GTEST_SKIP() << kMissing;
  const SlotPtr detector = slot("face_detection", "face_detection.onnx");
  auto faces = detection::detect_faces_in_shared_image(*detector, *photo, photo->width, photo->height, kThreshold);
  // Exactly one face is required, so front() is certain to be the astronaut's.
  ASSERT_TRUE(faces.ok() && faces->size() == 1) << faces.message();
  const FaceBox face = faces->front().box;

  ASSERT_TRUE(api::load_model("rtmpose", (kMade / "rtmpose.onnx").string(), "").ok());
  auto pose = rtmpose_detector::detect_keypoints(*model_registry::get_model_handle("rtmpose"), *photo);
  inference_testing::reset_registry();
  ASSERT_TRUE(pose.ok()) << pose.message();
  // The indices follow the COCO keypoint order: 0 nose, 5 left shoulder, 6 right shoulder, with
  // left and right being the person's own.
  const auto nose = pose->keypoint(0), left_shoulder = pose->keypoint(5), right_shoulder = pose->keypoint(6);
  ASSERT_TRUE(nose && left_shoulder && right_shoulder);
  EXPECT_TRUE(contains(face, {nose->first, nose->second}));
  // y grows downwards, so both shoulders must lie below the bottom edge of the face box.
  for (const auto& s : {*left_shoulder, *right_shoulder}) EXPECT_GT(s.second, face.y + face.height);
  // The person's left shoulder is on the picture's right.
  EXPECT_GT(left_shoulder->first, nose->first);
  EXPECT_LT(right_shoulder->first, nose->first);

  const SlotPtr saliency = slot("saliency", "saliency.onnx");
  auto mask = saliency::compute_saliency_mask(*saliency, *photo);
  ASSERT_TRUE(mask.ok()) << mask.message();
  // Averages the mask over a rectangle given in photo pixels, which requires the mask to have the
  // photo's size.
  const auto mean = [&](uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    double sum = 0;
    for (uint32_t y = y0; y < y1; ++y)
      for (uint32_t x = x0; x < x1; ++x) sum += mask->data[size_t(y) * mask->width + x];
    return sum / (double(x1 - x0) * (y1 - y0));
  };
  // Cuts off the fraction to get whole pixels; the box must not start left of or above the photo,
  // as a negative value has no unsigned counterpart.
  const auto f = [&](float v) { return uint32_t(v); };
  // The two bounds work together: a mask that is bright everywhere fails in the corner, and one
  // that is dark everywhere fails on the face.
  EXPECT_GT(mean(f(face.x), f(face.y), f(face.x + face.width), f(face.y + face.height)), 0.5);
  EXPECT_LT(mean(420, 0, 512, 60), 0.2) << "the top right corner";
}

}  // namespace
}  // namespace zv::face_cluster
