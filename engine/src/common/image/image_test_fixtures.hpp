/*
 * Builds the inputs of the image tests in memory: painted pixels, JPEGs and PNGs encoded from
 * them, and JPEGs with EXIF or ICC segments spliced in. The with_ helpers take a finished JPEG and
 * return a new one, so they can be chained over the output of make_jpeg. The encoder calls are not
 * checked one by one, so callers pass valid sizes and sample buffers.
 */
#pragma once

// Test-only generators of small images and files.

#include <exiv2/exiv2.hpp>
#include <spng.h>
#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/image/exif_transfer.hpp"
#include "common/testing/process_tmp_dir.hpp"

namespace zv::testing_image {

inline std::string temp_dir(const std::string& name) { return testing_tmp::process_tmp_dir("image/" + name); }

// Replaces whatever the path held before. The directory must already exist, since the stream does
// not create it.
inline void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A [w] x [h] RGB image whose pixel (x, y) is pixel(x, y), an RGB triple,
// asked for row by row, left to right.
template <typename Pixel>
Rgb8Image painted_rgb(uint32_t w, uint32_t h, Pixel&& pixel) {
  Rgb8Image img{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const std::array<uint8_t, 3> rgb = pixel(x, y);
      // Pixels are packed by rows without padding: in an image 4 wide, pixel (1, 2) starts at byte
      // (2 * 4 + 1) * 3 = 27.
      std::copy(rgb.begin(), rgb.end(), img.data.begin() + std::ptrdiff_t((size_t(y) * w + x) * 3));
    }
  return img;
}

// Smooth gradient with a distinct colour per quadrant, so orientation errors
// and channel swaps both show.
inline Rgb8Image pattern(uint32_t w, uint32_t h) {
  return painted_rgb(w, h, [w, h](uint32_t x, uint32_t y) {
    // Blue climbs from 40 and stays below 190, so it never wraps: at w = 60, x = 59 it is 40 + 147
    // = 187.
    const bool right = x >= w / 2, bottom = y >= h / 2;
    return std::array<uint8_t, 3>{uint8_t(right ? 220 : 30), uint8_t(bottom ? 200 : 40),
                                  uint8_t(40 + (x * 150) / std::max(w, 1u))};
  });
}

// The defaults, high quality and no chroma subsampling, keep decoded colours near the painted
// ones, which the tight tolerances of the tests rely on.
inline std::vector<uint8_t> make_jpeg(const Rgb8Image& img, int quality = 95, int subsamp = TJSAMP_444) {
  tjhandle h = tjInitCompress();
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  // A null buffer makes TurboJPEG allocate the output itself, so it has to go back through tjFree
  // once copied.
  tjCompress2(h, img.data.data(), int(img.width), int(img.width) * 3, int(img.height), TJPF_RGB, &buf, &size,
              subsamp, quality, 0);
  std::vector<uint8_t> out(buf, buf + size);
  tjFree(buf);
  tjDestroy(h);
  return out;
}

inline std::vector<uint8_t> exif_block(const Exiv2::ExifData& data) {
  Exiv2::Blob blob;
  Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, data);
  return std::vector<uint8_t>(blob.begin(), blob.end());
}

// Dereferences the result of the insertion directly, so the input must be a JPEG that
// insert_exif_app1 accepts.
inline std::vector<uint8_t> with_exif(const std::vector<uint8_t>& jpeg, const Exiv2::ExifData& data) {
  return *image_utils::insert_exif_app1(jpeg, exif_block(data));
}

inline std::vector<uint8_t> with_orientation(const std::vector<uint8_t>& jpeg, uint16_t orientation) {
  Exiv2::ExifData data;
  // The uint16_t type makes Exiv2 store the tag as a SHORT. The value is written as given, with no
  // check that it lies in 1 to 8.
  data["Exif.Image.Orientation"] = orientation;
  return with_exif(jpeg, data);
}

// Inserts APP2 ICC_PROFILE chunks right after SOI: `order` lists the
// 1-based sequence numbers to write, `count` the announced chunk count.
inline std::vector<uint8_t> with_icc_chunks(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& icc,
                                            const std::vector<int>& order, int count) {
  // Rounds up so that `count` chunks cover the whole profile: 10 bytes in 3 chunks gives 4 each,
  // cut as 4, 4 and 2.
  const size_t per = (icc.size() + size_t(count) - 1) / size_t(count);
  std::vector<uint8_t> segs;
  for (int seq : order) {
    // Clamping both ends gives a short last chunk, or an empty one when the sequence number points
    // past the profile.
    const size_t begin = std::min(icc.size(), per * size_t(seq - 1));
    const size_t end = std::min(icc.size(), begin + per);
    // The segment length counts its own two bytes, the 12-byte signature with its NUL, and the
    // sequence and count bytes, but not the FF E2 marker. It has 16 bits, so a chunk can carry at
    // most 65519 profile bytes.
    const size_t len = 2 + 14 + (end - begin);
    const uint8_t head[] = {0xFF, 0xE2, uint8_t(len >> 8), uint8_t(len & 0xFF), 'I', 'C', 'C', '_', 'P', 'R',
                            'O',  'F',  'I', 'L', 'E', 0, uint8_t(seq), uint8_t(count)};
    segs.insert(segs.end(), head, head + sizeof head);
    segs.insert(segs.end(), icc.begin() + std::ptrdiff_t(begin), icc.begin() + std::ptrdiff_t(end));
  }
  // Sized up front: GCC 12 misreads appends to a fresh vector as overreads.
  std::vector<uint8_t> out(jpeg.size() + segs.size());
  // The first two bytes are SOI, which must stay in front. A second call on the result therefore
  // puts its chunks ahead of those of the first.
  std::copy_n(jpeg.begin(), 2, out.begin());
  std::copy(segs.begin(), segs.end(), out.begin() + 2);
  std::copy(jpeg.begin() + 2, jpeg.end(), out.begin() + 2 + std::ptrdiff_t(segs.size()));
  return out;
}

// PNG of 8- or 16-bit RGB or RGBA samples (16-bit given host-endian).
inline std::vector<uint8_t> make_png(uint32_t w, uint32_t h, bool alpha, int depth,
                                     const std::vector<uint8_t>& samples, const std::vector<uint8_t>* icc = nullptr) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = w;
  ihdr.height = h;
  ihdr.bit_depth = uint8_t(depth);
  ihdr.color_type = alpha ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;
  spng_set_ihdr(ctx, &ihdr);
  if (icc) {
    spng_iccp iccp{};
    std::snprintf(iccp.profile_name, sizeof iccp.profile_name, "%s", "embedded");
    iccp.profile_len = icc->size();
    iccp.profile = reinterpret_cast<char*>(const_cast<uint8_t*>(icc->data()));
    spng_set_iccp(ctx, &iccp);
  }
  std::vector<uint8_t> be(samples);
  if (depth == 16)
    for (size_t i = 0; i + 1 < be.size(); i += 2) std::swap(be[i], be[i + 1]);
  spng_encode_image(ctx, be.data(), be.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  size_t size = 0;
  int err = 0;
  // The caller owns the buffer libspng returns, hence the plain free after the copy.
  auto* buf = static_cast<uint8_t*>(spng_get_png_buffer(ctx, &size, &err));
  std::vector<uint8_t> out(buf, buf + size);
  free(buf);
  spng_ctx_free(ctx);
  return out;
}

// Points into img.data, so it is valid only while the image lives and its buffer is not resized.
// The coordinates must lie inside the image.
inline const uint8_t* px(const Rgb8Image& img, uint32_t x, uint32_t y) {
  return &img.data[(size_t(y) * img.width + x) * 3];
}

}  // namespace zv::testing_image
