#pragma once

// What one export carries from stage to stage. It lives for one call and
// is never shared with preview sessions; the record of stages says which
// ran, which are not built yet and passed the image through, and which the
// parameters did not need.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/image/raw/raw_samples.hpp"
#include "portrait_retouching/params/inference_needs.hpp"
#include "portrait_retouching/preview/preview_session.hpp"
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
  // What the stages work on: the faces, the precompute, the 8-bit copy the
  // per-face records come from (stage A releases it), the stage caches.
  retouch_preview::RetouchState retouch = export_retouch_state();
  std::vector<StageRecord> stages;
  // A banded RAW export's 16-bit development, which its bands read.
  std::optional<image_utils::RawSamples> raw_samples;

  static retouch_preview::RetouchState export_retouch_state() {
    retouch_preview::RetouchState r;
    r.export_mode = true;
    return r;
  }

  void record(std::string_view name, StageOutcome outcome);
  // The outcome of the last record of `name`, if any.
  std::optional<StageOutcome> outcome(std::string_view name) const;
};

}  // namespace zv::retouch_export
