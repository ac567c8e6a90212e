#pragma once

// A blemish's soft rim, measured from the photo: the detector's mask often
// stops short of where a spot's darkening fades into the skin, and the fill
// then leaves a ring, or half a spot where the mask ended across it.

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "common/image/decoded_image.hpp"
#include "portrait_retouching/skin/flaw_pixels.hpp"

namespace zv::flaw_removal {

// For each 8-connected blob of `mask` (CV_8U, non-zero: flagged; the
// image's size), the pixels about it out to where its rim meets the skin:
// the blob grown ring by ring (a pixel wide each, by the distance from it)
// while the darkest third of the ring stands off the skin, darker or
// redder than it by kRimLevels and by kRimShare of the blob's own darkest
// quarter, and falls off toward the next ring by kRimStepShare of that
// (half kRimLevels at least) or is half as dark as the blob; then the
// pixels of the next ring that stand off so themselves. The rings grown
// hold at most kMostRimGrowth times the blob's pixels and kRimGrowthSlack
// (a soft rim from 0.7 of a spot's radius out holds about as many as the
// spot; on a 24-megapixel face's lit edge, more grew into a patch of 900
// pixels). The skin is the
// median luma and redness (red less green) of a thin ring just past the
// reach, which is kRimReach times the blob's radius (half its longer
// side) and a pixel, from kLeastRimReach to kMostRimReach pixels. A blob standing off
// its skin by less than kLeastRimContrast, with too little skin about it,
// of more than kMostRimBlob pixels (a 22-pixel spot: a larger one filled
// again took a face's lit edge with it), or no blemish by its shape (longer than `longest`, than kLongerThanWide
// times its width, or filling less than kLeastFill of its box) grows
// nothing: grown, a fold's or a shadow's flags took a wide hole about
// them, and the fill of a spot inside it came out darker. No grown pixel
// is `barred` (row-major, the image's size, non-zero: barred; empty:
// none) or touches another blob or what it grew, so two blobs never join.
// Returns the grown pixels (CV_8U, 1: grown), the blobs' own not among
// them.
inline constexpr float kRimReach = 0.5f, kRimLevels = 6.0f, kRimShare = 0.1f, kLeastRimContrast = 8.0f;
inline constexpr float kRimStepShare = 0.08f, kMostRimGrowth = 1.25f, kRimGrowthSlack = 32.0f;
inline constexpr int kLeastRimReach = 2, kMostRimReach = 8, kMostRimBlob = 400;
cv::Mat grow_to_soft_rims(const cv::Mat& mask, const Rgb8Image& image, const std::vector<std::uint8_t>& barred,
                          int longest);

// The holes a face's kept blemishes are filled again with, their soft rims
// in them: the pixels `cleaned` changes against `crop` (both the crop's
// size) fall into 8-connected blobs, each grown to its rim
// (grow_to_soft_rims), and the blobs that grew, with what they grew, are
// the holes (row-major, the crop's size, 1: a hole). A blob that grew
// nothing keeps its first fill.
std::vector<std::uint8_t> holes_with_rims(const Rgb8Image& cleaned, const Rgb8Image& crop,
                                          const std::vector<std::uint8_t>& barred, int longest);

// `cleaned` takes the bytes `refill` holds on the pixels of `holes`.
void take_refill(Rgb8Image& cleaned, const FlawPixels& refill, const std::vector<std::uint8_t>& holes);

}  // namespace zv::flaw_removal
