#pragma once

#include <cstdint>

#include "common/result.hpp"

namespace zv::image_utils {

// The code of the refusal below: a size the machine cannot hold, not a
// damaged file.
inline constexpr const char* kDecodeBudgetCode = "decode_budget";
// A file no decoder claims, said in the engine's own words.
inline constexpr const char* kUnknownFormatCode = "unknown_format";

// Refuses a decode whose pixel buffer (width x height x bytes_per_pixel)
// could not be held in memory, before anything is allocated: above half the
// machine's physical memory or 16 GiB, whichever is smaller.
Status check_decode_budget(uint64_t width, uint64_t height, uint64_t bytes_per_pixel);

// Fuzzing and tests only: replaces the budget (0 restores the default).
void testing_set_decode_budget(uint64_t bytes);

}  // namespace zv::image_utils
