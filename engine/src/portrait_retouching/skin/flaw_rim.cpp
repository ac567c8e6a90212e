/*
 * Widens filled blemishes to their soft dark or red rims, so that a second fill can replace the
 * rims too. holes_with_rims takes the pixels that differ between the cleaned image and its input
 * as blobs, and grow_to_soft_rims measures those blobs on the input, where the spots still show.
 * The blobs that grew, joined with their rims, become the holes of the second fill. take_refill
 * then needs those same holes to put the refill into the cleaned image.
 */
#include "portrait_retouching/skin/flaw_rim.hpp"

#include "portrait_retouching/skin/flaw_outline.hpp"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace zv::flaw_removal {
namespace {

// The weights add up to 1, so luma stays within 0 to 255 and its differences can be compared with
// those of redness.
float luma_of(const std::uint8_t* p) { return 0.299f * float(p[0]) + 0.587f * float(p[1]) + 0.114f * float(p[2]); }
float redness_of(const std::uint8_t* p) { return float(p[0]) - float(p[1]); }

// Reorders v, which must not be empty. An even count gives the upper middle value: the third
// smallest of four.
float median(std::vector<float>& v) {
  const auto mid = v.begin() + std::ptrdiff_t(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

// Crowding by other blobs, barred pixels or the image border can leave fewer samples than this;
// the blob then gets no rim.
constexpr std::size_t kLeastRingSamples = 8;

}  // namespace

// Returns the added pixels alone, without the blobs themselves, so callers join the two. Images
// that don't match the mask's size give an all-zero result.
cv::Mat grow_to_soft_rims(const cv::Mat& mask, const Rgb8Image& image, const std::vector<std::uint8_t>& barred,
                          int longest) {
  const int w = mask.cols, h = mask.rows;
  cv::Mat grown(h, w, CV_8U, cv::Scalar(0));
  if (mask.empty() || !image.consistent() || int(image.width) != w || int(image.height) != h) return grown;
  // A list of another size, the empty one included, bars nothing.
  const bool has_barred = barred.size() == std::size_t(w) * std::size_t(h);
  cv::Mat labels, stats, centroids;
  const int count = cv::connectedComponentsWithStats(mask != 0, labels, stats, centroids, 8, CV_32S);
  // Which blob grew each pixel, so another's growth stops a pixel short.
  cv::Mat owner = labels.clone();
  const auto pixel = [&](int y, int x) { return &image.data[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3]; };
  for (int n = 1; n < count; ++n) {
    const int bx = stats.at<int>(n, cv::CC_STAT_LEFT), by = stats.at<int>(n, cv::CC_STAT_TOP);
    const int bw = stats.at<int>(n, cv::CC_STAT_WIDTH), bh = stats.at<int>(n, cv::CC_STAT_HEIGHT);
    const int area = stats.at<int>(n, cv::CC_STAT_AREA);
    if (area > kMostRimBlob || std::max(bw, bh) > longest || float(std::max(bw, bh)) > kLongerThanWide * float(std::min(bw, bh)) ||
        float(area) < kLeastFill * float(bw) * float(bh))
      continue;
    // A pixel more: the detector's mask may sit off the spot's centre.
    const int reach = std::clamp(int(std::ceil(kRimReach * 0.5f * float(std::max(bw, bh)))) + 1, kLeastRimReach, kMostRimReach);
    // Just wide enough for the skin samples: at a reach of 6 they lie more than 7 and up to 10
    // pixels out, and the pad is 10.
    const int pad = reach + 4;
    const cv::Rect box = cv::Rect(bx - pad, by - pad, bw + 2 * pad, bh + 2 * pad) & cv::Rect(0, 0, w, h);
    // Distance from the blob, in its box.
    cv::Mat outside = labels(box) != n, distance;
    // Measures to the nearest zero pixel, hence a mask that is zero on the blob. Indices into the
    // result count from the box's corner, not the image's.
    cv::distanceTransform(outside, distance, cv::DIST_L2, cv::DIST_MASK_PRECISE);
    std::vector<float> skin_luma, skin_red, own_luma, own_red;
    for (int y = box.y; y < box.y + box.height; ++y)
      for (int x = box.x; x < box.x + box.width; ++x) {
        const std::uint8_t* p = pixel(y, x);
        const int label = labels.at<int>(y, x);
        if (label == n) {
          own_luma.push_back(luma_of(p)), own_red.push_back(redness_of(p));
          continue;
        }
        const float d = distance.at<float>(y - box.y, x - box.x);
        // Starting beyond the reach keeps the rim out of the skin's level, and pixels of other
        // blobs are no skin either.
        if (label != 0 || d <= float(reach) + 1.0f || d > float(reach) + 4.0f) continue;
        if (has_barred && barred[std::size_t(y) * std::size_t(w) + std::size_t(x)] != 0) continue;
        skin_luma.push_back(luma_of(p)), skin_red.push_back(redness_of(p));
      }
    if (skin_luma.size() < kLeastRingSamples || own_luma.empty()) continue;
    const float skin_l = median(skin_luma), skin_r = median(skin_red);
    // Darkness or redness alone is enough: 30 levels darker and 12 redder gives a contrast of 30.
    const float contrast = std::max(skin_l - float(share_mean(own_luma, 4, false)), float(share_mean(own_red, 4, true)) - skin_r);
    if (contrast < kLeastRimContrast) continue;
    const float floor = std::max(kRimLevels, kRimShare * contrast);
    // The rim's width: ring by ring out from the blob while the ring stands
    // off and still falls toward the skin (or is as dark as the spot's own
    // middle); a shading across the face falls off too slowly. Rings, not a
    // path through the skin's grain, so the blob keeps its own shape, only
    // larger.
    std::vector<std::vector<float>> rings(std::size_t(reach) + 2);
    for (int y = box.y; y < box.y + box.height; ++y)
      for (int x = box.x; x < box.x + box.width; ++x) {
        const float d = distance.at<float>(y - box.y, x - box.x);
        if (!(d > 0.0f) || d > float(reach) + 1.5f || labels.at<int>(y, x) != 0) continue;
        if (has_barred && barred[std::size_t(y) * std::size_t(w) + std::size_t(x)] != 0) continue;
        const std::uint8_t* p = pixel(y, x);
        // Distances are square roots of whole numbers and never end in exactly .5, so the index
        // stops at reach + 1, the last ring.
        rings[std::size_t(std::lround(d))].push_back(std::max(skin_l - luma_of(p), redness_of(p) - skin_r));
      }
    // A ring's level is that of its darkest third: the detector's mask may
    // sit off the spot's centre, its rim wider on one side.
    std::vector<float> level(rings.size(), 0.0f);
    std::vector<std::size_t> ring_pixels(rings.size(), 0);
    for (std::size_t d = 1; d < rings.size(); ++d) {
      std::vector<float>& ring = rings[d];
      ring_pixels[d] = ring.size();
      if (ring.empty()) continue;
      const auto at = ring.begin() + std::ptrdiff_t(ring.size() / 3);
      std::nth_element(ring.begin(), at, ring.end(), std::greater<float>());
      level[d] = *at;
    }
    // Example with contrast 30, floor 6 and step 3: ring levels 20, 12 and 4 give a width of 2.
    // The first passes as at least half the contrast, the second by falling 8, and the third is
    // under the floor.
    const float step = std::max(kRimLevels * 0.5f, kRimStepShare * contrast);
    int width = 0;
    std::size_t taken = 0;
    for (int d = 1; d <= reach; ++d) {
      const std::size_t k = std::size_t(d);
      const bool dark = ring_pixels[k] > 0 && level[k] >= floor;
      // Reads one ring past k, which is why the rings run to reach + 1.
      const bool falling = level[k] - level[k + 1] >= step || level[k] >= 0.5f * contrast;
      if (!dark || !falling || float(taken + ring_pixels[k]) > kMostRimGrowth * float(area) + kRimGrowthSlack) break;
      taken += ring_pixels[k];
      width = d;
    }
    // The ring past those takes its pixels that stand off themselves.
    for (int y = box.y; y < box.y + box.height; ++y)
      for (int x = box.x; x < box.x + box.width; ++x) {
        const float d = distance.at<float>(y - box.y, x - box.x);
        // With a width of 0 the first ring is still tried, pixel by pixel. This extra ring is not
        // counted against the growth limit.
        if (owner.at<int>(y, x) != 0 || d > float(std::min(width + 1, reach)) + 0.5f) continue;
        if (d > float(width) + 0.5f) {
          const std::uint8_t* p = pixel(y, x);
          if (std::max(skin_l - luma_of(p), redness_of(p) - skin_r) < floor) continue;
        }
        if (has_barred && barred[std::size_t(y) * std::size_t(w) + std::size_t(x)] != 0) continue;
        bool beside_other = false;
        for (int ey = std::max(0, y - 1); ey <= std::min(h - 1, y + 1) && !beside_other; ++ey)
          for (int ex = std::max(0, x - 1); ex <= std::min(w - 1, x + 1) && !beside_other; ++ex) {
            const int o = owner.at<int>(ey, ex);
            beside_other = o != 0 && o != n;
          }
        if (beside_other) continue;
        // Only owner records growth; labels stays as found, so later blobs are measured as if none
        // had grown. Where two compete for a gap, the lower label takes it first.
        owner.at<int>(y, x) = n;
        grown.at<std::uint8_t>(y, x) = 1;
      }
  }
  return grown;
}

// Empty when sizes differ or no blob grew. Check for that before filling FillPlan::holes, where
// empty means the detector runs.
std::vector<std::uint8_t> holes_with_rims(const Rgb8Image& cleaned, const Rgb8Image& crop,
                                          const std::vector<std::uint8_t>& barred, int longest) {
  const std::size_t w = crop.width, h = crop.height;
  std::vector<std::uint8_t> holes;
  if (!crop.consistent() || !cleaned.consistent() || cleaned.width != crop.width || cleaned.height != crop.height ||
      w == 0 || h == 0)
    return holes;
  cv::Mat changed(int(h), int(w), CV_8U, cv::Scalar(0));
  for (std::size_t i = 0; i < w * h; ++i)
    if (!std::equal(&cleaned.data[i * 3], &cleaned.data[i * 3] + 3, &crop.data[i * 3]))
      changed.at<std::uint8_t>(int(i / w), int(i % w)) = 1;
  const cv::Mat rims = grow_to_soft_rims(changed, crop, barred, longest);
  if (cv::countNonZero(rims) == 0) return holes;
  cv::Mat labels;
  // Growth stops short of other blobs, so joining the rims merges no two of them, and a blob that
  // did not grow isn't drawn in by a neighbour.
  const int count = cv::connectedComponents((changed != 0) | (rims != 0), labels, 8, CV_32S);
  std::vector<std::uint8_t> grew(std::size_t(count), 0);
  for (int y = 0; y < int(h); ++y)
    for (int x = 0; x < int(w); ++x)
      if (rims.at<std::uint8_t>(y, x) != 0) grew[std::size_t(labels.at<int>(y, x))] = 1;
  holes.assign(w * h, 0);
  for (int y = 0; y < int(h); ++y)
    for (int x = 0; x < int(w); ++x)
      if (const int n = labels.at<int>(y, x); n != 0 && grew[std::size_t(n)])
        holes[std::size_t(y) * w + std::size_t(x)] = 1;
  return holes;
}

// Leaves cleaned untouched if the sizes disagree.
void take_refill(Rgb8Image& cleaned, const FlawPixels& refill, const std::vector<std::uint8_t>& holes) {
  if (refill.width() != cleaned.width || refill.height() != cleaned.height ||
      holes.size() != std::size_t(cleaned.width) * cleaned.height)
    return;
  FlawPixels kept = refill;
  // Must come before apply, so that cleaned keeps its bytes outside the holes.
  kept.keep_where([&](std::uint32_t row, std::uint32_t col) { return holes[std::size_t(row) * cleaned.width + col] != 0; });
  kept.apply(cleaned);
}

}  // namespace zv::flaw_removal
