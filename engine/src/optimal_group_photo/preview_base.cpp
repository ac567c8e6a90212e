/*
 * Supplies the picture a group-photo composition works on. decode_ogp_preview returns a reduced
 * preview and keeps the latest one in the process-wide slot, keyed by path and file stamp, so
 * repeated calls for an unchanged file skip the decoding. The slot's mutex is held from lookup to
 * store. The decoder is chosen by file extension, with slower general decoders as fallback.
 * scale_stage then copies or resizes a base picture and records the factors that relate it to its
 * source.
 */
#include "optimal_group_photo/preview_base.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <mutex>

#include "common/image/file_bytes.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/image_log.hpp"
#include "common/image/image_paths.hpp"
#include "common/image/png_decode.hpp"
#include "common/image/resample.hpp"
#include "common/image/size_bounded_decode.hpp"
#include "common/image/size_rules.hpp"
#include "common/log/log.hpp"
#include "optimal_group_photo/composition_records.hpp"
#include "optimal_group_photo/ogp_statics.hpp"

namespace zv::optimal_group_photo {

namespace {

using Clock = std::chrono::steady_clock;

uint64_t elapsed_ms(Clock::time_point start) {
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Holds the slot's mutex; leaving by an exception marks the slot broken.
class PreviewSlotLock {
 public:
  explicit PreviewSlotLock(PreviewBaseSlot& slot)
      : slot_(slot), lock_(slot.mutex), exceptions_(std::uncaught_exceptions()) {}
  // The body runs before the members are destroyed, so `broken` is set while the mutex is still
  // held. Comparing with the count at construction detects exceptions begun since then; returning
  // an error normally does not mark the slot.
  ~PreviewSlotLock() {
    if (std::uncaught_exceptions() > exceptions_) slot_.broken = true;
  }
  PreviewSlotLock(const PreviewSlotLock&) = delete;
  PreviewSlotLock& operator=(const PreviewSlotLock&) = delete;

 private:
  PreviewBaseSlot& slot_;
  std::unique_lock<std::mutex> lock_;
  int exceptions_;
};

// Lowers ASCII letters alone, independent of the locale, so "JPG" and "jpg" choose the same
// decoder.
std::string lower_extension(const std::string& path) {
  std::string ext = image_utils::file_extension(path).value_or("");
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return ext;
}

Result<Rgb8Image> spng_decode_file(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return make_error("无法打开 PNG " + path + ": " + image_utils::io_error_text(errno));
  std::vector<uint8_t> bytes;
  uint8_t buf[1 << 16];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
  const bool failed = std::ferror(f) != 0;
  // Saved before fclose, which may change errno. A read of 0 bytes ends the loop both at the end
  // of the file and on failure; ferror above tells them apart.
  const int err = errno;
  std::fclose(f);
  if (failed) return make_error("无法打开 PNG " + path + ": " + image_utils::io_error_text(err));
  return image_utils::decode_png_rgb8(bytes);
}

// libspng straight to RGB8, else the general decoder; then the target size.
Result<DecodedImage> decode_png_preview(const std::string& path, uint32_t tw, uint32_t th, uint32_t t) {
  const auto start = Clock::now();
  DecodedImage image;
  auto fast = spng_decode_file(path);
  if (fast) {
    log::info(image_utils::kLogTarget, "[ogp] preview_decode format=png decoder=spng decode_ms=" +
                                           std::to_string(elapsed_ms(start)) + " path=" + path);
    const auto orientation = image_utils::read_orientation(path);
    // An orientation that cannot be read counts as upright, so it does not fail the preview.
    const ExifOrientation o = orientation ? *orientation : ExifOrientation::Identity;
    const uint32_t raw_w = fast->width, raw_h = fast->height;
    Rgb8Image upright = apply_orientation(std::move(*fast), o);
    if (o != ExifOrientation::Identity) {
      log::debug(image_utils::kLogTarget,
                 "[EXIF] ogp_preview: " + path + " | orientation=" + std::to_string(exif_number(o)) +
                     " | raw=" + std::to_string(raw_w) + "x" + std::to_string(raw_h) +
                     " -> corrected=" + std::to_string(upright.width) + "x" + std::to_string(upright.height));
    }
    image = DecodedImage::from_rgb8(std::move(upright));
  } else {
    log::info(image_utils::kLogTarget,
              "[ogp] preview_decode format=png decoder=image_fallback spng_err=" + fast.message() + " path=" + path);
    auto general = image_utils::open_image(path);
    if (!general) {
      log::info(kOgpLogTarget, "OGP 预览 PNG 快速解码失败，回退: " + path + " | " + general.message());
      // Both full decoders failed; this last attempt is bounded by the long edge `t`, and its
      // result is returned without the exact resize below.
      return image_utils::open_image_within(path, t);
    }
    image = std::move(*general);
  }
  // Brings the picture to exactly the size from which the caller computes its scale factors.
  if (image.width != tw || image.height != th) {
    const auto resize_start = Clock::now();
    const uint32_t in_w = image.width, in_h = image.height;
    image = image_utils::resize(image, tw, th, image_utils::ResizeFilter::Lanczos3);
    log::info(image_utils::kLogTarget,
              "[ogp] preview_decode format=png resize_ms=" + std::to_string(elapsed_ms(resize_start)) +
                  " in=" + std::to_string(in_w) + "x" + std::to_string(in_h) + " out=" + std::to_string(tw) + "x" +
                  std::to_string(th));
  }
  return image;
}

// `t` is the long-edge limit and tw x th the exact target; the PNG path alone uses the latter.
// JPEG falls back to the bounded decoder when the scaled decode fails, and other extensions go
// there directly.
Result<DecodedImage> decode_preview_pixels(const std::string& path, uint32_t w, uint32_t h, uint32_t t, uint32_t tw,
                                           uint32_t th) {
  const std::string ext = lower_extension(path);
  if (ext == "jpg" || ext == "jpeg") {
    auto scaled = image_utils::decode_jpeg_scaled(path, w, h, t);
    if (scaled) return scaled;
    log::info(kOgpLogTarget, "OGP 预览 TurboJPEG 失败，回退降压解码: " + path + " | " + scaled.message());
    return image_utils::open_image_within(path, t);
  }
  if (ext == "png") return decode_png_preview(path, tw, th, t);
  return image_utils::open_image_within(path, t);
}

std::string mpx(uint32_t w, uint32_t h) {
  char buf[32];
  // Multiplied as doubles, since a product of two 32-bit sides could overflow: 6000x4000 gives
  // "24.0".
  std::snprintf(buf, sizeof buf, "%.1f", double(w) * double(h) / 1e6);
  return buf;
}

}  // namespace

// Half the long side, but never under 3000: 8000x6000 gives 4000, 4000x3000 gives 3000.
uint32_t preview_long_edge(uint32_t width, uint32_t height) { return std::max({width, height, uint32_t(6000)}) / 2; }

Result<PreviewBase> decode_ogp_preview(const std::string& path) {
  auto size = image_utils::image_dimensions(path);
  if (!size) return size.error();
  const auto [w, h] = *size;
  // Taken before decoding. If the file is replaced meanwhile, the entry carries the old stamp, and
  // the next call sees a mismatch and decodes again.
  const FileStamp stamp = file_stamp(path);
  const uint32_t t = preview_long_edge(w, h);

  PreviewBaseSlot& slot = init_preview_base_slot();
  // Held through the whole decode, so a second caller for the same file waits and then finds the
  // entry instead of decoding it twice.
  PreviewSlotLock lock(slot);
  if (slot.broken) {
    // One failed holder must not disable previews until restart.
    log::warn(kOgpLogTarget, "[ogp] 预览底图缓存曾因内部故障中断，已清空重建");
    slot.entry.reset();
    slot.broken = false;
  }
  // Path and stamp must both match. A hit shares the stored image and reports 0 ms.
  if (slot.entry && slot.entry->path == path && slot.entry->stamp == stamp)
    return PreviewBase{slot.entry->image, slot.entry->scale, t, 0};

  const auto start = Clock::now();
  const auto [tw, th] = image_utils::fit_size_within(w, h, t);
  auto pixels = decode_preview_pixels(path, w, h, t, tw, th);
  // Returns before the slot is touched, so a failed decode leaves the earlier entry in place.
  if (!pixels) return pixels.error();
  // Preview size over source size, for each axis: 4000 out of 8000 gives 0.5. The max avoids
  // dividing by zero.
  const std::pair<float, float> scale{float(tw) / float(std::max<uint32_t>(w, 1)),
                                      float(th) / float(std::max<uint32_t>(h, 1))};
  auto image = std::make_shared<const DecodedImage>(std::move(*pixels));
  // The slot takes its own reference here, so `image` may be moved into the result below. The
  // replaced picture lives on while a caller still holds it.
  slot.entry = PreviewBaseEntry{path, stamp, image, scale};
  return PreviewBase{std::move(image), scale, t, elapsed_ms(start)};
}

// Has three outcomes. A given preview_face_scale wins over max_long_edge: the picture is already
// reduced, so it is copied and the factors are passed through. With max_long_edge alone it is
// resized if needed, and with neither it is copied at full size.
ScaledBase scale_stage(const DecodedImage& image, std::optional<uint32_t> max_long_edge,
                       std::optional<std::pair<float, float>> preview_face_scale) {
  const auto start = Clock::now();
  const uint32_t w = image.width, h = image.height;
  ScaledBase out;
  const char* action = "export_full_res_clone";
  std::pair<uint32_t, uint32_t> target{w, h};
  if (preview_face_scale) {
    out.image = image;
    out.scale_x = preview_face_scale->first;
    out.scale_y = preview_face_scale->second;
    action = "turbo_slot_clone";
  } else if (max_long_edge) {
    target = image_utils::fit_size_within(w, h, *max_long_edge);
    // Already at the target size: copying avoids a resampling that would soften the picture and
    // keeps the default factors.
    if (target.first == w && target.second == h) {
      out.image = image;
      action = "ops_clone_already_target";
    } else {
      out.image = image_utils::resize(image, target.first, target.second, image_utils::ResizeFilter::Lanczos3);
      // Taken from the final whole-pixel size, so rounding can make the two axes differ slightly.
      out.scale_x = float(target.first) / float(w);
      out.scale_y = float(target.second) / float(h);
      action = "ops_lanczos_resize";
    }
  } else {
    out.image = image;
  }
  out.cost_ms = elapsed_ms(start);
  // Checked first so that the long message is not built when this level is off.
  if (log::enabled(log::Level::Info, kOgpLogTarget)) {
    log::info(kOgpLogTarget,
              std::string("[ogp] scale_stage action=") + action + " cost_ms=" + std::to_string(out.cost_ms) +
                  " in=" + std::to_string(w) + "x" + std::to_string(h) + " (" + mpx(w, h) +
                  "Mpx) out=" + std::to_string(out.image.width) + "x" + std::to_string(out.image.height) + " (" +
                  mpx(out.image.width, out.image.height) + "Mpx) target=" + std::to_string(target.first) + "x" +
                  std::to_string(target.second) + " preview_face_scale=" + (preview_face_scale ? "true" : "false") +
                  " max_long_edge=" + (max_long_edge ? "Some(" + std::to_string(*max_long_edge) + ")" : "None"));
  }
  return out;
}

}  // namespace zv::optimal_group_photo
