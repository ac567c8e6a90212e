#pragma once

// How far a blemish's mask reaches at the photo's own size: the detector
// sees a 768 view, so its cells are enlarged smoothly, and within them only
// a pixel that stands off the fill (darker or redder than the skin put in
// its place) changes, as far as it stands off.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "common/image/decoded_image.hpp"

namespace zv::flaw_removal {

// The two view cells a pixel lies between and the second one's share.
struct Tap {
  std::size_t first = 0, second = 0;
  float share = 0.0f;
};

// For each of `pixels` pixels along a side, its taps into `cells` cells by
// pixel centres, clamped at both ends.
std::vector<Tap> interpolation_taps(std::size_t pixels, std::size_t cells);

// Levels a pixel may stand off the fill and still count as skin, and the
// levels from which it is wholly a blemish's.
inline constexpr float kSkinLevels = 2.0f, kBlemishLevels = 6.0f;

// 0 … 1: how far the pixel `rgb` is darker (luma) or redder (red less
// green) than `fill` (0 … 255 each), ramped from kSkinLevels to
// kBlemishLevels.
float stands_off(const std::uint8_t rgb[3], const float fill[3]);

// The mean of the 1/`parts` of `values` that looks most like a blemish: the
// lowest lumas, or with `highest` the highest rednesses. Reorders `values`.
double share_mean(std::vector<float>& values, std::size_t parts, bool highest);

}  // namespace zv::flaw_removal

#include <opencv2/core.hpp>

#include "portrait_retouching/skin/flaw_pixels.hpp"

namespace zv::flaw_removal {

// Blemishes side by side, or a spot and a nostril's shadow, touch through
// a neck of their faint rims: an 8-connected run of `mask` (CV_8U, 0 or 1)
// is split where it is at most 2 × neck pixels wide, each part labelled
// (1, 2, … into `labels`, CV_32S) with what lies within `neck` pixels of
// its core; what no core reaches (a blob too small for one, a thin line)
// is labelled by its own 8-connected runs. Returns the number of labels,
// 0 (no mask) among them.
int split_at_necks(const cv::Mat& mask, cv::Mat& labels, int neck);
inline constexpr int kNeck = 1;

// A blemish is compact: of the blobs of changed pixels (split_at_necks), those
// longer than `longest` pixels, more than kLongerThanWide times as long as
// wide, or filling less than kLeastFill of their box (a fold, a crease, a
// shadow's edge, a strand of hair, a finger's side or a strap) are given
// back whole. The pixels of `beside` (a blemish's part that is not
// changed, in a tile left out) join the blobs, and a blob with any of them
// is given back whole too.
inline constexpr float kLongerThanWide = 2.0f, kLeastFill = 0.45f;
// With `image` (the photo under `found`), a blob given back keeps its round
// dark cores (as keep_blemishes_standing_out splits them, see below) that
// are compact themselves: a spot whose rim ran into a fold's flags or
// another spot's was one long blob.
void keep_compact_blemishes(FlawPixels& found, std::uint32_t longest, const FlawPixels& beside = {},
                            const Rgb8Image* image = nullptr);

// A blemish is darker or redder than the skin all round it, at the photo's
// own scale: of the blobs of `found` (split_at_necks), one is kept when, of
// the kSides sectors of the ring about it (a few pixels wide, from just
// past its half-length), all but one are lighter or less red over their
// darkest third than the darkest quarter of its pixels in `image`, by
// kAllRoundLevels and by kAllRoundShare of the side it stands off most; or
// so of the sectors turned by half a sector. A fold, a strand of hair,
// a finger's or a shadow's edge is as dark along its length both ways, and
// goes back whole.
inline constexpr std::size_t kSides = 8;
// Where `on_skin` is given, only the ring's pixels it says count: a lip
// beside a chin's spot is no skin to compare it with.
// A blob more than kPastTheCore times (and 4 pixels) as long as its
// darkest quarter's box is a spot with a crease's tail, and goes back.
inline constexpr float kAllRoundLevels = 3.0f, kAllRoundShare = 0.3f, kPastTheCore = 3.0f;
// A blob of at least kLeastSplit pixels that does not stand out whole (a
// spot joined to a fold, a shadow or another spot by its faint rim) is
// split by the photo's own contrast: its round dark cores of kLeastCore
// pixels or more, each with a rim of the blob's pixels, are judged as
// above, and those standing out are kept without the rest.
inline constexpr std::size_t kLeastSplit = 24, kLeastCore = 6;
void keep_blemishes_standing_out(FlawPixels& found, const Rgb8Image& image,
                                 const std::function<bool(std::uint32_t row, std::uint32_t col)>& on_skin = {});

// Of the blobs of `found`, only those with at least `least_share` of their
// pixels where `allowed` says are kept, each whole: a blob cut where
// another step begins (a face's box) kept a straight edge.
void keep_blemishes_mostly_where(FlawPixels& found, const std::function<bool(std::uint32_t row, std::uint32_t col)>& allowed,
                                 float least_share);

}  // namespace zv::flaw_removal
