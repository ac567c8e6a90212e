/*
 * Decompresses a CMYK or YCCK JPEG to four ink bytes per pixel, then turns them into RGB through
 * the embedded profile, or by plain arithmetic when that route returns false. The presence of
 * Adobe's marker sets one `inverted` flag that both routes follow, so they agree on what a zero
 * byte means. The decode budget is checked before the large buffers are allocated.
 */
#include "common/image/jpeg_cmyk.hpp"

#include <lcms2.h>

#include <cstring>

#include "common/image/decode_budget.hpp"
#include "common/image/icc_to_srgb.hpp"
#include "common/image/jpeg_color.hpp"
#include "common/image/turbojpeg_support.hpp"
#include "common/log/log.hpp"

namespace zv::image_utils {

namespace {

// Through the embedded profile; false when there is none or Little CMS
// will not take it (logged).
bool cmyk_through_profile(std::span<const uint8_t> jpeg, const uint8_t* cmyk, uint8_t* rgb, uint32_t width,
                          uint32_t height, bool inverted) {
  const auto icc = jpeg_color::gather_icc_profile(jpeg);
  if (!icc) return false;
  icc_color::ProfilePtr profile(cmsOpenProfileFromMem(icc->data(), cmsUInt32Number(icc->size())));
  // The transform below reads four ink channels, so a profile for another colour space, such as
  // RGB, is turned down here.
  if (!profile || cmsGetColorSpace(profile.get()) != cmsSigCmykData) {
    log::warn(icc_color::kLogTarget, "CMYK JPEG 的 ICC 配置文件无法使用，按简单换算转为 RGB");
    return false;
  }
  icc_color::ProfilePtr srgb(cmsCreate_sRGBProfile());
  // The _REV format reads 0 as full ink. Without the one-pixel cache the transform keeps no state
  // between calls, so all bands of rows can share it.
  icc_color::TransformPtr transform(
      cmsCreateTransform(profile.get(), inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, srgb.get(), TYPE_RGB_8,
                         INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE));
  if (!transform) {
    log::warn(icc_color::kLogTarget, "CMYK JPEG 的 ICC 配置文件无法建立色彩转换，按简单换算转为 RGB");
    return false;
  }
  icc_color::parallel_pixel_rows(width, height, [&](size_t first, size_t end) {
    for (size_t y = first; y < end; ++y) {
      cmsDoTransform(transform.get(), cmyk + y * width * 4, rgb + y * width * 3, width);
    }
  });
  return true;
}

}  // namespace

bool is_cmyk_colorspace(int tj_colorspace) { return tj_colorspace == TJCS_CMYK || tj_colorspace == TJCS_YCCK; }

bool jpeg_has_adobe_marker(std::span<const uint8_t> jpeg) {
  const size_t n = jpeg.size();
  if (n < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return false;
  size_t p = 2;
  while (p + 4 <= n) {
    if (jpeg[p] != 0xFF) return false;
    const uint8_t marker = jpeg[p + 1];
    // 0xFF may be repeated as fill before a marker, so the walk moves on by one byte only.
    if (marker == 0xFF) { ++p; continue; }
    if (marker == 0xDA || marker == 0xD9) return false;
    const size_t len = (size_t(jpeg[p + 2]) << 8) | jpeg[p + 3];
    // The length includes its own two bytes, so less than 2, or an end beyond the data, means a
    // broken segment. With p = 2 and length 16 the next marker is looked for at 20.
    if (len < 2 || p + 2 + len > n) return false;
    // 7 is the two length bytes plus the five letters compared.
    if (marker == 0xEE && len >= 7 && std::memcmp(jpeg.data() + p + 4, "Adobe", 5) == 0) return true;
    p += 2 + len;
  }
  return false;
}

void plain_cmyk_to_rgb(const uint8_t* cmyk, uint8_t* rgb, size_t pixels, bool inverted) {
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* s = cmyk + i * 4;
    // What is left of each channel once its ink and black are laid down.
    const unsigned k = inverted ? s[3] : 255u - s[3];
    for (int c = 0; c < 3; ++c) {
      const unsigned left = inverted ? s[c] : 255u - s[c];
      // Adding 127 rounds to nearest. Straight magenta 128 without black gives (127 * 255 + 127) /
      // 255 = 127. The largest result is 255, so the byte never overflows.
      rgb[i * 3 + c] = uint8_t((left * k + 127) / 255);
    }
  }
}

Result<std::vector<uint8_t>> decompress_cmyk_to_rgb(tjhandle handle, std::span<const uint8_t> jpeg, int width,
                                                    int height, const std::string& what) {
  // Counted at 4 bytes per pixel, since the ink buffer is larger than the RGB one.
  if (auto budget = check_decode_budget(uint32_t(width), uint32_t(height), 4); !budget) return budget.error();
  std::vector<uint8_t> cmyk(size_t(width) * size_t(height) * 4);
  if (tjDecompress2(handle, jpeg.data(), static_cast<unsigned long>(jpeg.size()), cmyk.data(), width, width * 4,
                    height, TJPF_CMYK, TJFLAG_LIMITSCANS) != 0) {
    const std::string text = turbojpeg_error_text(handle);
    // Pixels decoded with a mere warning are kept, except when the data ended early, which is
    // reported as an error.
    if (tjGetErrorCode(handle) != TJERR_WARNING || text.find("Premature end") != std::string::npos)
      return make_error(what + text);
  }
  const bool inverted = jpeg_has_adobe_marker(jpeg);
  std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
  const uint32_t w = uint32_t(width), h = uint32_t(height);
  // A false return comes before any pixel is written, so the plain route fills the whole buffer.
  if (!cmyk_through_profile(jpeg, cmyk.data(), rgb.data(), w, h, inverted)) {
    icc_color::parallel_pixel_rows(w, h, [&](size_t first, size_t end) {
      plain_cmyk_to_rgb(cmyk.data() + first * w * 4, rgb.data() + first * w * 3, (end - first) * w, inverted);
    });
  }
  return rgb;
}

}  // namespace zv::image_utils
