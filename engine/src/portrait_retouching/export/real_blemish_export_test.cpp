// Blemish removal through the export, with the face models and the blemish
// detector and fill the set-up makes, on real faces: at the page's 71 it
// changes little of a face, nothing of its lips and eyes, takes painted
// spots off cheeks and chin, and finds nothing where there is no face. And
// the smoothing and body flow a user is served, with no real weights, keep
// the photo as it is at their sliders' highest values.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include "common/image/image_decode.hpp"
#include "common/image/image_test_fixtures.hpp"
#include "common/image/masks/face_parsing_masks.hpp"
#include "common/image/png_encode.hpp"
#include "common/image/resample.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "optimal_group_photo/fast_fusion/landmark_groups.hpp"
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

// Within `grow` pixels of the hull of one of the face's eyes, brows, nose
// or mouth of the 106 points.
bool by_feature(const bridge::FaceDetection& face, const Spot& s, float grow) {
  const auto& dense = *face.landmarks->densePoints;
  return std::any_of(std::begin(kFeatures), std::end(kFeatures), [&](const auto& run) {
    std::vector<Point> points(dense.begin() + run.first, dense.begin() + run.second + 1);
    return inside_hull(points, s.x, s.y, grow);
  });
}

// The spot's centre inside the hull of one of the face's eyes, brows, nose
// or mouth of the 106 points, or where its parsing has one of them.
bool on_feature(const bridge::FaceDetection& face, const Spot& s) {
  if (face.landmarks && face.landmarks->densePoints && by_feature(face, s, 0)) return true;
  return face.faceParsing && std::any_of(flaw_removal::kFlawFreeClasses.begin(), flaw_removal::kFlawFreeClasses.end(),
                                         [&](std::uint64_t c) {
                                           return models::mask_value_at(*face.faceParsing, c, s.x, s.y) > 0.5f;
                                         });
}

// The feature margin of the face, in pixels.
float feature_margin(const bridge::FaceDetection& face, const Rgb8Image& image) {
  const auto crop = face_inference::face_crop_rect(face.box, image.width, image.height);
  return float(flaw_removal::skin_margin(crop.width, crop.height)) * flaw_removal::feature_margin_factor(face);
}

// The spot wholly on the face's skin, as its parsing has it, and beyond
// the engine's margins from what is not skin and from the eyes, brows,
// nose and mouth of the 106 points.
bool on_clear_skin(const bridge::FaceDetection& face, const Rgb8Image& image, const Spot& s) {
  const auto crop = face_inference::face_crop_rect(face.box, image.width, image.height);
  const int margin = int(flaw_removal::skin_margin(crop.width, crop.height));
  const int reach = int(s.radius) + 2 + margin;
  const int x0 = int(s.x) - reach, y0 = int(s.y) - reach;
  if (x0 < 8 || y0 < 8 || x0 + 2 * reach + 8 >= int(image.width) || y0 + 2 * reach + 8 >= int(image.height)) return false;
  const portrait_retouching::FaceRegion region{uint32_t(x0), uint32_t(y0), uint32_t(2 * reach), uint32_t(2 * reach)};
  const std::vector<float> skin =
      portrait_retouching::parsing_skin_mask_rows(region, *face.faceParsing, flaw_removal::kFlawFreeClasses);
  return !by_feature(face, s, s.radius + 2 + feature_margin(face, image)) &&
         *std::min_element(skin.begin(), skin.end()) > 0.9f;
}

// Two cheeks (halfway from each eye to the mouth corner below it) and the
// chin, each a spot of 3 to 10 pixels across (a twenty-fifth of the face's
// width); only those on clear skin.
std::vector<Spot> spots_for(const bridge::FaceDetection& face, const Rgb8Image& image) {
  const auto& dense = *face.landmarks->densePoints;
  const std::vector<Point> mouth = select(dense, groups::kMouth);
  Point eye1 = mean(select(dense, groups::kEye1)), eye2 = mean(select(dense, groups::kEye2));
  if (eye2.first < eye1.first) std::swap(eye1, eye2);
  const auto [left, right] = std::minmax_element(mouth.begin(), mouth.end(),
                                                 [](const Point& a, const Point& b) { return a.first < b.first; });
  const Point low = *std::max_element(mouth.begin(), mouth.end(),
                                      [](const Point& a, const Point& b) { return a.second < b.second; });
  const float radius = std::clamp(face.box.width / 25.0f, 3.0f, 10.0f) / 2;
  auto between = [&](const Point& a, const Point& b, float t) {
    return Spot{a.first + t * (b.first - a.first), a.second + t * (b.second - a.second), radius};
  };
  std::vector<Spot> out;
  for (const Spot& s : {between(eye1, *left, 0.5f), between(eye2, *right, 0.5f), between(low, dense[0], 0.5f)})
    if (on_clear_skin(face, image, s)) out.push_back(s);
  return out;
}

// A reddish-brown spot: the skin under it darkened, red least.
void paint(Rgb8Image& image, const Spot& s) {
  const float keep[3] = {0.62f, 0.42f, 0.38f};
  for (int y = int(s.y - s.radius - 2); y <= int(s.y + s.radius + 2); ++y)
    for (int x = int(s.x - s.radius - 2); x <= int(s.x + s.radius + 2); ++x) {
      if (x < 0 || y < 0 || x >= int(image.width) || y >= int(image.height)) continue;
      const float a = std::clamp(s.radius + 0.5f - std::hypot(float(x) + 0.5f - s.x, float(y) + 0.5f - s.y), 0.0f, 1.0f);
      uint8_t* p = &image.data[(std::size_t(y) * image.width + std::size_t(x)) * 3];
      for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::lround(float(p[c]) * (1 - a + a * keep[c])));
    }
}

// The largest channel gap between the spot's mean and the mean of the
// skin around it in `skin` (a ring from 3 to 6 pixels past its edge).
double spot_gap(const Rgb8Image& image, const Rgb8Image& skin, const Spot& s) {
  double in[3] = {}, ring[3] = {};
  std::size_t n_in = 0, n_ring = 0;
  for (int y = int(s.y - s.radius - 7); y <= int(s.y + s.radius + 7); ++y)
    for (int x = int(s.x - s.radius - 7); x <= int(s.x + s.radius + 7); ++x) {
      if (x < 0 || y < 0 || x >= int(image.width) || y >= int(image.height)) continue;
      const float d = std::hypot(float(x) + 0.5f - s.x, float(y) + 0.5f - s.y);
      const std::size_t i = (std::size_t(y) * image.width + std::size_t(x)) * 3;
      if (d <= s.radius - 0.5f) {
        for (int c = 0; c < 3; ++c) in[c] += image.data[i + c];
        ++n_in;
      } else if (d >= s.radius + 3 && d <= s.radius + 6) {
        for (int c = 0; c < 3; ++c) ring[c] += skin.data[i + c];
        ++n_ring;
      }
    }
  double gap = 0;
  for (int c = 0; c < 3; ++c) gap = std::max(gap, std::abs(in[c] / double(n_in) - ring[c] / double(n_ring)));
  return gap;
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
    // What a user is served for the smoothing network: it keeps every pixel.
    ASSERT_TRUE(
        api::load_model("portrait_generator", inference_testing::model_path("still_portrait_generator.onnx"), "").ok());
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

TEST_F(RealBlemishExport, KeepsToSkinAndTakesPaintedSpotsOff) {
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
    Rgb8Image painted = plain;
    std::vector<Spot> spots;
    for (const auto& face : cache->faces) {
      ASSERT_TRUE(face.landmarks && face.landmarks->densePoints && face.faceParsing);
      for (const Spot& s : spots_for(face, plain)) {
        paint(painted, s);
        spots.push_back(s);
      }
    }
    const Rgb8Image before = exported(painted, 0), after = exported(painted, kPageStrength);
    ASSERT_EQ(before.data.size(), after.data.size());
    if (cache->faces.empty()) {
      EXPECT_EQ(before.data, after.data) << "changed a photo without a face";
      continue;
    }
    auto near_spot = [&](float x, float y) {
      return std::any_of(spots.begin(), spots.end(),
                         [&](const Spot& s) { return std::hypot(x - s.x, y - s.y) < 2.5f * s.radius + 4; });
    };
    for (std::size_t f = 0; f < cache->faces.size(); ++f) {
      const auto& face = cache->faces[f];
      const auto& dense = *face.landmarks->densePoints;
      const auto x0 = uint32_t(std::clamp(face.box.x, 0.0f, float(plain.width)));
      const auto y0 = uint32_t(std::clamp(face.box.y, 0.0f, float(plain.height)));
      const auto x1 = uint32_t(std::clamp(face.box.x + face.box.width, 0.0f, float(plain.width)));
      const auto y1 = uint32_t(std::clamp(face.box.y + face.box.height, 0.0f, float(plain.height)));
      const std::vector<Point> mouth = select(dense, groups::kMouth), eye1 = select(dense, groups::kEye1),
                               eye2 = select(dense, groups::kEye2), brow1 = select(dense, groups::kBrow1),
                               brow2 = select(dense, groups::kBrow2), nose = select(dense, groups::kNose);
      std::size_t changed = 0;
      int lips_eyes = 0, brows_nose = 0;
      for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) {
          const float px = float(x) + 0.5f, py = float(y) + 0.5f;
          const int d = diff_at(before, after, x, y);
          changed += d >= kChangedFrom && !near_spot(px, py) ? 1 : 0;
          if (inside_hull(mouth, px, py, 1) || inside_hull(eye1, px, py, 1) || inside_hull(eye2, px, py, 1))
            lips_eyes = std::max(lips_eyes, d);
          if (inside_hull(brow1, px, py, 1) || inside_hull(brow2, px, py, 1) || inside_hull(nose, px, py, 1))
            brows_nose = std::max(brows_nose, d);
        }
      const double share = double(changed) / double(std::max<std::size_t>(1, std::size_t(x1 - x0) * (y1 - y0)));
      EXPECT_LE(share, kMostOfBox) << "face " << f;
      EXPECT_LE(lips_eyes, kLipsEyesLevels) << "face " << f;
      // Brows and nostrils look as much like a blemish to the detector.
      EXPECT_LE(brows_nose, kLipsEyesLevels) << "face " << f;
      save_side_by_side(file_name(photo.name) + "_face" + std::to_string(f), {&before, &after}, face.box);
      std::printf("[blemish] %s face %zu (%u x %u box): %.2f %% of the box changed away from the painted spots, "
                  "lips and eyes at most %d levels, brows and nose %d\n",
                  photo.name.c_str(), f, x1 - x0, y1 - y0, 100 * share, lips_eyes, brows_nose);
    }
    if (spots.empty()) continue;
    // The export finds the faces again on the painted photo, and a spot can
    // move a turned face's box, its 106 points and its parsing with it: a
    // spot whose centre they put on a feature is kept, as it must be, and
    // only printed; every other spot is taken.
    auto seen = face_inference::cache_face_inference(face_inference::PrecomputeModels::from_registry(), painted, {});
    ASSERT_TRUE(seen.ok()) << seen.message();
    const Rgb8Image full = exported(painted, 1.0f);
    for (const Spot& s : spots) {
      SCOPED_TRACE("spot at " + std::to_string(int(s.x)) + ", " + std::to_string(int(s.y)));
      const double gap = spot_gap(before, before, s), at_page = spot_gap(after, before, s),
                   at_full = spot_gap(full, before, s);
      ASSERT_GT(gap, 30) << "the paint did not show";
      const bool held = std::none_of(seen->faces.begin(), seen->faces.end(), [&](const bridge::FaceDetection& face) {
        return on_feature(face, s);
      });
      std::printf("[blemish] %s%s spot %.0f px at (%.0f, %.0f): %.0f levels from the skin, %.1f at 71, %.1f at 100\n",
                  held ? "" : "(on a feature as the export sees it, not held) ", photo.name.c_str(), 2 * s.radius, s.x,
                  s.y, gap, at_page, at_full);
      // The page's 71 mixes 71 % of the blemish-free skin in; at 100 the
      // spot is near the skin around it (a share of its own fine detail,
      // its edge, is put back).
      if (held) {
        EXPECT_LE(at_page, 0.5 * gap);
        EXPECT_LE(at_full, 0.3 * gap);
      }
    }
  }
}

TEST_F(RealBlemishExport, ServedSmoothingAndBodyFlowKeepThePhoto) {
  if (!fs::exists(kMade / "rtmpose.onnx")) GTEST_SKIP() << "the set-up made no rtmpose.onnx (offline?)";
  ASSERT_TRUE(api::load_model("rtmpose", (kMade / "rtmpose.onnx").string(), "").ok());
  ASSERT_TRUE(api::load_model("fbbr", inference_testing::model_path("still_fbbr.onnx"), "").ok());
  std::vector<std::pair<std::string, Rgb8Image>> photos{{"astronaut at 1024", astronaut_1024()}};
  if (fs::exists(kMade / "photos" / "sample1.jpg")) photos.emplace_back("sample1.jpg", decoded(kMade / "photos" / "sample1.jpg"));
  struct Setting {
    const char* name;
    void (*set)(bridge::PortraitRetouchParams&);
  } settings[] = {
      {"磨皮匀肤 at 100 (face and body)", [](bridge::PortraitRetouchParams& p) { p.retouchDegree = p.retouchBodyDegree = 1; }},
      {"AI美型 at 100", [](bridge::PortraitRetouchParams& p) { p.aiBodyReshaping = 1; }},
  };
  for (const auto& [name, photo] : photos) {
    const Rgb8Image plain = exported_with(photo, {});
    for (const Setting& setting : settings) {
      SCOPED_TRACE(name + ", " + setting.name);
      bridge::PortraitRetouchParams p;
      setting.set(p);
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
      std::printf("[served] %s, %s: %zu pixels moved by more than two levels, at most %d\n", name.c_str(), setting.name,
                  moved, most);
    }
  }
}

}  // namespace
}  // namespace zv::retouch_export
