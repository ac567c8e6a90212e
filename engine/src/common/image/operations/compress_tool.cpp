/*
 * Compresses one JPG or PNG into a free file name in the output directory, optionally towards a
 * byte target. compress_tool_image decodes the photo, works out a working size and takes one of
 * four routes: PNG shrunk step by step, a single JPEG when no target is given, target_size_search
 * when only a target is given, or fixed_quality_search when edge bounds come with it. Both
 * searches encode many candidates in memory and keep the best in optional slots; only the winner
 * is written. Input it refuses comes back as a result carrying a message, while encoding, copying
 * and writing failures come back as errors.
 */
#include "common/image/operations/compress_tool.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>

#include "api/operation_registry.hpp"
#include "common/image/file_bytes.hpp"
#include "common/image/file_replace.hpp"
#include "common/image/free_output_name.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/jpeg_encode.hpp"
#include "common/image/png_encode.hpp"
#include "common/image/resample.hpp"

namespace zv::compress {

namespace {

using image_utils::ResizeFilter;

constexpr uint8_t kCompressQualityLow = 70;
constexpr uint8_t kCompressQualityHigh = 95;
constexpr uint32_t kCompressSearchMinEdge = 96;
constexpr uint32_t kCompressTargetMinEdge = 128;

// Sizes times 90 or 100, saturating.
uint64_t compress_times_sat(uint64_t v, uint64_t k) {
  // The division tests for overflow before multiplying, so k must not be zero.
  return v > std::numeric_limits<uint64_t>::max() / k ? std::numeric_limits<uint64_t>::max() : v * k;
}

// Accepts sizes from 90% of the target up to the target itself: for 1000 bytes, 900 passes, while
// 899 and 1001 do not.
bool compress_within_ninety(uint64_t size, uint64_t target) {
  return size <= target && compress_times_sat(size, 100) >= compress_times_sat(target, 90);
}

// A lower bound above the upper one (photos smaller than the bound) gives
// the photo's own edge instead of an inverted clamp.
uint32_t compress_clamp_edge(uint32_t v, uint32_t low, uint32_t M) { return std::clamp(v, std::min(low, M), M); }

// A size that can't be read becomes 0, which the code below treats as unknown: ratios divide by at
// least 1 and the plain copy is skipped.
uint64_t compress_input_size(const std::string& path) {
  std::error_code ec;
  const auto n = std::filesystem::file_size(path, ec);
  return ec ? 0 : uint64_t(n);
}

// Scales both sides by edge / M. Very thin photos are held at one pixel: 4000 × 3 at edge 500
// would round its height of 0.375 down to 0.
Rgb8Image compress_resize_to_edge(const Rgb8Image& photo, uint32_t edge, uint32_t M, ResizeFilter filter) {
  const uint32_t w = std::max(1u, nearest_u32(double(photo.width) * edge / M));
  const uint32_t h = std::max(1u, nearest_u32(double(photo.height) * edge / M));
  return image_utils::resize(photo, w, h, filter);
}

struct CompressCandidate {
  std::vector<uint8_t> bytes;
  uint8_t quality = 0;
  uint32_t chroma = 0;
  uint32_t edge = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  double score = 0;
  uint64_t size() const { return bytes.size(); }
};

// Ties after the size: higher quality, 4:2:2 over 4:2:0, larger edge.
bool compress_better_tie(const CompressCandidate& a, const CompressCandidate& b) {
  if (a.quality != b.quality) return a.quality > b.quality;
  if (a.chroma != b.chroma) return a.chroma == kChroma422;
  return a.edge > b.edge;
}

// Keeps the largest candidate offered. Callers pass only those within the target, so the slot ends
// up with the one that uses most of the allowance.
void compress_offer_fit(std::optional<CompressCandidate>& slot, const CompressCandidate& c) {
  if (!slot || c.size() > slot->size() || (c.size() == slot->size() && compress_better_tie(c, *slot))) slot = c;
}

// The mirror of the above for candidates over the target: the smallest wins, as the least
// overshoot.
void compress_offer_over(std::optional<CompressCandidate>& slot, const CompressCandidate& c) {
  if (!slot || c.size() < slot->size() || (c.size() == slot->size() && compress_better_tie(c, *slot))) slot = c;
}

void compress_offer_scored(std::optional<CompressCandidate>& slot, const CompressCandidate& c) {
  if (!slot) {
    slot = c;
    return;
  }
  // Scores closer than 1e-9 count as equal, so floating-point noise does not decide; size and then
  // the tie rules do.
  if (std::abs(c.score - slot->score) > 1e-9) {
    if (c.score > slot->score) slot = c;
    return;
  }
  compress_offer_fit(slot, c);
}

// The score stays 0 here; only the fixed-quality search fills it in, once it knows that the size
// fits.
Result<CompressCandidate> compress_encode_candidate(const Rgb8Image& img, uint8_t q, uint32_t chroma, uint32_t edge) {
  auto bytes = image_utils::encode_jpeg(img, float(q), chroma);
  if (!bytes) return bytes.error();
  CompressCandidate c;
  c.bytes = std::move(*bytes);
  c.quality = q;
  c.chroma = chroma;
  c.edge = edge;
  c.width = img.width;
  c.height = img.height;
  return c;
}

// The two slots of the target-size search.
struct CompressTargetSlots {
  std::optional<CompressCandidate> fit;
  std::optional<CompressCandidate> over;
  // Only the lower bound is tested, because whatever reaches fit is already no larger than g.
  bool done(uint64_t g) const { return fit && compress_times_sat(fit->size(), 100) >= compress_times_sat(g, 90); }
};

// One long edge of the target-size search: a quality halving per chroma mode.
Status compress_search_edge(const Rgb8Image& photo, uint32_t M, uint32_t edge, uint64_t g, CompressTargetSlots& slots) {
  // At full size the photo is used by reference and resized stays empty, which spares a copy of
  // the pixels.
  const Rgb8Image resized = edge == M ? Rgb8Image{} : compress_resize_to_edge(photo, edge, M, ResizeFilter::Triangle);
  const Rgb8Image& img = edge == M ? photo : resized;
  for (uint32_t chroma : {kChroma422, kChroma420}) {
    std::optional<CompressCandidate> fit, over;
    int lo = kCompressQualityLow, hi = kCompressQualityHigh;
    // Bisection counts on size growing with quality. It starts at 82, then tries 89 if that fits
    // or 75 if not, so 26 qualities take at most five encodes. Each fit replaces the last at a
    // higher quality, and each miss replaces the last at a lower one.
    while (lo <= hi) {
      const int mid = lo + (hi - lo) / 2;
      auto c = compress_encode_candidate(img, uint8_t(mid), chroma, edge);
      if (!c) return c.error();
      if (c->size() <= g) {
        fit = std::move(*c);
        if (mid == kCompressQualityHigh) break;
        lo = mid + 1;
      } else {
        over = std::move(*c);
        if (mid == kCompressQualityLow) break;
        hi = mid - 1;
      }
    }
    // The first encode sets one of the two, so every edge and chroma mode offers at least one
    // candidate to the shared slots.
    if (fit) compress_offer_fit(slots.fit, *fit);
    if (over) compress_offer_over(slots.over, *over);
  }
  return ok_status();
}

Result<CompressCandidate> target_size_search(const Rgb8Image& photo, uint64_t O, uint64_t g) {
  const uint32_t M = std::max(photo.width, photo.height);
  const FirstGuess guess = first_guess(O, g, M);
  {
    const Rgb8Image resized =
        guess.long_edge == M ? Rgb8Image{} : compress_resize_to_edge(photo, guess.long_edge, M, ResizeFilter::Triangle);
    auto c = compress_encode_candidate(guess.long_edge == M ? photo : resized, guess.quality, guess.chroma, guess.long_edge);
    if (!c) return c.error();
    // A first guess that lands in the 90% window saves the whole search. Otherwise it is dropped
    // without entering the slots.
    if (compress_within_ninety(c->size(), g)) return std::move(*c);
  }
  CompressTargetSlots slots;
  // Edges come largest first, so stopping at the first good fit favours resolution.
  for (uint32_t edge : first_pass_edges(O, g, M)) {
    if (auto s = compress_search_edge(photo, M, edge, g, slots); !s) return s.error();
    if (slots.done(g)) return std::move(*slots.fit);
  }
  // An edge of 0 tells second_pass_edges that nothing has fitted yet. Its values may exceed M,
  // hence the clamp before each search.
  for (uint32_t edge : second_pass_edges(slots.fit ? slots.fit->edge : 0, guess.long_edge, M)) {
    if (auto s = compress_search_edge(photo, M, compress_clamp_edge(edge, kCompressSearchMinEdge, M), g, slots); !s) return s.error();
    if (slots.done(g)) break;
  }
  if (slots.fit) return std::move(*slots.fit);
  // With no fit, every encode went over the target and was offered, so this slot is filled. The
  // result is then larger than g and the caller reports the target as missed.
  return std::move(*slots.over);
}

// Long edges of the fixed-quality search, descending from L0 to the floor.
std::vector<uint32_t> fixed_quality_edges(uint32_t L0, uint32_t floor) {
  // For L0 = 1000 and floor = 800 the edges are 1000, 920, 846 and 800: the next step would be 778
  // and is lifted to the floor, which ends the loop.
  std::vector<uint32_t> edges{L0};
  uint32_t c = L0;
  while (true) {
    const uint32_t n = nearest_u32(double(float(c) * 0.92f));
    if (n == c || c <= floor) break;
    c = std::max(n, floor);
    edges.push_back(c);
  }
  if (edges.back() != floor) edges.push_back(floor);
  return edges;
}

Result<CompressCandidate> fixed_quality_search(const Rgb8Image& working, uint8_t quality, uint32_t floor_edge, uint64_t g) {
  const uint8_t q = image_utils::clamp_quality(quality);
  // Quality is lowered to 70 at most. When q is already 70 or less, qmin equals q and each edge
  // and chroma mode is encoded once.
  const uint8_t qmin = std::min<uint8_t>(q, kCompressQualityLow);
  const uint32_t L0 = std::max(1u, std::max(working.width, working.height));
  // The floor is at least 64 but never above the image's own edge, so a smaller image is tried at
  // its own size only.
  const uint32_t floor = std::min(std::max(floor_edge, 64u), L0);
  std::optional<CompressCandidate> scored, largest, over;
  for (uint32_t edge : fixed_quality_edges(L0, floor)) {
    const Rgb8Image resized = edge == L0 ? Rgb8Image{} : compress_resize_to_edge(working, edge, L0, ResizeFilter::Triangle);
    const Rgb8Image& img = edge == L0 ? working : resized;
    for (uint32_t chroma : {kChroma422, kChroma420}) {
      // Walks down one quality at a time and stops at the first that fits, the highest usable
      // quality for this edge and chroma mode.
      for (int l = q; l >= qmin; --l) {
        auto c = compress_encode_candidate(img, uint8_t(l), chroma, edge);
        if (!c) return c.error();
        if (c->size() > g) {
          compress_offer_over(over, *c);
          continue;
        }
        c->score = candidate_score(g, c->size(), c->quality, chroma, edge, L0);
        // Fits that use at least 90% of the target compete on score. Smaller ones are remembered
        // only in largest, the fallback when nothing reaches that window.
        if (compress_times_sat(c->size(), 100) >= compress_times_sat(g, 90)) compress_offer_scored(scored, *c);
        compress_offer_fit(largest, *c);
        break;
      }
    }
  }
  if (scored) return std::move(*scored);
  if (largest) return std::move(*largest);
  // Reached only when no candidate fitted, in which case each one was offered to over and the slot
  // is filled.
  return std::move(*over);
}

bridge::BatchCompressResult compress_refused(const std::string& input, uint64_t O, std::string message) {
  bridge::BatchCompressResult r;
  r.inputPath = input;
  r.error = std::move(message);
  r.inputBytes = O;
  return r;
}

// Only the last extension is cut: "photo.final.jpg" gives "photo.final". A name that starts with
// its only dot, such as ".jpg", or one that is not valid UTF-8 becomes "compressed".
std::string compress_output_stem(const std::string& input_path) {
  const std::filesystem::path p(input_path);
  std::string stem = p.filename().string();
  const auto dot = stem.rfind('.');
  if (dot != std::string::npos && dot > 0) stem.resize(dot);
  if (stem.empty() || dot == 0 || !image_utils::is_valid_utf8(stem)) return "compressed";
  return stem;
}

}  // namespace

uint32_t nearest_u32(double v) {
  // The negated test also sends NaN to 0, which could not be converted to an integer safely.
  if (!(v > 0)) return 0;
  const double r = std::round(v);
  return r >= 4294967295.0 ? std::numeric_limits<uint32_t>::max() : uint32_t(r);
}

FirstGuess first_guess(uint64_t O, uint64_t g, uint32_t M) {
  // For O = 4000000, g = 1000000 and M = 4000, r is 0.25: quality 68.75 rounds to 69 and is raised
  // to 70, chroma is 4:2:0, and the edge is 0.5 × 4000 = 2000. The square root is there because
  // size follows area, not edge.
  const double r = std::clamp(double(g) / double(std::max<uint64_t>(O, 1)), 0.01, 1.0);
  FirstGuess out;
  out.quality = uint8_t(std::clamp<uint32_t>(nearest_u32(95.0 - 35.0 * (1.0 - r)), kCompressQualityLow,
                                              kCompressQualityHigh));
  out.chroma = r <= 0.55 ? kChroma420 : kChroma422;
  out.long_edge = compress_clamp_edge(nearest_u32(std::sqrt(r) * M), kCompressSearchMinEdge, M);
  return out;
}

std::vector<uint32_t> first_pass_edges(uint64_t O, uint64_t g, uint32_t M) {
  const uint32_t b = compress_clamp_edge(nearest_u32(M * std::sqrt(double(g) / double(std::max<uint64_t>(O, 1)))),
                                kCompressSearchMinEdge, M);
  std::vector<uint32_t> edges;
  // A base edge of 2000 in a 4000 photo gives 2160, 2000, 1840 and 1680. Near either bound the
  // clamp makes some of them equal, and the check keeps one of each so that no edge is encoded
  // twice.
  for (float f : {1.08f, 1.0f, 0.92f, 0.84f}) {
    const uint32_t e = compress_clamp_edge(nearest_u32(double(f * float(b))), kCompressSearchMinEdge, M);
    if (std::find(edges.begin(), edges.end(), e) == edges.end()) edges.push_back(e);
  }
  std::sort(edges.rbegin(), edges.rend());
  return edges;
}

std::vector<uint32_t> second_pass_edges(uint32_t fit_edge, uint32_t e0, uint32_t M) {
  std::vector<uint32_t> edges;
  // Grows from the edge that fitted by 15% a step: 2000 in a 4000 photo gives 2300, 2645, 3042 and
  // 3498. Reaching M ends the list with M itself.
  if (fit_edge > 0) {
    uint32_t c = fit_edge;
    for (int i = 0; i < 4; ++i) {
      c = nearest_u32(double(float(c) * 1.15f));
      if (c >= M) {
        edges.push_back(M);
        break;
      }
      edges.push_back(std::max(c, kCompressSearchMinEdge));
    }
  } else {
    edges = {nearest_u32(double(1.15f * float(e0))), nearest_u32(double(1.3f * float(e0))), M};
  }
  // Sorting comes first because std::unique removes only neighbouring duplicates.
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  return edges;
}

uint32_t working_long_edge(uint32_t M, uint32_t max_edge, uint32_t min_edge, uint64_t O, uint64_t g) {
  // A minimum above the maximum is cut to the maximum. The photo may be enlarged: M = 1000 with
  // bounds 2000 to 3000 gives 2000.
  if (max_edge > 0) return std::max(std::min(max_edge, M), std::min(min_edge, max_edge));
  // Without a maximum, a target below the input size sets the edge by the square root of the
  // ratio, and min_edge plays no part here.
  if (g > 0 && O > g) return compress_clamp_edge(nearest_u32(M * std::sqrt(double(g) / double(O))), kCompressTargetMinEdge, M);
  return std::max(M, min_edge);
}

double candidate_score(uint64_t target, uint64_t size, uint8_t quality, uint32_t chroma, uint32_t edge,
                       uint32_t base_edge) {
  // For 4:2:2, quality 80, half the base edge and 90% of the target: 0.15 + 0.36 + 0.15 + 0.09 =
  // 0.75. The chroma gap of 0.015 weighs a little more than three quality steps. Target and base
  // edge must not be zero.
  const double c = chroma == kChroma422 ? 0.15 : 0.135;
  return c + 0.45 * quality / 100.0 + 0.3 * std::min(double(edge) / double(base_edge), 1.0) +
         0.1 * std::min(double(size) / double(target), 1.0);
}

std::string free_output_path(const std::string& input_path, const std::string& output_dir, bool png) {
  return image_utils::free_numbered_path(output_dir, compress_output_stem(input_path), png ? ".png" : ".jpg",
                                         [&](const std::string& candidate) {
                                           // The input path is excluded by name as well, so the
                                           // output never takes the same path string.
                                           return !image_utils::output_path_taken(candidate) && candidate != input_path;
                                         });
}

Result<std::vector<uint8_t>> encode_png_bytes(const DecodedImage& image) {
  // Four-channel images keep their alpha; other layouts are written as three-channel RGB.
  if (image.layout == PixelLayout::Rgba8) return image_utils::encode_png_rgba8(image.bytes, image.width, image.height);
  return image_utils::encode_png_rgb8(image.layout == PixelLayout::Rgb8
                                          ? Rgb8Image{image.width, image.height, image.bytes}
                                          : to_rgb8(image));
}

Result<bridge::BatchCompressResult> compress_tool_image(const std::string& input, const std::string& output_dir,
                                                        uint32_t max_edge, uint32_t min_edge, uint8_t quality,
                                                        uint64_t g) {
  const uint64_t O = compress_input_size(input);
  std::string lower = input;
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which
  // bytes of a non-ASCII path can be as plain char.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
  const bool png = lower.ends_with(".png");
  if (!png && !lower.ends_with(".jpg") && !lower.ends_with(".jpeg")) {
    return compress_refused(input, O, "仅支持 JPG / PNG");
  }
  auto decoded = image_utils::open_image(input);
  if (!decoded) return compress_refused(input, O, decoded.message());
  DecodedImage photo = std::move(*decoded);
  // Copied out now because photo is moved from in the branches below.
  const uint32_t W = photo.width, H = photo.height;
  if (W == 0 || H == 0) return compress_refused(input, O, "图片尺寸无效");
  const uint32_t M = std::max(W, H);

  const uint32_t L = working_long_edge(M, max_edge, min_edge, O, g);
  const float s = float(L) / float(M);
  const uint32_t ww = std::max(1u, nearest_u32(double(float(W) * s)));
  const uint32_t wh = std::max(1u, nearest_u32(double(float(H) * s)));
  const bool resized = ww != W || wh != H;

  const std::string out_path = free_output_path(input, output_dir, png);
  bridge::BatchCompressResult result;
  result.inputPath = input;
  result.inputBytes = O;
  std::vector<uint8_t> bytes;

  if (png) {
    // Only an image that keeps its size stays in its decoded layout; resizing goes through RGB.
    DecodedImage working =
        resized ? DecodedImage::from_rgb8(image_utils::resize(to_rgb8(std::move(photo)), ww, wh, ResizeFilter::Lanczos3))
                : std::move(photo);
    auto encoded = encode_png_bytes(working);
    if (!encoded) return encoded.error();
    bytes = std::move(*encoded);
    if (g > 0) {
      Rgb8Image current = to_rgb8(std::move(working));
      // PNG has no quality to lower, so pixels go instead: 8% off the long edge per round, until
      // the file fits, 48 rounds have passed or the edge is under 33. If the first encoding fits,
      // the loop does not run and those bytes stand. The last one is kept even when it is still
      // too large.
      for (int step = 0; step < 48 && bytes.size() > g; ++step) {
        const uint32_t C = std::max(current.width, current.height);
        if (C < 33) break;
        const uint32_t n = nearest_u32(double(float(C) * 0.92f));
        const uint32_t nw = std::max(1u, nearest_u32(double(current.width) * n / C));
        const uint32_t nh = std::max(1u, nearest_u32(double(current.height) * n / C));
        current = image_utils::resize(current, nw, nh, ResizeFilter::Triangle);
        auto again = image_utils::encode_png_rgb8(current);
        if (!again) return again.error();
        bytes = std::move(*again);
      }
      result.outputWidth = current.width;
      result.outputHeight = current.height;
    } else {
      result.outputWidth = working.width;
      result.outputHeight = working.height;
    }
  } else if (g == 0) {
    const Rgb8Image working =
        resized ? image_utils::resize(to_rgb8(std::move(photo)), ww, wh, ResizeFilter::Lanczos3) : to_rgb8(std::move(photo));
    const uint8_t q = image_utils::clamp_quality(quality);
    auto encoded = image_utils::encode_jpeg(working, float(q), q < 95 ? kChroma420 : kChroma422);
    if (!encoded) return encoded.error();
    bytes = std::move(*encoded);
    result.outputWidth = working.width;
    result.outputHeight = working.height;
  } else if (max_edge == 0 && min_edge == 0) {
    // A known size already within the target is copied byte for byte, with no second lossy encode.
    // Returning here also skips the write at the end.
    if (O != 0 && O <= g) {
      std::error_code ec;
      std::filesystem::copy_file(input, out_path, std::filesystem::copy_options::overwrite_existing, ec);
      if (ec) return make_error("无法复制 " + input + " 到 " + out_path + ": " + image_utils::io_error_text(ec.value()));
      result.success = result.targetReached = true;
      result.outputPath = out_path;
      result.error = "目标体积不小于原图，已跳过压缩";
      result.outputBytes = O;
      result.outputWidth = W;
      result.outputHeight = H;
      return result;
    }
    // The search gets the full-size photo and picks its own edges, so the working size worked out
    // above is not used on this route.
    auto best = target_size_search(to_rgb8(std::move(photo)), O, g);
    if (!best) return best.error();
    bytes = std::move(best->bytes);
    result.outputWidth = best->width;
    result.outputHeight = best->height;
  } else {
    const Rgb8Image working =
        resized ? image_utils::resize(to_rgb8(std::move(photo)), ww, wh, ResizeFilter::Lanczos3) : to_rgb8(std::move(photo));
    uint32_t floor = min_edge;
    // The floor must not exceed what the working image was allowed to be: with no maximum, a
    // min_edge of 3000 and L = 2000 it becomes 2000.
    if (max_edge > 0) floor = std::min(floor, max_edge);
    if (max_edge == 0 && O > g) floor = std::min(floor, L);
    auto best = fixed_quality_search(working, quality, floor, g);
    if (!best) return best.error();
    bytes = std::move(best->bytes);
    result.outputWidth = best->width;
    result.outputHeight = best->height;
  }

  // Success and the output path are set only after the write has worked.
  if (auto written = image_utils::replace_file_contents(out_path, bytes); !written) return written.error();
  result.success = true;
  result.outputPath = out_path;
  result.outputBytes = bytes.size();
  // With no target there is nothing to miss, so it counts as reached. Otherwise the final size
  // decides, since the searches may return something over g.
  result.targetReached = g == 0 || bytes.size() <= g;
  return result;
}

}  // namespace zv::compress

ZV_OPERATION_WORK(image_utils_compress_tool_image, zv::compress::compress_tool_image);
