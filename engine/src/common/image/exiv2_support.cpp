/*
 * Wraps Exiv2 reading so that failures come back as an empty optional. Both readers prepare the
 * library first, then share read_exif for whatever container was opened; exceptions from opening
 * or parsing end in their catch blocks.
 */
#include "common/image/exiv2_support.hpp"

#include <mutex>

namespace zv::image_utils {

void ensure_exiv2_ready() {
  static std::once_flag once;
  std::call_once(once, [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize();
  });
}

namespace {

std::optional<Exiv2::ExifData> read_exif(Exiv2::Image::AutoPtr image) {
  if (image.get() == nullptr) return std::nullopt;
  image->readMetadata();
  const Exiv2::ExifData& exif = image->exifData();
  if (exif.empty()) return std::nullopt;
  // Returns a copy, since the reference points into the image object, which is destroyed on
  // return.
  return exif;
}

}  // namespace

std::optional<Exiv2::ExifData> read_exif_from_memory(std::span<const uint8_t> bytes) {
  ensure_exiv2_ready();
  if (bytes.empty() || bytes.size() > size_t(LONG_MAX)) return std::nullopt;
  try {
    return read_exif(Exiv2::ImageFactory::open(bytes.data(), long(bytes.size())));
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<Exiv2::ExifData> read_exif_from_file(const std::string& path) {
  ensure_exiv2_ready();
  try {
    return read_exif(Exiv2::ImageFactory::open(path, false));
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<uint16_t> exif_short(const Exiv2::ExifData& exif, const char* key) {
  try {
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    // The type must match exactly: a size stored as LONG, as rebuild_exif writes it, gives none
    // here even when its value would fit 16 bits.
    if (it == exif.end() || it->typeId() != Exiv2::unsignedShort || it->count() == 0) return std::nullopt;
    return uint16_t(it->toLong(0));
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace zv::image_utils
