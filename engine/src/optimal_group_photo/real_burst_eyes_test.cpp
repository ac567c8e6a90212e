// Shut eyes on the real group photos, as a photographer's burst has them:
// each face of the six photos with both eyes painted over, flat with a lash
// line or with the skin of her cheek, read through the import's eye
// check at the page's threshold, at the photos' own size and enlarged to
// 24 megapixels.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>
#include <cmath>
#include <cstdio>
#include <string>
#include <filesystem>

#include "common/image/image_decode.hpp"
#include "common/image/resample.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "optimal_group_photo/photo_face_detection.hpp"
#include "optimal_group_photo/testing/real_group_photos.hpp"

namespace zv::optimal_group_photo {
namespace {

namespace fs = std::filesystem;
using bridge::FaceDetection;

constexpr float kPageThreshold = 0.9f;

enum class Paint { flat, skin };

// The face's skin tone: the median of each channel over the middle of its box.
std::array<uint8_t, 3> skin_tone(const Rgb8Image& photo, const FaceDetection& face) {
  std::array<std::vector<uint8_t>, 3> values;
  const auto& b = face.box;
  for (int y = int(b.y + 0.25f * b.height); y < int(b.y + 0.75f * b.height); ++y)
    for (int x = int(b.x + 0.25f * b.width); x < int(b.x + 0.75f * b.width); ++x) {
      if (x < 0 || y < 0 || x >= int(photo.width) || y >= int(photo.height)) continue;
      for (int c = 0; c < 3; ++c) values[c].push_back(photo.data[(size_t(y) * photo.width + size_t(x)) * 3 + c]);
    }
  std::array<uint8_t, 3> tone{128, 128, 128};
  for (int c = 0; c < 3; ++c) {
    if (values[c].empty()) continue;
    std::nth_element(values[c].begin(), values[c].begin() + values[c].size() / 2, values[c].end());
    tone[c] = values[c][values[c].size() / 2];
  }
  return tone;
}

// Both eyes of [face] shut as a lid shuts them: an ellipse over each eye
// from corner to corner with a margin, tall enough to cover the iris (its
// corners among the 106 points, else an eye's width about the detector's
// pupil), flat in the face's skin tone with a dark lash line, or with her
// own skin, pixel by pixel, as a clone brush would: from the cheek below,
// never the forehead, whose fringe or brows a clone would carry onto the lid.
void paint_eyes_shut(Rgb8Image& photo, const FaceDetection& face, Paint how) {
  const float w = face.box.width;
  const auto& l = *face.landmarks;
  struct Eye {
    float cx, cy, ax, ay, rx, ry;
  };
  std::vector<Eye> eyes;
  const auto lay = [&](std::pair<float, float> a, std::pair<float, float> b, float width) {
    const float ex = b.first - a.first, ey = b.second - a.second;
    const float len = std::max(std::hypot(ex, ey), 1.0f);
    float ax = ex / len, ay = ey / len;
    if (ax < 0) ax = -ax, ay = -ay;  // (-ay, ax) points down the face
    eyes.push_back({(a.first + b.first) / 2, (a.second + b.second) / 2, ax, ay, 0.56f * width, 0.26f * width});
  };
  if (l.densePoints && l.densePoints->size() == 106) {
    const auto& d = *l.densePoints;
    for (const auto& [i, j] : {std::pair{35, 39}, std::pair{89, 93}})
      lay(d[size_t(i)], d[size_t(j)], std::hypot(d[size_t(j)].first - d[size_t(i)].first, d[size_t(j)].second - d[size_t(i)].second));
  } else {
    const float ex = l.rightEye.first - l.leftEye.first, ey = l.rightEye.second - l.leftEye.second;
    const float len = std::max(std::hypot(ex, ey), 1.0f);
    for (const auto& p : {l.leftEye, l.rightEye})
      lay({p.first - 0.1f * w * ex / len, p.second - 0.1f * w * ey / len},
          {p.first + 0.1f * w * ex / len, p.second + 0.1f * w * ey / len}, 0.2f * w);
  }
  const std::array<uint8_t, 3> tone = skin_tone(photo, face);
  const Rgb8Image before = photo;
  const auto offset = [&](float fx, float fy) {
    const int x = std::clamp(int(std::lround(fx)), 0, int(photo.width) - 1);
    const int y = std::clamp(int(std::lround(fy)), 0, int(photo.height) - 1);
    return (size_t(y) * photo.width + size_t(x)) * 3;
  };
  for (const Eye& e : eyes) {
    const int reach = int(std::ceil(e.rx)) + 1;
    const auto inside = [&](int x, int y, float& u, float& v) {
      const float dx = float(x) - e.cx, dy = float(y) - e.cy;
      u = (dx * e.ax + dy * e.ay) / e.rx, v = (-dx * e.ay + dy * e.ax) / e.ry;
      return u * u + v * v <= 1;
    };
    // The cheek patch nearest her tone, below the lower lid and the paint,
    // beside or under the eye: one may hold make-up, a mole or a shadow.
    float along = 0, down = 2.4f * e.ry;
    double best = -1;
    for (float a : {-0.4f, 0.0f, 0.4f})
      for (float d : {2.4f, 3.2f, 4.0f}) {
        double sum = 0;
        for (int y = int(e.cy) - reach; y <= int(e.cy) + reach; ++y)
          for (int x = int(e.cx) - reach; x <= int(e.cx) + reach; ++x) {
            float u, v;
            if (!inside(x, y, u, v)) continue;
            const float sx = float(x) + a * e.rx * e.ax - d * e.ry * e.ay, sy = float(y) + a * e.rx * e.ay + d * e.ry * e.ax;
            const uint8_t* p = before.data.data() + offset(sx, sy);
            for (int c = 0; c < 3; ++c) sum += std::abs(int(p[c]) - int(tone[c]));
          }
        if (best < 0 || sum < best) best = sum, along = a * e.rx, down = d * e.ry;
      }
    for (int y = int(e.cy) - reach; y <= int(e.cy) + reach; ++y)
      for (int x = int(e.cx) - reach; x <= int(e.cx) + reach; ++x) {
        if (x < 0 || y < 0 || x >= int(photo.width) || y >= int(photo.height)) continue;
        float u, v;
        if (!inside(x, y, u, v)) continue;
        const bool lash = how == Paint::flat && std::abs(v - 0.15f) < 0.15f && std::abs(u) < 0.8f;
        static constexpr uint8_t kLash[3] = {45, 32, 30};
        const uint8_t* from = lash                ? kLash
                              : how == Paint::flat ? tone.data()
                                                   : before.data.data() + offset(float(x) + along * e.ax - down * e.ay,
                                                                              float(y) + along * e.ay + down * e.ax);
        std::copy_n(from, 3, photo.data.data() + offset(float(x), float(y)));
      }
  }
}

Result<PhotoFaceResult> read_frame(const Rgb8Image& photo) {
  PhotoFacesInput in;
  in.photo = DecodedImage::from_rgb8(photo);
  in.path = "burst_frame.jpg";
  in.detect_closed_eyes = true;
  in.closed_eye_threshold = kPageThreshold;
  in.min_face_quality = 0;  // the page's import keeps every face the detector found
  return process_photo_faces(std::move(in));
}

// The face of [faces] whose box holds [face]'s centre scaled by k.
std::optional<size_t> same_face(const std::vector<FaceDetection>& faces, const FaceDetection& face, float k) {
  const float cx = (face.box.x + face.box.width / 2) * k, cy = (face.box.y + face.box.height / 2) * k;
  for (size_t j = 0; j < faces.size(); ++j) {
    const auto& b = faces[j].box;
    if (cx >= b.x && cx <= b.x + b.width && cy >= b.y && cy <= b.y + b.height) return j;
  }
  return std::nullopt;
}

class RealBurstEyes : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!group_photo_testing::have_import_models()) GTEST_SKIP() << group_photo_testing::kNoRealModels;
    for (const char* id : {"eye_classifier", "face_mesh"})
      if (!fs::exists(group_photo_testing::kMadeModels / (std::string(id) + ".onnx")))
        GTEST_SKIP() << group_photo_testing::kNoRealModels;
    inference_testing::reset_registry();
    ASSERT_TRUE(group_photo_testing::load_import_models().ok());
    for (const char* id : {"eye_classifier", "face_mesh"})
      ASSERT_TRUE(
          model_registry::load_model(id, (group_photo_testing::kMadeModels / (std::string(id) + ".onnx")).string(), "")
              .ok());
  }
  void TearDown() override { inference_testing::reset_registry(); }
};

// No open face of the six photos is marked closed. Painted shut, flat or
// from her own skin, the front woman of the first photo (its burst's
// subject) is marked closed alone, at its size and enlarged to 24 MP; over
// all faces the share marked is printed and bounded below for each paint
// (not every painted eye reads shut yet).
TEST_F(RealBurstEyes, PaintedShutEyesAreMarkedClosedAndOpenOnesNever) {
  std::array<int, 2> painted{}, marked{};
  for (int n = 1; n <= 6; ++n) {
    auto decoded = image_utils::open_image(group_photo_testing::group_photo_path(n).string());
    ASSERT_TRUE(decoded.ok());
    const Rgb8Image frame = to_rgb8(*decoded);
    auto open = read_frame(frame);
    ASSERT_TRUE(open.ok()) << open.message();
    for (size_t i = 0; i < open->kept_faces.size(); ++i) {
      EXPECT_FALSE(open->eye_batch.faceClosedEyes[i]) << "闭眼 on the open eyes of sample" << n << " face " << i;
      // Her lesser eye too: one eye read shut is half a mark away.
      if (open->kept_faces[i].box.width >= 80) {
        EXPECT_GT(open->eye_batch.faceMinEyeOpen[i].value_or(0), 0.5f) << "an open eye of sample" << n << " face " << i;
      }
    }
    for (size_t i = 0; i < open->kept_faces.size(); ++i) {
      const FaceDetection& face = open->kept_faces[i];
      if (!face.landmarks || face.box.width < 80) continue;  // too small to paint an eye on
      // The burst's subject: the face holding sample1's front eyes.
      const bool subject = n == 1 && face.box.x < 480 && face.box.x + face.box.width > 480 && face.box.y < 456 &&
                           face.box.y + face.box.height > 456;
      for (Paint how : {Paint::flat, Paint::skin}) {
        Rgb8Image shut = frame;
        paint_eyes_shut(shut, face, how);
        std::vector<float> sizes = {1.0f};
        if (subject) sizes.push_back(6000.0f / float(frame.width));
        for (float k : sizes) {
          const char* way = how == Paint::flat ? "flat" : "skin";
          SCOPED_TRACE("sample" + std::to_string(n) + " face " + std::to_string(i) + " " + way + " x" +
                       std::to_string(k));
          const Rgb8Image read =
              k == 1.0f ? shut
                        : image_utils::resize(shut, uint32_t(std::lround(float(shut.width) * k)),
                                              uint32_t(std::lround(float(shut.height) * k)),
                                              image_utils::ResizeFilter::Lanczos3);
          auto r = read_frame(read);
          ASSERT_TRUE(r.ok()) << r.message();
          bool closed = false;
          for (size_t j = 0; j < open->kept_faces.size(); ++j) {
            const auto found = same_face(r->kept_faces, open->kept_faces[j], k);
            if (!found) continue;  // a paint that costs a face counts as not marked
            if (j == i) {
              closed = r->eye_batch.faceClosedEyes[*found];
              if (subject) {
                EXPECT_TRUE(closed) << "the subject's shut eyes are not marked 闭眼";
                EXPECT_LT(r->eye_batch.faceMinEyeOpen[*found].value_or(1), 0.05f);
              }
            } else {
              EXPECT_FALSE(r->eye_batch.faceClosedEyes[*found]) << "face " << j << " marked 闭眼";
            }
          }
          float open_p = 1;
          if (const auto found = same_face(r->kept_faces, face, k))
            open_p = r->eye_batch.faceMinEyeOpen[*found].value_or(1);
          std::printf("sample%d face %zu %s x%.2f: %s (lesser eye open %.3f)\n", n, i, way, k,
                      closed ? "闭眼" : "not marked", open_p);
          if (k == 1.0f) {
            ++painted[size_t(how)];
            marked[size_t(how)] += closed ? 1 : 0;
          }
        }
      }
    }
  }
  for (Paint how : {Paint::flat, Paint::skin}) {
    const size_t p = size_t(how);
    std::printf("painted shut %s %d, marked 闭眼 %d\n", how == Paint::flat ? "flat" : "from skin", painted[p], marked[p]);
    EXPECT_GE(painted[p], 20);
    // 22 of 22 flat and 21 of 22 from skin are marked: a turned face whose far eye is hidden behind
    // her nose is not, as one eye never marks a face; with rows read past the eye's corners, 20 from skin.
    EXPECT_GE(marked[p] * 22, painted[p] * (how == Paint::flat ? 22 : 21)) << (how == Paint::flat ? "flat" : "from skin");
  }
}

// A burst's hard frames, each read as the import reads it: everyone blinks
// at once, a person has stepped out, a face stands at the photo's edge.
// Every face the frame holds is found and marked for itself: painted shut,
// a face reads as it does when she alone blinks; open, never 闭眼; cut by
// the edge past one eye, never 闭眼, her lesser eye the one it holds.
TEST_F(RealBurstEyes, AFrameWhereEveryoneBlinksOrOneIsMissingOrAtTheEdgeMarksWhatItHolds) {
  struct Frame {
    const char* what;
    int sample;
    enum { everyone_shut, subject_out, subject_at_edge_open, subject_at_edge_shut } kind;
    float cut = 0;  // at the edge: the share of her box's width outside the frame
  };
  const Frame frames[] = {
      {"everyone blinks", 1, Frame::everyone_shut},
      {"everyone blinks", 6, Frame::everyone_shut},
      {"the front woman stepped out", 1, Frame::subject_out},
      {"the front woman at the edge, open", 1, Frame::subject_at_edge_open, 0.06f},
      {"the front woman at the edge, shut", 1, Frame::subject_at_edge_shut, 0.06f},
      {"the front woman past the edge, open", 1, Frame::subject_at_edge_open, 0.25f},
      {"the front woman past the edge, shut", 1, Frame::subject_at_edge_shut, 0.25f},
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(std::string(f.what) + " (sample" + std::to_string(f.sample) + ")");
    auto decoded = image_utils::open_image(group_photo_testing::group_photo_path(f.sample).string());
    ASSERT_TRUE(decoded.ok());
    const Rgb8Image photo = to_rgb8(*decoded);
    auto open = read_frame(photo);
    ASSERT_TRUE(open.ok()) << open.message();
    const std::vector<FaceDetection>& faces = open->kept_faces;
    // The subject: the face holding sample1's front eyes.
    std::optional<size_t> subject;
    for (size_t i = 0; i < faces.size(); ++i) {
      const auto& b = faces[i].box;
      if (b.x < 480 && b.x + b.width > 480 && b.y < 456 && b.y + b.height > 456) subject = i;
    }
    const auto paintable = [&](size_t i) { return faces[i].landmarks && faces[i].box.width >= 80; };
    Rgb8Image frame = photo;
    uint32_t left = 0;  // the frame's first column in the photo
    std::vector<bool> shut(faces.size(), false), gone(faces.size(), false);
    switch (f.kind) {
      case Frame::everyone_shut:
        for (size_t i = 0; i < faces.size(); ++i)
          if (paintable(i)) {
            paint_eyes_shut(frame, faces[i], Paint::flat);
            shut[i] = true;
          }
        break;
      case Frame::subject_out:
      case Frame::subject_at_edge_open:
      case Frame::subject_at_edge_shut: {
        ASSERT_TRUE(subject);
        const auto& b = faces[*subject].box;
        if (f.kind == Frame::subject_at_edge_shut) {
          paint_eyes_shut(frame, faces[*subject], Paint::flat);
          shut[*subject] = true;
        }
        // Out: the frame starts past her box; at the edge: it cuts her box,
        // through her outer eye corner or past her eye's centre.
        left = uint32_t(f.kind == Frame::subject_out ? b.x + b.width + 4 : b.x + b.width * f.cut);
        frame = zv::crop(frame, left, 0, frame.width - left, frame.height);
        for (size_t i = 0; i < faces.size(); ++i)
          gone[i] = faces[i].box.x + faces[i].box.width / 2 < float(left) || (f.kind == Frame::subject_out && i == *subject);
        break;
      }
    }
    // Her eye past the frame's edge, where she is cut by it.
    const bool eye_out = subject && !gone[*subject] && f.kind != Frame::everyone_shut &&
                         std::min(faces[*subject].landmarks->leftEye.first, faces[*subject].landmarks->rightEye.first) <
                             float(left);
    auto r = read_frame(frame);
    ASSERT_TRUE(r.ok()) << r.message();
    size_t held = 0;
    for (size_t i = 0; i < faces.size(); ++i) {
      if (gone[i]) continue;
      ++held;
      FaceDetection moved = faces[i];
      moved.box.x -= float(left);
      const auto found = same_face(r->kept_faces, moved, 1.0f);
      ASSERT_TRUE(found) << "face " << i << " of the frame was lost";
      const bool closed = r->eye_batch.faceClosedEyes[*found];
      const float lesser = r->eye_batch.faceMinEyeOpen[*found].value_or(-1);
      std::printf("%s sample%d face %zu: %s (lesser eye open %.3g)\n", f.what, f.sample, i, closed ? "闭眼" : "not marked",
                  lesser);
      if (eye_out && i == *subject) {
        // One eye is all the frame shows of her: never 闭眼, and her lesser eye is that one.
        EXPECT_FALSE(closed) << "闭眼 on an eye the frame does not hold";
        if (shut[i]) {
          EXPECT_LT(lesser, 0.1f);
        } else {
          EXPECT_GT(lesser, 0.5f);
        }
        continue;
      }
      if (!shut[i]) {
        EXPECT_FALSE(closed) << "闭眼 on the open eyes of face " << i;
        if (faces[i].box.width >= 80) {
          EXPECT_GT(lesser, 0.5f) << "an open eye of face " << i;
        }
        continue;
      }
      // The same face painted shut on its own, in the whole photo.
      Rgb8Image alone = photo;
      paint_eyes_shut(alone, faces[i], Paint::flat);
      auto a = read_frame(alone);
      ASSERT_TRUE(a.ok()) << a.message();
      const auto there = same_face(a->kept_faces, faces[i], 1.0f);
      ASSERT_TRUE(there);
      EXPECT_EQ(closed, bool(a->eye_batch.faceClosedEyes[*there])) << "face " << i << " reads otherwise than alone";
    }
    // Nothing the frame holds is dropped, and nothing is made up.
    EXPECT_EQ(r->kept_faces.size(), held);
  }
}

}  // namespace
}  // namespace zv::optimal_group_photo
