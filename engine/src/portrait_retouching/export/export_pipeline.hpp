#pragma once

// One retouch export: decode at export size, run only the analyses the
// parameters need, the stages once, convert to 8 bits, frame and write.
// Keeps nothing between calls and never touches preview sessions.

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "portrait_retouching/export/export_geometry.hpp"
#include "portrait_retouching/export/export_memory_plan.hpp"
#include "portrait_retouching/export/export_state.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::retouch_export {

// The longest side of a picture exported as a thumbnail: no blemish is
// searched for in it.
inline constexpr uint32_t kThumbnailLongSide = 320;

struct ExportRequest {
  std::string source_path;
  std::string output_path;
  bridge::PortraitRetouchParams params;  // raw; sanitized on a copy
  ExportCrop crop;
  uint32_t max_long_side = 0;  // 0 keeps the photo's size
  uint32_t jpeg_quality = 95;  // 0 -> 1, above 100 -> 100
  // What the export may hold resident with the process's own memory; a
  // photo that would need more runs in bands (export_memory_plan.hpp).
  uint64_t memory_budget_bytes = kExportMemoryBudgetBytes;
  uint32_t band_rows = 0;  // when not 0 and the plan is banded, the band height instead of the plan's
};

struct ExportOutcome {
  std::string final_path;            // a camera RAW output name ends in .jpg
  std::vector<StageRecord> stages;   // in the order the export reached them
  ExportPlan plan;                   // as the export last fitted it
};

// Errors, each ending the export with nothing written: the decoder's text
// (RAW development, read, format, the 512 MiB decode cap), the model check's
// ("portrait_generator 未加载"), "人脸检测模型未加载" or the detector's error
// when faces are needed, a stage's error, the encoder's or the writer's
// (then an earlier file at the final path is kept).
Result<ExportOutcome> export_retouched_image(const ExportRequest& request);

}  // namespace zv::retouch_export
