/*
 * Turns face parsing maps into a soft mask of the teeth and uses it to lighten and desaturate
 * pixels. A draft holds the mask over a region around the faces and passes through three steps in
 * a fixed order: drafting from the maps alone, finishing against the image's brightness, then
 * whitening. whiten_teeth_cpu runs all three on its own image, while build_teeth_mask stops after
 * the second and spreads the result over a full-size mask. Finishing changes the draft in place
 * and must run once, before any pixel is whitened.
 */
#include "portrait_retouching/skin/teeth_whitening.hpp"

#include <algorithm>

#include "common/image/masks/face_parsing_masks.hpp"
#include "common/image/retouch/retouch_kernels.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/masks/mask_filters.hpp"
#include "portrait_retouching/skin/display_values.hpp"

namespace zv::teeth_adjustment {
namespace {

constexpr std::uint64_t kMouth = 11, kUpperLip = 12, kLowerLip = 13;
constexpr float kMaskFloor = 0.01f;
// draft_teeth_mask allocates its region with the sum of both margins, 8 pixels, so the core and
// the blur window it derives later stay inside the mask.
constexpr std::size_t kCoreMargin = 5, kBlurMargin = 3;
constexpr float kEps = 1e-6f;

// Stays within 0..1 for u in 0..1, so callers deal with values beyond the ends first.
float smoothstep01(float u) { return u * u * (3.0f - 2.0f * u); }

// Gate of the teeth on the largest display channel: 0 below 0.15, 1 from
// 0.35, a double smoothstep between.
float brightness_gate(float v) {
  if (v < 0.15f) return 0.0f;
  if (v >= 0.35f) return 1.0f;
  // At v = 0.2, u is 0.25, the first pass gives about 0.156 and the second about 0.066; at v =
  // 0.25 both give 0.5.
  return smoothstep01(smoothstep01((v - 0.15f) / 0.2f));
}

MaskBox grown(const MaskBox& b, std::size_t margin, std::size_t rows, std::size_t cols) {
  // The coordinates are unsigned, so the low sides are compared before subtracting: first_row 3
  // with margin 5 gives 0 instead of wrapping. Needs rows and cols of at least 1.
  return {b.first_row > margin ? b.first_row - margin : 0, std::min(b.last_row + margin, rows - 1),
          b.first_col > margin ? b.first_col - margin : 0, std::min(b.last_col + margin, cols - 1)};
}

// Blurs the draft's window in place, as if it were cut out and written back.
Status blur_window(TeethDraft& d, std::uint32_t radius) {
  const MaskBox& w = d.window;
  const std::size_t rows = w.last_row - w.first_row + 1, cols = w.last_col - w.first_col + 1;
  // The window is in image coordinates and the mask starts at the region's corner; the window must
  // lie inside the region or these differences wrap.
  const std::size_t top = w.first_row - d.region.first_row, left = w.first_col - d.region.first_col;
  const FloatMaskView window{d.t.values.data() + top * d.t.cols + left, rows, cols, std::ptrdiff_t(d.t.cols), 1};
  FloatMask blurred = mask_utils::box_blur_3pass(window, radius);
  // A result of another size is taken as a failed blur, before the copy below could read past its
  // rows.
  if (blurred.rows != rows || blurred.cols != cols) return make_error("牙齿蒙版模糊失败", "teeth_mask_blur");
  for (std::size_t y = 0; y < rows; ++y)
    std::copy(blurred.row(y), blurred.row(y) + cols, d.t.row(top + y) + left);
  return ok_status();
}

// Calls f(y, x) for the box's pixels, both ends included. Rows may run in parallel, so f may write
// its own pixel but must not depend on another row's result.
template <typename F>
void for_box(const MaskBox& b, F&& f) {
  parallel_rows(b.last_row - b.first_row + 1, [&](std::size_t lo, std::size_t hi) {
    for (std::size_t y = b.first_row + lo; y < b.first_row + hi; ++y)
      for (std::size_t x = b.first_col; x <= b.last_col; ++x) f(y, x);
  }, 8);
}

}  // namespace

Result<std::optional<TeethDraft>> draft_teeth_mask(std::span<const bridge::FaceDetection> faces, std::size_t w,
                                                   std::size_t h) {
  bool any_mouth = false;
  // Each face's classes are read only where its map lies in the image:
  // elsewhere they are 0 and T stays 0.
  struct Part {
    // Inclusive corners in image coordinates; cell (0, 0) of values is pixel (x0, y0).
    models::ImageRect rect;
    FloatMask values;
  };
  std::vector<Part> parts;
  std::optional<models::ImageRect> touched;
  for (const bridge::FaceDetection& face : faces) {
    if (!face.faceParsing || !models::has_class(*face.faceParsing, kMouth)) continue;
    any_mouth = true;
    const auto rect = models::parsing_extent(*face.faceParsing, uint32_t(w), uint32_t(h));
    if (!rect) continue;
    auto mouth = models::expand_mask_in_rect(*face.faceParsing, kMouth, *rect);
    if (!mouth) continue;
    auto upper = models::expand_mask_in_rect(*face.faceParsing, kUpperLip, *rect);
    auto lower = models::expand_mask_in_rect(*face.faceParsing, kLowerLip, *rect);
    FloatMask part(mouth->rows, mouth->cols);
    for (std::size_t r = 0; r < mouth->rows; ++r)
      for (std::size_t c = 0; c < mouth->cols; ++c) {
        // A lip class that is absent counts as 0. With mouth 0.8 and lips 0.3 and 0.1 the part
        // holds 0.4; where the lips outweigh the mouth, the clamp below gives 0.
        const float lips = (upper ? upper->at(r, c) : 0.0f) + (lower ? lower->at(r, c) : 0.0f);
        part.at(r, c) = std::max(mouth->at(r, c) - lips, 0.0f);
      }
    parts.push_back({*rect, std::move(part)});
    touched = touched ? models::ImageRect{std::min(touched->x0, rect->x0), std::min(touched->y0, rect->y0),
                                          std::max(touched->x1, rect->x1), std::max(touched->y1, rect->y1)}
                      : *rect;
  }
  if (!any_mouth || !touched) return std::optional<TeethDraft>{};
  // The mask is held over the touched rectangle and the margins the core
  // and the blur window grow by; it is 0 everywhere else.
  const MaskBox region = grown(MaskBox{touched->y0, touched->y1, touched->x0, touched->x1}, kCoreMargin + kBlurMargin,
                               h, w);
  TeethDraft d;
  d.region = region;
  d.t = FloatMask(region.last_row - region.first_row + 1, region.last_col - region.first_col + 1);
  const auto at = [&](std::size_t y, std::size_t x) -> float& { return d.t.at(y - region.first_row, x - region.first_col); };
  for (const Part& part : parts)
    for (std::size_t r = 0; r < part.values.rows; ++r)
      for (std::size_t c = 0; c < part.values.cols; ++c) {
        float& v = at(part.rect.y0 + r, part.rect.x0 + c);
        // Where two faces' rectangles overlap the larger value wins, so a later face's zeros do
        // not erase an earlier face's teeth and the values do not add up past 1.
        v = std::max(v, part.values.at(r, c));
      }
  // Rows are scanned downward, so the first hit fixes first_row and each later hit can simply
  // overwrite last_row; the columns need min and max.
  std::optional<MaskBox> found;
  for (std::size_t y = touched->y0; y <= touched->y1; ++y)
    for (std::size_t x = touched->x0; x <= touched->x1; ++x)
      if (at(y, x) >= kMaskFloor) {
        if (!found) found = MaskBox{y, y, x, x};
        found->last_row = y;
        found->first_col = std::min(found->first_col, x);
        found->last_col = std::max(found->last_col, x);
      }
  if (!found) return std::optional<TeethDraft>{};
  // The box is measured before the blur, on the sharp mask. It lies within the touched rectangle,
  // so growing it by 5 and then 3 cannot leave the region.
  d.core = grown(*found, kCoreMargin, h, w);
  d.window = grown(d.core, kBlurMargin, h, w);
  if (auto s = blur_window(d, 5); !s) return s.error();
  return std::optional<TeethDraft>{std::move(d)};
}

Status finish_teeth_mask(TeethDraft& d, const std::function<const float*(std::size_t, std::size_t)>& pixel) {
  const auto at = [&](std::size_t y, std::size_t x) -> float& {
    return d.t.at(y - d.region.first_row, x - d.region.first_col);
  };
  // The gate multiplies the already blurred draft, and the second blur then softens the edges the
  // gate cuts. The pixels must still be unwhitened here, since the gate judges their original
  // brightness.
  for_box(d.core, [&](std::size_t y, std::size_t x) {
    float disp[3];
    skin_colour::to_display(pixel(y, x), disp);
    at(y, x) *= brightness_gate(std::max({disp[0], disp[1], disp[2]}));
  });
  if (auto s = blur_window(d, 3); !s) return s;
  for_box(d.core, [&](std::size_t y, std::size_t x) {
    const float v = at(y, x);
    // Steepens the blurred edge: 0.25 becomes about 0.156, while 0.5 stays 0.5.
    at(y, x) = v <= 0.0f ? 0.0f : v >= 1.0f ? 1.0f : smoothstep01(v);
  });
  return ok_status();
}

void whiten_teeth_core(const TeethDraft& d, float strength,
                       const std::function<float*(std::size_t, std::size_t)>& pixel) {
  for_box(d.core, [&](std::size_t y, std::size_t x) {
    const float t = d.t.at(y - d.region.first_row, x - d.region.first_col);
    // Written as a negation so that a NaN mask value is skipped too.
    if (!(t >= kMaskFloor)) return;
    float* p = pixel(y, x);
    float disp[3], whitened[3];
    skin_colour::to_display(p, disp);
    // A pixel whose whitening is refused is not written back, so it keeps its exact working values
    // instead of passing through the display conversion and back.
    if (whiten_display_pixel(disp, t, strength, whitened)) skin_colour::from_display(whitened, p);
  });
}

Result<std::optional<TeethMask>> build_teeth_mask(std::span<const bridge::FaceDetection> faces,
                                                  const WorkingRgb& image) {
  const std::size_t w = image.width, h = image.height;
  auto draft = draft_teeth_mask(faces, w, h);
  if (!draft) return draft.error();
  if (!*draft) return std::optional<TeethMask>{};
  TeethDraft& d = **draft;
  if (auto s = finish_teeth_mask(d, [&](std::size_t y, std::size_t x) { return image.data.data() + (y * w + x) * 3; });
      !s)
    return s.error();
  // Region rows are copied to their place in the image; the rest of the mask keeps its initial
  // values.
  FloatMask t(h, w);
  for (std::size_t r = 0; r < d.t.rows; ++r)
    std::copy(d.t.row(r), d.t.row(r) + d.t.cols, t.row(d.region.first_row + r) + d.region.first_col);
  return std::optional<TeethMask>{TeethMask{std::move(t), d.core}};
}

bool whiten_display_pixel(const float* display, float t, float strength, float* out) {
  retouch_kernels::Hsv p = retouch_kernels::to_hsv(display, kEps);
  const float k = t * strength * 0.72f;
  // At full strength this skips t below about 0.0139; at strength 0.01, k is at most 0.0072 for t
  // up to 1, so nothing changes.
  if (k < 0.01f) return false;
  // With t and strength both 1, k is 0.72: a value of 0.5 rises to 0.572 and a saturation of 0.4
  // falls to 0.256.
  p.v = std::min(p.v + (1.0f - p.v) * k * 0.2f, 1.0f);
  p.s = std::max((1.0f - 0.5f * k) * p.s, 0.0f);
  retouch_kernels::from_hsv(p, out);
  return true;
}

Result<WorkingRgb> whiten_teeth_cpu(std::span<const bridge::FaceDetection> faces, WorkingRgb image, float strength) {
  // The negated test also returns the image unchanged for a NaN strength.
  if (!(strength > 0.0f) || faces.empty()) return image;
  auto draft = draft_teeth_mask(faces, image.width, image.height);
  if (!draft) return draft.error();
  if (!*draft) return image;
  const std::size_t w = image.width;
  const auto pixel = [&](std::size_t y, std::size_t x) { return image.data.data() + (y * w + x) * 3; };
  if (auto s = finish_teeth_mask(**draft, pixel); !s) return s.error();
  // The pixels change in place, each read before it is written.
  whiten_teeth_core(**draft, strength, pixel);
  return image;
}

}  // namespace zv::teeth_adjustment
