// libFuzzer target over the in-memory decoders: TurboJPEG with colour
// management, libspng, the general codec of every format, and the header
// and EXIF readers, and the PSD reader with its renderer. Built and run by
// decode_fuzz_test.cpp.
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
#include "common/image/psd_reader.hpp"
#include "common/image/psd_render.hpp"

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
  // Small documents only: rendering a large one is slow, not unsafe.
  if (auto psd = zv::psd::read_document(bytes); psd && uint64_t(psd->width) * psd->height <= 4096) {
    (void)zv::psd::composite_rgba(*psd);
    std::vector<size_t> all(psd->layer_section.layers.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = i;
    (void)zv::psd::flatten_layers(*psd, all);
  }
  return 0;
}
