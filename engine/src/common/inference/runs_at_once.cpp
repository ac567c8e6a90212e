#include "common/inference/runs_at_once.hpp"

#include <algorithm>

#include "common/system/memory_status.hpp"
#include "common/system/system_info.hpp"

namespace zv::runs_at_once {

uint64_t run_bytes(std::string_view model_id) {
  constexpr uint64_t kMiB = uint64_t(1) << 20;
  // One 640 x 640 detection with the arena off: the rise of the resident
  // memory over the run.
  if (model_id == "face_detection") return 440 * kMiB;
  // One 768 x 768 blemish search with the arena and the pattern off.
  if (model_id == "flaw_detection") return 390 * kMiB;
  // One 512 x 512 smoothing layer: a group photo's faces run side by side.
  if (model_id == "portrait_generator") return 96 * kMiB;
  return 0;
}

unsigned run_processors(std::string_view model_id) {
  return model_id == "flaw_detection" || model_id == "portrait_generator" ? 2 : 4;
}

unsigned for_model(std::string_view model_id, const Facts& facts) {
  const uint64_t each = run_bytes(model_id);
  if (each == 0) return 1;
  uint64_t room = kSideBySideBytes;
  if (facts.available_bytes > 0) room = std::min(room, facts.available_bytes / 8);
  const uint64_t by_memory = room / each;
  const uint64_t by_processors = facts.processors / run_processors(model_id);
  return 1 + unsigned(std::min(by_memory, by_processors > 0 ? by_processors - 1 : 0));
}

unsigned for_model(std::string_view model_id) {
  return for_model(model_id, Facts{system::available_physical_memory(), system::logical_processor_count()});
}

}  // namespace zv::runs_at_once
