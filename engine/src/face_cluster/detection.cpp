/*
 * Finds faces by fitting a picture into a 640 x 640 grey canvas, running the SCRFD model on it and
 * mapping the boxes and five landmarks back to picture pixels. The detect_faces entry points first
 * ask uses_windows: a huge, elongated picture is cut into overlapping windows that go through the
 * same single pass, and nms_faces merges the shifted results. One Letterbox serves both
 * directions, so the geometry that places the picture must also undo the placement.
 */
#include "face_cluster/detection.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <string>

#include "common/image/resample.hpp"
#include "common/inference/guarded_run.hpp"
#include "common/log/log.hpp"
#include "common/system/panic_text.hpp"
#include "face_cluster/face_dedup.hpp"
#include "face_cluster/image_rgb8_f32.hpp"
#include "insightface/scrfd.hpp"

namespace zv::face_cluster::detection {

namespace {

constexpr uint32_t kSide = uint32_t(insightface::kInputSide);

// Saturates because casting NaN or an out-of-range float to uint32_t is undefined. The test `!(r >
// 0)` also catches NaN, which letterbox_geometry produces for a 0 x 0 picture as 0 * infinity.
uint32_t round_sat_u32(float v) {
  const float r = std::round(v);  // halves away from zero
  if (!(r > 0)) return 0;
  if (r >= 4294967295.0f) return 4294967295u;
  return uint32_t(r);
}

// Undoes the letterbox for one coordinate, then holds it inside the limit. For 1000 x 500 (scale
// 0.64, pad_y 160) a canvas y of 320 becomes (320 - 160) / 0.64 = 250. NaN is handled first
// because std::clamp does not filter it out.
float map_clamped(float c, float pad, float scale, uint32_t limit) {
  const float v = (c - pad) / scale;
  if (std::isnan(v)) return 0.0f;
  return std::clamp(v, 0.0f, float(limit));
}

// Corners are clamped before sizes are taken, so a box that hangs over the edge shrinks to its
// visible part. The limits are the caller's width and height, which may differ from the picture
// the geometry was made from.
std::vector<FaceDetection> to_faces(const std::vector<insightface::ScrfdCandidate>& kept, const Letterbox& g,
                                    uint32_t width, uint32_t height) {
  std::vector<FaceDetection> faces;
  faces.reserve(kept.size());
  for (const auto& c : kept) {
    const float x1 = map_clamped(c.x1, g.pad_x, g.scale, width), y1 = map_clamped(c.y1, g.pad_y, g.scale, height);
    const float x2 = map_clamped(c.x2, g.pad_x, g.scale, width), y2 = map_clamped(c.y2, g.pad_y, g.scale, height);
    FaceDetection f;
    f.box = {x1, y1, std::max(0.0f, x2 - x1), std::max(0.0f, y2 - y1)};
    f.score = c.score;
    std::array<PointF, 5> p;
    for (size_t k = 0; k < 5; ++k) {
      p[k] = {map_clamped(c.kps[2 * k], g.pad_x, g.scale, width),
              map_clamped(c.kps[2 * k + 1], g.pad_y, g.scale, height)};
    }
    f.landmarks = landmark_from_five(p);
    faces.push_back(std::move(f));
  }
  return faces;
}

// Source-over onto the grey canvas at the padding offsets.
void composite(Rgba32fImage& canvas, const Rgba32fImage& picture, const Letterbox& g) {
  const uint32_t ox = uint32_t(g.pad_x), oy = uint32_t(g.pad_y);
  for (uint32_t y = 0; y < picture.height && oy + y < kSide; ++y) {
    for (uint32_t x = 0; x < picture.width && ox + x < kSide; ++x) {
      const float* s = picture.pixel(x, y);
      float* d = canvas.pixel(ox + x, oy + y);
      const float a = s[3];
      for (int c = 0; c < 3; ++c) d[c] = a * s[c] + (1.0f - a) * d[c];
    }
  }
}

// Geometry comes from the picture's own size; width and height only bound the mapped faces.
// Candidates go through nms while still in canvas coordinates, and to_faces maps the survivors.
template <typename Picture>
Result<std::vector<FaceDetection>> detect_once(SessionSlot& detector, const Picture& picture, uint32_t width,
                                               uint32_t height, float threshold) {
  const Letterbox g = letterbox_geometry(picture.width, picture.height);
  const FloatTensor tensor = canvas_tensor(letterbox_canvas(picture, g));
  using Candidates = std::vector<insightface::ScrfdCandidate>;
  // Every run failure carries "推理 panic", which the guarded run never cures
  // by switching provider.
  auto run = model_registry::run_with_ep_fallback(kModelId, detector, [&](OnnxSession& s) -> Result<Candidates> {
    // Exceptions become an error value inside the callback, so run_with_ep_fallback sees a failed
    // Result and no exception crosses it.
    try {
      return insightface::scrfd_detect(s, tensor, threshold);
    } catch (...) {
      return make_error("推理 panic: " + system::panic_payload_text(std::current_exception()));
    }
  });
  if (!run.ok()) return run.error();
  return to_faces(insightface::nms(std::move(*run)), g, width, height);
}

Rgb8Image window_crop(const Rgb8Image& p, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  return zv::crop(p, x, y, w, h);
}

Rgba32fImage window_crop(const Rgba32fImage& p, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  Rgba32fImage out(w, h);
  for (uint32_t r = 0; r < h; ++r) std::copy_n(p.pixel(x, y + r), size_t(w) * 4, out.pixel(0, r));
  return out;
}

// std::to_chars writes the shortest text that reads back as the same float, so a ratio of 8.0 is
// logged as 8. It adds no terminating zero, hence the use of the end pointer.
std::string shortest(float v) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

template <typename Picture>
Result<std::vector<FaceDetection>> detect_windowed(SessionSlot& detector, const Picture& picture, uint32_t width,
                                                   uint32_t height, float threshold) {
  const uint32_t lng = std::max(width, height), shrt = std::min(width, height);
  const float ratio = float(lng) / float(std::max(shrt, 1u));
  // Window size and overlap are literal text here, as is the step in the next message, so they
  // must change together with kWindowSide and kWindowStep.
  log::info(kLogTarget, "检测启用滑窗: 原图 " + std::to_string(width) + "x" + std::to_string(height) + ", 比例 " +
                            shortest(ratio) + ", 窗口 2048x2048, 重叠 512");
  const std::vector<uint32_t> xs = window_starts(width), ys = window_starts(height);
  log::info(kLogTarget, "滑窗检测开始: 横向 " + std::to_string(xs.size()) + " 块, 纵向 " + std::to_string(ys.size()) +
                            " 块, 共 " + std::to_string(xs.size() * ys.size()) + " 块, 步长 1536");
  std::vector<FaceDetection> merged;
  for (uint32_t y : ys) {
    for (uint32_t x : xs) {
      // The window is measured on the stated width and height, the crop on the pixels the picture
      // really has. If the picture is smaller than stated, the crop shrinks while ww and wh stay
      // as the clamping limits.
      const uint32_t ww = std::min(width - x, kWindowSide), wh = std::min(height - y, kWindowSide);
      const uint32_t x0 = std::min(x, picture.width), y0 = std::min(y, picture.height);
      const uint32_t cw = std::min(picture.width - x0, ww), ch = std::min(picture.height - y0, wh);
      // The crop lives only inside this lambda, so its memory is released before the next window
      // is cut.
      auto found = [&] {
        const Picture crop = window_crop(picture, x0, y0, cw, ch);
        return detect_once(detector, crop, ww, wh, threshold);
      }();
      if (!found.ok()) return found.error();
      for (FaceDetection& f : *found) {
        // Window coordinates become picture coordinates: a box at 548 in the window starting at
        // 5952 lands at 6500.
        f.box.x += float(x);
        f.box.y += float(y);
        if (f.landmarks) {
          for (PointF* p : {&f.landmarks->leftEye, &f.landmarks->rightEye, &f.landmarks->nose,
                            &f.landmarks->leftMouth, &f.landmarks->rightMouth}) {
            p->first += float(x);
            p->second += float(y);
          }
        }
        merged.push_back(std::move(f));
      }
    }
  }
  // A face in an overlap can be found by more than one window, so the merge has to wait until all
  // boxes share one coordinate system.
  std::vector<FaceDetection> kept = nms_faces(std::move(merged));
  log::info(kLogTarget, "滑窗检测完成: 合并后 " + std::to_string(kept.size()) + " 张人脸");
  return kept;
}

// Catches what is thrown outside the guarded run, for instance a failed allocation while cropping.
// The scrfd_detect functions call detect_once directly, without this catch or the window check.
template <typename Picture>
Result<std::vector<FaceDetection>> detect_entry(SessionSlot& detector, const Picture& picture, uint32_t width,
                                                uint32_t height, float threshold) {
  try {
    if (!uses_windows(width, height)) return detect_once(detector, picture, width, height, threshold);
    return detect_windowed(detector, picture, width, height, threshold);
  } catch (...) {
    return make_error("人脸检测推理异常: " + system::panic_payload_text(std::current_exception()));
  }
}

}  // namespace

Letterbox letterbox_geometry(uint32_t width, uint32_t height) {
  Letterbox g;
  const float sx = 640.0f / float(width), sy = 640.0f / float(height);
  g.scale = std::isnan(sx) ? sy : (std::isnan(sy) ? sx : std::min(sx, sy));
  // Rounding can reach 0: 8000 x 1 has scale 0.08, so the height becomes 0 and letterbox_canvas
  // returns plain grey.
  g.width = round_sat_u32(float(width) * g.scale);
  g.height = round_sat_u32(float(height) * g.scale);
  g.width = std::min(g.width, kSide);
  g.height = std::min(g.height, kSide);
  // Flooring keeps the offsets whole when the spare space is odd: 639 spare rows give 319 above
  // and 320 below.
  g.pad_x = std::floor(float(kSide - g.width) * 0.5f);
  g.pad_y = std::floor(float(kSide - g.height) * 0.5f);
  return g;
}

Rgba32fImage letterbox_canvas(const Rgb8Image& picture, const Letterbox& g) {
  Rgba32fImage canvas(kSide, kSide, 0.5f);
  for (size_t i = 3; i < canvas.data.size(); i += 4) canvas.data[i] = 1.0f;
  if (picture.width == 0 || picture.height == 0 || g.width == 0 || g.height == 0) return canvas;
  composite(canvas, image_rgb8_f32::resize_rgb8_to_rgba32f(picture, g.width, g.height, image_utils::ResizeFilter::CatmullRom), g);
  return canvas;
}

Rgba32fImage letterbox_canvas(const Rgba32fImage& picture, const Letterbox& g) {
  Rgba32fImage canvas(kSide, kSide, 0.5f);
  for (size_t i = 3; i < canvas.data.size(); i += 4) canvas.data[i] = 1.0f;
  if (picture.width == 0 || picture.height == 0 || g.width == 0 || g.height == 0) return canvas;
  if (picture.width == g.width && picture.height == g.height) {
    composite(canvas, picture, g);
  } else {
    Rgba32fImage resized;
    resized.width = g.width;
    resized.height = g.height;
    resized.data = image_utils::resize_f32(picture.data.data(), picture.width, picture.height, 4, g.width, g.height,
                                           image_utils::ResizeFilter::CatmullRom);
    composite(canvas, resized, g);
  }
  return canvas;
}

FloatTensor canvas_tensor(const Rgba32fImage& canvas) {
  // Index plane + p holds the green value of the pixel whose red is at p. The grey padding of 0.5
  // becomes 0, black becomes -1 and white 1.
  const size_t plane = size_t(canvas.width) * canvas.height;
  FloatTensor t{{1, 3, int64_t(canvas.height), int64_t(canvas.width)}, std::vector<float>(plane * 3)};
  for (size_t p = 0; p < plane; ++p) {
    const float* px = canvas.data.data() + p * 4;
    t.data[p] = (px[0] - 0.5f) * 2.0f;
    t.data[plane + p] = (px[1] - 0.5f) * 2.0f;
    t.data[2 * plane + p] = (px[2] - 0.5f) * 2.0f;
  }
  return t;
}

Result<std::vector<FaceDetection>> scrfd_detect_rgb8(SessionSlot& detector, const Rgb8Image& picture, uint32_t width,
                                                     uint32_t height, float threshold) {
  return detect_once(detector, picture, width, height, threshold);
}

Result<std::vector<FaceDetection>> scrfd_detect_rgba32f(SessionSlot& detector, const Rgba32fImage& picture,
                                                        uint32_t width, uint32_t height, float threshold) {
  return detect_once(detector, picture, width, height, threshold);
}

Result<std::vector<FaceDetection>> detect_faces(SessionSlot& detector, const Rgba32fImage& picture, uint32_t width,
                                                uint32_t height, float threshold) {
  return detect_entry(detector, picture, width, height, threshold);
}

Result<std::vector<FaceDetection>> detect_faces_in_shared_image(SessionSlot& detector, const Rgb8Image& picture,
                                                                uint32_t width, uint32_t height, float threshold) {
  return detect_entry(detector, picture, width, height, threshold);
}

// Both limits are strict. 6001 x 3375 has ratio 1.7781 and is cut, 6001 x 3376 has 1.7775 and is
// not. A short side of 0 counts as 1 to avoid dividing by zero.
bool uses_windows(uint32_t width, uint32_t height) {
  const uint32_t lng = std::max(width, height), shrt = std::min(width, height);
  return lng > kWindowLongSide && float(lng) / float(std::max(shrt, 1u)) > kWindowAspect;
}

std::vector<uint32_t> window_starts(uint32_t side) {
  if (side <= kWindowSide) return {0};
  std::vector<uint32_t> starts;
  // The strict comparison stops before the flush last window, so 3584 gives 0 and 1536 once each,
  // while 4000 gives 0, 1536 and 1952. The 64-bit counter cannot wrap for sides near the uint32_t
  // limit.
  for (uint64_t s = 0; s + kWindowSide < side; s += kWindowStep) starts.push_back(uint32_t(s));
  starts.push_back(side - kWindowSide);
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  return starts;
}

std::vector<FaceDetection> nms_faces(std::vector<FaceDetection> faces) {
  return service::merge_tile_detections(std::move(faces));
}

}  // namespace zv::face_cluster::detection
