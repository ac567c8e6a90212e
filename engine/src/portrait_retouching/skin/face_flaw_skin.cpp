#include "portrait_retouching/skin/face_flaw_skin.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace zv::flaw_removal {
namespace {

constexpr float kNoParsedSkin = 0.3f, kSureParsedSkin = 0.7f;
// A run is taken when at least this share of it is skin, and left when
// more than kFeatureShare of it lies by a feature (a lid, a lip's edge).
constexpr double kSkinShare = 0.5, kFeatureShare = 0.3;

using Point = std::pair<float, float>;
using Hull = std::vector<cv::Point2f>;

// First and last index of the 106 points' eyes, brows, nose and mouth, and
// the share of the features' margin each keeps: the nose's hull already
// holds its nostrils, and a spot beside its wing is a user's to lose.
constexpr std::pair<std::size_t, std::size_t> kFeatureRuns[] = {
    {33, 42}, {87, 96}, {43, 51}, {97, 105}, {72, 86}, {52, 71}};
constexpr float kMarginShare[] = {1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 1.0f};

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
  // The features themselves never change; what lies in them or within
  // their margin marks the run it belongs to.
  const std::vector<Hull> features = feature_hulls(face, region);
  const float feature_margin =
      float(skin_margin(crop.width, crop.height)) * feature_margin_factor(face);
  cv::Mat changed_mask(int(h), int(w), CV_8U, cv::Scalar(0));
  std::vector<std::uint8_t> by_feature(w * h, 0);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      const std::size_t i = (y * w + x) * 3;
      if (std::equal(&cleaned.data[i], &cleaned.data[i] + 3, &crop.data[i]))
        continue;
      const cv::Point2f at{float(x) + 0.5f, float(y) + 0.5f};
      bool inside = false, near = false;
      for (std::size_t k = 0; k < features.size(); ++k) {
        if (features[k].size() < 3) continue;
        const double d = cv::pointPolygonTest(features[k], at, true);
        inside = inside || d >= -1.0;
        near = near || d >= -double(feature_margin * kMarginShare[k]);
      }
      // A run reaching into a feature goes back whole: given back pixel by
      // pixel it left half a spot by the nose or a lip.
      by_feature[y * w + x] = inside ? 2 : near ? 1 : 0;
      changed_mask.at<std::uint8_t>(int(y), int(x)) = 1;
    }
  // Each blemish (a connected run of changed pixels) is taken or left
  // whole, so none is cut across where the skin or the crop ends.
  cv::Mat labels, stats, centroids;
  const int count = cv::connectedComponentsWithStats(changed_mask, labels, stats,
                                                     centroids, 8, CV_32S);
  struct Blob {
    double skin = 0;
    std::size_t pixels = 0, by_feature = 0;
    bool cut = false, in_feature = false;
  };
  std::vector<Blob> blobs(std::size_t(std::max(count, 1)));
  for (int n = 1; n < count; ++n) {
    const int x = stats.at<int>(n, cv::CC_STAT_LEFT), y = stats.at<int>(n, cv::CC_STAT_TOP);
    const int bw = stats.at<int>(n, cv::CC_STAT_WIDTH), bh = stats.at<int>(n, cv::CC_STAT_HEIGHT);
    // Cut by the crop: what lies beyond it is not known.
    blobs[std::size_t(n)].cut = x == 0 || y == 0 || x + bw == int(w) || y + bh == int(h);
  }
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      const int n = labels.at<int>(int(y), int(x));
      if (n == 0) continue;
      Blob &blob = blobs[std::size_t(n)];
      // The parsing's skin is a chance, rarely 1: from kSureParsedSkin on a
      // pixel counts as skin whole.
      blob.skin += std::clamp((skin[y * w + x] - kNoParsedSkin) /
                                  (kSureParsedSkin - kNoParsedSkin),
                              0.0f, 1.0f);
      ++blob.pixels;
      blob.by_feature += by_feature[y * w + x] != 0 ? 1 : 0;
      blob.in_feature = blob.in_feature || by_feature[y * w + x] == 2;
    }
  std::size_t changed = 0;
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      const int n = labels.at<int>(int(y), int(x));
      if (n == 0) continue;
      const Blob &blob = blobs[std::size_t(n)];
      const bool taken = !blob.cut && !blob.in_feature &&
                         double(blob.by_feature) <= kFeatureShare * double(blob.pixels) &&
                         blob.skin >= kSkinShare * double(blob.pixels);
      std::uint8_t *out = &cleaned.data[(y * w + x) * 3];
      const std::uint8_t *in = &crop.data[(y * w + x) * 3];
      if (!taken) std::copy_n(in, 3, out);
      changed += std::equal(out, out + 3, in) ? 0 : 1;
    }
  return changed;
}

} // namespace zv::flaw_removal
