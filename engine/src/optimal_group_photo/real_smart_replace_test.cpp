// Face replacement on real faces as the page asks for it: the faces the
// import finds in the group photos, the replace operation the page builds
// for each way (直接替换, 智能替换 with and without 人脸一致性增强), the
// fused preview of operation 70, and the expression set the set-up makes
// (its appearance and generator from the model tool, motion and stitching
// stand-ins, no landmark network, as the stand-in service serves it).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "bridge/testing/progress_items.hpp"
#include "common/image/image_test_fixtures.hpp"
#include "common/image/packed_rgba.hpp"
#include "common/image/png_encode.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "common/log/log_capture.hpp"
#include "live_portrait/chain/testing/lp_chain_fixtures.hpp"
#include "live_portrait/math/crop_geometry.hpp"
#include "live_portrait/paste/fusion_layer.hpp"
#include "optimal_group_photo/composition_records.hpp"
#include "optimal_group_photo/fast_fusion/eye_similarity.hpp"
#include "optimal_group_photo/fusion_drivers.hpp"
#include "optimal_group_photo/fusion_layers.hpp"
#include "optimal_group_photo/fusion_timeline_ops.hpp"
#include "optimal_group_photo/ogp_result_slots.hpp"
#include "optimal_group_photo/ogp_statics.hpp"
#include "optimal_group_photo/testing/real_group_photos.hpp"

namespace zv::optimal_group_photo {
namespace {

namespace fs = std::filesystem;
namespace gt = group_photo_testing;
using affine_transform::Point2f;


// The largest kept face of a photo's import.
bridge::FaceDetection largest_face(const PhotoFaceResult& r) {
  return *std::max_element(r.kept_faces.begin(), r.kept_faces.end(), [](const auto& a, const auto& b) {
    return a.box.width * a.box.height < b.box.width * b.box.height;
  });
}

std::vector<Point2f> dense_of(const bridge::FaceDetection& f) {
  std::vector<Point2f> out;
  if (f.landmarks && f.landmarks->densePoints)
    for (const auto& [x, y] : *f.landmarks->densePoints) out.push_back({x, y});
  return out;
}

Point2f mean_of(const std::vector<Point2f>& p, int from, int to) {
  Point2f m{0, 0};
  for (int i = from; i <= to; ++i) m.x += p[i].x, m.y += p[i].y;
  return {m.x / float(to - from + 1), m.y / float(to - from + 1)};
}

struct Rect {
  int x0, y0, x1, y1;  // x1, y1 past the end
};

// The box of the points from..to, widened to `wide` times its width and at
// least `tall` times the width in height, about its centre.
Rect band_of(const std::vector<Point2f>& p, int from, int to, float wide, float tall) {
  float lx = 1e9f, ly = 1e9f, hx = -1e9f, hy = -1e9f;
  for (int i = from; i <= to; ++i) lx = std::min(lx, p[i].x), hx = std::max(hx, p[i].x), ly = std::min(ly, p[i].y),
                                   hy = std::max(hy, p[i].y);
  const float cx = (lx + hx) / 2, cy = (ly + hy) / 2, w = (hx - lx) * wide, h = std::max(hy - ly, (hx - lx) * tall);
  return {int(cx - w / 2), int(cy - h / 2), int(cx + w / 2), int(cy + h / 2)};
}

// The face proper: the box of its 106 points (jaw, brows, eyes, nose,
// mouth), without the hair and background the detector's box holds.
Rect face_rect(const std::vector<Point2f>& p) { return band_of(p, 0, 105, 1.0f, 0.0f); }

double grey(const Rgb8Image& img, int x, int y) {
  const uint8_t* p = &img.data[(std::size_t(y) * img.width + x) * 3];
  return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
}

// The grey level less the mean of the (2k + 1)² square around it: the
// features and their detail, without the light falling on the face, which
// the colour match takes from the target.
double detail(const Rgb8Image& img, int x, int y, int k) {
  double sum = 0;
  int n = 0;
  for (int v = std::max(0, y - k); v <= std::min<int>(img.height - 1, y + k); ++v)
    for (int u = std::max(0, x - k); u <= std::min<int>(img.width - 1, x + k); ++u, ++n) sum += grey(img, u, v);
  return grey(img, x, y) - sum / n;
}

// Pearson correlation of the two pictures' detail over the rectangle; k is
// a twentieth of the rectangle's width.
double correlation(const Rgb8Image& a, const Rgb8Image& b, const Rect& r, int k) {
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0, n = 0;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) {
      const double u = detail(a, x, y, k), v = detail(b, x, y, k);
      sa += u, sb += v, saa += u * u, sbb += v * v, sab += u * v, ++n;
    }
  const double cov = sab / n - sa / n * sb / n;
  const double va = saa / n - sa / n * sa / n, vb = sbb / n - sb / n * sb / n;
  return va > 0 && vb > 0 ? cov / std::sqrt(va * vb) : 0.0;
}

// Variance of the 4-neighbour Laplacian of the grey levels.
double sharpness(const Rgb8Image& img, const Rect& r) {
  double s = 0, ss = 0, n = 0;
  for (int y = r.y0 + 1; y < r.y1 - 1; ++y)
    for (int x = r.x0 + 1; x < r.x1 - 1; ++x) {
      const double l = grey(img, x - 1, y) + grey(img, x + 1, y) + grey(img, x, y - 1) + grey(img, x, y + 1) -
                       4 * grey(img, x, y);
      s += l, ss += l * l, ++n;
    }
  return ss / n - (s / n) * (s / n);
}

// The donor photo laid onto the target's frame by the affine map of three
// points (both eye centres and the mouth), bilinear: the donor's aligned
// face, made without the replacement's own warps.
Rgb8Image aligned_donor(const Rgb8Image& donor, const std::vector<Point2f>& donor_lm, const Rgb8Image& frame,
                        const std::vector<Point2f>& target_lm) {
  const auto three = [](const std::vector<Point2f>& p) {
    const Point2f m0 = p[52], m1 = p[61];
    return std::array<Point2f, 3>{mean_of(p, 33, 42), mean_of(p, 87, 96), Point2f{(m0.x + m1.x) / 2, (m0.y + m1.y) / 2}};
  };
  const auto t = three(target_lm), d = three(donor_lm);
  // Solve d = A t + b: rows of A from the two differences.
  const double a1 = t[1].x - t[0].x, b1 = t[1].y - t[0].y, a2 = t[2].x - t[0].x, b2 = t[2].y - t[0].y;
  const double det = a1 * b2 - a2 * b1;
  const auto row = [&](double r1, double r2) {
    return std::array<double, 2>{(r1 * b2 - r2 * b1) / det, (a1 * r2 - a2 * r1) / det};
  };
  const auto ax = row(d[1].x - d[0].x, d[2].x - d[0].x), ay = row(d[1].y - d[0].y, d[2].y - d[0].y);
  Rgb8Image out{frame.width, frame.height, std::vector<uint8_t>(frame.data.size(), 0)};
  for (uint32_t y = 0; y < frame.height; ++y)
    for (uint32_t x = 0; x < frame.width; ++x) {
      const double u = d[0].x + ax[0] * (x - t[0].x) + ax[1] * (y - t[0].y);
      const double v = d[0].y + ay[0] * (x - t[0].x) + ay[1] * (y - t[0].y);
      if (u < 0 || v < 0 || u >= donor.width - 1 || v >= donor.height - 1) continue;
      const int iu = int(u), iv = int(v);
      const double fu = u - iu, fv = v - iv;
      for (int c = 0; c < 3; ++c) {
        const auto at = [&](int xx, int yy) { return double(donor.data[(std::size_t(yy) * donor.width + xx) * 3 + c]); };
        const double top = at(iu, iv) + (at(iu + 1, iv) - at(iu, iv)) * fu;
        const double bottom = at(iu, iv + 1) + (at(iu + 1, iv + 1) - at(iu, iv + 1)) * fu;
        out.data[(std::size_t(y) * out.width + x) * 3 + c] = uint8_t(std::lround(top + (bottom - top) * fv));
      }
    }
  return out;
}

// Both eyes painted shut: each eye's box filled with the skin just below
// it, blended in towards its rim, with a dark lash line across it.
void paint_eyes_shut(Rgb8Image& img, const std::vector<Point2f>& lm) {
  for (const int first : {33, 87}) {
    const Rect eye = band_of(lm, first, first + 9, 1.35f, 0.7f);
    const int ew = eye.x1 - eye.x0, eh = eye.y1 - eye.y0;
    double skin[3] = {0, 0, 0};
    int n = 0;
    for (int y = eye.y1 + eh / 2; y < eye.y1 + eh; ++y)
      for (int x = eye.x0; x < eye.x1; ++x, ++n)
        for (int c = 0; c < 3; ++c) skin[c] += img.data[(std::size_t(y) * img.width + x) * 3 + c];
    const float cx = (eye.x0 + eye.x1) / 2.0f, cy = (eye.y0 + eye.y1) / 2.0f;
    for (int y = eye.y0; y < eye.y1; ++y)
      for (int x = eye.x0; x < eye.x1; ++x) {
        const float dx = (x - cx) / (ew / 2.0f), dy = (y - cy) / (eh / 2.0f), r = std::sqrt(dx * dx + dy * dy);
        if (r >= 1) continue;
        const float a = std::clamp((1.0f - r) / 0.3f, 0.0f, 1.0f);
        // The lash line from corner to corner of the eye, as a shut lid's.
        const bool lash = std::fabs(y - (cy + eh * 0.1f)) < std::max(1.0f, eh * 0.06f) && std::fabs(dx) < 0.74f;
        for (int c = 0; c < 3; ++c) {
          uint8_t& v = img.data[(std::size_t(y) * img.width + x) * 3 + c];
          const double want = lash ? 45.0 : skin[c] / n;
          v = uint8_t(std::lround(v + (want - v) * (lash ? 1.0f : a)));
        }
      }
  }
}

// The convex hull of the points, counter-clockwise (monotone chain).
std::vector<Point2f> hull_of(std::vector<Point2f> p) {
  std::sort(p.begin(), p.end(), [](const Point2f& a, const Point2f& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  const auto cross = [](const Point2f& o, const Point2f& a, const Point2f& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
  };
  std::vector<Point2f> h(2 * p.size());
  size_t k = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  for (size_t i = p.size() - 1, t = k + 1; i-- > 0;) {
    while (k >= t && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  h.resize(k - 1);
  return h;
}

// Whether a point lies lower than every brow point, measured across the
// line through the eyes' centres (the face's own tilt).
std::function<bool(float, float)> below_brows(const std::vector<Point2f>& p) {
  const Point2f e1 = mean_of(p, 33, 42), e2 = mean_of(p, 87, 96);
  const float len = std::hypot(e2.x - e1.x, e2.y - e1.y), ux = (e2.x - e1.x) / len, uy = (e2.y - e1.y) / len;
  float lowest = -INFINITY;
  for (int i : {43, 44, 45, 46, 47, 48, 49, 50, 51, 97, 98, 99, 100, 101, 102, 103, 104, 105})
    lowest = std::max(lowest, -p[i].x * uy + p[i].y * ux);
  return [=](float x, float y) { return -x * uy + y * ux >= lowest; };
}

bool inside_hull(const std::vector<Point2f>& h, float x, float y) {
  for (size_t i = 0; i < h.size(); ++i) {
    const Point2f &a = h[i], &b = h[(i + 1) % h.size()];
    if ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x) < 0) return false;
  }
  return true;
}

// What one way of replacing gave, measured over the target's box.
struct Measured {
  double box_donor, box_target, eye_donor[2], eye_target[2];
  double sharp, sharp_target, sharp_donor;
};

class RealFaceReplace : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!gt::have_import_models() || !fs::exists(gt::kMadeExpressionSet / "generator_fix_grid.onnx") ||
        !fs::exists(gt::kMadeExpressionSet / "appearance_feature_extractor.onnx"))
      return;
    inference_testing::reset_registry();
    ASSERT_TRUE(gt::load_import_models().ok());
    // The target: sample4's largest face with both eyes painted shut.
    auto original = gt::import_photo(gt::group_photo_path(4));
    ASSERT_TRUE(original.ok()) << original.message();
    auto decoded = image_utils::open_image(gt::group_photo_path(4).string());
    ASSERT_TRUE(decoded.ok());
    Rgb8Image shut = to_rgb8(*decoded);
    painted_from() = dense_of(largest_face(*original));
    paint_eyes_shut(shut, painted_from());
    const fs::path dir = testing_tmp::process_tmp_dir("real_face_replace");
    target_path() = (dir / "sample4_eyes_shut.png").string();
    testing_image::write_file(target_path(), *image_utils::encode_png_rgb8(shut));
    target_photo() = std::move(shut);
  }

  void SetUp() override {
    if (target_path().empty()) GTEST_SKIP() << gt::kNoRealModels;
    inference_testing::reset_registry();
    init_landmark_cache().clear();
    init_layer_cache().clear();
    ASSERT_TRUE(gt::load_import_models().ok());
    const Status set = live_portrait::chain_testing::load_set_with(
        "real_face_replace", {{"appearance_feature_extractor.onnx", gt::kMadeExpressionSet / "appearance_feature_extractor.onnx"},
                              {"generator_fix_grid.onnx", gt::kMadeExpressionSet / "generator_fix_grid.onnx"},
                              {"landmark.onnx", fs::path()}});
    ASSERT_TRUE(set.ok()) << set.message();
    auto base = gt::import_photo(target_path());
    auto donor = gt::import_photo(donor_path);
    ASSERT_TRUE(base.ok() && donor.ok()) << base.message() << donor.message();
    ASSERT_FALSE(base->kept_faces.empty() || donor->kept_faces.empty());
    target = largest_face(*base);
    donor_face = largest_face(*donor);
    auto donor_decoded = image_utils::open_image(donor_path.string());
    ASSERT_TRUE(donor_decoded.ok());
    donor_photo = to_rgb8(*donor_decoded);
  }
  void TearDown() override {
    inference_testing::reset_registry();
    init_landmark_cache().clear();
    init_layer_cache().clear();
  }

  static std::string& target_path() {
    static std::string path;
    return path;
  }
  static Rgb8Image& target_photo() {
    static Rgb8Image photo;
    return photo;
  }
  // The 106 points the shut lids were painted from.
  static std::vector<Point2f>& painted_from() {
    static std::vector<Point2f> points;
    return points;
  }

  // The operation as the page builds it for a stored pair (its defaults:
  // sharpening 0.2, range 2.3, the donor's whole expression).
  bridge::OgpReplaceOp page_op(int32_t mode, bool identity) const {
    bridge::OgpReplaceOp op;
    op.donorImagePath = donor_path.string();
    op.targetFace = target;
    op.faceSharpenAmount = 0.2f;
    op.replaceRange = 2.3f;
    op.donorFace = donor_face;
    op.fusionMode = mode;
    op.replaceEyesOnly = false;
    op.identityEnhance = mode == 0 && identity;
    op.expressionWeight = 1.0f;
    op.eyeRetargetWeight = 0.0f;
    op.lipRetargetWeight = 0.0f;
    return op;
  }

  // Operation 70 with one face step, as the page's fused preview sends it;
  // the preview taken from its slot, or the error text it left there.
  Result<Rgb8Image> fused_preview_of(const bridge::OgpReplaceOp& op, const std::string& base = target_path()) const {
    bridge::OgpFusionComposeStep step;
    step.kind = kReplaceStep;
    step.replaceOps = {op};
    (void)preview_batch_result().take();
    const bridge::StreamSink sink = bridge::testing::recording_sink();
    const Status ran = compose_fusion_timeline_preview(base, {step},
                                                       bridge::ProgressSink<bridge::ClusterProgress>(sink));
    auto bytes = preview_batch_result().take();
    if (!ran) return ran.error();
    if (!bytes) return bytes.error();
    const std::string text(bytes->begin(), bytes->end());
    if (text.rfind(kPreviewErrorMarker, 0) == 0) return make_error(text.substr(std::string(kPreviewErrorMarker).size()));
    return image_utils::unpack_rgba(*bytes);
  }

  Measured measure(const Rgb8Image& replaced) const {
    const std::vector<Point2f> t = dense_of(target), d = dense_of(donor_face);
    const Rgb8Image aligned = aligned_donor(donor_photo, d, target_photo(), t);
    const Rect box = face_rect(t);
    Measured m{};
    const int k = std::max(2, (box.x1 - box.x0) / 20);
    m.box_donor = correlation(replaced, aligned, box, k);
    m.box_target = correlation(replaced, target_photo(), box, k);
    for (int e = 0; e < 2; ++e) {
      const Rect band = band_of(t, e ? 87 : 33, e ? 96 : 42, 1.6f, 0.9f);
      m.eye_donor[e] = correlation(replaced, aligned, band, k);
      m.eye_target[e] = correlation(replaced, target_photo(), band, k);
    }
    m.sharp = sharpness(replaced, box);
    m.sharp_target = sharpness(target_photo(), box);
    m.sharp_donor = sharpness(aligned, box);
    return m;
  }

  // Every pixel that changed lies in the square the replacement cuts
  // around the target (its crop at the operation's range, a few pixels
  // around for the paste's rounding).
  void expect_only_the_footprint_changed(const Rgb8Image& replaced, float range) const {
    const std::vector<Point2f> t = dense_of(target);
    auto rect = live_portrait::crop_rect_from_landmarks(t, range, live_portrait::kCropVerticalRatio);
    ASSERT_TRUE(rect.ok());
    const float reach = rect->width * 0.7072f + 4;  // half the square's diagonal
    std::size_t outside = 0;
    for (uint32_t y = 0; y < replaced.height; ++y)
      for (uint32_t x = 0; x < replaced.width; ++x) {
        const std::size_t i = (std::size_t(y) * replaced.width + x) * 3;
        if (std::equal(&replaced.data[i], &replaced.data[i] + 3, &target_photo().data[i])) continue;
        if (std::fabs(x - rect->cx) > reach || std::fabs(y - rect->cy) > reach) ++outside;
      }
    EXPECT_EQ(outside, 0u) << "pixels changed outside the paste's footprint";
  }

  const fs::path donor_path = gt::group_photo_path(3);
  bridge::FaceDetection target, donor_face;
  Rgb8Image donor_photo;
};

// The table of the three ways: the donor's whole face (both eyes) in the
// box, as sharp as the lesser of donor and target, nothing outside the
// paste changed; every crop cut by the 106 points.
TEST_F(RealFaceReplace, EveryWayLaysTheDonorsWholeFaceSharpOverTheShutEyes) {
  struct Way {
    const char* name;
    int32_t mode;
    bool identity;
  };
  for (const Way& way : {Way{"直接替换", 1, false}, Way{"智能替换 一致性增强开", 0, true},
                         Way{"智能替换 一致性增强关", 0, false}}) {
    SCOPED_TRACE(way.name);
    init_layer_cache().clear();
    log::testing::ScopedCapture log;
    auto replaced = fused_preview_of(page_op(way.mode, way.identity));
    ASSERT_TRUE(replaced.ok()) << replaced.message();
    ASSERT_EQ(replaced->width, target_photo().width) << "the preview of a 1920 photo is the photo's size";
    ASSERT_EQ(replaced->height, target_photo().height);
    const Measured m = measure(*replaced);
    // ZV_DUMP_FACES=<folder> writes the face of each way, the target and the
    // aligned donor there as PNG, to be looked at.
    if (const char* dump = std::getenv("ZV_DUMP_FACES")) {
      const Rect b = face_rect(dense_of(target));
      const int pad = int(target.box.width * 0.6f);
      const auto cut = [&](const Rgb8Image& img) {
        const int x0 = std::max(0, b.x0 - pad), y0 = std::max(0, b.y0 - pad);
        return crop(img, x0, y0, std::min<int>(img.width - x0, b.x1 - b.x0 + 2 * pad),
                    std::min<int>(img.height - y0, b.y1 - b.y0 + 2 * pad));
      };
      const std::string d = dump;
      testing_image::write_file(d + "/" + std::to_string(way.mode) + std::to_string(way.identity) + "_result.png",
                                *image_utils::encode_png_rgb8(cut(*replaced)));
      testing_image::write_file(d + "/target.png", *image_utils::encode_png_rgb8(cut(target_photo())));
      testing_image::write_file(d + "/aligned_donor.png",
                                *image_utils::encode_png_rgb8(cut(aligned_donor(donor_photo, dense_of(donor_face),
                                                                                target_photo(), dense_of(target)))));
    }
    std::printf("[table] %s | box donor %.3f target %.3f | left eye donor %.3f target %.3f | right eye donor %.3f "
                "target %.3f | sharpness %.1f (target %.1f, donor %.1f, ratio to lesser %.2f)\n",
                way.name, m.box_donor, m.box_target, m.eye_donor[0], m.eye_target[0], m.eye_donor[1],
                m.eye_target[1], m.sharp, m.sharp_target, m.sharp_donor,
                m.sharp / std::min(m.sharp_target, m.sharp_donor));
    EXPECT_GT(m.box_donor, m.box_target);
    for (int e = 0; e < 2; ++e) {
      EXPECT_GT(m.eye_donor[e], m.eye_target[e]) << (e ? "right" : "left") << " eye band is the target's";
    }
    EXPECT_GE(m.sharp, 0.9 * std::min(m.sharp_target, m.sharp_donor)) << "the replaced face is softer";
    expect_only_the_footprint_changed(*replaced, 2.3f);
    if (way.mode == 0) {
      EXPECT_EQ(log.count("本次智能替换裁切: 目标=106点(106) 供体=106点(106)"), 1u);
      EXPECT_EQ(log.count("(路径=donor_by_106)"), 1u) << "the stand-in networks move nothing: the donor is laid";
    }
    EXPECT_EQ(log.count("203点"), 0u);
    EXPECT_EQ(log.count("裁切点数=203"), 0u);
  }
}

// The target's head is turned and the landmark model draws her far cheek
// through her far eye's outer corner. Each way, 替换眼睛 too: inside the 106
// points the lids were painted from, lower than the brows, no pixel keeps
// the painted lash, none of the lid about the eyes' corners comes through,
// and none comes from beside the donor's face, painted magenta in the donor
// photo here (outside the donor's own 106 points, lower than her brows).
TEST_F(RealFaceReplace, ATurnedHeadsFarEyeIsTheDonorsToItsCorners) {
  Rgb8Image marked = donor_photo;
  const std::vector<Point2f> donor_outline = hull_of(dense_of(donor_face));
  // Outside the outline lower than the brows; the forehead and temples
  // above them are the donor's own.
  const auto donor_below_brows = below_brows(dense_of(donor_face));
  for (uint32_t y = 0; y < marked.height; ++y)
    for (uint32_t x = 0; x < marked.width; ++x) {
      const float px = float(x) + 0.5f, py = float(y) + 0.5f;
      if (!donor_below_brows(px, py) || inside_hull(donor_outline, px, py)) continue;
      uint8_t* p = &marked.data[(std::size_t(y) * marked.width + x) * 3];
      p[0] = 255, p[1] = 0, p[2] = 255;
    }
  const std::string marked_path =
      (fs::path(testing_tmp::process_tmp_dir("real_face_replace")) / "donor_outside_face_magenta.png").string();
  testing_image::write_file(marked_path, *image_utils::encode_png_rgb8(marked));
  const std::vector<Point2f> outline = hull_of(painted_from());
  const auto target_below_brows = below_brows(painted_from());
  // The painted lid about each eye's corners (35, 39 and 89, 93), a fifth
  // of the eye's width around them: the pixels the paint changed. A copy of
  // the target with those pixels 40 levels greener, replaced with the same
  // faces, shows where the target's lid comes through and how strongly.
  auto unpainted = image_utils::open_image(gt::group_photo_path(4).string());
  ASSERT_TRUE(unpainted.ok());
  const Rgb8Image original = to_rgb8(*unpainted);
  std::vector<std::size_t> lid_at_corners;
  Rgb8Image greener = target_photo();
  for (const auto& [a, b] : {std::pair{35, 39}, std::pair{89, 93}}) {
    const Point2f pa = painted_from()[a], pb = painted_from()[b];
    const float r = 0.2f * std::hypot(pb.x - pa.x, pb.y - pa.y);
    for (const Point2f& c : {pa, pb})
      for (int y = int(c.y - r); y <= int(c.y + r); ++y)
        for (int x = int(c.x - r); x <= int(c.x + r); ++x) {
          const std::size_t i = (std::size_t(y) * original.width + std::size_t(x)) * 3;
          bool painted = false;
          for (int ch = 0; ch < 3; ++ch) painted |= std::abs(target_photo().data[i + ch] - original.data[i + ch]) > 12;
          if (!painted || greener.data[i + 1] != target_photo().data[i + 1]) continue;  // or taken already
          lid_at_corners.push_back(i);
          greener.data[i + 1] = uint8_t(std::min(255, greener.data[i + 1] + 40));
        }
  }
  ASSERT_GT(lid_at_corners.size(), 20u) << "the paint misses the eyes' corners";
  const std::string greener_path =
      (fs::path(testing_tmp::process_tmp_dir("real_face_replace")) / "sample4_lids_greener.png").string();
  testing_image::write_file(greener_path, *image_utils::encode_png_rgb8(greener));
  struct Way {
    const char* name;
    int32_t mode;
    bool identity, eyes_only;
  };
  for (const Way& way : {Way{"直接替换", 1, false, false}, Way{"替换眼睛", 1, false, true},
                         Way{"智能替换 一致性增强开", 0, true, false}, Way{"智能替换 一致性增强关", 0, false, false}}) {
    SCOPED_TRACE(way.name);
    init_layer_cache().clear();
    bridge::OgpReplaceOp op = page_op(way.mode, way.identity);
    op.donorImagePath = marked_path;
    op.replaceEyesOnly = way.eyes_only;
    auto replaced = fused_preview_of(op);
    ASSERT_TRUE(replaced.ok()) << replaced.message();
    std::size_t lid = 0, beside = 0, lash = 0;
    for (uint32_t y = 0; y < replaced->height; ++y)
      for (uint32_t x = 0; x < replaced->width; ++x) {
        const float px = float(x) + 0.5f, py = float(y) + 0.5f;
        if (!inside_hull(outline, px, py) || !target_below_brows(px, py)) continue;
        const std::size_t i = (std::size_t(y) * replaced->width + x) * 3;
        const uint8_t* r = &replaced->data[i];
        const uint8_t* t = &target_photo().data[i];
        if (t[0] == 45 && t[1] == 45 && t[2] == 45) {
          ++lash;
          lid += std::abs(r[0] - 45) <= 3 && std::abs(r[1] - 45) <= 3 && std::abs(r[2] - 45) <= 3;
        }
        beside += r[0] > 180 && r[2] > 180 && r[1] < 90;
      }
    if (const char* dump = std::getenv("ZV_DUMP_FACES")) {
      Rgb8Image shown = *replaced;
      const Rect b = face_rect(painted_from());
      testing_image::write_file(std::string(dump) + "/turned_" + std::to_string(way.mode) + std::to_string(way.identity) +
                                    std::to_string(way.eyes_only) + ".png",
                                *image_utils::encode_png_rgb8(crop(shown, b.x0 - 40, b.y0 - 40, b.x1 - b.x0 + 80, b.y1 - b.y0 + 80)));
      testing_image::write_file(std::string(dump) + "/turned_target.png",
                                *image_utils::encode_png_rgb8(crop(target_photo(), b.x0 - 40, b.y0 - 40, b.x1 - b.x0 + 80,
                                                                   b.y1 - b.y0 + 80)));
    }
    // A pixel is the target's lid where a tenth or more of it comes through.
    init_layer_cache().clear();
    auto over_greener = fused_preview_of(op, greener_path);
    ASSERT_TRUE(over_greener.ok()) << over_greener.message();
    std::size_t kept_lid = 0;
    for (const std::size_t i : lid_at_corners) kept_lid += std::abs(over_greener->data[i + 1] - replaced->data[i + 1]) > 4;
    std::printf("[corners] %s: %zu of %zu painted lid pixels about the eyes' corners come through\n", way.name, kept_lid,
                lid_at_corners.size());
    EXPECT_EQ(kept_lid, 0u) << "of " << lid_at_corners.size() << " painted lid pixels about the eyes' corners come through";
    ASSERT_GT(lash, 0u) << "the painted lash lies outside the outline";
    EXPECT_EQ(lid, 0u) << "pixels of the target's painted lash, of " << lash;
    EXPECT_EQ(beside, 0u) << "pixels from beside the donor's face";
  }
}

// 替换眼睛 of her own open-eyed shot over her painted-shut one: the lay of
// the donor's eyes puts their corners on the target's within a pixel, and
// the result's eyes on her open shot's.
TEST_F(RealFaceReplace, EyesOnlyLaysHerOpenEyesOnHerShutOnesByTheCorners) {
  const auto points = [](const std::vector<Point2f>& p) {
    fast_fusion::Landmarks106 lm{};
    std::copy_n(p.begin(), lm.size(), lm.begin());
    return lm;
  };
  ASSERT_EQ(dense_of(target).size(), 106u);
  const fast_fusion::Landmarks106 shut = points(dense_of(target)), open = points(painted_from());
  const auto worst = [&](const std::optional<fast_fusion::Mat3>& m) {
    float d = 0;
    for (const int i : {35, 39, 89, 93}) {
      const Point2f p = fast_fusion::apply_affine(*m, shut[std::size_t(i)]);
      d = std::max(d, std::hypot(p.x - open[std::size_t(i)].x, p.y - open[std::size_t(i)].y));
    }
    return d;
  };
  const auto by_corners = fast_fusion::eye_corner_similarity_transform(open, shut);
  const auto by_centres = fast_fusion::eye_similarity_transform(open, shut);
  ASSERT_TRUE(by_corners && by_centres);
  std::printf("[eyes only] corners off by at most %.2f px laid by the corners, %.2f px by the eyes' centres\n",
              worst(by_corners), worst(by_centres));
  EXPECT_LE(worst(by_corners), 1.0f);

  // Through the page's operation: each eye of the result against her open
  // shot, moved by whole pixels; the best fit is the lay's offset.
  auto own = gt::import_photo(gt::group_photo_path(4));
  ASSERT_TRUE(own.ok()) << own.message();
  auto decoded = image_utils::open_image(gt::group_photo_path(4).string());
  ASSERT_TRUE(decoded.ok());
  const Rgb8Image open_shot = to_rgb8(*decoded);
  bridge::OgpReplaceOp op = page_op(1, false);
  op.donorImagePath = gt::group_photo_path(4).string();
  op.donorFace = largest_face(*own);
  op.replaceEyesOnly = true;
  auto replaced = fused_preview_of(op);
  ASSERT_TRUE(replaced.ok()) << replaced.message();
  for (const int first : {33, 87}) {
    const Rect band = band_of(painted_from(), first, first + 9, 1.0f, 0.5f);
    double best = INFINITY;
    int best_dx = 0, best_dy = 0;
    for (int dy = -6; dy <= 6; ++dy)
      for (int dx = -6; dx <= 6; ++dx) {
        double ssd = 0;
        for (int y = band.y0; y < band.y1; ++y)
          for (int x = band.x0; x < band.x1; ++x) {
            const double d = grey(*replaced, x + dx, y + dy) - grey(open_shot, x, y);
            ssd += d * d;
          }
        if (ssd < best) best = ssd, best_dx = dx, best_dy = dy;
      }
    std::printf("[eyes only] eye %d of the result lies (%d, %d) px from her open shot's\n", first, best_dx, best_dy);
    // Whole-pixel steps over a band the lids' paint and the colour match
    // also touch: 2 px still tells the 3 to 5 px a lay by lids would give.
    EXPECT_LE(std::abs(best_dx), 2) << "eye " << first;
    EXPECT_LE(std::abs(best_dy), 2) << "eye " << first;
  }
}

// 智能替换 leaves no flat grey region on the face and changes the face
// itself, both counted over the target's box alone.
TEST_F(RealFaceReplace, LeavesNoFlatGreyRegionOnTheFace) {
  auto replaced = fused_preview_of(page_op(0, true));
  ASSERT_TRUE(replaced.ok()) << replaced.message();
  const Rect box = face_rect(dense_of(target));
  const int side = std::max(8, int(target.box.width / 10));
  const auto flat_grey_blocks = [&](const Rgb8Image& img) {
    int flat = 0;
    for (int by = box.y0; by + side <= box.y1; by += side)
      for (int bx = box.x0; bx + side <= box.x1; bx += side) {
        double sum = 0, sq = 0, chroma = 0;
        for (int y = by; y < by + side; ++y)
          for (int x = bx; x < bx + side; ++x) {
            const uint8_t* p = &img.data[(std::size_t(y) * img.width + x) * 3];
            const double g = grey(img, x, y);
            sum += g, sq += g * g;
            chroma += std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
          }
        const double n = double(side) * side, mean = sum / n;
        if (std::sqrt(std::max(sq / n - mean * mean, 0.0)) < 2.0 && chroma / n < 12) ++flat;
      }
    return flat;
  };
  EXPECT_LE(flat_grey_blocks(*replaced), flat_grey_blocks(target_photo()));
  double changed = 0;
  for (int y = box.y0; y < box.y1; ++y)
    for (int x = box.x0; x < box.x1; ++x) changed += std::fabs(grey(*replaced, x, y) - grey(target_photo(), x, y));
  EXPECT_GT(changed / double((box.x1 - box.x0) * (box.y1 - box.y0)), 8.0) << "the face was not replaced";
}

// 表情编辑 with the stand-in motion networks moves nothing: the photo keeps
// its own pixels, not the face's 256-pixel round trip.
TEST_F(RealFaceReplace, AnExpressionEditThatMovesNothingKeepsThePhotosPixels) {
  bridge::OgpReplaceOp op = page_op(2, false);
  op.donorImagePath = target_path();
  op.donorFace = target;
  op.expressionWeight = 0.0f;
  bridge::OgpExpressionControls controls{};
  controls.smile = 0.8f;
  controls.cropFactor = 2.3f;
  op.expressionControls = controls;
  log::testing::ScopedCapture log;
  auto edited = fused_preview_of(op);
  ASSERT_TRUE(edited.ok()) << edited.message();
  EXPECT_TRUE(edited->data == target_photo().data) << "the face went through the chain's crop and back";
  EXPECT_EQ(log.count("(路径=keep_pixels)"), 1u);
}

// What the page is told when a replacement cannot be made: a Chinese text
// naming the face, and no picture.
TEST_F(RealFaceReplace, AFaceThatCannotBeReplacedIsNamedInTheError) {
  struct Case {
    const char* what;
    std::function<void(bridge::OgpReplaceOp&)> spoil;
    const char* text;
  };
  const Case cases[] = {
      {"a donor box where its photo has no pixels, so no face",
       [](bridge::OgpReplaceOp& op) {
         op.donorFace.box = {5000, 20, 160, 160};
         op.donorFace.landmarks.reset();
       },
       "供体人脸框"},
      {"a donor face too small for the crop",
       [](bridge::OgpReplaceOp& op) {
         op.donorFace.box = {op.donorFace.box.x, op.donorFace.box.y, 3, 3};
         op.donorFace.landmarks.reset();
       },
       "目标人脸太小"},
      {"a target face too small for the crop",
       [](bridge::OgpReplaceOp& op) {
         op.targetFace.box = {op.targetFace.box.x, op.targetFace.box.y, 3, 3};
         op.targetFace.landmarks.reset();
       },
       "底图目标脸太小"},
  };
  for (const Case& c : cases) {
    for (const int32_t mode : {1, 0}) {
      SCOPED_TRACE(std::string(c.what) + (mode ? " / 直接替换" : " / 智能替换"));
      bridge::OgpReplaceOp op = page_op(mode, true);
      c.spoil(op);
      init_layer_cache().clear();
      init_landmark_cache().clear();
      auto replaced = fused_preview_of(op);
      ASSERT_FALSE(replaced.ok()) << "a face was laid all the same";
      EXPECT_NE(replaced.message().find(c.text), std::string::npos) << replaced.message();
    }
  }
}

// A landmark network that gives fewer points than the chain reads is not
// used: the crops fall back to the 106 points, the log says why, and the
// donor is laid as without it.
TEST_F(RealFaceReplace, ALandmarkNetworkWithTooFewPointsFallsBackToThe106Points) {
  const Status set = live_portrait::chain_testing::load_set_with(
      "real_face_replace_short_landmarks",
      {{"appearance_feature_extractor.onnx", gt::kMadeExpressionSet / "appearance_feature_extractor.onnx"},
       {"generator_fix_grid.onnx", gt::kMadeExpressionSet / "generator_fix_grid.onnx"},
       {"landmark.onnx", fs::path(inference_testing::models_dir()) / "live_portrait_variants" / "landmark_405.onnx"}});
  ASSERT_TRUE(set.ok()) << set.message();
  log::testing::ScopedCapture log;
  auto replaced = fused_preview_of(page_op(0, false));
  ASSERT_TRUE(replaced.ok()) << replaced.message();
  EXPECT_EQ(log.count(log::Level::Warn, "landmark.onnx 无有效输出（期望 ≥406 维）"), 2u) << "one line per face";
  EXPECT_EQ(log.count("本次智能替换裁切: 目标=106点(106) 供体=106点(106)"), 1u);
  const Measured m = measure(*replaced);
  EXPECT_GT(m.box_donor, m.box_target);
}

// With a real detector the identity stage's layer is the one an export
// lays: an export, which keeps each smart layer's face until it lays it,
// lays the very layer an eager build makes.
TEST_F(RealFaceReplace, TheExportLaysTheSmartLayerByteForByte) {
  const bridge::OgpReplaceOp op = page_op(0, true);
  const Rgb8Image& photo = target_photo();
  LayerBase base;
  base.rgb = &photo;
  base.path = target_path();
  base.stamp = file_stamp(base.path);
  const auto layer_of = [&](bool defer) {
    base.defer_paste = defer;
    return build_fusion_layers(op, base, false);
  };
  auto eager = layer_of(false);
  ASSERT_TRUE(eager.ok()) << eager.message();
  auto deferred = layer_of(true);
  ASSERT_TRUE(deferred.ok()) << deferred.message();
  // The donor laid by its points is pixels at once, never a deferred paste.
  ASSERT_FALSE(deferred->paste.has_value());
  EXPECT_TRUE(deferred->patch.data == eager->patch.data);
  EXPECT_TRUE(deferred->mask.values() == eager->mask.values());

  Rgb8Image expected = photo;
  const std::vector<float> mask = eager->mask.values();
  ASSERT_TRUE(live_portrait::apply_fusion_layer(expected, eager->patch, photo, eager->x, eager->y, eager->width,
                                                eager->height, {mask, eager->width, eager->height, 1})
                  .ok());
  ASSERT_FALSE(expected.data == photo.data);
  auto fused = fuse_export(DecodedImage::from_rgb8(photo), {op}, base.path, FusionProgress{});
  ASSERT_TRUE(fused.ok()) << fused.message();
  EXPECT_TRUE(fused->data == expected.data);
}

}  // namespace
}  // namespace zv::optimal_group_photo
