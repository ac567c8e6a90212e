#pragma once

// The photographer's brush strokes on the composed photo: clone (kind 0 and
// every unknown kind), restore from the original (1 and 3 along the path, 4
// one dab per point), blur (2, all blur strokes in one pass after the rest).
// Painting never fails; strokes outside the image paint nothing.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"
#include "optimal_group_photo/stroke_mask.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::optimal_group_photo::clone_stamp {

inline constexpr int32_t kRestoreKind = 1;
inline constexpr int32_t kBlurKind = 2;
inline constexpr int32_t kRestoreAlikeKind = 3;
inline constexpr int32_t kRestoreDabsKind = 4;

// `original`, when given, has the image's size; without it restore strokes
// are skipped. `blur_scale` is 1 for strokes drawn at image scale.
void apply_clone_stamp_ops(Rgb8Image& image, const Rgb8Image* original,
                           std::span<const OgpCloneStampStroke> strokes, float blur_scale);

// Each point p becomes p × scale − shift, the protection regions with them.
void map_stroke_regions(OgpCloneStampStroke& stroke, float sx, float sy, float shift_x = 0, float shift_y = 0);

std::vector<OgpCloneStampStroke> scale_strokes_to_image(std::span<const OgpCloneStampStroke> strokes,
                                                        float preview_width, float preview_height,
                                                        uint32_t image_width, uint32_t image_height);

// Blur grows with image pixels per preview pixel, so it looks as drawn.
float preview_blur_scale(float preview_width, float preview_height, uint32_t image_width, uint32_t image_height);

void apply_strokes_scaled(Rgb8Image& image, const Rgb8Image* original, std::span<const OgpCloneStampStroke> strokes,
                          float preview_width, float preview_height);

// True when some stroke needs the original photo.
bool needs_original(std::span<const OgpCloneStampStroke> strokes);

// The original photo at exactly width × height (Lanczos3, aspect not kept).
// Error: "open original for restore: " + path, the decoder's text as cause.
Result<Rgb8Image> open_original_for_restore(const std::string& path, uint32_t width, uint32_t height);

void clone_stroke(const Rgb8Image& source, Rgb8Image& image, const OgpCloneStampStroke& stroke);
void erase_stroke(const Rgb8Image& original, Rgb8Image& image, const OgpCloneStampStroke& stroke);
void erase_at_points(const Rgb8Image& original, Rgb8Image& image, const OgpCloneStampStroke& stroke);
// `protect`: areas left as they are (an eraser stroke's protection regions).
void restore_under_mask(const Rgb8Image& original, Rgb8Image& image, std::span<const StrokePoint> points, float radius,
                        float hardness, float opacity, std::span<const OgpStrokeProtectionRegion> protect = {});
// Blur weight is coverage × the stroke's opacity, as the brush showed it
// while painting; the strokes share one sigma from their mean opacity.
void blur_strokes(Rgb8Image& image, std::span<const OgpCloneStampStroke* const> strokes, float blur_scale);

// Edge pixels repeat outside the image; an empty image gives black.
std::array<uint8_t, 3> sample_bilinear(const Rgb8Image& image, float x, float y);

}  // namespace zv::optimal_group_photo::clone_stamp
