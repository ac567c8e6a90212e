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
constexpr std::size_t kCoreMargin = 5, kBlurMargin = 3;
constexpr float kEps = 1e-6f;

float smoothstep01(float u) { return u * u * (3.0f - 2.0f * u); }

// Gate of the teeth on the largest display channel: 0 below 0.15, 1 from
// 0.35, a double smoothstep between.
float brightness_gate(float v) {
  if (v < 0.15f) return 0.0f;
  if (v >= 0.35f) return 1.0f;
  return smoothstep01(smoothstep01((v - 0.15f) / 0.2f));
}

MaskBox grown(const MaskBox& b, std::size_t margin, std::size_t rows, std::size_t cols) {
  return {b.first_row > margin ? b.first_row - margin : 0, std::min(b.last_row + margin, rows - 1),
          b.first_col > margin ? b.first_col - margin : 0, std::min(b.last_col + margin, cols - 1)};
}

// Blurs the window of `t` in place, as if it were cut out and written back.
Status blur_window(FloatMask& t, const MaskBox& w, std::uint32_t radius) {
  const std::size_t rows = w.last_row - w.first_row + 1, cols = w.last_col - w.first_col + 1;
  const FloatMaskView window{t.values.data() + w.first_row * t.cols + w.first_col, rows, cols,
                             std::ptrdiff_t(t.cols), 1};
  FloatMask blurred = mask_utils::box_blur_3pass(window, radius);
  if (blurred.rows != rows || blurred.cols != cols) return make_error("牙齿蒙版模糊失败", "teeth_mask_blur");
  for (std::size_t y = 0; y < rows; ++y)
    std::copy(blurred.row(y), blurred.row(y) + cols, t.row(w.first_row + y) + w.first_col);
  return ok_status();
}

template <typename F>
void for_box(const MaskBox& b, F&& f) {
  parallel_rows(b.last_row - b.first_row + 1, [&](std::size_t lo, std::size_t hi) {
    for (std::size_t y = b.first_row + lo; y < b.first_row + hi; ++y)
      for (std::size_t x = b.first_col; x <= b.last_col; ++x) f(y, x);
  }, 8);
}

}  // namespace

Result<std::optional<TeethMask>> build_teeth_mask(std::span<const bridge::FaceDetection> faces,
                                                  const WorkingRgb& image) {
  const std::size_t w = image.width, h = image.height;
  FloatMask t(h, w);
  bool any_mouth = false;
  // Each face's classes are read only where its map lies in the image:
  // elsewhere they are 0 and T stays 0.
  std::optional<models::ImageRect> touched;
  for (const bridge::FaceDetection& face : faces) {
    if (!face.faceParsing || !models::has_class(*face.faceParsing, kMouth)) continue;
    any_mouth = true;
    const auto rect = models::parsing_extent(*face.faceParsing, image.width, image.height);
    if (!rect) continue;
    auto mouth = models::expand_mask_in_rect(*face.faceParsing, kMouth, *rect);
    if (!mouth) continue;
    auto upper = models::expand_mask_in_rect(*face.faceParsing, kUpperLip, *rect);
    auto lower = models::expand_mask_in_rect(*face.faceParsing, kLowerLip, *rect);
    for (std::size_t r = 0; r < mouth->rows; ++r)
      for (std::size_t c = 0; c < mouth->cols; ++c) {
        const float lips = (upper ? upper->at(r, c) : 0.0f) + (lower ? lower->at(r, c) : 0.0f);
        float& v = t.at(rect->y0 + r, rect->x0 + c);
        v = std::max(v, std::max(mouth->at(r, c) - lips, 0.0f));
      }
    touched = touched ? models::ImageRect{std::min(touched->x0, rect->x0), std::min(touched->y0, rect->y0),
                                          std::max(touched->x1, rect->x1), std::max(touched->y1, rect->y1)}
                      : *rect;
  }
  if (!any_mouth) return std::optional<TeethMask>{};

  std::optional<MaskBox> found;
  if (touched)
    for (std::size_t y = touched->y0; y <= touched->y1; ++y)
      for (std::size_t x = touched->x0; x <= touched->x1; ++x)
        if (t.at(y, x) >= kMaskFloor) {
          if (!found) found = MaskBox{y, y, x, x};
          found->last_row = y;
          found->first_col = std::min(found->first_col, x);
          found->last_col = std::max(found->last_col, x);
        }
  if (!found) return std::optional<TeethMask>{};
  const MaskBox core = grown(*found, kCoreMargin, h, w);
  const MaskBox window = grown(core, kBlurMargin, h, w);

  if (auto s = blur_window(t, window, 5); !s) return s.error();
  for_box(core, [&](std::size_t y, std::size_t x) {
    float d[3];
    skin_colour::to_display(image.data.data() + (y * w + x) * 3, d);
    t.at(y, x) *= brightness_gate(std::max({d[0], d[1], d[2]}));
  });
  if (auto s = blur_window(t, window, 3); !s) return s.error();
  for_box(core, [&](std::size_t y, std::size_t x) {
    const float v = t.at(y, x);
    t.at(y, x) = v <= 0.0f ? 0.0f : v >= 1.0f ? 1.0f : smoothstep01(v);
  });
  return std::optional<TeethMask>{TeethMask{std::move(t), core}};
}

bool whiten_display_pixel(const float* display, float t, float strength, float* out) {
  retouch_kernels::Hsv p = retouch_kernels::to_hsv(display, kEps);
  const float k = t * strength * 0.72f;
  if (k < 0.01f) return false;
  p.v = std::min(p.v + (1.0f - p.v) * k * 0.2f, 1.0f);
  p.s = std::max((1.0f - 0.5f * k) * p.s, 0.0f);
  retouch_kernels::from_hsv(p, out);
  return true;
}

Result<WorkingRgb> whiten_teeth_cpu(std::span<const bridge::FaceDetection> faces, WorkingRgb image, float strength) {
  if (!(strength > 0.0f) || faces.empty()) return image;
  auto built = build_teeth_mask(faces, image);
  if (!built) return built.error();
  if (!*built) return image;
  const TeethMask& teeth = **built;
  // The mask is built: the pixels change in place, each read before it is
  // written.
  WorkingRgb out = std::move(image);
  for_box(teeth.core, [&](std::size_t y, std::size_t x) {
    const float t = teeth.mask.at(y, x);
    if (!(t >= kMaskFloor)) return;
    float* p = out.data.data() + (y * out.width + x) * 3;
    float d[3], whitened[3];
    skin_colour::to_display(p, d);
    if (whiten_display_pixel(d, t, strength, whitened)) skin_colour::from_display(whitened, p);
  });
  return out;
}

}  // namespace zv::teeth_adjustment
