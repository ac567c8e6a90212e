/*
 * Paints a matted subject over an opaque background and cuts the requested crop out of the result.
 * Loose float options are first turned into a whole-pixel rectangle that lies inside the picture,
 * and the row copier relies on this because it checks no bounds itself. Cropping comes last, so
 * the subject's shift and the background are laid out over the whole picture.
 */
#include "portrait_matting/render.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zv::portrait_matting {

namespace {

// Nearest integer, halves away from zero; NaN gives 0.
int64_t nearest(float v) {
  if (std::isnan(v)) return 0;
  // Converting a double outside the 64-bit range is undefined, so huge values and infinities are
  // limited first; the later clamps bring them into the picture.
  return int64_t(std::clamp<double>(std::round(double(v)), -9.0e15, 9.0e15));
}

// The rectangle must lie inside the image, as resolve_crop ensures for its own picture size. bpp
// is the number of bytes per pixel, 3 or 4 here, and rows are packed without padding.
template <typename Image>
Image crop_rows(const Image& image, const CropRect& r, size_t bpp) {
  Image out{r.width, r.height, std::vector<uint8_t>(size_t(r.width) * r.height * bpp)};
  for (uint32_t y = 0; y < r.height; ++y) {
    std::memcpy(out.data.data() + size_t(y) * r.width * bpp,
                image.data.data() + (size_t(r.y + y) * image.width + r.x) * bpp, size_t(r.width) * bpp);
  }
  return out;
}

}  // namespace

std::optional<CropRect> resolve_crop(std::optional<float> x, std::optional<float> y, std::optional<float> w,
                                     std::optional<float> h, uint32_t width, uint32_t height) {
  // Written as !(w > 0) so that NaN is refused too; w <= 0 would be false for NaN and let it
  // through.
  if (!x || !y || !w || !h || !(*w > 0.f) || !(*h > 0.f) || width == 0 || height == 0) return std::nullopt;
  // The corner stops at the last pixel, so at least one column and one row remain and the size
  // clamps below have a valid range.
  const int64_t x0 = std::clamp<int64_t>(nearest(*x), 0, int64_t(width) - 1);
  const int64_t y0 = std::clamp<int64_t>(nearest(*y), 0, int64_t(height) - 1);
  // In a picture 1000 wide, x = 900 with a width of 500 leaves 100. A width of 0.2 rounds to 0 and
  // is raised to 1.
  const int64_t cw = std::clamp<int64_t>(nearest(*w), 1, int64_t(width) - x0);
  const int64_t ch = std::clamp<int64_t>(nearest(*h), 1, int64_t(height) - y0);
  return CropRect{uint32_t(x0), uint32_t(y0), uint32_t(cw), uint32_t(ch)};
}

Rgb8Image crop_rgb(const Rgb8Image& image, const CropRect& r) { return crop_rows(image, r, 3); }
RgbaImage crop_rgba(const RgbaImage& image, const CropRect& r) { return crop_rows(image, r, 4); }

Rgb8Image render_matting_rgb(RgbaView picture, const MattingRender& o) {
  const SubjectTransform t = subject_transform(o.subject_dx, o.subject_dy, o.subject_scale);
  const auto crop = resolve_crop(o.crop_x, o.crop_y, o.crop_w, o.crop_h, picture.width, picture.height);
  const MattingBackground& bg = o.background;
  // One missing channel makes the whole colour white; the others are not used on their own.
  const Rgb first = bg.r && bg.g && bg.b ? Rgb{*bg.r, *bg.g, *bg.b} : Rgb{255, 255, 255};
  Rgb8Image full = composite_rgb(picture, painted_kind(bg), first, bg, t);
  if (!crop) return full;
  return crop_rgb(full, *crop);
}

}  // namespace zv::portrait_matting
