#include "portrait_retouching/skin/face_flaw_skin.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace zv::flaw_removal {
namespace {

constexpr float kNoParsedSkin = 0.3f, kSureParsedSkin = 0.7f;

using Point = std::pair<float, float>;
using Hull = std::vector<cv::Point2f>;

// First and last index of the 106 points' eyes, brows, nose and mouth.
constexpr std::pair<std::size_t, std::size_t> kFeatureRuns[] = {
    {33, 42}, {87, 96}, {43, 51}, {97, 105}, {72, 86}, {52, 71}};

// Within `margin` of the hull or inside it.
bool near_hull(const Hull &hull, const cv::Point2f &p, float margin) {
  return hull.size() >= 3 &&
         cv::pointPolygonTest(hull, p, true) >= -double(margin);
}

// The hulls of the face's features in crop pixels; none without 106 points.
std::vector<Hull> feature_hulls(const bridge::FaceDetection &face,
                                const portrait_retouching::FaceRegion &region) {
  std::vector<Hull> hulls;
  if (!face.landmarks || !face.landmarks->densePoints ||
      face.landmarks->densePoints->size() < 106)
    return hulls;
  const auto &dense = *face.landmarks->densePoints;
  for (const auto &[first, last] : kFeatureRuns) {
    Hull points, hull;
    for (std::size_t i = first; i <= last; ++i)
      points.emplace_back(dense[i].first - float(region.left),
                          dense[i].second - float(region.top));
    cv::convexHull(points, hull);
    hulls.push_back(std::move(hull));
  }
  return hulls;
}

// Eyes closer than this share of the box's width: a face turned well
// away, whose 106 points sit less surely on its features.
constexpr float kTurnedEyeShare = 0.36f;
constexpr float kTurnedMarginFactor = 3.0f;

Point centre_of(const std::vector<Point> &dense, std::size_t first,
                std::size_t last) {
  Point c{0, 0};
  for (std::size_t i = first; i <= last; ++i)
    c.first += dense[i].first, c.second += dense[i].second;
  const float n = float(last - first + 1);
  return {c.first / n, c.second / n};
}

} // namespace

float feature_margin_factor(const bridge::FaceDetection &face) {
  if (!face.landmarks || !face.landmarks->densePoints ||
      face.landmarks->densePoints->size() < 106)
    return 1.0f;
  const auto &dense = *face.landmarks->densePoints;
  const Point a = centre_of(dense, 33, 42), b = centre_of(dense, 87, 96);
  const float eyes = std::hypot(a.first - b.first, a.second - b.second);
  return eyes < kTurnedEyeShare * face.box.width ? kTurnedMarginFactor : 1.0f;
}

std::uint32_t skin_margin(std::uint32_t width, std::uint32_t height) {
  return std::max<std::uint32_t>(2, (2 * std::max(width, height) + 50) / 100);
}

std::size_t keep_on_face_skin(Rgb8Image &cleaned, const Rgb8Image &crop,
                              const portrait_retouching::FaceRegion &region,
                              const bridge::FaceDetection &face) {
  const std::size_t w = crop.width, h = crop.height;
  if (!face.faceParsing || cleaned.width != crop.width ||
      cleaned.height != crop.height || region.width != crop.width ||
      region.height != crop.height || !crop.consistent() ||
      !cleaned.consistent()) {
    cleaned = crop;
    return 0;
  }
  const std::vector<float> skin = portrait_retouching::parsing_skin_mask_rows(
      region, *face.faceParsing, kFlawFreeClasses);
  if (skin.size() != w * h) {
    cleaned = crop;
    return 0;
  }
  // The least skin weight of cells a third of the margin wide, so a
  // changed pixel looks at a few cells instead of every pixel around it.
  const std::size_t margin = skin_margin(crop.width, crop.height),
                    cell = std::max<std::size_t>(1, margin / 3);
  const std::size_t cw = (w + cell - 1) / cell, ch = (h + cell - 1) / cell;
  std::vector<float> least(cw * ch, 1.0f);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      float &l = least[(y / cell) * cw + x / cell];
      l = std::min(l, skin[y * w + x]);
    }
  const std::size_t reach = (margin + cell - 1) / cell;
  const std::vector<Hull> features = feature_hulls(face, region);
  const float feature_margin = float(margin) * feature_margin_factor(face);
  std::size_t changed = 0;
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t *out = &cleaned.data[(y * w + x) * 3];
      const std::uint8_t *in = &crop.data[(y * w + x) * 3];
      if (std::equal(out, out + 3, in))
        continue;
      const std::size_t cy = y / cell, cx = x / cell;
      float s = 1.0f;
      for (std::size_t yy = cy - std::min(cy, reach);
           yy <= std::min(ch - 1, cy + reach); ++yy)
        for (std::size_t xx = cx - std::min(cx, reach);
             xx <= std::min(cw - 1, cx + reach); ++xx)
          s = std::min(s, least[yy * cw + xx]);
      // The parsing's skin is a chance, rarely 1: from kSureParsedSkin on a
      // blemish is removed whole.
      s = std::clamp((s - kNoParsedSkin) / (kSureParsedSkin - kNoParsedSkin),
                     0.0f, 1.0f);
      const cv::Point2f at{float(x) + 0.5f, float(y) + 0.5f};
      if (std::any_of(features.begin(), features.end(), [&](const Hull &hull) {
            return near_hull(hull, at, feature_margin);
          }))
        s = 0.0f;
      for (int c = 0; c < 3; ++c)
        out[c] = std::uint8_t(
            std::lround(float(in[c]) + s * (float(out[c]) - float(in[c]))));
      changed += std::equal(out, out + 3, in) ? 0 : 1;
    }
  return changed;
}

} // namespace zv::flaw_removal
