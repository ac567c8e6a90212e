/*
 * Brings decoded RGB pixels of a JPEG to sRGB, using the colour information in the file's own
 * bytes. An embedded ICC profile, joined from its APP2 chunks, takes precedence; EXIF ColorSpace
 * is read only when no profile could be gathered. Pixels are changed in place in the image passed
 * in, which is then returned, and the JPEG bytes are only read.
 */
#include "common/image/jpeg_color.hpp"

#include <lcms2.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "common/image/exiv2_support.hpp"
#include "common/image/icc_to_srgb.hpp"
#include "common/log/log.hpp"

namespace zv::jpeg_color {

namespace {

struct IccChunk {
  // Counted from 1, as stored in the file.
  uint8_t sequence;
  std::vector<uint8_t> payload;
};

using icc_color::ProfilePtr;

Result<ProfilePtr> build_adobe_rgb() {
  const cmsCIExyY white{0.3127, 0.329, 1.0};
  const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  if (!gamma) return make_error("构建 Adobe RGB profile: cmsBuildGamma failed");
  // The three channels share one curve, which is freed once on both the success and the failure
  // path.
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  ProfilePtr profile(cmsCreateRGBProfile(&white, &primaries, curves));
  cmsFreeToneCurve(gamma);
  if (!profile) return make_error("构建 Adobe RGB profile: cmsCreateRGBProfile failed");
  return profile;
}

}  // namespace

std::optional<std::vector<uint8_t>> gather_icc_profile(std::span<const uint8_t> jpeg) {
  const size_t n = jpeg.size();
  if (n < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return std::nullopt;
  static constexpr char kSig[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', '\0'};
  std::vector<IccChunk> chunks;
  // Stays -1 until the first usable chunk sets the count that the later ones must repeat.
  int expected = -1;
  size_t p = 2;
  while (p + 4 <= n) {
    // Stray bytes between segments are stepped over until the next 0xFF.
    if (jpeg[p] != 0xFF) { ++p; continue; }
    size_t q = p + 1;
    while (q < n && jpeg[q] == 0xFF) ++q;
    if (q >= n) break;
    const uint8_t marker = jpeg[q];
    // These markers (TEM, the restart markers and SOI) have no length field, so only the marker
    // itself is skipped.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) { p = q + 1; continue; }
    if (marker == 0xD9 || marker == 0xDA) break;
    if (q + 2 >= n) break;
    const size_t len = (size_t(jpeg[q + 1]) << 8) | jpeg[q + 2];
    // The length is counted from q + 1 and includes its own two bytes. With q = 3 and length 16
    // the next segment starts at 20.
    if (len < 2 || q + 1 + len > n) break;
    const uint8_t* payload = jpeg.data() + q + 3;
    const size_t payload_len = len - 2;
    // 14 is the signature, the sequence number and the count, so a chunk of exactly that size has
    // an empty payload.
    if (marker == 0xE2 && payload_len >= 14 && std::memcmp(payload, kSig, 12) == 0) {
      const uint8_t seq = payload[12];
      const uint8_t count = payload[13];
      if (seq != 0 && seq <= count) {
        if (expected < 0) expected = count;
        if (expected != count) return std::nullopt;
        chunks.push_back({seq, std::vector<uint8_t>(payload + 14, payload + payload_len)});
      }
    }
    p = q + 1 + len;
  }
  // Chunks 1 and 3 of an announced 3 stop here, being two instead of three. Two chunks both
  // numbered 1 of 2 pass, and are caught by the sequence check below.
  if (chunks.empty() || int(chunks.size()) != expected) return std::nullopt;
  // Chunks may come in any order in the file. Once sorted, the one at index i must be number i +
  // 1, which rules out gaps and duplicates.
  std::stable_sort(chunks.begin(), chunks.end(),
                   [](const IccChunk& a, const IccChunk& b) { return a.sequence < b.sequence; });
  std::vector<uint8_t> joined;
  for (size_t i = 0; i < chunks.size(); ++i) {
    if (chunks[i].sequence != i + 1) return std::nullopt;
    joined.insert(joined.end(), chunks[i].payload.begin(), chunks[i].payload.end());
  }
  if (joined.empty()) return std::nullopt;
  return joined;
}

std::optional<uint16_t> read_exif_color_space(std::span<const uint8_t> jpeg) {
  const auto exif = image_utils::read_exif_from_memory(jpeg);
  if (!exif) return std::nullopt;
  return image_utils::exif_short(*exif, "Exif.Photo.ColorSpace");
}

Result<Rgb8Image> convert_jpeg_to_srgb(Rgb8Image image, std::span<const uint8_t> jpeg) {
  // The conversions work on a raw pointer and a row stride, so the buffer has to match its
  // dimensions first.
  if (!image.consistent()) return make_error("ICC 转换后 RGB 缓冲区无效");
  const size_t row = size_t(image.width) * 3;
  // Returns in this branch even if the profile proves unusable; EXIF is not tried as a second
  // choice.
  if (auto icc = gather_icc_profile(jpeg)) {
    // A CMYK profile was applied while decoding (jpeg_cmyk); what is left
    // here is RGB already.
    icc_color::convert_to_srgb(*icc, image.data.data(), image.width, image.height, row,
                               icc_color::PackedPixels::Rgb8, "JPEG");
    return image;
  }
  const auto space = read_exif_color_space(jpeg);
  // 1 is EXIF's value for sRGB, so those pixels are already right, and a file without the tag is
  // treated the same way.
  if (!space || *space == 1) return image;
  if (*space != 65535) {
    ZV_LOG_DEBUG(kLogTarget, "未知 EXIF ColorSpace=" + std::to_string(*space) + "，跳过 ICC 转换");
    return image;
  }
  auto adobe = build_adobe_rgb();
  if (!adobe) return adobe.error();
  icc_color::convert_profile_to_srgb(adobe->get(), image.data.data(), image.width, image.height, row,
                                     icc_color::PackedPixels::Rgb8, "JPEG");
  return image;
}

}  // namespace zv::jpeg_color
