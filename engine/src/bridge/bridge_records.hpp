#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zv::bridge {

// Records that only the result builders write; fields in wire order.

struct ImageDimensions {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// A region crop written to JPEG: the region actually cut (x, y, width,
// height in logical pixels) and the JPEG's pixel size.
struct GprCropRegionJpegResult {
  double x = 0, y = 0, width = 0, height = 0;
  std::uint32_t jpeg_width = 0;
  std::uint32_t jpeg_height = 0;
};

struct SpSmartPickAnalysisOutput {
  bool flags[4] = {false, false, false, false};
  std::uint64_t value = 0;
};

struct OgpInpaintFusionRoiResult {
  std::vector<std::uint8_t> jpeg;
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
  bool flag = false;
};

struct OgpAiInpaintCropContext {
  double values[9] = {};  // two rectangles of four values, then the upload scale
  std::uint32_t upload_width = 0;
  std::uint32_t upload_height = 0;
  std::uint32_t output_width = 0;
  std::uint32_t output_height = 0;
};

struct OgpAiInpaintUploadResult {
  std::vector<std::uint8_t> first;
  std::vector<std::uint8_t> second;
  OgpAiInpaintCropContext context;
  std::vector<std::uint8_t> third;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct BatchCompressResult {
  bool first_flag = false;
  bool second_flag = false;
  std::string first_text;
  std::optional<std::string> optional_text;
  std::string last_text;
  std::uint64_t first_count = 0;
  std::uint64_t second_count = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct OnnxGpuInferFailReport {
  std::string model_id;
  std::string execution_provider;
  std::string phase;
  std::string error_detail;
};

struct PsdTemplateSlot {
  std::uint32_t index = 0;
  std::string name;
  float x = 0, y = 0, width = 0, height = 0;
  std::vector<std::uint8_t> mask;
};

struct PsdTemplateParseResult {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<PsdTemplateSlot> slots;
  std::vector<std::uint8_t> preview;
};

// The progress item of most long operations.
struct ClusterProgress {
  std::string stage;
  std::uint64_t current = 0;
  std::uint64_t total = 0;
  double fraction = 0;
  std::string message;
};

struct OgpImportImageProgress {
  std::string image_path;
  std::string stage;
  std::string message;
  double fraction = 0;
  std::uint32_t first_counter = 0;
  std::uint32_t second_counter = 0;
};

}  // namespace zv::bridge
