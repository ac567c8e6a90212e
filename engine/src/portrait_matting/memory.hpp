#pragma once

// The matting memory guard: the peak memory of one matting run estimated
// from the pixel count alone, against a safe budget derived from the
// machine's memory at that moment. A refused photo is never decoded.

#include <cstdint>
#include <functional>
#include <string>

#include "common/result.hpp"

namespace zv::portrait_matting {

inline constexpr const char* kMemoryLogTarget = "zorvik_ai_native::portrait_matting::memory";
inline constexpr const char* kInsufficientMemoryCode = "PORTRAIT_MATTING_INSUFFICIENT_MEMORY";

// Peak bytes a photo pixel costs a matting run. Measured on operations 94
// and 95 at 12 to 48 megapixels when the postprocess still held full-size
// working planes (44 bytes a pixel): 49 bytes a pixel of heap (heaptrack),
// 49 to 52 of resident rise. It now streams its planes in rows, so the
// figure is a bound above today's peak.
inline constexpr uint64_t kPeakBytesPerPixel = 56;

// What the budget is computed from; every figure in bytes, 0 when unknown.
struct MattingMemoryFacts {
  uint64_t available_bytes = 0;
  uint64_t total_bytes = 0;
  bool gpu_enabled = false;
};

// The budget for these facts; pure.
uint64_t matting_memory_budget_for(const MattingMemoryFacts& facts);
// The budget of this machine now. Never fails.
uint64_t matting_memory_budget();
// Available physical memory now (0 when unknown), for the refusal texts.
uint64_t matting_available_memory();

// width × height × kPeakBytesPerPixel, saturating.
uint64_t matting_peak_bytes(uint32_t width, uint32_t height);

// Passes when the estimated peak is at most the budget. Errors:
// "无效图片尺寸: <w>x<h>" for a zero side (no memory figure is read), and
// "PORTRAIT_MATTING_INSUFFICIENT_MEMORY: size=<w>x<h> peak_bytes=<p>
// budget_bytes=<b> available_bytes=<a>" (a warning is logged first).
Status check_matting_memory(uint32_t width, uint32_t height);

// The refusal text: the code, ": size=", `sizes`, then the three byte counts.
Error insufficient_memory_error(const std::string& sizes, uint64_t peak, uint64_t budget, uint64_t available);

// Tests only: the facts the functions above read (empty restores the
// machine's: /proc/meminfo under the cgroup limit, the total, the GPU switch).
void testing_set_memory_facts(std::function<MattingMemoryFacts()> reader);

}  // namespace zv::portrait_matting
