#include "portrait_retouching/skin/face_flaw_skin.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "common/image/masks/face_parsing_masks.hpp"
#include "portrait_retouching/skin/flaw_outline.hpp"
#include "portrait_retouching/skin/flaw_pixels.hpp"

namespace zv::flaw_removal {
namespace {

constexpr float kNoParsedSkin = 0.3f, kSureParsedSkin = 0.7f;
// A run is taken when at least this share of it is skin, and left when
// more than kFeatureShare of it lies by a feature (a lid, a lip's edge).
constexpr double kSkinShare = 0.5, kFeatureShare = 0.3;
// A part of a blob by a feature is taken when it touched what lay by the
// feature along at most this many pixels per square root of its own: a
// rim's neck, not a cut across the spot.
constexpr double kMostCut = 0.5;

using Point = std::pair<float, float>;
using Hull = std::vector<cv::Point2f>;

// The 106 points' eyes, brows, nostrils and mouth, and the share of the
// features' margin each keeps. Of the nose only the points about its
// nostrils: its whole hull took the wings, and every spot beside them.
const std::vector<std::size_t> kFeaturePoints[] = {
    {33, 34, 35, 36, 37, 38, 39, 40, 41, 42}, {87, 88, 89, 90, 91, 92, 93, 94, 95, 96},
    {43, 44, 45, 46, 47, 48, 49, 50, 51},     {97, 98, 99, 100, 101, 102, 103, 104, 105},
    {79, 80, 81, 84, 85, 86},
    {52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71}};
constexpr float kMarginShare[] = {1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 1.0f};
// A spot is taken into the nostrils' margin, and into the mouth's when
// it is no larger than a 20-pixel spot with its rim: a mouth's corner
// shadow, larger, lies there, and a lid's crease and an eye's corner in
// the eyes' and brows' margins.
constexpr std::size_t kNostrils = 4, kMouth = 5;
constexpr std::size_t kMostSpotByTheMouth = 450;

// The hulls of the face's features in crop pixels; none without 106 points.
std::vector<Hull> feature_hulls(const bridge::FaceDetection &face,
                                const portrait_retouching::FaceRegion &region) {
  std::vector<Hull> hulls;
  if (!face.landmarks || !face.landmarks->densePoints ||
      face.landmarks->densePoints->size() < 106)
    return hulls;
  const auto &dense = *face.landmarks->densePoints;
  for (const auto &indices : kFeaturePoints) {
    Hull points, hull;
    for (std::size_t i : indices)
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

// The parsing's planes of the classes no blemish is taken from.
std::vector<const float *> flaw_free_planes(const bridge::FaceParsingData &parsing) {
  std::vector<const float *> planes;
  for (std::uint64_t id : kFlawFreeClasses)
    if (const float *p = models::parsing_plane(parsing, id)) planes.push_back(p);
  return planes;
}

// The parsing's nose is skin too: skin = max(skin, nose − the classes
// above), as parsing_skin_mask_rows takes them.
void add_nose_to_skin(std::vector<float> &skin, const portrait_retouching::FaceRegion &region,
                      const bridge::FaceParsingData &parsing) {
  const auto inv = models::parsing_inverse(parsing.affine);
  const float *nose = models::parsing_plane(parsing, kNoseClass);
  if (!inv || !nose || skin.size() != std::size_t(region.width) * region.height) return;
  const std::vector<const float *> others = flaw_free_planes(parsing);
  for (std::size_t r = 0; r < region.height; ++r)
    for (std::size_t c = 0; c < region.width; ++c) {
      const float x = float(region.left) + float(c) + 0.5f, y = float(region.top) + float(r) + 0.5f;
      float o = 0.0f;
      for (const float *p : others) o = std::max(o, models::sample_at_image_point(p, *inv, x, y));
      float &s = skin[r * region.width + c];
      s = std::max(s, models::sample_at_image_point(nose, *inv, x, y) - o);
    }
}

// 1 where the parsing says brows, eyes, glasses, mouth or lips (the classes
// above) more surely than not, else 0.
std::vector<std::uint8_t> on_features(const portrait_retouching::FaceRegion &region,
                                      const bridge::FaceParsingData &parsing) {
  std::vector<std::uint8_t> out(std::size_t(region.width) * region.height, 0);
  const auto inv = models::parsing_inverse(parsing.affine);
  if (!inv) return out;
  const std::vector<const float *> planes = flaw_free_planes(parsing);
  for (std::size_t r = 0; r < region.height; ++r)
    for (std::size_t c = 0; c < region.width; ++c) {
      const float x = float(region.left) + float(c) + 0.5f, y = float(region.top) + float(r) + 0.5f;
      for (const float *p : planes)
        if (models::sample_at_image_point(p, *inv, x, y) >= 0.5f) {
          out[r * region.width + c] = 1;
          break;
        }
    }
  return out;
}

// A blob's pixels, its parsing skin, those by a feature, and whether it
// touches the crop's border or lies in a feature.
struct Blob {
  double skin = 0;
  std::size_t pixels = 0, by_feature = 0;
  bool cut = false, in_feature = false;
  bool by_a_feature() const { return in_feature || double(by_feature) > kFeatureShare * double(pixels); }
  bool taken() const { return pixels > 0 && !cut && !by_a_feature() && skin >= kSkinShare * double(pixels); }
};

// Blobs 0 … count − 1 of `labels` (label 0 is no blob); `by_feature` is 2
// inside a feature, 1 within its margin.
std::vector<Blob> blobs_of(const cv::Mat &labels, int count, const std::vector<float> &skin,
                           const std::vector<std::uint8_t> &by_feature) {
  const std::size_t w = std::size_t(labels.cols), h = std::size_t(labels.rows);
  std::vector<Blob> blobs(std::size_t(std::max(count, 1)));
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      const int n = labels.at<int>(int(y), int(x));
      if (n == 0) continue;
      Blob &blob = blobs[std::size_t(n)];
      // The parsing's skin is a chance, rarely 1: from kSureParsedSkin on a
      // pixel counts as skin whole.
      blob.skin += std::clamp((skin[y * w + x] - kNoParsedSkin) / (kSureParsedSkin - kNoParsedSkin), 0.0f, 1.0f);
      ++blob.pixels;
      // Cut by the crop: what lies beyond it is not known.
      blob.cut = blob.cut || x == 0 || y == 0 || x + 1 == w || y + 1 == h;
      blob.by_feature += by_feature[y * w + x] != 0 ? 1 : 0;
      blob.in_feature = blob.in_feature || by_feature[y * w + x] == 2;
    }
  return blobs;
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

std::vector<std::uint8_t> feature_pixels(const bridge::FaceDetection &face,
                                         const portrait_retouching::FaceRegion &region) {
  const std::vector<Hull> features = feature_hulls(face, region);
  if (features.empty()) return {};
  cv::Mat inside(int(region.height), int(region.width), CV_8U, cv::Scalar(0));
  for (const Hull &hull : features) {
    if (hull.size() < 3) continue;
    std::vector<cv::Point> corners;
    for (const cv::Point2f &p : hull) corners.emplace_back(int(std::lround(p.x)), int(std::lround(p.y)));
    cv::fillConvexPoly(inside, corners, cv::Scalar(1));
  }
  cv::dilate(inside, inside, cv::Mat());
  return std::vector<std::uint8_t>(inside.datastart, inside.dataend);
}

float face_skin_lift(const Rgb8Image &crop, const portrait_retouching::FaceRegion &region,
                     const bridge::FaceDetection &face) {
  if (!face.faceParsing || !crop.consistent() || crop.width != region.width || crop.height != region.height ||
      crop.width == 0 || crop.height == 0)
    return 1.0f;
  const auto inv = models::parsing_inverse(face.faceParsing->affine);
  const float *skin = models::parsing_plane(*face.faceParsing, 1);
  if (!inv || !skin) return 1.0f;
  const std::vector<const float *> others = flaw_free_planes(*face.faceParsing);
  // A grid of about 96 × 96 samples tells the skin's tone as well as every
  // pixel would.
  const std::size_t step = std::max<std::size_t>(1, std::max(crop.width, crop.height) / 96);
  std::vector<float> lumas;
  for (std::size_t r = step / 2; r < crop.height; r += step)
    for (std::size_t c = step / 2; c < crop.width; c += step) {
      const float x = float(region.left) + float(c) + 0.5f, y = float(region.top) + float(r) + 0.5f;
      float o = 0.0f;
      for (const float *p : others) o = std::max(o, models::sample_at_image_point(p, *inv, x, y));
      if (models::sample_at_image_point(skin, *inv, x, y) - o < kSureParsedSkin) continue;
      const std::uint8_t *px = &crop.data[(r * crop.width + c) * 3];
      lumas.push_back((0.299f * float(px[0]) + 0.587f * float(px[1]) + 0.114f * float(px[2])) / 255.0f);
    }
  if (lumas.size() < kLeastSkinSamples) return 1.0f;
  const auto mid = lumas.begin() + std::ptrdiff_t(lumas.size() / 2);
  std::nth_element(lumas.begin(), mid, lumas.end());
  if (!(*mid > 0.0f)) return kMostLift;
  return std::clamp(kLitSkinLuma / *mid, 1.0f, kMostLift);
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
  std::vector<float> skin = portrait_retouching::parsing_skin_mask_rows(
      region, *face.faceParsing, kFlawFreeClasses);
  add_nose_to_skin(skin, region, *face.faceParsing);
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
  std::vector<std::uint8_t> by_feature(w * h, 0), by_other(w * h, 0);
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
        const bool by_this = d >= -double(feature_margin * kMarginShare[k]);
        near = near || by_this;
        if (by_this && k != kNostrils) by_other[y * w + x] = std::max<std::uint8_t>(by_other[y * w + x], k == kMouth ? 1 : 2);
      }
      // A run reaching into a feature goes back whole: given back pixel by
      // pixel it left half a spot by the nose or a lip.
      by_feature[y * w + x] = inside ? 2 : near ? 1 : 0;
      changed_mask.at<std::uint8_t>(int(y), int(x)) = 1;
    }
  // Each blemish (a blob of changed pixels, split from its neighbours at
  // narrow necks) is taken or left whole, so none is cut across where the
  // skin or the crop ends.
  cv::Mat labels;
  int count = split_at_necks(changed_mask, labels, kNeck);
  std::vector<Blob> blobs = blobs_of(labels, count, skin, by_feature);
  std::vector<std::uint8_t> taken(blobs.size(), 0);
  for (std::size_t n = 1; n < blobs.size(); ++n) taken[n] = blobs[n].taken() ? 1 : 0;
  // A spot whose rim runs into a feature's own flags (a nostril's shadow,
  // a lip's edge) goes without them: such a blob loses what lies by the
  // feature, and each part left is taken when it was barely cut there (the
  // pixels it touched the lost ones by are few against its size) and is
  // taken by the rules above. A part cut across is a spot that reaches the
  // margin of the nostrils or the mouth: when it is the larger share of its
  // blob, the blob goes up to their outline, whose own pixels stay (given
  // back whole, such spots by a nose's wing or at the jaw's end stayed; cut
  // at the margin, half of one would). By an eye or a brow it goes back.
  cv::Mat rest(int(h), int(w), CV_8U, cv::Scalar(0));
  bool any_rest = false;
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      const int n = labels.at<int>(int(y), int(x));
      if (n == 0 || taken[std::size_t(n)] || !blobs[std::size_t(n)].by_a_feature()) continue;
      if (by_feature[y * w + x] == 0) rest.at<std::uint8_t>(int(y), int(x)) = 1, any_rest = true;
    }
  cv::Mat parts;
  std::vector<std::uint8_t> part_taken, to_outline(blobs.size(), 0);
  if (any_rest) {
    const int pieces = split_at_necks(rest, parts, kNeck);
    std::vector<Blob> stats = blobs_of(parts, pieces, skin, by_feature);
    std::vector<std::size_t> contact(stats.size(), 0);
    for (int y = 0; y < int(h); ++y)
      for (int x = 0; x < int(w); ++x) {
        const int n = parts.at<int>(y, x);
        if (n == 0) continue;
        bool touches = false;
        for (int dy = -1; dy <= 1 && !touches; ++dy)
          for (int dx = -1; dx <= 1 && !touches; ++dx) {
            const int yy = y + dy, xx = x + dx;
            touches = yy >= 0 && xx >= 0 && yy < int(h) && xx < int(w) &&
                      changed_mask.at<std::uint8_t>(yy, xx) != 0 && by_feature[std::size_t(yy) * w + std::size_t(xx)] != 0;
          }
        contact[std::size_t(n)] += touches ? 1 : 0;
      }
    std::vector<int> blob_of(stats.size(), 0);
    // 1: by the mouth, 2: by an eye or a brow.
    std::vector<std::uint8_t> blob_by(blobs.size(), 0);
    for (std::size_t i = 0; i < w * h; ++i)
      if (by_other[i] != 0)
        if (const int n = labels.at<int>(int(i / w), int(i % w)); n != 0)
          blob_by[std::size_t(n)] = std::max(blob_by[std::size_t(n)], by_other[i]);
    for (int y = 0; y < int(h); ++y)
      for (int x = 0; x < int(w); ++x)
        if (const int n = parts.at<int>(y, x); n != 0 && blob_of[std::size_t(n)] == 0) blob_of[std::size_t(n)] = labels.at<int>(y, x);
    part_taken.assign(stats.size(), 0);
    for (std::size_t n = 1; n < stats.size(); ++n) {
      if (!stats[n].taken()) continue;
      if (double(contact[n]) <= kMostCut * std::sqrt(double(stats[n].pixels))) {
        part_taken[n] = 1;
      } else if (const std::size_t b = std::size_t(blob_of[n]);
                 blobs[b].by_feature <= stats[n].pixels &&
                 (blob_by[b] == 0 || (blob_by[b] == 1 && blobs[b].pixels <= kMostSpotByTheMouth))) {
        part_taken[n] = 1;
        to_outline[b] = 1;
      }
    }
  }
  FlawPixels kept(crop.width, crop.height);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      if (changed_mask.at<std::uint8_t>(int(y), int(x)) == 0) continue;
      const int n = labels.at<int>(int(y), int(x));
      const int part = any_rest ? parts.at<int>(int(y), int(x)) : 0;
      const bool keep = taken[std::size_t(n)] || (part != 0 && part_taken[std::size_t(part)]) ||
                        (to_outline[std::size_t(n)] && by_feature[y * w + x] == 1);
      const std::uint8_t *out = &cleaned.data[(y * w + x) * 3];
      if (keep && !std::equal(out, out + 3, &crop.data[(y * w + x) * 3]))
        kept.add_run(std::uint32_t(y), std::uint32_t(x), out, 1);
    }
  // Judged last, each blob as the rules above left it (judged before them,
  // a fold's patch lost the neighbour that had held it back): a blemish is
  // darker or redder than what lies all round it, a lip or an eye beside it
  // not counted. Hair counts: a strand over the skin is as dark along it.
  if (!kept.empty()) {
    const std::vector<std::uint8_t> features = on_features(region, *face.faceParsing);
    keep_blemishes_standing_out(kept, crop, [&](std::uint32_t row, std::uint32_t col) {
      return features[std::size_t(row) * w + col] == 0;
    });
  }
  cleaned = crop;
  kept.apply(cleaned);
  return kept.pixels();
}

} // namespace zv::flaw_removal
