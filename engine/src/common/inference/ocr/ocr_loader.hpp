#pragma once

// Loading of the text-recognition models: a server lane and a mobile lane of
// detection/recognition pipelines, and the light OcrLite engine built on
// demand from the stored configuration.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/inference/model_handle.hpp"
#include "common/inference/ocr/ocr_nets.hpp"
#include "common/result.hpp"

namespace zv {

struct OcrLiteConfig {
  std::string det_server_path, det_mobile_path, cls_path, rec_server_path, rec_mobile_path;
  std::string det_server_entry, det_mobile_entry, cls_entry, rec_server_entry, rec_mobile_entry;
};

namespace api {
// Operation `load_ocr`: trims the entry names, skips when loaded, trims the
// working set afterwards.
Status load_ocr(OcrLiteConfig config);
}  // namespace api

namespace model_registry {

Status load_ocr(const OcrLiteConfig& config);
std::optional<std::vector<std::shared_ptr<DetRecPipeline>>> ocr_engines(bool fast);
Result<OcrLiteConfig> ocr_lite_config();
Result<std::shared_ptr<OcrLite>> load_ocr_lite(const std::string& det_path, const std::string& cls_path,
                                               const std::string& rec_path, const std::string& det_entry,
                                               const std::string& cls_entry, const std::string& rec_entry);
Result<std::shared_ptr<LockedOcrLite>> get_or_load_ocr_lite(bool fast);
void release_ocr();
// Empties both lanes (each under its lock), keeping the configuration.
void clear_ocr_lanes();
// Round-robin positions of the recognition stage (fast and normal requests).
std::atomic<uint64_t>& ocr_round_robin(bool fast);

}  // namespace model_registry
}  // namespace zv
