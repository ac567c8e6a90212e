#pragma once

// Compression of one photo for the batch tool: to a long edge, or as close
// below a target file size as the search can get.

#include <cstdint>
#include <string>
#include <vector>

#include "bridge/bridge_records.hpp"
#include "common/image/decoded_image.hpp"
#include "common/result.hpp"

namespace zv::compress {

// Chroma modes of the search, as TurboJPEG codes.
inline constexpr uint32_t kChroma422 = 1;
inline constexpr uint32_t kChroma420 = 2;

// v rounded half away from zero, saturated to 0..UINT32_MAX.
uint32_t nearest_u32(double v);

// The first guess of the target-size search for a photo of long edge M and
// O bytes aiming at g bytes.
struct FirstGuess {
  uint8_t quality = 0;
  uint32_t chroma = 0;
  uint32_t long_edge = 0;
};
FirstGuess first_guess(uint64_t original_bytes, uint64_t target_bytes, uint32_t long_edge);

// Long edges of the first pass, largest first, duplicates removed.
std::vector<uint32_t> first_pass_edges(uint64_t original_bytes, uint64_t target_bytes, uint32_t long_edge);

// Long edges of the second pass, ascending: grown from the best fit's edge,
// or (fit_edge 0, nothing fitted) around the first guess.
std::vector<uint32_t> second_pass_edges(uint32_t fit_edge, uint32_t first_guess_edge, uint32_t long_edge);

// The working long edge L of a photo of long edge M.
uint32_t working_long_edge(uint32_t M, uint32_t max_long_edge, uint32_t min_long_edge, uint64_t original_bytes,
                           uint64_t target_bytes);

// Score of a fitting candidate of the fixed-quality search.
double candidate_score(uint64_t target, uint64_t size, uint8_t quality, uint32_t chroma, uint32_t long_edge,
                       uint32_t base_long_edge);

// The output path: stem.ext, then stem_1.ext … stem_100000.ext, never an
// existing file nor the input itself.
std::string free_output_path(const std::string& input_path, const std::string& output_dir, bool png);

// The image in its own layout as PNG (RGBA kept, other layouts as RGB).
Result<std::vector<uint8_t>> encode_png_bytes(const DecodedImage& image);

Result<bridge::BatchCompressResult> compress_tool_image(const std::string& input_path, const std::string& output_dir,
                                                        uint32_t max_long_edge, uint32_t min_long_edge,
                                                        uint8_t quality, uint64_t target_bytes);

}  // namespace zv::compress
