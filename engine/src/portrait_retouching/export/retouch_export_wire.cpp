// The retouch export as a bridge operation: the decoded record and export
// options go to the pipeline. The reply is the written file's path, not a
// fixed "Portrait retouching completed": a camera RAW is written as a JPEG
// beside the asked-for name, and the application records the file that
// actually exists. Beside it goes what kept the export over its memory
// budget, for the user to read.
#include "api/operation_registry.hpp"
#include "portrait_retouching/export/export_pipeline.hpp"

namespace zv::retouch_export {

namespace {

Result<bridge::RetouchExportResult> retouch_portrait_image(std::string source_path, std::string output_path,
                                           bridge::PortraitRetouchParams params, double crop_left, double crop_top,
                                           double crop_right, double crop_bottom, double crop_angle, bool flip_h,
                                           bool flip_v, int32_t rotation90, uint32_t max_long_side,
                                           uint32_t jpeg_quality) {
  ExportRequest request;
  request.source_path = std::move(source_path);
  request.output_path = std::move(output_path);
  request.params = std::move(params);
  request.crop = ExportCrop{crop_left, crop_top, crop_right, crop_bottom, crop_angle, flip_h, flip_v, rotation90};
  request.max_long_side = max_long_side;
  request.jpeg_quality = jpeg_quality;
  auto outcome = export_retouched_image(request);
  if (!outcome) return outcome.error();
  return bridge::RetouchExportResult{std::move(outcome->final_path), over_budget_note(outcome->plan)};
}

}  // namespace

}  // namespace zv::retouch_export

ZV_OPERATION_WORK(retouch_portrait_image, zv::retouch_export::retouch_portrait_image);
