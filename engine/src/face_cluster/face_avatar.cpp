/*
 * Turns a face's box and landmarks into a square JPEG, for one face or for a batch grouped by
 * file. Both routes read the logical size, reserve decode budget, decode the file and pass the
 * image to crop_square_avatar_jpeg, where place_avatar_square scales logical coordinates to
 * decoded pixels. Single extractions share a limit of four at once; the batch handles its files
 * one after another. The batch operation leaves its result in a mutex-guarded slot, so a caller
 * runs it first and collects the avatars with a second call.
 */
#include "face_cluster/face_avatar.hpp"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>

#include "api/operation_registry.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/image_paths.hpp"
#include "common/image/jpeg_encode.hpp"
#include "common/image/raw/raw_develop.hpp"
#include "common/image/resample.hpp"
#include "common/image/size_bounded_decode.hpp"
#include "common/log/log.hpp"
#include "common/system/decode_budget.hpp"
#include "common/system/working_set.hpp"
#include "face_cluster/log_privacy.hpp"
#include "face_cluster/task_registry.hpp"

namespace zv::face_cluster::service {

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kImageTarget = "zorvik_ai_native::common::image_utils";

// NaN-aware helpers of the placement rules.
float max0(float v) { return v > 0 ? v : 0; }
// NaN fails the comparison and yields `limit`, as it yields 0 in max0. A NaN eye coordinate thus
// pushes the window out to the image borders.
float min_to(float v, float limit) { return v < limit ? v : limit; }
float max_len(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::max(a, b);
}
float min_len(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::min(a, b);
}
// Casting NaN or an out-of-range float to an integer is undefined in C++, so both are settled
// first. The float literal rounds to 4294967296, so each value that reaches the cast fits.
uint32_t to_u32(float v) {
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0f) return 4294967295u;
  return uint32_t(v);
}

int64_t ms_since(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// A reservation of the engine's decode budget, given back when it ends.
class BudgetHold {
 public:
  // Stores the amount acquire returns, not the amount asked for, and the destructor releases
  // exactly that.
  explicit BudgetHold(uint64_t bytes) : bytes_(decode_budget::acquire(bytes)) {}
  ~BudgetHold() { decode_budget::release(bytes_); }
  BudgetHold(const BudgetHold&) = delete;
  BudgetHold& operator=(const BudgetHold&) = delete;

 private:
  uint64_t bytes_;
};

// At most four single extractions decode and cut at once.
class AvatarPermit {
 public:
  // The count changes only under the mutex and is rechecked on each wake-up, so a fifth caller
  // sleeps until a holder is destroyed.
  AvatarPermit() {
    std::unique_lock<std::mutex> l(mu());
    cv().wait(l, [] { return running() < 4; });
    ++running();
  }
  ~AvatarPermit() {
    {
      std::lock_guard<std::mutex> l(mu());
      --running();
    }
    cv().notify_all();
  }
  AvatarPermit(const AvatarPermit&) = delete;
  AvatarPermit& operator=(const AvatarPermit&) = delete;

 private:
  static std::mutex& mu() {
    static std::mutex m;
    return m;
  }
  static std::condition_variable& cv() {
    static std::condition_variable c;
    return c;
  }
  static int& running() {
    static int r = 0;
    return r;
  }
};

std::string label_of(const std::string& path) { return std::filesystem::path(path).filename().string(); }

long nearest(double v) { return std::lround(v); }

}  // namespace

// Spans a window from above the eyes to below the chin line, makes its longer extent the side of
// the square and fits that into the image. In a 1000 x 1000 image at scale 1, eyes at (400, 400)
// and (500, 400) give d = 100. With mouth corners at y = 510 and k = 1.5 the window is 150 to 660
// high and 250 to 650 wide, so the square starts at (195, 150) with side 510.
Result<AvatarSquare> place_avatar_square(uint32_t width, uint32_t height, uint32_t logical_width,
                                         uint32_t logical_height, const bridge::FaceBox& box,
                                         const AvatarLandmarks& p, bool upper_body) {
  const float W = float(width), H = float(height);
  const float sx = W / float(logical_width), sy = H / float(logical_height);
  const float k = upper_body ? 2.0f : 1.5f;
  float cx = 0, cy = 0, s = 0;
  if (p[0] && p[1] && p[2] && p[3] && p[4] && p[5]) {
    const float e1x = *p[0] * sx, e1y = *p[1] * sy, e2x = *p[2] * sx, e2y = *p[3] * sy;
    const float d = std::hypot(e2x - e1x, e2y - e1y);
    // The chin line is the mean height of the mouth corners. If any mouth value is absent it lies
    // 0.35 eye distances below the nose: a nose at y = 450 with d = 100 gives 485.
    const float chin = p[6] && p[7] && p[8] && p[9] ? (*p[7] * sy + *p[9] * sy) / 2 : *p[5] * sy + 0.35f * d;
    cx = (e1x + e2x) / 2;
    const float ey = (e1y + e2y) / 2;
    const float top = max0(ey - 2.5f * d), bottom = min_to(chin + k * d, H);
    const float left = max0(cx - 2 * d), right = min_to(cx + 2 * d, W);
    s = max_len(right - left, bottom - top);
    cy = (top + bottom) / 2;
    // Overrunning the left or top edge moves the square inwards, overrunning the right or bottom
    // shortens it. The shared step after the branches then centres the new side on (cx, cy) and
    // clamps once more.
    const float l = max0(cx - s / 2), t = max0(cy - s / 2);
    s = min_len(min_to(l + s, W) - l, min_to(t + s, H) - t);
  } else {
    const float bx = box.x * sx, by = box.y * sy, bw = box.width * sx, bh = box.height * sy;
    // The longer box side over 1.3 stands in for the eye distance, with the eye line at 40% and
    // the chin line at 70% of the box height. A 130-pixel box gives f = 100, hence a window 400
    // wide before clamping.
    const float f = max_len(bw, bh) / 1.3f;
    cx = bx + bw / 2;
    const float top = max0(by + 0.4f * bh - 2.5f * f), bottom = min_to(by + 0.7f * bh + k * f, H);
    const float left = max0(cx - 2 * f), right = min_to(cx + 2 * f, W);
    s = max_len(right - left, bottom - top);
    cy = (top + bottom) / 2;
  }
  const float l = max0(cx - s / 2), t = max0(cy - s / 2);
  const float side = min_len(min_to(l + s, W) - l, min_to(t + s, H) - t);
  AvatarSquare sq{to_u32(l), to_u32(t), to_u32(side)};
  // A square wholly beyond the right or bottom edge gets a negative side, which to_u32 has turned
  // into 0.
  if (sq.side == 0) return make_error("无效的人脸边界框");
  return sq;
}

Result<std::vector<uint8_t>> crop_square_avatar_jpeg(const Rgb8Image& image, uint32_t logical_width,
                                                     uint32_t logical_height, const bridge::FaceBox& box,
                                                     const AvatarLandmarks& landmarks, std::optional<uint32_t> size,
                                                     bool upper_body) {
  auto sq = place_avatar_square(image.width, image.height, logical_width, logical_height, box, landmarks, upper_body);
  if (!sq.ok()) return sq.error();
  const uint32_t x = std::min(sq->left, image.width), y = std::min(sq->top, image.height);
  const uint32_t cw = std::min(sq->side, image.width - x), ch = std::min(sq->side, image.height - y);
  if (cw == 0 || ch == 0) {
    return make_error("裁剪后的图片尺寸无效: " + std::to_string(cw) + "x" + std::to_string(ch));
  }
  const Rgb8Image cut = crop(image, x, y, cw, ch);
  const uint32_t target = size.value_or(kDefaultAvatarSide);
  const float ratio = float(target) / float(sq->side);
  // Float rounding can lift the product just above target, and ceil then adds a row. With rh = 257
  // and target = 256 the crop below starts at row 0 and drops the last one; the max rules out a
  // result that is too short.
  const uint32_t rh = std::max(target, uint32_t(std::ceil(ratio * float(sq->side))));
  const Rgb8Image resized = image_utils::resize(cut, target, rh, image_utils::ResizeFilter::Lanczos3);
  const Rgb8Image avatar = crop(resized, 0, (rh - target) / 2, target, std::min(target, rh));
  if (avatar.width != target || avatar.height != target) {
    return make_error("最终图片尺寸不正确: 期望 " + std::to_string(target) + "x" + std::to_string(target) + ", 实际 " +
                      std::to_string(avatar.width) + "x" + std::to_string(avatar.height));
  }
  constexpr uint32_t k444 = 0;
  return image_utils::encode_jpeg(avatar, 85, k444);
}

// Division rounds up, so the limit holds for the rounded size: 8192 halves to 4096 and gives 2,
// while 8193 halves to 4097 and gives 4.
uint32_t single_avatar_denominator(uint32_t m) {
  for (uint32_t n : {1u, 2u, 4u}) {
    if ((m + n - 1) / n <= 4096) return n;
  }
  return 8;
}

Result<std::vector<uint8_t>> extract_face_avatar(const std::string& path, const bridge::FaceBox& box,
                                                 const AvatarLandmarks& landmarks, std::optional<uint32_t> size) {
  auto dims = image_utils::image_dimensions(path);
  if (!dims.ok()) return dims.error();
  const auto [lw, lh] = *dims;
  // Taken before the budget, so a caller waiting for a permit holds no budget. The batch route
  // takes no permit.
  AvatarPermit permit;
  const bool raw = image_utils::is_camera_raw_path(path);
  const uint64_t pixels = std::max<uint64_t>(uint64_t(lw) * lh, 1);
  // Counted in pixels and capped: a 6000 x 4000 JPEG has 24,000,000 but reserves 16,777,216, which
  // is 4096 x 4096.
  std::optional<BudgetHold> budget(std::in_place, std::min<uint64_t>(pixels, raw ? 200'000'000 : 16'777'216));
  Rgb8Image image;
  if (raw) {
    auto developed = image_utils::decode_raw_to_rgb8(path, 0);
    if (!developed.ok()) return developed.error();
    image = std::move(*developed);
  } else {
    const uint32_t n = single_avatar_denominator(std::max(lw, lh));
    const uint32_t side = (std::max(lw, lh) + n - 1) / n;
    // Tried for each file that is not camera raw, whatever its extension; a failure only leads to
    // the full decode.
    auto scaled = image_utils::decode_jpeg_scaled(path, lw, lh, side);
    if (scaled.ok()) {
      image = to_rgb8(image_utils::fit_within_4096(std::move(*scaled)));
    } else {
      log::debug(kImageTarget, "TurboJPEG 缩放解码失败，回退全图解码: " + path + " | " + scaled.message());
      // The full decode is admitted for its real size, not the capped guess;
      // the small hold goes first so that the two never wait on each other.
      budget.reset();
      budget.emplace(pixels * 4);
      auto decoded = image_utils::open_image(path);
      if (!decoded.ok()) return decoded.error();
      image = to_rgb8(image_utils::fit_within_4096(std::move(*decoded)));
    }
  }
  return crop_square_avatar_jpeg(image, lw, lh, box, landmarks, size, false);
}

namespace {

AvatarLandmarks landmarks_of(const bridge::FaceAvatarBatchItem& i) {
  return {i.leftEyeX, i.leftEyeY, i.rightEyeX, i.rightEyeY, i.noseX, i.noseY,
          i.leftMouthX, i.leftMouthY, i.rightMouthX, i.rightMouthY};
}

// The file decoded for the batch: long side at most D.
Result<Rgb8Image> decode_for_batch(const std::string& path, uint32_t lw, uint32_t lh, uint32_t d) {
  if (image_utils::is_camera_raw_path(path)) return image_utils::decode_raw_to_rgb8(path, d);
  if (image_utils::has_jpeg_extension(path)) {
    auto scaled = image_utils::decode_jpeg_scaled(path, lw, lh, d);
    if (scaled.ok()) return to_rgb8(*scaled);
    log::debug(kImageTarget, "批量头像 JPEG 折半解码回退: " + path + " | " + scaled.message());
  }
  auto decoded = image_utils::open_image(path);
  if (!decoded.ok()) return decoded.error();
  Rgb8Image rgb = to_rgb8(*decoded);
  const uint32_t m = std::max(rgb.width, rgb.height);
  // Shrinks but never enlarges. The lower bound of 1 matters for very thin images: 4001 x 1 with d
  // = 2000 gives a height of 2000 / 4001, which rounds to 0.
  if (m > d) {
    const auto w = uint32_t(std::max<long>(1, nearest(double(rgb.width) * d / m)));
    const auto h = uint32_t(std::max<long>(1, nearest(double(rgb.height) * d / m)));
    rgb = image_utils::resize(rgb, w, h, image_utils::ResizeFilter::Lanczos3);
  }
  return rgb;
}

}  // namespace

std::vector<std::vector<uint8_t>> extract_face_avatars(const std::vector<bridge::FaceAvatarBatchItem>& items,
                                                       bool upper_body,
                                                       const std::function<void(uint32_t, uint32_t)>& progress) {
  std::vector<std::vector<uint8_t>> out(items.size());
  if (items.empty()) return out;
  const auto total_clock = Clock::now();
  // Keeps item indices so that each avatar returns to its own place in `out`. Paths are visited in
  // sorted order, so progress does not follow item order.
  std::map<std::string, std::vector<size_t>> groups;
  for (size_t i = 0; i < items.size(); ++i) groups[items[i].path].push_back(i);
  log::info(kServiceTarget, "[avatar_batch] start items=" + std::to_string(items.size()) +
                                " unique_paths=" + std::to_string(groups.size()) +
                                " upper_body=" + (upper_body ? "true" : "false"));
  const auto total = uint32_t(items.size());
  uint32_t done = 0;
  // Runs once per item, whether it was cut, failed or had an unreadable file, so `done` ends at
  // `total`.
  const auto advance = [&] {
    ++done;
    if (progress) progress(done, total);
  };
  for (const auto& [path, members] : groups) {
    const std::string label = label_of(path);
    const auto path_clock = Clock::now();
    auto dims = image_utils::image_dimensions(path);
    Result<Rgb8Image> decoded = dims.ok() ? Result<Rgb8Image>(Rgb8Image{}) : Result<Rgb8Image>(dims.error());
    uint32_t lw = 0, lh = 0, d = 0;
    std::optional<BudgetHold> budget;
    if (dims.ok()) {
      std::tie(lw, lh) = *dims;
      const uint32_t m = std::max(lw, lh);
      // A long side of 6000 gives 3000 and one of 3000 gives 2000. One of 1500 also gives 2000 and
      // stays unscaled, because m > d fails.
      d = std::max<uint32_t>(2000, m / 2);
      uint64_t w = lw, h = lh;
      if (m > d) {
        w = std::min<uint64_t>(d, std::max<long>(1, nearest(double(lw) * d / m)));
        h = std::max<long>(1, nearest(double(lh) * d / m));
      }
      // Reserved before decoding, for the size decode_for_batch aims at: 6000 x 4000 with d = 3000
      // takes 6,000,000. The hold ends with this turn of the loop, also on `continue`.
      budget.emplace(std::max<uint64_t>(w * h, 1));
      decoded = decode_for_batch(path, lw, lh, d);
    }
    if (!decoded.ok()) {
      // One unreadable photo only empties its own avatars.
      log::warn(kServiceTarget, "[avatar_batch] path unreadable faces=" + std::to_string(members.size()) + " | " +
                                    without_path(decoded.message(), path));
      log::debug(kServiceTarget, "[avatar_batch] unreadable file=" + path);
      for (size_t i = 0; i < members.size(); ++i) advance();
      continue;
    }
    log::debug(kServiceTarget, "[avatar_batch] path file=" + label + " logical=" + std::to_string(lw) + "x" +
                                   std::to_string(lh) + " decode_long_edge=" + std::to_string(d) + " decoded=" +
                                   std::to_string(decoded->width) + "x" + std::to_string(decoded->height) +
                                   " faces=" + std::to_string(members.size()) +
                                   " decode=" + std::to_string(ms_since(path_clock)) + "ms");
    int ok = 0;
    for (size_t idx : members) {
      const auto& item = items[idx];
      auto jpeg = crop_square_avatar_jpeg(*decoded, lw, lh, bridge::FaceBox{item.x, item.y, item.width, item.height},
                                          landmarks_of(item), item.avatarSize, upper_body);
      if (!jpeg.ok()) {
        log::warn(kServiceTarget, "[avatar_batch] face idx=" + std::to_string(idx) + " batch_crop_err | " +
                                      jpeg.message());
      } else {
        out[idx] = std::move(*jpeg);
        ++ok;
      }
      advance();
    }
    log::debug(kServiceTarget, "[avatar_batch] path file=" + label + " crop_ok=" + std::to_string(ok) +
                                   " path_total=" + std::to_string(ms_since(path_clock)) + "ms");
    // The pixels must go before the trim, which would otherwise run while the image is still in
    // use.
    decoded = Rgb8Image{};
    system::trim_working_set();
  }
  log::info(kServiceTarget, "[avatar_batch] done items=" + std::to_string(items.size()) +
                                " paths=" + std::to_string(groups.size()) +
                                " total=" + std::to_string(ms_since(total_clock)) + "ms");
  return out;
}

namespace {

std::mutex& batch_slot_mutex() {
  static std::mutex m;
  return m;
}
// Access needs batch_slot_mutex. There is one slot, so a second batch replaces a result nobody has
// collected; an empty batch still fills it, with an empty list.
std::optional<std::vector<std::vector<uint8_t>>>& batch_slot() {
  static std::optional<std::vector<std::vector<uint8_t>>> s;
  return s;
}

Result<std::vector<uint8_t>> extract_face_avatar_op(std::string path, float x, float y, float w, float h,
                                                    std::optional<float> lex, std::optional<float> ley,
                                                    std::optional<float> rex, std::optional<float> rey,
                                                    std::optional<float> nx, std::optional<float> ny,
                                                    std::optional<float> lmx, std::optional<float> lmy,
                                                    std::optional<float> rmx, std::optional<float> rmy,
                                                    std::optional<uint32_t> size) {
  return extract_face_avatar(path, bridge::FaceBox{x, y, w, h}, {lex, ley, rex, rey, nx, ny, lmx, lmy, rmx, rmy},
                             size);
}

void extract_face_avatars_batch(std::vector<bridge::FaceAvatarBatchItem> items, bool /*unused flag*/,
                                bool upper_body, bridge::ProgressSink<bridge::FaceAvatarBatchProgress> sink) {
  auto avatars = extract_face_avatars(items, upper_body,
                                      [&](uint32_t done, uint32_t total) { sink.post({done, total}); });
  // The lock covers only the hand-over, not the long extraction. The last progress post comes
  // earlier, so `done` equal to `total` does not yet mean that the result can be fetched.
  std::lock_guard<std::mutex> l(batch_slot_mutex());
  batch_slot() = std::move(avatars);
}

Result<std::vector<std::vector<uint8_t>>> get_last_face_avatar_batch_result() {
  std::lock_guard<std::mutex> l(batch_slot_mutex());
  if (!batch_slot()) return make_error("无批量裁头像结果");
  auto taken = std::move(*batch_slot());
  // Moving the vector out leaves the optional engaged. Without the reset a second call would
  // return a moved-from list instead of the error.
  batch_slot().reset();
  return taken;
}

}  // namespace

}  // namespace zv::face_cluster::service

ZV_OPERATION_WORK(extract_face_avatar, zv::face_cluster::service::extract_face_avatar_op);
ZV_OPERATION_WORK(extract_face_avatars_batch, zv::face_cluster::service::extract_face_avatars_batch);
ZV_OPERATION_WORK(get_last_face_avatar_batch_result, zv::face_cluster::service::get_last_face_avatar_batch_result);
