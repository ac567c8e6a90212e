/*
 * Enlarges a picture in horizontal strips, each cut into overlapping tiles, so that the network's
 * memory need follows the tile and not the picture. upscale_in_strips sets the strip height from
 * the free memory, refuses a run that can't fit, then takes the strips from top to bottom. For
 * each it tries the tile sizes in the order choose_sr_tile_sizes gives, moving on only when
 * is_out_of_memory_error says memory was the cause. A finished strip is faded into the rows the
 * one before it left in the output, so the strips can't be reordered.
 */
#include "super_resolution/resolution.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cmath>
#include <new>
#include <string>

#include "common/log/log.hpp"
#include "common/system/memory_status.hpp"
#include "super_resolution/sr_tile_run.hpp"
#include "super_resolution/sr_tiles.hpp"

namespace zv::super_resolution {

namespace {

// Kept from largest to smallest: the choice below preserves this order. The 256 at the end is also
// written out in choose_sr_tile_sizes and upscale_in_strips as the smallest size, so they change
// together.
constexpr std::array<uint32_t, 10> kTileCandidates = {2048, 1536, 1280, 1024, 896, 768, 640, 512, 384, 256};
constexpr uint64_t kUnknownTileBudget = 800'000'000;
constexpr uint64_t kTileLimitCeiling = 2'000'000'000;
constexpr uint64_t kUnknownBandBudget = 200'000'000;
constexpr uint32_t kBandMin = 128;
constexpr uint32_t kBandMax = 512;

std::atomic<uint64_t> g_tile_byte_limit{0};  // 0: none

// An overflow stays at the maximum and so compares as too large, where a wrapped product could
// pass as a small one.
uint64_t sr_mul_saturating(uint64_t a, uint64_t b) {
  if (a != 0 && b > UINT64_MAX / a) return UINT64_MAX;
  return a * b;
}

// Input and output bytes of a square tile: for t = 256 and f = 4, 786,432 + 12,582,912 =
// 13,369,344.
uint64_t sr_tile_cost(uint64_t t, uint64_t f) {
  const uint64_t in = sr_mul_saturating(12, sr_mul_saturating(t, t));
  const uint64_t tf = sr_mul_saturating(t, f);
  const uint64_t out = sr_mul_saturating(12, sr_mul_saturating(tf, tf));
  return in > UINT64_MAX - out ? UINT64_MAX : in + out;
}

std::string sr_lower(std::string_view text) {
  std::string s(text);
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// The cast matters for the bytes of Chinese text: a negative char is outside what isalnum accepts.
bool sr_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// `word` (lower case) in `text` (lower case) with no word character on
// either side.
bool sr_has_word(const std::string& text, std::string_view word) {
  // A hit inside a longer word is passed over and the search goes on one character later, so
  // "zoom" does not count as "oom" but "zoom: oom" does.
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const bool left = at == 0 || !sr_word_char(text[at - 1]);
    const size_t end = at + word.size();
    const bool right = end >= text.size() || !sr_word_char(text[end]);
    if (left && right) return true;
  }
  return false;
}

// The last two tests take their words in either order and any distance apart, since "allocate" or
// "memory" alone would be too weak a sign.
bool sr_memory_words(const std::string& text) {
  for (std::string_view w : {"out of memory", "oom", "failed to allocate", "allocation failed", "not enough memory",
                             "memory allocation", "resource exhausted"}) {
    if (sr_has_word(text, w)) return true;
  }
  if (sr_has_word(text, "dml") && sr_has_word(text, "allocate")) return true;
  return sr_has_word(text, "directml") && sr_has_word(text, "memory");
}

std::string sr_progress_part(uint32_t k, uint32_t n) {
  return n < 2 ? std::string("正在超分") : "处理第 " + std::to_string(k + 1) + "/" + std::to_string(n) + " 部分";
}

double sr_strip_fraction(double v) { return std::clamp(v, 0.0, 0.95); }

// Stands in for a failed allocation when a limit is set. The error carries the out-of-memory code,
// so the strip is retried at another size just as after a real failure. A tile of exactly the
// limit passes.
std::optional<Error> sr_refused_tile(uint32_t tw, uint32_t th, uint32_t f) {
  const uint64_t limit = g_tile_byte_limit.load();
  if (limit == 0) return std::nullopt;
  const uint64_t px = uint64_t(tw) * th;
  const uint64_t bytes = sr_mul_saturating(12, px) + sr_mul_saturating(12 * uint64_t(f) * f, px);
  if (bytes <= limit) return std::nullopt;
  return make_error("failed to allocate " + std::to_string(bytes) + " bytes for a tile", std::string(kOutOfMemoryCode));
}

// Each attempt fills exactly one of the two; the caller reads the error without a check when there
// is no result.
struct SrStripAttempt {
  std::optional<Rgb8Image> result;
  std::optional<Error> error;
};

// One try at a strip with tiles of side t. The accumulator lives only here, so a failure at any
// tile drops the whole strip's work and the next size starts from nothing.
SrStripAttempt sr_strip_attempt(const ModelHandle& handle, const Rgb8Image& strip, uint32_t t, uint32_t f,
                              uint32_t y_k, uint32_t full_w, uint32_t full_h, uint32_t k, uint32_t n,
                              const SrProgress& progress) {
  // Carries no out-of-memory code, so it ends the run and starts no retry.
  if (t < 33) return {std::nullopt, make_error("tile_lr=" + std::to_string(t) + " 过小")};
  const uint32_t rows = strip.height;
  const double o = double(k) / n;
  try {
    TileAccumulator acc(f * strip.width, f * rows);
    const std::vector<uint32_t> xs = sr_tile_starts(strip.width, t, kStripOverlap);
    const std::vector<uint32_t> ys = sr_tile_starts(rows, t, kStripOverlap);
    const size_t total = std::max<size_t>(xs.size() * ys.size(), 1);
    size_t done = 0;
    for (uint32_t y0 : ys) {
      for (uint32_t x0 : xs) {
        const uint32_t th = std::max<uint32_t>(std::min(rows - y0, t), 1);
        const uint32_t tw = std::max<uint32_t>(std::min(strip.width - x0, t), 1);
        if (auto refused = sr_refused_tile(tw, th, f)) return {std::nullopt, *refused};
        Rgb8Image tile = crop(strip, x0, y0, tw, th);
        auto out = upscale_tiled(*handle.slot, handle.scale, tile, f, tw, th);
        if (!out) return {std::nullopt, out.error()};
        ++done;
        if (progress) {
          // Tiles fill 88 % of a strip's share and the merge below takes it to 92 %. For the
          // second of two strips, the last tile reports (0.88 × 0.5 + 0.5) × 0.9 + 0.05 = 0.896
          // and the merge 0.914.
          const double part = std::clamp(double(done) / double(total) * 0.88, 0.0, 1.0);
          progress(sr_strip_fraction((part * (1.0 / n) + o) * 0.9 + 0.05),
                   "超分中 " + std::to_string(done) + "/" + std::to_string(total));
        }
        // The first pair of offsets is in enlarged pixels within the strip; the second is in input
        // pixels within the whole picture, hence y_k.
        accumulate_tile_weighted(acc, *out, f * x0, f * y0, kStripOverlap * f, x0, y_k + y0, tw, th, full_w, full_h);
      }
    }
    if (progress) progress(sr_strip_fraction(((1.0 / n) * 0.92 + o) * 0.9 + 0.05), "正在合成图像");
    Rgb8Image merged = finalize_acc_to_rgb(acc);
    log::debug(kStripLogTarget, "条带超分 tile_lr=" + std::to_string(t) + " y_base=" + std::to_string(y_k));
    return {std::move(merged), std::nullopt};
  } catch (const std::bad_alloc&) {
    return {std::nullopt, make_error("out of memory: tile_lr=" + std::to_string(t), std::string(kOutOfMemoryCode))};
  }
}

}  // namespace

// Returns all candidates, those within the memory limit first and the others after them, each
// group from large to small. The budget is 30 % of the free memory, or a fixed sum when that is
// unknown (0).
std::vector<uint32_t> choose_sr_tile_sizes(uint32_t factor, const SrTilePlan& plan) {
  const uint64_t budget = plan.available > 0 ? sr_mul_saturating(plan.available, 30) / 100 : kUnknownTileBudget;
  // The larger of two estimates: four times the plain tile bytes, and the network's figure for the
  // tile as clipped to the strip. A strip side of 0 means not known, so no clipping.
  const auto cost = [&](uint32_t t) {
    const uint32_t tw = plan.strip_width ? std::min(t, plan.strip_width) : t;
    const uint32_t th = plan.strip_rows ? std::min(t, plan.strip_rows) : t;
    return std::max(sr_mul_saturating(4, sr_tile_cost(t, factor)), sr_tile_bytes(tw, th, factor, plan.network));
  };
  const uint64_t min = cost(256);
  // The lower bound is the cost of a 256 tile, so a small budget still leaves that size fitting.
  // It is capped at the ceiling because std::clamp needs its bounds in order. With 8 GB free, 30 %
  // is 2.4 GB and the ceiling of 2 GB applies.
  uint64_t limit = std::clamp(budget, std::min(min, kTileLimitCeiling), kTileLimitCeiling);
  // What the run already holds comes off its overall ceiling, but the limit isn't pushed below the
  // 256 tile's cost by this.
  if (plan.held > 0) {
    const uint64_t left = plan.held < kRunMemoryCeiling ? kRunMemoryCeiling - plan.held : 0;
    limit = std::min(limit, std::max(left, min));
  }
  std::vector<uint32_t> fitting, rest;
  for (uint32_t t : kTileCandidates) {
    if (t > 32 && cost(t) <= limit) {
      fitting.push_back(t);
    } else {
      rest.push_back(t);
    }
  }
  fitting.insert(fitting.end(), rest.begin(), rest.end());
  return fitting;
}

std::vector<uint32_t> choose_sr_tile_size_for(uint32_t factor, uint64_t available) {
  return choose_sr_tile_sizes(factor, SrTilePlan{available});
}

std::vector<uint32_t> choose_sr_tile_size(uint32_t factor) {
  return choose_sr_tile_size_for(factor, system::available_physical_memory());
}

// Width 4000 at factor 4 with unknown memory: 200,000,000 / (16 × 16,000) = 781, and / 4 = 195
// rows. Very wide pictures stop at 128 rows and small ones at 512.
uint32_t sr_band_rows(uint32_t width, uint32_t factor, uint64_t available) {
  const uint64_t out_w = uint64_t(factor) * width;
  if (out_w == 0) return kBandMin;
  const uint64_t budget = available > 0 ? sr_mul_saturating(available, 12) / 100 : kUnknownBandBudget;
  const uint64_t band = budget / std::max<uint64_t>(16 * out_w, 1) / std::max<uint32_t>(factor, 1);
  return uint32_t(std::clamp<uint64_t>(band, kBandMin, kBandMax));
}

// Decides between a retry and giving up. The code is trusted first, then the cause in a tagged
// message, then the wording.
bool is_out_of_memory_error(const Error& error) {
  if (error.code == kOutOfMemoryCode) return true;
  const std::string text = sr_lower(error.message);
  // "[AI_ENGINE_INFERENCE_FAILED:cause=<cause>:model=<id>] <hint>|detail=<detail>"
  static constexpr std::string_view kTag = "[ai_engine_inference_failed:cause=";
  if (const size_t tag = text.find(kTag); tag != std::string::npos) {
    const size_t from = tag + kTag.size();
    const size_t end = text.find(':', from);
    if (end != std::string::npos && text.compare(from, end - from, "oom") == 0) return true;
    // Only the runtime's own words count, not the hint's.
    const size_t detail = text.find("|detail=", end == std::string::npos ? from : end);
    // 8 is the length of "|detail=". A tagged message with another cause and no detail is not a
    // memory error, whatever its hint says.
    return detail != std::string::npos && sr_memory_words(text.substr(detail + 8));
  }
  return sr_memory_words(text);
}

// The strip must be as wide as the output, as one row length serves both. The fade reads what the
// previous strip wrote, so that one has to be in place already.
void blend_strip_into_output(Rgb8Image& output, const Rgb8Image& strip, uint32_t y, uint32_t rows, uint32_t factor,
                             uint32_t blend_rows, bool first) {
  const size_t row_bytes = size_t(output.width) * 3;
  const uint32_t out_rows = std::min<uint32_t>(factor * rows, strip.height);
  for (uint32_t i = 0; i < out_rows; ++i) {
    const size_t oy = size_t(factor) * y + i;
    if (oy >= output.height) break;
    uint8_t* dst = output.data.data() + oy * row_bytes;
    const uint8_t* src = strip.data.data() + size_t(i) * row_bytes;
    // With blend_rows 0 each row is copied here, which also keeps the division below from a zero.
    if (first || i >= blend_rows) {
      std::copy(src, src + row_bytes, dst);
      continue;
    }
    // The new strip's share grows by row: with 4 blend rows 0.25, 0.5, 0.75, 1. At 0.25, a new 200
    // over an old 100 gives 125.
    const float m = std::min(float(i + 1) / float(blend_rows), 1.f);
    for (size_t b = 0; b < row_bytes; ++b) {
      const float v = float(src[b]) * m + float(dst[b]) * (1.f - m);
      dst[b] = uint8_t(std::clamp(std::round(v), 0.f, 255.f));
    }
  }
}

Error strip_tiles_exhausted_error() {
  std::string list;
  for (auto it = kTileCandidates.rbegin(); it != kTileCandidates.rend(); ++it) {
    list += (list.empty() ? "" : ", ") + std::to_string(*it);
  }
  return make_error("条带超分失败：已尝试分块尺寸 [" + list + "]");
}

Result<Rgb8Image> upscale_in_strips(const ModelHandle& handle, const Rgb8Image& image, uint32_t factor,
                                    const SrProgress& progress) {
  const uint32_t w = image.width;
  const uint32_t h = image.height;
  const uint64_t available = system::available_physical_memory();
  const uint32_t band = sr_band_rows(w, factor, available);
  std::vector<uint32_t> starts = sr_tile_starts(h, band, kStripOverlap);
  // At least one strip, since the progress figures divide by n.
  if (starts.empty()) starts.push_back(0);
  const uint32_t n = uint32_t(starts.size());
  log::info(kStripLogTarget, "超分条带流式 " + std::to_string(w) + "x" + std::to_string(h) + " scale=" +
                                 std::to_string(factor) + " band_lr=" + std::to_string(band) + " bands=" +
                                 std::to_string(n) + " avail_mem_mb=" +
                                 std::to_string(system::available_physical_memory() / 1048576));
  const SrNetworkMemory network = network_memory(handle, factor);
  // The input picture is already held; the rest is still to come.
  const uint64_t held = sr_held_bytes(w, h, factor, band);
  const uint64_t smallest = sr_tile_bytes(std::min(w, 256u), std::min(std::min(h, band), 256u), factor, network);
  // The free memory was read with the input picture loaded, so its w × h × 3 bytes are taken off
  // the need; the inner min keeps that from going below 0. Checked before the output is allocated,
  // and left out when the free memory is unknown.
  if (available > 0 && held - std::min<uint64_t>(held, uint64_t(w) * h * 3) + smallest > available) {
    return sr_out_of_memory(w, h, factor, held + smallest, available);
  }
  Rgb8Image output;
  try {
    output = Rgb8Image{factor * w, factor * h, std::vector<uint8_t>(size_t(factor) * w * factor * h * 3)};
  } catch (const std::bad_alloc&) {
    return make_error("out of memory: 超分输出 " + std::to_string(factor * w) + "x" + std::to_string(factor * h),
                      std::string(kOutOfMemoryCode));
  }
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t y_k = starts[k];
    const uint32_t rows = std::max<uint32_t>(std::min(h - std::min(y_k, h), band), 1);
    const Rgb8Image strip = crop(image, 0, y_k, w, std::min(rows, h - std::min(y_k, h)));
    if (progress) progress(sr_strip_fraction(double(k) / n * 0.9 + 0.05), sr_progress_part(k, n));
    // Read again for each strip, as the output and other processes change what is free while the
    // run goes on.
    const uint64_t now = system::available_physical_memory();
    const std::vector<uint32_t> sizes = choose_sr_tile_sizes(factor, SrTilePlan{now, held, network, w, strip.height});
    if (sizes.empty()) return strip_tiles_exhausted_error();
    std::optional<Rgb8Image> merged;
    std::optional<Error> last;
    uint64_t least_needed = UINT64_MAX;
    for (uint32_t t : sizes) {
      // A tile larger than all that is left would be the process's end,
      // not an error to retry on.
      const uint64_t needed = sr_tile_bytes(std::min(t, w), std::min(t, strip.height), factor, network);
      if (now > 0 && needed > now) {
        least_needed = std::min(least_needed, needed);
        log::warn(kStripLogTarget, "条带 tile_lr=" + std::to_string(t) + " 需要约 " +
                                       std::to_string(needed / 1048576) + " MB，超过可用内存，跳过");
        continue;
      }
      SrStripAttempt attempt = sr_strip_attempt(handle, strip, t, factor, y_k, w, h, k, n, progress);
      if (attempt.result) {
        merged = std::move(attempt.result);
        break;
      }
      // A smaller tile can't cure any other kind of failure, so that error goes straight to the
      // caller.
      if (!is_out_of_memory_error(*attempt.error)) return *attempt.error;
      log::warn(kStripLogTarget,
                "条带 tile_lr=" + std::to_string(t) + " OOM，尝试更小分块: " + attempt.error->message);
      last = std::move(attempt.error);
    }
    // If a size was skipped, the report names the smallest need among those skipped. Otherwise
    // each size was attempted, so last holds an error.
    if (!merged) return least_needed != UINT64_MAX ? sr_out_of_memory(w, h, factor, least_needed, now) : *last;
    blend_strip_into_output(output, *merged, y_k, strip.height, factor, kStripOverlap * factor, k == 0);
  }
  if (progress) progress(0.95, "完成");
  log::info(kStripLogTarget, "超分完成 overlap_lr=" + std::to_string(kStripOverlap) + " 图 " + std::to_string(w) + "x" +
                                 std::to_string(h) + " → " + std::to_string(factor * w) + "x" +
                                 std::to_string(factor * h));
  return output;
}

namespace testing {
// One limit for the whole process, so a test has to clear it with nullopt when done; 0 clears it
// too.
void set_tile_byte_limit(std::optional<uint64_t> limit) { g_tile_byte_limit.store(limit.value_or(0)); }
}  // namespace testing

}  // namespace zv::super_resolution
