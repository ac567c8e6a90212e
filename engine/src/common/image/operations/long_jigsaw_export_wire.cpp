// Bridge entries of the long strip export and of taking its JPEG.

#include <algorithm>

#include "api/operation_registry.hpp"
#include "common/image/operations/long_jigsaw_export.hpp"

namespace {

using zv::bridge::ClusterProgress;
using zv::bridge::LongJigsawExportItem;
using zv::bridge::ProgressSink;

zv::Status export_long_jigsaw(std::vector<LongJigsawExportItem> items, int32_t mode, float border, float spacing,
                              float shadow, int32_t background_argb, std::optional<uint32_t> target_base,
                              uint8_t quality, bool subsample, ProgressSink<ClusterProgress> sink) {
  // The values fill Request by position, so their order must follow its fields.
  const zv::long_jigsaw_export::Request request{std::move(items), mode,        border,  spacing,  shadow,
                                                background_argb,  target_base, quality, subsample};
  // Counted from the request, because the parameter has been moved from by now.
  const uint64_t total = request.items.size();
  // Both callbacks hold references to locals of this function, so they may be called only until
  // the export returns.
  return zv::long_jigsaw_export::export_into_slot(
      request,
      [&](uint64_t k, uint64_t n) {
        // The fraction for photo 1 of 2 is 0.5; the cap keeps it from passing 1.
        sink.post({"jigsaw_export", k, n, std::min(1.0, double(k) / double(n)),
                   "正在合并图片 " + std::to_string(k) + "/" + std::to_string(n)});
      },
      [&](size_t item, const std::string&, const std::string& reason) {
        // The first photo, item 0, is reported as 1.
        sink.post({zv::long_jigsaw_export::kSkippedStage, item + 1, total, 0.0, reason});
      });
}

}  // namespace

ZV_OPERATION_WORK(image_utils_export_long_jigsaw_jpeg_with_progress, export_long_jigsaw);
// Needs a successful export first, and a second take without a new one fails.
ZV_OPERATION_WORK(image_utils_take_long_jigsaw_export_result, zv::long_jigsaw_export::take_result);
