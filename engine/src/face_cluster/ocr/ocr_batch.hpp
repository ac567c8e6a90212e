#pragma once

// Text recognition of many photos: one JSON array text per photo, with
// progress, and the slot that keeps the last batch for the take operation.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace zv::ocr {

// Called with (done, total); on the parallel path from pool threads, one
// call at a time.
using BatchProgress = std::function<void(uint32_t done, uint32_t total)>;

// One JSON text per path, in input order. Photos run in parallel over the
// lane's pipelines when it holds two or more and there is more than one
// photo, else one after another. The first failed photo (in input order)
// fails the whole batch; on the sequential path later photos are not read.
// Posts (0, total) first, then one post per finished photo.
Result<std::vector<std::string>> detect_batch(const std::vector<std::string>& paths, bool fast,
                                              const BatchProgress& progress);

// The batch with progress: as detect_batch, then the list replaces what
// the slot held. An empty list posts nothing and stores an empty list.
Result<std::vector<std::string>> detect_batch_and_store(const std::vector<std::string>& paths, bool fast,
                                                        const BatchProgress& progress);

// Takes the stored list out; "no OCR batch result" when there is none.
Result<std::vector<std::string>> take_last_batch();

}  // namespace zv::ocr
