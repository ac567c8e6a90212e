// Blemish removal through the export, with the face models and the blemish
// detector and fill the set-up makes, on real faces: at the page's 71 it
// changes little of a face, nothing of its lips and eyes, and finds nothing
// where there is no face; at 100 it takes off spots painted from outside
// the engine at fixed places of every face by its 106 points (cheeks, chin,
// jaw line, forehead, beside the nose and the mouth; three sizes, two
// browns, soft edges), on photos as they come and enlarged to 16 and 24
// megapixels, where nothing else may move. The made smoothing takes the
// skin's fine detail and keeps the features'; the body flow a user is
// served, with no real weights, keeps the photo at its slider's highest.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <tuple>
#include <vector>

#include "common/image/image_decode.hpp"
#include "common/image/image_test_fixtures.hpp"
#include "common/image/masks/face_parsing_masks.hpp"
#include "common/image/png_encode.hpp"
#include "common/image/resample.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "optimal_group_photo/fast_fusion/landmark_groups.hpp"
#include "optimal_group_photo/head_pose.hpp"
#include "portrait_retouching/export/export_pipeline.hpp"
#include "portrait_retouching/face_inference/face_cache.hpp"
#include "portrait_retouching/gpu/compute/gpu_context_testing.hpp"
#include "portrait_retouching/masks/skin_row_ops.hpp"
#include "portrait_retouching/skin/face_flaw_skin.hpp"

namespace zv::retouch_export {
namespace {

namespace fs = std::filesystem;
namespace ti = testing_image;
namespace groups = optimal_group_photo::fast_fusion;

const fs::path kMade = ZV_REAL_MODELS_DIR;
constexpr const char* kAstronaut = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";
constexpr float kPageStrength = 0.71f;
constexpr double kMostOfBox = 0.02;  // share of a face's box that may change
constexpr int kLipsEyesLevels = 16;
constexpr int kChangedFrom = 3;  // levels; below is rounding

using Point = std::pair<float, float>;
// First and last of the 106 points of the eyes, brows, nose and mouth.
constexpr std::pair<std::size_t, std::size_t> kFeatures[] = {{33, 42}, {87, 96}, {43, 51}, {97, 105}, {72, 86}, {52, 71}};

struct Spot {
  float x, y, radius;
  bool dark = false;  // dark brown, else reddish brown
  int place = 0;      // of places_on
};

int diff_at(const Rgb8Image& a, const Rgb8Image& b, std::size_t x, std::size_t y) {
  int d = 0;
  for (int c = 0; c < 3; ++c) {
    const std::size_t i = (y * a.width + x) * 3 + std::size_t(c);
    d = std::max(d, std::abs(int(a.data[i]) - int(b.data[i])));
  }
  return d;
}

// Inside the convex hull of `points`, grown by `grow` pixels out from
// its centre.
bool inside_hull(std::vector<Point> points, float x, float y, float grow) {
  std::sort(points.begin(), points.end());
  std::vector<Point> hull;
  auto cross = [](const Point& o, const Point& a, const Point& b) {
    return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
  };
  for (int pass = 0; pass < 2; ++pass) {
    const std::size_t start = hull.size();
    for (const Point& p : points) {
      while (hull.size() >= start + 2 && cross(hull[hull.size() - 2], hull.back(), p) <= 0) hull.pop_back();
      hull.push_back(p);
    }
    hull.pop_back();
    std::reverse(points.begin(), points.end());
  }
  if (hull.size() < 3) return false;
  Point c{0, 0};
  for (const auto& p : hull) c.first += p.first / float(hull.size()), c.second += p.second / float(hull.size());
  for (auto& p : hull) {
    const float dx = p.first - c.first, dy = p.second - c.second, n = std::hypot(dx, dy);
    if (n > 0) p = {p.first + dx / n * grow, p.second + dy / n * grow};
  }
  for (std::size_t i = 0; i < hull.size(); ++i)
    if (cross(hull[i], hull[(i + 1) % hull.size()], {x, y}) < 0) return false;
  return true;
}

std::vector<Point> select(const std::vector<Point>& dense, std::span<const uint8_t> indices) {
  std::vector<Point> out;
  for (uint8_t i : indices) out.push_back(dense[i]);
  return out;
}

Point mean(const std::vector<Point>& p) {
  Point m{0, 0};
  for (const auto& q : p) m.first += q.first / float(p.size()), m.second += q.second / float(p.size());
  return m;
}

// The places a user's blemishes sit, by the face's 106 points: both cheeks
// (halfway from each eye to the mouth corner below it), the chin (halfway
// from the lower lip to the chin point), the jaw line on both sides (a
// fifth of the way from the contour's lower jaw point to the nose tip), the
// forehead (above the brows' middle by a third of the brows-to-mouth
// distance), beside the nose on both sides (halfway from the nose tip to
// each cheek place) and beside the mouth on both sides (a quarter of
// the mouth's width out from each corner).
std::vector<Point> places_on(const bridge::FaceDetection& face) {
  const auto& d = *face.landmarks->densePoints;
  auto mix = [](const Point& a, const Point& b, float t) {
    return Point{a.first + t * (b.first - a.first), a.second + t * (b.second - a.second)};
  };
  const Point eye1 = mean(select(d, groups::kEye1)), eye2 = mean(select(d, groups::kEye2));
  const Point brows = mix(mean(select(d, groups::kBrow1)), mean(select(d, groups::kBrow2)), 0.5f);
  const Point corner1 = d[52], corner2 = d[61], lower_lip = d[71], chin = d[0], nose_tip = d[86];
  const Point mouth = mix(corner1, corner2, 0.5f);
  const Point cheek1 = mix(eye1, corner1, 0.5f), cheek2 = mix(eye2, corner2, 0.5f);
  const float mouth_width = std::hypot(corner2.first - corner1.first, corner2.second - corner1.second);
  auto beside = [&](const Point& corner, float sign) {
    const float dx = (corner2.first - corner1.first) / mouth_width, dy = (corner2.second - corner1.second) / mouth_width;
    return Point{corner.first + sign * dx * 0.25f * mouth_width, corner.second + sign * dy * 0.25f * mouth_width};
  };
  return {cheek1,
          cheek2,
          mix(lower_lip, chin, 0.5f),
          mix(d[5], nose_tip, 0.2f),
          mix(d[21], nose_tip, 0.2f),
          mix(brows, mouth, -1.0f / 3),
          mix(nose_tip, cheek1, 0.5f),
          mix(nose_tip, cheek2, 0.5f),
          beside(corner1, -1),
          beside(corner2, 1)};
}

// Spot diameters at the photo's size, from a pimple to a mole.
constexpr float kDiameters[] = {5.0f, 10.0f, 18.0f};

// A turned face, judged by the detector's five points (not by where the
// fit put the 106): a spot on it may stay, and is counted.
bool in_profile(const bridge::FaceDetection& face) {
  const auto pose = optimal_group_photo::head_pose_severities(face);
  return pose.yaw && *pose.yaw >= 1.0f;
}

// A spot with a soft edge: full (alpha 0.9) inside 0.6 of its radius,
// fading to nothing at the radius; reddish brown or dark brown, the skin
// under it darkened, red least.
void paint(Rgb8Image& image, const Spot& s) {
  static constexpr float kReddish[3] = {0.62f, 0.42f, 0.38f}, kDark[3] = {0.42f, 0.35f, 0.32f};
  const float* keep = s.dark ? kDark : kReddish;
  for (int y = int(s.y - s.radius - 1); y <= int(s.y + s.radius + 1); ++y)
    for (int x = int(s.x - s.radius - 1); x <= int(s.x + s.radius + 1); ++x) {
      if (x < 0 || y < 0 || x >= int(image.width) || y >= int(image.height)) continue;
      const float d = std::hypot(float(x) + 0.5f - s.x, float(y) + 0.5f - s.y);
      const float a = 0.9f * std::clamp((s.radius - d) / (0.4f * s.radius), 0.0f, 1.0f);
      uint8_t* p = &image.data[(std::size_t(y) * image.width + std::size_t(x)) * 3];
      for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::lround(float(p[c]) * (1 - a + a * keep[c])));
    }
}

// How far the spot stands off the skin that was there before it was
// painted: the largest channel gap of the means of `image` and `skin` over
// its core (within 0.6 of the radius) and over its soft edge (0.6 to 1.2
// of it, so a ring left where the mask stopped short counts).
double spot_gap(const Rgb8Image& image, const Rgb8Image& skin, const Spot& s) {
  double gap = 0;
  for (auto [from, to] : {std::pair{0.0f, 0.6f}, std::pair{0.6f, 1.2f}}) {
    double a[3] = {}, b[3] = {};
    std::size_t n = 0;
    const int reach = int(1.2f * s.radius) + 2;
    for (int y = int(s.y) - reach; y <= int(s.y) + reach; ++y)
      for (int x = int(s.x) - reach; x <= int(s.x) + reach; ++x) {
        if (x < 0 || y < 0 || x >= int(image.width) || y >= int(image.height)) continue;
        const float d = std::hypot(float(x) + 0.5f - s.x, float(y) + 0.5f - s.y);
        if (d < from * s.radius || d > std::max(to * s.radius, 0.8f)) continue;
        const std::size_t i = (std::size_t(y) * image.width + std::size_t(x)) * 3;
        for (int c = 0; c < 3; ++c) a[c] += image.data[i + c], b[c] += skin.data[i + c];
        ++n;
      }
    for (int c = 0; c < 3 && n > 0; ++c) gap = std::max(gap, std::abs(a[c] - b[c]) / double(n));
  }
  return gap;
}

// The largest 8-connected region of pixels that moved by more than
// `levels` between `a` and `b`, away from the spots (beyond 1.5 of their
// radius and 3 pixels), in pixels; its box goes to `where`.
std::size_t largest_moved_region(const Rgb8Image& a, const Rgb8Image& b, const std::vector<Spot>& spots, int levels,
                                 cv::Rect& where) {
  cv::Mat moved(int(a.height), int(a.width), CV_8U, cv::Scalar(0));
  for (uint32_t y = 0; y < a.height; ++y)
    for (uint32_t x = 0; x < a.width; ++x)
      if (diff_at(a, b, x, y) > levels) moved.at<uint8_t>(int(y), int(x)) = 1;
  for (const Spot& s : spots)
    cv::circle(moved, cv::Point(int(s.x), int(s.y)), int(1.5f * s.radius) + 3, cv::Scalar(0), cv::FILLED);
  cv::Mat labels, stats, centroids;
  const int n = cv::connectedComponentsWithStats(moved, labels, stats, centroids, 8, CV_32S);
  std::size_t most = 0;
  for (int i = 1; i < n; ++i)
    if (std::size_t(stats.at<int>(i, cv::CC_STAT_AREA)) > most) {
      most = std::size_t(stats.at<int>(i, cv::CC_STAT_AREA));
      where = {stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP), stats.at<int>(i, cv::CC_STAT_WIDTH),
               stats.at<int>(i, cv::CC_STAT_HEIGHT)};
    }
  return most;
}

// A square of `side` pixels about (cx, cy) of each picture, side by side at
// 100 %, as a PNG in real_blemish_shots/ of the working folder.
void save_crops(const std::string& name, const std::vector<const Rgb8Image*>& pictures, int cx, int cy, int side) {
  const int x0 = std::clamp(cx - side / 2, 0, std::max(0, int(pictures[0]->width) - side));
  const int y0 = std::clamp(cy - side / 2, 0, std::max(0, int(pictures[0]->height) - side));
  const int w = std::min(side, int(pictures[0]->width)), h = std::min(side, int(pictures[0]->height));
  Rgb8Image out{uint32_t(w) * uint32_t(pictures.size()), uint32_t(h), {}};
  out.data.resize(std::size_t(out.width) * out.height * 3);
  for (std::size_t k = 0; k < pictures.size(); ++k)
    for (int y = 0; y < h; ++y)
      std::copy_n(&pictures[k]->data[(std::size_t(y0 + y) * pictures[k]->width + std::size_t(x0)) * 3], std::size_t(w) * 3,
                  &out.data[(std::size_t(y) * out.width + k * std::size_t(w)) * 3]);
  fs::create_directories("real_blemish_shots");
  const std::string path = (fs::absolute("real_blemish_shots") / (name + ".png")).string();
  ti::write_file(path, *image_utils::encode_png_rgb8(out));
  std::printf("[blemish] saved %s\n", path.c_str());
}

// The face's box, grown by half, from each picture side by side, as a PNG
// to look at, kept in real_blemish_shots/ of the working folder.
void save_side_by_side(const std::string& name, const std::vector<const Rgb8Image*>& pictures,
                       const bridge::FaceBox& box) {
  const int x0 = std::max(0, int(box.x - box.width / 4)), y0 = std::max(0, int(box.y - box.height / 4));
  const int w = std::min(int(pictures[0]->width) - x0, int(box.width * 1.5f));
  const int h = std::min(int(pictures[0]->height) - y0, int(box.height * 1.5f));
  if (w <= 0 || h <= 0) return;
  Rgb8Image out{uint32_t(w) * uint32_t(pictures.size()), uint32_t(h), {}};
  out.data.resize(std::size_t(out.width) * out.height * 3);
  for (std::size_t k = 0; k < pictures.size(); ++k)
    for (int y = 0; y < h; ++y)
      std::copy_n(&pictures[k]->data[(std::size_t(y0 + y) * pictures[k]->width + std::size_t(x0)) * 3], std::size_t(w) * 3,
                  &out.data[(std::size_t(y) * out.width + k * std::size_t(w)) * 3]);
  fs::create_directories("real_blemish_shots");
  const std::string path = (fs::absolute("real_blemish_shots") / (name + ".png")).string();
  ti::write_file(path, *image_utils::encode_png_rgb8(out));
  std::printf("[blemish] saved %s\n", path.c_str());
}

std::string file_name(std::string text) {
  for (char& c : text)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return text;
}

class RealBlemishExport : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* f : {"face_detection.onnx", "landmark_106.onnx", "face_parsing.onnx", "skin_seg.onnx",
                          "flaw_detection.onnx", "flaw_inpainting.onnx"})
      if (!fs::exists(kMade / f))
        GTEST_SKIP() << "the set-up made no " << f << " (offline?): run scripts/deps.sh";
    if (!fs::exists(kAstronaut)) GTEST_SKIP() << "astronaut photo missing: install python3-skimage";
    gpu::testing::reset_gpu_context_slot();
    inference_testing::reset_registry();
    for (const char* id : {"face_detection", "landmark_106", "face_parsing", "skin_seg", "flaw_detection",
                           "flaw_inpainting"})
      ASSERT_TRUE(api::load_model(id, (kMade / (std::string(id) + ".onnx")).string(), "").ok()) << id;
    // The smoothing the set-up makes; without it the neutral form, which
    // keeps every pixel (the smoothing's test then skips).
    const bool made_smoothing = fs::exists(kMade / "portrait_generator.onnx");
    ASSERT_TRUE(api::load_model("portrait_generator",
                                made_smoothing ? (kMade / "portrait_generator.onnx").string()
                                               : inference_testing::model_path("still_portrait_generator.onnx"),
                                "")
                    .ok());
  }
  void TearDown() override { inference_testing::reset_registry(); }

  // The photo exported with `params`, decoded.
  Rgb8Image exported_with(const Rgb8Image& photo, const bridge::PortraitRetouchParams& params) {
    const std::string dir = ti::temp_dir("real_blemish");
    const std::string in = dir + "/in.png", out = dir + "/out.png";
    ti::write_file(in, *image_utils::encode_png_rgb8(photo));
    ExportRequest request;
    request.source_path = in;
    request.output_path = out;
    request.params = params;
    auto done = export_retouched_image(request);
    EXPECT_TRUE(done.ok()) << done.message();
    auto decoded = image_utils::open_image(out);
    EXPECT_TRUE(decoded.ok());
    return decoded.ok() ? to_rgb8(*decoded) : Rgb8Image{};
  }
  // With blemish removal at `strength` (face and body, as the page's slider
  // sets both).
  Rgb8Image exported(const Rgb8Image& photo, float strength) {
    bridge::PortraitRetouchParams p;
    p.flawRemovalDegree = p.flawRemovalBodyDegree = strength;
    return exported_with(photo, p);
  }
};

Rgb8Image decoded(const fs::path& path) {
  auto d = image_utils::open_image(path.string());
  return d.ok() ? to_rgb8(*d) : Rgb8Image{};
}

Rgb8Image astronaut_1024() {
  return image_utils::resize(decoded(kAstronaut), 1024, 1024, image_utils::ResizeFilter::Lanczos3);
}

TEST_F(RealBlemishExport, KeepsToSkinAndOffLipsAndEyes) {
  enum class Faces { Shown, Maybe, None };
  struct Photo {
    std::string name;
    std::function<Rgb8Image()> make;
    Faces faces;
  };
  std::vector<Photo> photos{{"astronaut at 1024", astronaut_1024, Faces::Shown}};
  for (int i = 1; i <= 6; ++i) {
    const fs::path p = kMade / "photos" / ("sample" + std::to_string(i) + ".jpg");
    if (fs::exists(p)) photos.push_back({p.filename().string(), [p] { return decoded(p); }, Faces::Shown});
  }
  photos.push_back({"the astronaut's face cut by the left edge", [] {
                      const Rgb8Image a = astronaut_1024();
                      Rgb8Image out{1024 - 430, 1024, {}};
                      for (uint32_t y = 0; y < 1024; ++y)
                        out.data.insert(out.data.end(), a.data.begin() + (y * 1024 + 430) * 3,
                                        a.data.begin() + (y * 1024 + 1024) * 3);
                      return out;
                    },
                    Faces::Maybe});
  photos.push_back({"no face (a pattern)", [] { return ti::pattern(640, 480); }, Faces::None});
  photos.push_back({"grey", [] { return ti::painted_rgb(640, 480, [](uint32_t, uint32_t) {
                                 return std::array<uint8_t, 3>{128, 128, 128};
                               }); }, Faces::None});

  for (const Photo& photo : photos) {
    SCOPED_TRACE(photo.name);
    const Rgb8Image plain = photo.make();
    ASSERT_GT(plain.width, 0u);
    auto cache = face_inference::cache_face_inference(face_inference::PrecomputeModels::from_registry(), plain, {});
    ASSERT_TRUE(cache.ok()) << cache.message();
    if (photo.faces == Faces::None) {
      EXPECT_TRUE(cache->faces.empty());
    }
    if (photo.faces == Faces::Shown) {
      ASSERT_FALSE(cache->faces.empty());
    }
    for (const auto& face : cache->faces) ASSERT_TRUE(face.landmarks && face.landmarks->densePoints && face.faceParsing);
    const Rgb8Image before = exported(plain, 0), after = exported(plain, kPageStrength);
    ASSERT_EQ(before.data.size(), after.data.size());
    if (cache->faces.empty()) {
      EXPECT_EQ(before.data, after.data) << "changed a photo without a face";
      continue;
    }
    for (std::size_t f = 0; f < cache->faces.size(); ++f) {
      const auto& face = cache->faces[f];
      const auto& dense = *face.landmarks->densePoints;
      const auto x0 = uint32_t(std::clamp(face.box.x, 0.0f, float(plain.width)));
      const auto y0 = uint32_t(std::clamp(face.box.y, 0.0f, float(plain.height)));
      const auto x1 = uint32_t(std::clamp(face.box.x + face.box.width, 0.0f, float(plain.width)));
      const auto y1 = uint32_t(std::clamp(face.box.y + face.box.height, 0.0f, float(plain.height)));
      const std::vector<Point> mouth = select(dense, groups::kMouth), eye1 = select(dense, groups::kEye1),
                               eye2 = select(dense, groups::kEye2), brow1 = select(dense, groups::kBrow1),
                               brow2 = select(dense, groups::kBrow2),
                               nostrils = select(dense, std::array<uint8_t, 6>{79, 80, 81, 84, 85, 86});
      std::size_t changed = 0;
      int lips_eyes = 0, brows_nose = 0;
      for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) {
          const float px = float(x) + 0.5f, py = float(y) + 0.5f;
          const int d = diff_at(before, after, x, y);
          changed += d >= kChangedFrom ? 1 : 0;
          if (inside_hull(mouth, px, py, 1) || inside_hull(eye1, px, py, 1) || inside_hull(eye2, px, py, 1))
            lips_eyes = std::max(lips_eyes, d);
          if (inside_hull(brow1, px, py, 1) || inside_hull(brow2, px, py, 1) || inside_hull(nostrils, px, py, 1))
            brows_nose = std::max(brows_nose, d);
        }
      const double share = double(changed) / double(std::max<std::size_t>(1, std::size_t(x1 - x0) * (y1 - y0)));
      EXPECT_LE(share, kMostOfBox) << "face " << f;
      EXPECT_LE(lips_eyes, kLipsEyesLevels) << "face " << f;
      // Brows and nostrils look as much like a blemish to the detector. The
      // nose's wings and bridge are skin, where a spot (or a make-up dot)
      // may go.
      EXPECT_LE(brows_nose, kLipsEyesLevels) << "face " << f;
      save_side_by_side(file_name(photo.name) + "_face" + std::to_string(f), {&before, &after}, face.box);
      std::printf("[blemish] %s face %zu (%u x %u box): %.2f %% of the box changed, "
                  "lips and eyes at most %d levels, brows and nostrils %d\n",
                  photo.name.c_str(), f, x1 - x0, y1 - y0, 100 * share, lips_eyes, brows_nose);
    }
  }
}

// The photo, the faces its cache finds on it and, for each spot painted at
// the fixed places of every face, whether it may stay (on a turned face).
struct PaintedPhoto {
  std::string name;
  Rgb8Image plain, painted;
  std::vector<Spot> spots;
  std::vector<bool> may_stay;
};

// Spots at every face's fixed places, of diameter kDiameters[(place +
// shift) % 3] at the photo's size, dark brown at every other place.
PaintedPhoto painted_at_places(std::string name, Rgb8Image plain, int shift) {
  PaintedPhoto out{std::move(name), plain, plain, {}, {}};
  auto cache = face_inference::cache_face_inference(face_inference::PrecomputeModels::from_registry(), plain, {});
  EXPECT_TRUE(cache.ok()) << cache.message();
  if (!cache.ok()) return out;
  EXPECT_FALSE(cache->faces.empty()) << out.name;
  for (const auto& face : cache->faces) {
    if (!face.landmarks || !face.landmarks->densePoints || face.landmarks->densePoints->size() < 106) {
      ADD_FAILURE() << out.name << ": a face without its 106 points";
      continue;
    }
    const std::vector<Point> places = places_on(face);
    for (std::size_t i = 0; i < places.size(); ++i) {
      const Spot s{places[i].first, places[i].second, kDiameters[(i + std::size_t(shift)) % 3] / 2, i % 2 == 1, int(i)};
      if (s.x < s.radius + 2 || s.y < s.radius + 2 || s.x + s.radius + 2 >= float(plain.width) ||
          s.y + s.radius + 2 >= float(plain.height))
        continue;
      paint(out.painted, s);
      out.spots.push_back(s);
      out.may_stay.push_back(in_profile(face));
    }
  }
  return out;
}

constexpr double kSpotLeftLevels = 24;  // a spot within this of its skin is gone
constexpr int kMovedLevels = 12;
// What the removal reaches: nine spots in ten go, on photos as they come
// and on the large photos. Those that stay: where a turned face's 106
// points sit off its features, its chin and jaw places fall on the lower
// lip and those beside the mouth on a strand of hair, and a forehead place
// above a low fringe falls on hair; a spot reaching into a nostril's
// outline keeps the part inside it, and one with most of it in an eye's or
// the mouth's margin goes back whole (taken there, an eye's corner, a
// lid's crease and a mouth's corner shadow were filled); a filled spot by
// a smile line or the jaw's shadow comes out lighter than the skin was.
// Nothing of 400 pixels or more away from the spots may move (a fill on a
// smile line moved 445, a nostril's 2,000; the squares over folds, fingers
// and straps 20,000 and more; a spot filled again with a wide rim on a lit
// face's edge 900).
constexpr double kSpotsTakenShare = 0.9, kLargeSpotsTakenShare = 0.9;
constexpr std::size_t kMovedRegion = 400;
// The skin in a ring about a spot that went (from 1.5 of its radius and 3
// pixels out to twice that) moves by less than a spot's own change: a
// square patch or a flat fill larger than the spot moves it as much. Now
// up to 22 levels, by a mouth's corner.
constexpr double kRingMovedLevels = kSpotLeftLevels;

// Spots within kSpotLeftLevels of the skin under them at 100, of those
// that must go (printed one by one); and, with `moved`, the largest region
// away from them that moved by more than kMovedLevels.
struct SpotCount {
  std::size_t gone = 0, must_go = 0, left_on_turned = 0, largest_moved = 0;
  double ring_moved = 0;  // levels, the most of any spot that went
};

// The mean change between `a` and `b` (largest channel) over the ring of
// skin about the spot: from 1.5 of its radius and 3 pixels to twice that.
double ring_moved(const Rgb8Image& a, const Rgb8Image& b, const Spot& s) {
  const float from = 1.5f * s.radius + 3, to = 2 * from;
  double total = 0;
  std::size_t n = 0;
  for (int y = int(s.y - to); y <= int(s.y + to); ++y)
    for (int x = int(s.x - to); x <= int(s.x + to); ++x) {
      if (x < 0 || y < 0 || x >= int(a.width) || y >= int(a.height)) continue;
      const float d = std::hypot(float(x) + 0.5f - s.x, float(y) + 0.5f - s.y);
      if (d < from || d > to) continue;
      total += diff_at(a, b, std::size_t(x), std::size_t(y));
      ++n;
    }
  return n > 0 ? total / double(n) : 0.0;
}

TEST_F(RealBlemishExport, TakesSpotsPaintedAtTheFacesPlacesOffWhole) {
  std::vector<std::pair<std::string, std::function<Rgb8Image()>>> photos{{"astronaut at 1024", astronaut_1024}};
  for (int i = 1; i <= 6; ++i) {
    const fs::path p = kMade / "photos" / ("sample" + std::to_string(i) + ".jpg");
    if (fs::exists(p)) photos.emplace_back(p.filename().string(), [p] { return decoded(p); });
  }
  SpotCount all;
  for (const auto& [name, make] : photos) {
    const Rgb8Image plain = make();
    ASSERT_GT(plain.width, 0u) << name;
    // Each place takes each diameter once over the three rounds.
    for (int shift = 0; shift < 3; ++shift) {
      SCOPED_TRACE(name + ", round " + std::to_string(shift));
      const PaintedPhoto photo = painted_at_places(name, plain, shift);
      const Rgb8Image full = exported(photo.painted, 1.0f);
      ASSERT_EQ(full.data.size(), plain.data.size());
      for (std::size_t i = 0; i < photo.spots.size(); ++i) {
        const Spot& s = photo.spots[i];
        const double painted = spot_gap(photo.painted, plain, s), left = spot_gap(full, plain, s);
        const bool gone = left <= kSpotLeftLevels;
        if (photo.may_stay[i]) {
          all.left_on_turned += gone ? 0 : 1;
          if (!gone) continue;
        }
        ++all.must_go;
        all.gone += gone ? 1 : 0;
        const double ring = gone ? ring_moved(photo.painted, full, s) : 0.0;
        all.ring_moved = std::max(all.ring_moved, ring);
        std::printf("[spots] %s %s place %d, %.0f px %s at (%.0f, %.0f): painted %.0f levels off its skin, %.1f at 100; "
                    "the skin about it moved %.1f\n",
                    gone ? "gone" : "LEFT", name.c_str(), s.place, 2 * s.radius, s.dark ? "dark brown" : "reddish brown",
                    s.x, s.y, painted, left, ring);
        if (!gone)
          save_crops(file_name(name) + "_left_" + std::to_string(int(s.x)) + "_" + std::to_string(int(s.y)),
                     {&photo.painted, &full}, int(s.x), int(s.y), 64);
      }
    }
  }
  std::printf("[spots] %zu of %zu spots gone at 100 (%.1f %%, aim 90 %%), %zu left on turned faces\n", all.gone,
              all.must_go, 100.0 * double(all.gone) / double(std::max<std::size_t>(all.must_go, 1)), all.left_on_turned);
  std::printf("[spots] the skin about a spot that went moved by at most %.1f levels (bound %.0f)\n", all.ring_moved,
              kRingMovedLevels);
  ASSERT_GT(all.must_go, 100u) << "too few spots painted";
  EXPECT_GE(double(all.gone), kSpotsTakenShare * double(all.must_go));
  EXPECT_LE(all.ring_moved, kRingMovedLevels);
}

// Places of the group photos with fingers, straps and necks, as shares of
// the photo's width and height.
std::vector<std::tuple<std::string, float, float>> looks_at(const std::string& name) {
  if (name.rfind("sample2", 0) == 0)
    return {{"fingers_by_mouth", 0.135f, 0.28f}, {"fingers_on_knee", 0.2f, 0.85f}, {"hand_with_watch", 0.667f, 0.574f},
            {"strap", 0.77f, 0.34f}};
  if (name.rfind("sample6", 0) == 0)
    return {{"strap", 0.156f, 0.588f}, {"strap_green_top", 0.865f, 0.382f}, {"neck_by_shoulder", 0.63f, 0.37f},
            {"neck_green_top", 0.83f, 0.40f}};
  return {};
}

// A make-up dot: a dark rim about a paler middle, as a pencil dot is.
void paint_make_up_dot(Rgb8Image& image, const Spot& s) {
  for (int y = int(s.y - s.radius - 1); y <= int(s.y + s.radius + 1); ++y)
    for (int x = int(s.x - s.radius - 1); x <= int(s.x + s.radius + 1); ++x) {
      if (x < 0 || y < 0 || x >= int(image.width) || y >= int(image.height)) continue;
      const float d = std::hypot(float(x) + 0.5f - s.x, float(y) + 0.5f - s.y);
      const float a = std::clamp(s.radius + 0.5f - d, 0.0f, 1.0f) * (d > 0.7f * s.radius ? 0.85f : 0.55f);
      uint8_t* p = &image.data[(std::size_t(y) * image.width + std::size_t(x)) * 3];
      for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::lround(float(p[c]) * (1 - a + a * 0.3f)));
    }
}

// The astronaut at 16 megapixels and the group photos at 24, spots painted
// at every face's places: at 100 they go, and nothing of 400 pixels or more
// away from them moves by more than 12 levels (no patch on a fold, a
// finger, a strap or a shadow).
TEST_F(RealBlemishExport, LargePhotosLoseTheirSpotsAndNothingElse) {
  auto enlarged = [](Rgb8Image image, double megapixels) {
    const double f = std::sqrt(megapixels * 1e6 / (double(image.width) * double(image.height)));
    return image_utils::resize(image, uint32_t(image.width * f), uint32_t(image.height * f),
                               image_utils::ResizeFilter::Lanczos3);
  };
  std::vector<std::pair<std::string, std::function<Rgb8Image()>>> photos{
      {"astronaut at 16 MP", [&] { return enlarged(decoded(kAstronaut), 16); }}};
  for (int i = 1; i <= 6; ++i) {
    const fs::path p = kMade / "photos" / ("sample" + std::to_string(i) + ".jpg");
    if (fs::exists(p))
      photos.emplace_back(p.filename().string() + " at 24 MP", [&, p] { return enlarged(decoded(p), 24); });
  }
  SpotCount all;
  for (const auto& [name, make] : photos) {
    SCOPED_TRACE(name);
    PaintedPhoto photo = painted_at_places(name, make(), 0);
    if (name.rfind("astronaut", 0) == 0 && photo.spots.size() >= 10) {
      // A 12-pixel make-up dot between the first cheek's spot and the jaw's.
      const Spot& a = photo.spots[0];
      const Spot& b = photo.spots[3];
      const Spot dot{(a.x + b.x) / 2, (a.y + b.y) / 2, 6.0f, true, 10};
      paint_make_up_dot(photo.painted, dot);
      photo.spots.push_back(dot);
      photo.may_stay.push_back(false);
    }
    const Rgb8Image before = exported(photo.painted, 0), full = exported(photo.painted, 1.0f);
    ASSERT_EQ(full.data.size(), photo.plain.data.size());
    SpotCount count;
    for (std::size_t i = 0; i < photo.spots.size(); ++i) {
      const Spot& s = photo.spots[i];
      const double left = spot_gap(full, photo.plain, s);
      const bool gone = left <= kSpotLeftLevels;
      if (photo.may_stay[i] && !gone) {
        ++count.left_on_turned;
        continue;
      }
      ++count.must_go;
      count.gone += gone ? 1 : 0;
      std::printf("[spots] %s %s place %d, %.0f px at (%.0f, %.0f): %.1f levels off its skin at 100\n",
                  gone ? "gone" : "LEFT", name.c_str(), s.place, 2 * s.radius, s.x, s.y, left);
      if (i < 11) save_crops(file_name(name) + "_spot" + std::to_string(i), {&photo.painted, &full}, int(s.x), int(s.y), 96);
    }
    // Before and after at 100 % where users saw patches: the smile line
    // beside the first face's mouth, and fingers and straps of the group
    // photos (at shares of the photo's size).
    if (!photo.spots.empty())
      save_crops(file_name(name) + "_mouth_corner", {&photo.painted, &full}, int(photo.spots[9 % photo.spots.size()].x),
                 int(photo.spots[9 % photo.spots.size()].y), 256);
    for (const auto& [label, fx, fy] : looks_at(name))
      save_crops(file_name(name) + "_" + label, {&before, &full}, int(fx * float(full.width)),
                 int(fy * float(full.height)), 256);
    cv::Rect where;
    count.largest_moved = largest_moved_region(before, full, photo.spots, kMovedLevels, where);
    if (count.largest_moved > 0)
      save_crops(file_name(name) + "_most_moved", {&before, &full}, where.x + where.width / 2, where.y + where.height / 2,
                 std::max({where.width, where.height, 128}));
    std::printf("[spots] %s: %zu of %zu spots gone, %zu left on turned faces; largest region moved by more than %d "
                "levels away from them: %zu pixels at (%d, %d)\n",
                name.c_str(), count.gone, count.must_go, count.left_on_turned, kMovedLevels, count.largest_moved,
                where.x, where.y);
    EXPECT_LT(count.largest_moved, kMovedRegion);
    all.largest_moved = std::max(all.largest_moved, count.largest_moved);
    all.gone += count.gone;
    all.must_go += count.must_go;
  }
  std::printf("[spots] large photos: %zu of %zu spots gone at 100 (%.1f %%, aim 90 %%); largest region moved away "
              "from them %zu pixels (aim under 400)\n",
              all.gone, all.must_go, 100.0 * double(all.gone) / double(std::max<std::size_t>(all.must_go, 1)),
              all.largest_moved);
  EXPECT_GE(double(all.gone), kLargeSpotsTakenShare * double(all.must_go));
}

// Fine detail: the mean distance of luma from its `side` x `side` mean over
// the pixels `where` takes, and how many it took.
std::pair<double, std::size_t> fine_detail(const Rgb8Image& image, const std::function<bool(float, float)>& where,
                                           const cv::Rect& box, int side) {
  cv::Mat luma(int(image.height), int(image.width), CV_32F);
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x) {
      const uint8_t* p = &image.data[(std::size_t(y) * image.width + x) * 3];
      luma.at<float>(int(y), int(x)) = 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
    }
  cv::Mat mean;
  cv::blur(luma, mean, cv::Size(side, side), cv::Point(-1, -1), cv::BORDER_REPLICATE);
  double total = 0;
  std::size_t n = 0;
  const cv::Rect inside = box & cv::Rect(0, 0, int(image.width), int(image.height));
  for (int y = inside.y; y < inside.y + inside.height; ++y)
    for (int x = inside.x; x < inside.x + inside.width; ++x)
      if (where(float(x) + 0.5f, float(y) + 0.5f)) {
        total += std::abs(luma.at<float>(y, x) - mean.at<float>(y, x));
        ++n;
      }
  return {n > 0 ? total / double(n) : 0.0, n};
}

// 磨皮匀肤 at 100 takes most of the cheeks' fine detail (pores, small
// unevenness) and keeps the eyes', the brows' and the lips'. Detail is
// measured over a 5 x 5 box on a photo as it comes; an enlarged photo's
// detail is enlarged with it, and so is the box.
TEST_F(RealBlemishExport, SmoothingTakesTheCheeksDetailAndKeepsTheFeatures) {
  if (!fs::exists(kMade / "portrait_generator.onnx")) GTEST_SKIP() << "the set-up made no portrait_generator.onnx";
  auto enlarged = [](Rgb8Image image, double megapixels) {
    const double f = std::sqrt(megapixels * 1e6 / (double(image.width) * double(image.height)));
    return image_utils::resize(image, uint32_t(image.width * f), uint32_t(image.height * f),
                               image_utils::ResizeFilter::Lanczos3);
  };
  std::vector<std::pair<std::string, std::function<Rgb8Image()>>> photos{{"astronaut at 1024", astronaut_1024}};
  if (fs::exists(kMade / "photos" / "sample1.jpg"))
    photos.emplace_back("sample1.jpg", [] { return decoded(kMade / "photos" / "sample1.jpg"); });
  photos.emplace_back("astronaut at 16 MP", [&] { return enlarged(decoded(kAstronaut), 16); });
  constexpr double kMostCheekDetail = 0.75, kLeastFeatureDetail = 0.85;
  for (const auto& [name, make] : photos) {
    SCOPED_TRACE(name);
    const Rgb8Image photo = make();
    ASSERT_GT(photo.width, 0u);
    auto cache = face_inference::cache_face_inference(face_inference::PrecomputeModels::from_registry(), photo, {});
    ASSERT_TRUE(cache.ok()) << cache.message();
    ASSERT_FALSE(cache->faces.empty());
    bridge::PortraitRetouchParams p;
    p.retouchDegree = p.retouchBodyDegree = 1;
    const Rgb8Image plain = exported_with(photo, {}), smoothed = exported_with(photo, p);
    ASSERT_EQ(plain.data.size(), smoothed.data.size());
    const int grain = name.find("MP") != std::string::npos ? 2 * int(std::lround(2.5 * photo.width / 1024.0)) + 1 : 5;
    for (std::size_t f = 0; f < cache->faces.size(); ++f) {
      const auto& face = cache->faces[f];
      if (!face.landmarks || !face.landmarks->densePoints || face.landmarks->densePoints->size() < 106) continue;
      if (in_profile(face) || face.box.width < 64) continue;
      const auto& dense = *face.landmarks->densePoints;
      const std::vector<Point> places = places_on(face);
      const float r = 0.07f * face.box.width;
      const cv::Rect box(int(face.box.x), int(face.box.y), int(face.box.width), int(face.box.height));
      auto near = [&](const Point& c) {
        return [c, r](float x, float y) { return std::hypot(x - c.first, y - c.second) <= r; };
      };
      struct Part {
        const char* name;
        std::function<bool(float, float)> where;
        bool skin;
      };
      const std::vector<Point> eye1 = select(dense, groups::kEye1), eye2 = select(dense, groups::kEye2),
                               brow1 = select(dense, groups::kBrow1), brow2 = select(dense, groups::kBrow2),
                               mouth = select(dense, groups::kMouth);
      const Part parts[] = {
          {"first cheek", near(places[0]), true},
          {"second cheek", near(places[1]), true},
          {"eyes", [&](float x, float y) { return inside_hull(eye1, x, y, 0) || inside_hull(eye2, x, y, 0); }, false},
          {"brows", [&](float x, float y) { return inside_hull(brow1, x, y, 0) || inside_hull(brow2, x, y, 0); }, false},
          {"lips", [&](float x, float y) { return inside_hull(mouth, x, y, 0); }, false},
      };
      for (const Part& part : parts) {
        const auto [before, n] = fine_detail(plain, part.where, box, grain);
        const auto [after, m] = fine_detail(smoothed, part.where, box, grain);
        ASSERT_GT(n, 20u) << part.name;
        const double kept = before > 0 ? after / before : 1.0;
        std::printf("[smoothing] %s face %zu, %s: fine detail over %d x %d %.2f -> %.2f levels, %.2f kept\n",
                    name.c_str(), f, part.name, grain, grain, before, after, kept);
        if (part.skin) {
          EXPECT_LE(kept, kMostCheekDetail) << part.name;
          // Smoothed, not flattened: the shading stays.
          EXPECT_GT(kept, 0.05) << part.name;
        } else {
          EXPECT_GE(kept, kLeastFeatureDetail) << part.name;
        }
      }
      save_side_by_side("smoothing_" + file_name(name) + "_face" + std::to_string(f), {&plain, &smoothed}, face.box);
    }
  }
}

// The body flow a user is served has no weights: AI美型 at its highest
// keeps the photo.
TEST_F(RealBlemishExport, ServedBodyFlowKeepsThePhoto) {
  if (!fs::exists(kMade / "rtmpose.onnx")) GTEST_SKIP() << "the set-up made no rtmpose.onnx (offline?)";
  ASSERT_TRUE(api::load_model("rtmpose", (kMade / "rtmpose.onnx").string(), "").ok());
  ASSERT_TRUE(api::load_model("fbbr", inference_testing::model_path("still_fbbr.onnx"), "").ok());
  std::vector<std::pair<std::string, Rgb8Image>> photos{{"astronaut at 1024", astronaut_1024()}};
  if (fs::exists(kMade / "photos" / "sample1.jpg")) photos.emplace_back("sample1.jpg", decoded(kMade / "photos" / "sample1.jpg"));
  for (const auto& [name, photo] : photos) {
    SCOPED_TRACE(name);
    const Rgb8Image plain = exported_with(photo, {});
    bridge::PortraitRetouchParams p;
    p.aiBodyReshaping = 1;
    const Rgb8Image changed = exported_with(photo, p);
    ASSERT_EQ(plain.data.size(), changed.data.size());
    std::size_t moved = 0;
    int most = 0;
    for (uint32_t y = 0; y < plain.height; ++y)
      for (uint32_t x = 0; x < plain.width; ++x) {
        const int d = diff_at(plain, changed, x, y);
        moved += d > 2 ? 1 : 0;
        most = std::max(most, d);
      }
    // Two levels: the warp stage resamples whenever a body slider is on,
    // even along a zero flow.
    EXPECT_EQ(moved, 0u);
    std::printf("[served] %s, AI美型 at 100: %zu pixels moved by more than two levels, at most %d\n", name.c_str(),
                moved, most);
  }
}

}  // namespace
}  // namespace zv::retouch_export
