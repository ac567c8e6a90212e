/*
 * Turns a photo into a matted preview and packs the picture into a byte answer, or re-composes a
 * cut-out the caller already holds. A photo request first stamps the file and looks in a one-entry
 * cache. On a miss it decodes, shrinks and infers, then stores the raw cut-out before the edge
 * setting is applied. Hit and miss then run the same postprocess and packing, so a cached answer
 * follows the caller's current edge and background. The cache is shared by the whole process and
 * is read and written under its mutex, while inference runs outside it.
 */
#include "portrait_matting/preview.hpp"

#include <chrono>
#include <filesystem>
#include <mutex>

#include "common/image/image_decode.hpp"
#include "common/image/packed_rgba.hpp"
#include "common/image/resample.hpp"
#include "common/log/elapsed.hpp"
#include "common/log/log.hpp"
#include "common/system/working_set.hpp"
#include "portrait_matting/matting.hpp"
#include "portrait_matting/postprocess.hpp"
#include "portrait_matting/size_limits.hpp"

namespace zv::portrait_matting {

namespace {

using Clock = std::chrono::steady_clock;

// The file a cut-out was inferred from: its path and the size and time of
// change it had then, so a photo replaced under the same name is inferred
// again.
struct FileStamp {
  std::string path;
  // Part of the key because the cached cut-out has the preview's size; 0 is stored when the caller
  // gave no longest side.
  uint32_t max_dim = 0;
  std::uintmax_t size = 0;
  std::filesystem::file_time_type mtime{};
  bool operator==(const FileStamp&) const = default;
};

// The error_code overloads keep a missing or unreadable file from throwing here. Without a stamp
// the caller cannot hit the cache and goes on to the decoder, whose error is the one reported.
std::optional<FileStamp> stamp_of(const std::string& path, uint32_t key) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return std::nullopt;
  const auto mtime = std::filesystem::last_write_time(path, ec);
  if (ec) return std::nullopt;
  return FileStamp{path, key, size, mtime};
}

// One entry, replaced by each successful inference. The cut-out is kept as inferred, before
// postprocess, because the edge setting is not part of the stamp.
struct PreviewCache {
  std::mutex mu;
  std::optional<FileStamp> stamp;
  RgbaImage cutout;
};

// A function-local static is built on first use, and the language makes that first call
// thread-safe.
PreviewCache& cache() {
  static PreviewCache c;
  return c;
}

// The tests count lines by their wording, such as "process_image(ONNX)", so a changed text has to
// change there too.
void log_line(const std::string& message) { ZV_LOG_INFO(kServiceLogTarget, "[PortraitMatting] preview " + message); }

}  // namespace

// Reading r, g and b without a check depends on background_kind giving None whenever one of them
// is missing.
std::vector<uint8_t> build_preview_bytes(RgbaView cut, const MattingBackground& bg, const SubjectTransform& t) {
  const BackgroundKind kind = background_kind(bg);
  if (kind != BackgroundKind::None) {
    const Rgb first{*bg.r, *bg.g, *bg.b};
    return image_utils::pack_rgba(composite_rgb(cut, kind, first, bg, t));
  }
  const std::span<const uint8_t> pixels(cut.data, cut.pixels() * 4);
  // With nothing to move, the caller's pixels are packed directly and no moved picture is built.
  if (t.identity()) return image_utils::pack_rgba_keep_alpha(pixels, cut.width, cut.height);
  const RgbaImage moved = transform_subject(cut, t);
  return image_utils::pack_rgba_keep_alpha(moved.data, moved.width, moved.height);
}

// The short side is first floored, then the tighter of the two fits decides. For 6000 x 4000 and m
// = 2000 the target is 2000 x 1333; 2000 * 4000 > 1333 * 6000, so the height binds and the width
// is 1999.5, rounded up to 2000. The floor can also shorten the long side: 1000 x 10 with m = 599
// has th = 5 and gives 500 x 5.
std::pair<uint32_t, uint32_t> preview_size(uint32_t w, uint32_t h, uint32_t m) {
  if (w == 0 || h == 0 || (m >= w && m >= h)) return {w, h};
  const uint64_t tw = w < h ? std::max<uint64_t>(1, uint64_t(m) * w / h) : m;
  const uint64_t th = w < h ? m : std::max<uint64_t>(1, uint64_t(m) * h / w);
  // scale = min(tw / w, th / h) in exact fractions; the other side rounds
  // half up.
  const auto rounded = [](uint64_t side, uint64_t num, uint64_t den) {
    // (2 * side * num + den) / (2 * den) is side * num / den plus one half, floored, so no
    // floating point enters.
    return uint32_t(std::max<uint64_t>(1, (2 * side * num + den) / (2 * den)));
  };
  if (tw * h <= th * w) return {uint32_t(tw), rounded(h, tw, w)};
  return {rounded(w, th, h), uint32_t(th)};
}

Result<std::vector<uint8_t>> portrait_matting_preview(const std::string& image_path, uint32_t /*jpeg_quality*/,
                                                     std::optional<uint32_t> max_dim, const MattingBackground& bg,
                                                     std::optional<float> edge_adjust) {
  const auto start = Clock::now();
  const uint32_t key = max_dim.value_or(0);
  // Taken before the file is decoded: if the photo is replaced meanwhile, the entry carries the
  // old stamp and the next request misses instead of showing old pixels.
  const std::optional<FileStamp> stamp = stamp_of(image_path, key);
  {
    // Held until the return on a hit, so the entry cannot be replaced while it is being read. On a
    // miss it is released at the end of this block, before the slow work; two simultaneous misses
    // therefore both infer, and the later one to finish keeps the entry.
    std::unique_lock<std::mutex> lock(cache().mu);
    if (stamp && cache().stamp == stamp) {
      log_line("缓存命中 path=" + image_path + " max_dim=" + std::to_string(key));
      auto step = Clock::now();
      RgbaImage done = postprocess_matting_output(cache().cutout, edge_adjust);
      log_line("缓存路径 postprocess: " + ms_since(step) + "ms");
      step = Clock::now();
      std::vector<uint8_t> bytes = build_preview_bytes(done, bg, SubjectTransform{});
      log_line("缓存路径 build_bytes: " + ms_since(step) + "ms 总耗时=" + ms_since(start) + "ms");
      system::trim_working_set();
      return bytes;
    }
  }
  // Asked for only after a miss, so a cached photo answers with no model loaded, and before
  // decoding, so a missing model is reported ahead of a missing file.
  auto model = portrait_matting_handle();
  if (!model.ok()) return model.error();

  auto step = Clock::now();
  auto decoded = image_utils::open_image(image_path);
  if (!decoded.ok()) return decoded.error();
  DecodedImage image = std::move(*decoded);
  log_line("open_image: " + ms_since(step) + "ms " + std::to_string(image.width) + "x" + std::to_string(image.height));
  if (max_dim && (*max_dim < image.width || *max_dim < image.height)) {
    step = Clock::now();
    const auto [tw, th] = preview_size(image.width, image.height, *max_dim);
    // Noted before the resize, because image is overwritten by its smaller copy.
    const std::string from = std::to_string(image.width) + "x" + std::to_string(image.height);
    if (tw != image.width || th != image.height) {
      image = image_utils::resize(image, tw, th, image_utils::ResizeFilter::Lanczos3);
    }
    log_line("resize Lanczos3: " + ms_since(step) + "ms " + from + " -> " + std::to_string(tw) + "x" +
             std::to_string(th));
  }

  step = Clock::now();
  auto cut = infer_matting_mask(*model, std::move(image));
  if (!cut.ok()) return cut.error();
  log_line("process_image(ONNX): " + ms_since(step) + "ms " + std::to_string(cut->width) + "x" +
           std::to_string(cut->height));
  {
    // Reached only after a successful inference, so a failed request leaves the earlier entry in
    // place. The cut-out is copied here because the next step moves it away. An empty stamp is
    // stored as well, and such an entry is never hit.
    std::lock_guard<std::mutex> lock(cache().mu);
    cache().stamp = stamp;
    cache().cutout = *cut;
  }

  step = Clock::now();
  RgbaImage done = postprocess_matting_output(std::move(*cut), edge_adjust);
  log_line("postprocess: " + ms_since(step) + "ms");
  step = Clock::now();
  std::vector<uint8_t> bytes = build_preview_bytes(done, bg, SubjectTransform{});
  log_line("build_bytes: " + ms_since(step) + "ms bytes=" + std::to_string(bytes.size()));
  log_line("总耗时: " + ms_since(start) + "ms path=" + image_path);
  system::trim_working_set();
  return bytes;
}

Result<std::vector<uint8_t>> portrait_matting_composite_preview_from_rgba(const bridge::ArgBytes& rgba, uint32_t width,
                                                                         uint32_t height, const MattingBackground& bg,
                                                                         const SubjectTransform& t) {
  // The product of two 32-bit sides fits in 64 bits, but four times it fits only below 2^62; the
  // check must come before the multiplication.
  const uint64_t pixels = uint64_t(width) * height;
  if (pixels >= (uint64_t(1) << 62)) return make_error("预览尺寸无效");
  const uint64_t expected = pixels * 4;
  if (rgba.size() != expected) {
    return make_error("RGBA 长度不匹配: 期望 " + std::to_string(expected) + " 实际 " + std::to_string(rgba.size()));
  }
  // The size limit applies only where a background is composed; a cut-out without one passes on
  // the length check alone.
  if (background_kind(bg) != BackgroundKind::None) {
    if (Status s = check_picture_size(width, height); !s.ok()) return s.error();
  }
  return build_preview_bytes(RgbaView(rgba.data(), width, height), bg, t);
}

// Resetting the stamp is what forces the next miss; emptying the picture also gives up its pixels.
void testing_clear_preview_cache() {
  std::lock_guard<std::mutex> lock(cache().mu);
  cache().stamp.reset();
  cache().cutout = RgbaImage{};
}

}  // namespace zv::portrait_matting
