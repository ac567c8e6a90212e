#pragma once

// The face's blemish removal kept on its skin. The blemish models see only
// the crop, so a dark pupil, a nostril or a red lip can pass for a blemish;
// the face parsing says where the skin is (its nose counts: a spot on the
// nose's wing or bridge is a user's to lose), and nothing off it, nor
// within a small margin of the brows, eyes, nostrils and mouth as the 106
// points place them (a turned face's parsing can miss an eye), may change.
// Each blemish goes or stays whole: never half of one where the skin ends.

#include <array>
#include <cstdint>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "portrait_retouching/masks/skin_row_ops.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::flaw_removal {

// Brows, eyes, eyeglasses, mouth and lips; the nose (10) counts as skin.
inline constexpr std::array<std::uint64_t, 8> kFlawFreeClasses{2, 3, 4, 5, 6, 11, 12, 13};
inline constexpr std::uint64_t kNoseClass = 10;

// How far the blemish search lifts the luma of a face's crop (the region
// in photo pixels): the detector asks a spot to stand off by a share of
// the skin around it, but no less than it would on skin of luma 0.25, so a
// dim face's spots stood off too little. A face whose skin (the median
// luma, 0 … 1, of the crop's sure parsing skin: skin less the classes
// above at least 0.7, sampled on a grid) is under kLitSkinLuma is lifted
// to it, by at most kMostLift; at least kLeastSkinSamples skin samples
// are asked for, else 1 (as it is).
inline constexpr float kLitSkinLuma = 0.5f, kMostLift = 2.5f;
inline constexpr std::size_t kLeastSkinSamples = 64;
float face_skin_lift(const Rgb8Image& crop, const portrait_retouching::FaceRegion& region,
                     const bridge::FaceDetection& face);

// Pixels of margin around what is not skin: 2 % of the crop's longer side,
// at least 2.
std::uint32_t skin_margin(std::uint32_t width, std::uint32_t height);

// The features' margin is skin_margin times this: 3 on a face turned well
// away (its 106 eye centres closer than 0.36 of its box's width), where
// the points sit less surely on the mouth and eyes, else 1.
float feature_margin_factor(const bridge::FaceDetection& face);

// One flag per pixel of `region` (row-major): 1 inside, or within a pixel
// of, the hull of the face's 106 eye, brow, nostril or mouth points; empty
// without the points. The blemish search bars these, so what it flags on a
// feature does not join a spot beside it into one blob.
std::vector<std::uint8_t> feature_pixels(const bridge::FaceDetection& face,
                                         const portrait_retouching::FaceRegion& region);

// The pixels of `cleaned` that differ from `crop` (both the region's size,
// the region in photo pixels), taken as blemishes. They fall into blobs
// (split_at_necks), each kept or given back whole: kept when none of it
// lies inside (or within a pixel of) the hull of the face's 106 eye, brow,
// nostril (79, 80, 81, 84, 85, 86) or mouth points, it does not touch the
// crop's border, at most 0.3 of it lies within the features' margin of
// those hulls (half of it about the nostrils'), and its mean parsing skin
// weight (the larger of the face's parsing skin and nose less the classes
// above; 0 up to 0.3, 1 from 0.7, linear between) is at least 0.5. A blob
// more of which lies by a feature loses that part, and what is left is
// taken when it was barely cut there; cut across, it is taken up to the
// outline when it is no less than what lay by the features, these were
// the nostrils or the mouth, and by the mouth the blob is no larger than a
// 20-pixel spot with its rim (the outline's own pixels stay). Of
// those, only the blobs darker or redder than what lies all round them
// (keep_blemishes_standing_out; the parsing's features beside them not
// counted) stay. Returns how many pixels still
// differ. A face without parsing, or a crop that does not fit,
// leaves `cleaned` as `crop`.
std::size_t keep_on_face_skin(Rgb8Image& cleaned, const Rgb8Image& crop, const portrait_retouching::FaceRegion& region,
                              const bridge::FaceDetection& face);

}  // namespace zv::flaw_removal
