#pragma once

#include <libraw/libraw.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/image/raw/raw_samples.hpp"
#include "common/image/working_rgb.hpp"
#include "common/result.hpp"

namespace zv::image_utils {

inline constexpr uint64_t kRawFileSizeLimit = 629145600;  // 600 MiB

// Linear float RGB, width * height * 3 values in 0..1.
struct LinearRgbF32 {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<float> data;
};

// Errors: "无法读取 RAW 文件信息 <path>: …", "RAW 文件过大（N MB），上限 600 MB".
Status check_raw_file_size(const std::string& path);

// The development parameters; `linear` selects ProPhoto output (else sRGB).
void apply_raw_develop_params(libraw_data_t* handle, bool linear);

// Develops to 8-bit sRGB, encodes at 4:2:0 and writes the file (parent
// folders created). Returns the developed width and height.
Result<std::pair<uint32_t, uint32_t>> develop_raw_to_jpeg_file(const std::string& raw_path,
                                                               const std::string& jpeg_path, uint8_t quality);

// True when the file is a JPEG whose every scan decodes to its end: a
// working file cut short by a crash or a full disk is not.
bool jpeg_file_decodes_whole(const std::string& path);

// Linear ProPhoto floats fitted within the maxima (0 = no limit on that
// side); half-size decoding when the target is at most half the sensor.
Result<LinearRgbF32> develop_raw_linear(const std::string& path, uint32_t max_width, uint32_t max_height);

// Triangle resample of linear floats to fit the maxima (copy when it fits).
Result<LinearRgbF32> resize_linear_rgb_f32(uint32_t width, uint32_t height, const std::vector<float>& data,
                                           uint32_t max_width, uint32_t max_height);

// Sensors up to this many pixels are demosaiced by AAHD at full size. AAHD
// holds about 30 bytes a pixel of whole-image planes beside LibRaw's picture
// (2.3 GB at 45 megapixels); AHD, taken above it, works tile by tile.
inline constexpr uint64_t kFineDemosaicMaxPixels = 27'000'000;
bool demosaics_by_tiles(uint32_t sensor_width, uint32_t sensor_height);

// The fitted size of step 3 of the linear development.
std::pair<uint32_t, uint32_t> raw_fit_size(uint32_t width, uint32_t height, uint32_t max_width,
                                           uint32_t max_height);

Result<WorkingRgb> raw_to_working_rgb(const std::string& path, uint32_t max_side);

// 8-bit sRGB through the working image, no larger than max_side. A small
// picture (at most kSmallRawPictureSide) of a file whose preview is being
// developed by develop_raw_working_and_rgb8 at that moment waits for that
// development and is reduced from it.
inline constexpr uint32_t kSmallRawPictureSide = 1024;
// Whether a preview development of the file is under way.
bool raw_preview_developing(const std::string& path);
// Whether a small picture of the file develops on its own, which a preview
// development of the file beginning meanwhile stops and then serves.
bool raw_small_picture_developing(const std::string& path);
Result<Rgb8Image> decode_raw_to_rgb8(const std::string& path, uint32_t max_side);

// The same development as the working image and its 8-bit sRGB together,
// made row by row in one pass: raw_to_working_rgb and its to_srgb8 without
// the 16-bit copy of the whole picture and the second pass over it. `twin`,
// when given, gets a second copy of both, written in the same pass: for a
// caller that keeps one and hands the other on. `rgba`, when given, gets
// the 8-bit picture as RGBA with alpha 255 after kRawRgbaFront free bytes
// (a reply's header), written in the same pass where LibRaw's picture is
// read where it lies; else it is left empty.
inline constexpr std::size_t kRawRgbaFront = 8;
// A set `stop` ends it at LibRaw's next stage, as a failure.
Result<std::pair<WorkingRgb, Rgb8Image>> develop_raw_working_and_rgb8(
    const std::string& path, uint32_t max_side, std::pair<WorkingRgb, Rgb8Image>* twin = nullptr,
    std::vector<uint8_t>* rgba = nullptr, const std::atomic<bool>* stop = nullptr);

// The full-size development as 16-bit samples and its 8-bit sRGB, LibRaw's
// sensor samples released and its picture packed where it lies: for an
// export too large to hold whole.
struct RawSamplesAndRgb8 {
  RawSamples raw;
  Rgb8Image rgb8;
};
Result<RawSamplesAndRgb8> develop_raw_samples(const std::string& path);

// Developed preview JPEG (max_side 0 means 2048); only colour space 0.
Result<std::vector<uint8_t>> decode_camera_raw_preview_jpeg(const std::string& path, uint32_t max_side,
                                                            uint8_t quality, int32_t preview_color_space);

// The thumbnail just unpacked on the handle as JPEG bytes, if usable: a
// stored JPEG byte for byte, an 8-bit RGB bitmap encoded at quality 80.
std::optional<std::vector<uint8_t>> thumbnail_to_jpeg_bytes(libraw_data_t* handle);

// Upright output size LibRaw would develop, without developing.
Result<std::pair<uint32_t, uint32_t>> raw_logical_size(const std::string& path);

// The same size from the file's header alone, without unpacking the mosaic
// (the sizes are known once the file is opened): for a caller that develops
// the file next and would otherwise unpack it twice.
Result<std::pair<uint32_t, uint32_t>> raw_header_size(const std::string& path);

}  // namespace zv::image_utils
