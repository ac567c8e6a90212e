#pragma once

// How many runs of one model's session may go side by side: the photo
// workers of a face batch and of smart pick's import wait on the face
// detector's one run at a time for most of their time. Each extra run
// takes the model's working memory once more, so the count comes from what
// a run takes and the room the day's memory bound leaves, never more than
// the processors can carry.

#include <cstdint>
#include <string_view>

namespace zv::runs_at_once {

// The memory that the extra runs of one model may take at once: the day's
// bound of 1.5 GB less the day's peak of about 1,000 MiB with every model
// running one at a time.
inline constexpr uint64_t kSideBySideBytes = uint64_t(512) << 20;

// What the machine offers; tests hand in their own.
struct Facts {
  uint64_t available_bytes = 0;  // 0 when unknown
  unsigned processors = 1;
};

// The bytes one run of `model_id` takes beyond its session, measured; 0 for
// a model that runs one at a time.
uint64_t run_bytes(std::string_view model_id);

// The processors one run keeps busy: 4 for most, as a run spreads over the
// shared pool; 2 for the blemish search, whose thousand small steps run
// mostly on one.
unsigned run_processors(std::string_view model_id);

// 1 + as many extra runs as fit in the side-by-side memory and in an eighth
// of the memory available now, at most one per run_processors of the
// processors beyond the first run's; 1 for a model not measured.
unsigned for_model(std::string_view model_id, const Facts& facts);
// The same for this machine now.
unsigned for_model(std::string_view model_id);

}  // namespace zv::runs_at_once
