#pragma once

// JPEGs stored in CMYK or YCCK, as print workflows and some stock photos
// write them. TurboJPEG decodes them to CMYK only; the ink values are then
// taken to sRGB through the file's embedded CMYK profile, or by the plain
// subtractive conversion when there is none. Files with Adobe's marker
// store inverted inks (0 = full ink), as Adobe's applications write them.

#include <turbojpeg.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace zv::image_utils {

// TurboJPEG's colour space of the frame is CMYK or YCCK.
bool is_cmyk_colorspace(int tj_colorspace);

// True when an APP14 "Adobe" segment appears before the first scan.
bool jpeg_has_adobe_marker(std::span<const uint8_t> jpeg);

// Decodes a CMYK or YCCK JPEG at width × height (a scale TurboJPEG offers)
// to packed sRGB bytes. Errors are TurboJPEG's text prefixed with `what`.
Result<std::vector<uint8_t>> decompress_cmyk_to_rgb(tjhandle handle, std::span<const uint8_t> jpeg, int width,
                                                    int height, const std::string& what);

// The plain conversion of `pixels` CMYK quadruplets into RGB triplets.
void plain_cmyk_to_rgb(const uint8_t* cmyk, uint8_t* rgb, size_t pixels, bool inverted);

}  // namespace zv::image_utils
