/*
 * Converts packed RGB or RGBA pixels to sRGB in place, using the ICC profile that came with them.
 * A profile is first parsed, then tested for being RGB and for already matching sRGB, and only
 * then turned into a conversion. 8-bit pixels try the matrix shaper first; 16-bit pixels, and
 * profiles it does not take, go through a Little CMS transform. Both paths run over rows in
 * parallel, with one read-only converter shared by the tasks. For every outcome but Converted the
 * pixels are left as they were.
 */
#include "common/image/icc_to_srgb.hpp"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "common/image/matrix_shaper_8bit.hpp"
#include "common/log/log.hpp"
#include "common/parallel/parallel_rows.hpp"

namespace zv::icc_color {

namespace {

// Pixels per task at least.
constexpr size_t kMinPixelsPerTask = 1 << 16;

cmsUInt32Number lcms_format(PackedPixels layout) {
  switch (layout) {
    case PackedPixels::Rgb8: return TYPE_RGB_8;
    case PackedPixels::Rgba8: return TYPE_RGBA_8;
    case PackedPixels::Rgb16: return TYPE_RGB_16;
    case PackedPixels::Rgba16: return TYPE_RGBA_16;
  }
  return TYPE_RGB_8;
}

bool has_alpha(PackedPixels layout) { return layout == PackedPixels::Rgba8 || layout == PackedPixels::Rgba16; }

// Built once on first use, which C++ makes thread-safe for a local static, and then shared by all
// conversions.
const ProfilePtr& srgb_profile() {
  static const ProfilePtr srgb(cmsCreate_sRGBProfile());
  return srgb;
}

// A missing tag arrives as null and counts as different, so an incomplete profile is not taken for
// sRGB.
bool xyz_near(const cmsCIEXYZ* a, const cmsCIEXYZ* b) {
  constexpr double kTolerance = 0.002;  // what ICC's s15Fixed16 rounding and the v2/v4 tables differ by
  return a && b && std::abs(a->X - b->X) < kTolerance && std::abs(a->Y - b->Y) < kTolerance &&
         std::abs(a->Z - b->Z) < kTolerance;
}

// Compares outputs at 65 evenly spaced inputs from 0 to 1 rather than the stored form, so a
// parametric curve and a sampled table can match.
bool curve_near(const cmsToneCurve* a, const cmsToneCurve* b) {
  if (!a || !b) return false;
  for (int i = 0; i <= 64; ++i) {
    const float x = float(i) / 64.f;
    // Half an 8-bit step in output.
    if (std::abs(cmsEvalToneCurveFloat(a, x) - cmsEvalToneCurveFloat(b, x)) > 0.5f / 255.f) return false;
  }
  return true;
}

}  // namespace

void ProfileCloser::operator()(void* profile) const {
  if (profile) cmsCloseProfile(profile);
}

void TransformDeleter::operator()(void* transform) const {
  if (transform) cmsDeleteTransform(transform);
}

void parallel_pixel_rows(uint32_t width, uint32_t height, const std::function<void(size_t, size_t)>& body) {
  // Turns the pixel minimum into rows: width 4000 gives 65536 / 4000 = 16 rows, and width 100000
  // gives 0, raised to 1. The inner max avoids dividing by zero.
  parallel_rows(height, body, std::max<size_t>(1, kMinPixelsPerTask / std::max<uint32_t>(width, 1)));
}

// Judges by content, not by the profile's name: the three colourants and the three tone curves
// must all be near those of the built-in sRGB. A match lets the caller skip a conversion that
// would change next to nothing.
bool is_srgb_equivalent(void* profile) {
  void* srgb = srgb_profile().get();
  // A table-based profile is read through its tables, not its matrix.
  if (!srgb || !is_matrix_shaper(profile)) return false;
  for (cmsTagSignature colourant : {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag}) {
    if (!xyz_near(static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, colourant)),
                  static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb, colourant))))
      return false;
  }
  for (cmsTagSignature trc : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag}) {
    if (!curve_near(static_cast<const cmsToneCurve*>(cmsReadTag(profile, trc)),
                    static_cast<const cmsToneCurve*>(cmsReadTag(srgb, trc))))
      return false;
  }
  return true;
}

// The profile stays the caller's to close. The what text only names the image in log messages.
IccOutcome convert_profile_to_srgb(void* profile, uint8_t* pixels, uint32_t width, uint32_t height,
                                   size_t row_bytes, PackedPixels layout, std::string_view what) {
  if (cmsGetColorSpace(profile) != cmsSigRgbData) {
    ZV_LOG_DEBUG(kLogTarget, std::string(what) + " 的 ICC 配置文件不是 RGB，跳过色彩转换");
    return IccOutcome::NotRgb;
  }
  // Comes after the colour space test, because the comparison reads RGB colourants and curves.
  if (is_srgb_equivalent(profile)) return IccOutcome::AlreadySrgb;
  if (layout == PackedPixels::Rgb8 || layout == PackedPixels::Rgba8) {
    // An empty result means the profile does not suit this path, and control falls through to the
    // general transform.
    if (const std::optional<MatrixShaper8> fast = MatrixShaper8::build(profile)) {
      const uint32_t channels = layout == PackedPixels::Rgb8 ? 3 : 4;
      parallel_pixel_rows(width, height, [&](size_t first, size_t end) {
        for (size_t y = first; y < end; ++y) fast->apply(pixels + y * row_bytes, width, channels);
      });
      return IccOutcome::Converted;
    }
  }
  const cmsUInt32Number format = lcms_format(layout);
  // NOCACHE: one transform is shared by the pool's threads.
  cmsUInt32Number flags = cmsFLAGS_NOCACHE;
  // Little CMS converts only the colour channels by itself; this flag has it carry the alpha
  // values to the output as well.
  if (has_alpha(layout)) flags |= cmsFLAGS_COPY_ALPHA;
  TransformPtr transform(
      cmsCreateTransform(profile, format, srgb_profile().get(), format, INTENT_PERCEPTUAL, flags));
  if (!transform) {
    log::warn(kLogTarget, std::string(what) + " 的 ICC 配置文件无法建立色彩转换，按未做色彩管理解码");
    return IccOutcome::Refused;
  }
  parallel_pixel_rows(width, height, [&](size_t first, size_t end) {
    for (size_t y = first; y < end; ++y) {
      uint8_t* row = pixels + y * row_bytes;
      // The same format on both sides lets a row be its own output. The count is in pixels, so
      // padding between width and row_bytes is not touched.
      cmsDoTransform(transform.get(), row, row, width);
    }
  });
  return IccOutcome::Converted;
}

IccOutcome convert_to_srgb(std::span<const uint8_t> icc, uint8_t* pixels, uint32_t width, uint32_t height,
                           size_t row_bytes, PackedPixels layout, std::string_view what) {
  // Little CMS takes a 32-bit length, so larger sizes are turned away before the cast could cut
  // them short; they and empty data end as Refused.
  ProfilePtr profile(icc.size() > 0 && icc.size() < 0xFFFFFFFFu
                         ? cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()))
                         : nullptr);
  if (!profile) {
    log::warn(kLogTarget, std::string(what) + " 的 ICC 配置文件无法解析（" + std::to_string(icc.size()) +
                              " 字节），按未做色彩管理解码");
    return IccOutcome::Refused;
  }
  return convert_profile_to_srgb(profile.get(), pixels, width, height, row_bytes, layout, what);
}

}  // namespace zv::icc_color
