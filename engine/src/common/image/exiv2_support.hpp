#pragma once

#include <exiv2/exiv2.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zv::image_utils {

// Once per process: XMP parser set up for use from many threads, library
// warnings muted (failures come back as values instead).
void ensure_exiv2_ready();

// EXIF of an image held in memory or on disk; none when the container is
// unknown, unreadable or carries no EXIF. Never throws.
std::optional<Exiv2::ExifData> read_exif_from_memory(std::span<const uint8_t> bytes);
std::optional<Exiv2::ExifData> read_exif_from_file(const std::string& path);

// First SHORT value of a key; none when absent or of another type.
std::optional<uint16_t> exif_short(const Exiv2::ExifData& exif, const char* key);

}  // namespace zv::image_utils
