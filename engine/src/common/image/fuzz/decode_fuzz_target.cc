// libFuzzer target over the in-memory decoders: TurboJPEG with colour
// management, libspng, the general codec of every format, and the header
// and EXIF readers. Built and run by decode_fuzz_test.cpp.
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/image/decode_budget.hpp"
#include "common/image/file_bytes.hpp"
#include "common/image/general_codec.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/image_format.hpp"
#include "common/image/jpeg_color.hpp"
#include "common/image/png_decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zv::image_utils;
  static const bool once = [] {
    testing_set_decode_budget(256ull << 20);
    return true;
  }();
  (void)once;
  const std::span<const uint8_t> bytes(data, size);
  if (const auto soi = find_jpeg_soi(bytes)) {
    const auto jpeg = bytes.subspan(*soi);
    (void)decode_jpeg_bytes_srgb(jpeg);
    (void)zv::jpeg_color::gather_icc_profile(jpeg);
  }
  (void)decode_png_rgb8(bytes);
  if (const auto format = detect_image_format("fuzz.bin", bytes)) {
    (void)general_dimensions(bytes, *format);
    (void)general_decode(bytes, *format);
  }
  (void)general_orientation(bytes);
  return 0;
}
