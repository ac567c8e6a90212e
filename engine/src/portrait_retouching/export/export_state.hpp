#pragma once

// What one export carries from stage to stage. It lives for one call and
// is never shared with preview sessions; the record of stages says which
// ran, which are not built yet and passed the image through, and which the
// parameters did not need.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "portrait_retouching/params/inference_needs.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::retouch_export {

inline constexpr const char* kExecutorTarget = "zorvik_ai_native::portrait_retouching::orchestration::pipeline::executor";

enum class StageOutcome { Ran, PassedThrough, NotNeeded };

struct StageRecord {
  std::string name;
  StageOutcome outcome;
};

struct ExportState {
  bridge::PortraitRetouchParams params;  // sanitized
  params::InferenceNeeds needs;
  std::vector<bridge::FaceDetection> faces;
  std::optional<Rgb8Image> export_source_rgb;  // per-face crops come from it; stage A releases it
  bool export_mode = true;
  std::vector<StageRecord> stages;

  void record(std::string_view name, StageOutcome outcome);
  // The outcome of the last record of `name`, if any.
  std::optional<StageOutcome> outcome(std::string_view name) const;
};

}  // namespace zv::retouch_export
