#pragma once

// Eye brightening of the retouch pipeline, on the CPU: per face, the eye
// whites are lightened, the irises given colour and contrast and the eye
// opening sharpened, from the eye masks cached per face. With strength d
// and an eye's openness I the three strengths are 0.35·d·I, 0.175·d·I and
// 0.0525·d·I. Closed eyes, faces without eye masks and faces without a
// record are left alone.
//
// Only the part of the square of 1.6 × the larger box side around each
// face that its open eyes' masks cover is touched; it is copied out (with
// a one-pixel rim the sharpening reads), edited and copied back, so the
// image is never duplicated per face.
// A failing edit costs only its face ("人脸 {n} 亮眼失败: …").

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "common/image/working_rgb.hpp"
#include "common/image/working_rgb_masked.hpp"
#include "common/result.hpp"
#include "portrait_retouching/face_inference/face_cache.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::face_inference {

inline constexpr const char* kExecutorLogTarget =
    "zorvik_ai_native::portrait_retouching::orchestration::pipeline::executor";

// The three masked edits: image, mask (covering the image), strength, search
// rect. Defaults: working_rgb's whiten, chroma boost and sharpen.
struct EyeEdits {
  using Edit = std::function<Result<WorkingRgb>(const WorkingRgb&, const FloatMaskView&, float, const MaskSearchRect&)>;
  Edit whiten, boost_chroma, sharpen;
  static EyeEdits standard();
};

// Rows and columns (inclusive) the edits of one face may touch: the face
// square cut at the image.
MaskSearchRect eye_face_box(const bridge::FaceBox& box, uint32_t width, uint32_t height);

// Preview: one entry per face.
WorkingRgb brighten_eyes(std::span<const bridge::FaceDetection> faces, std::span<const FaceCacheEntry> entries,
                         WorkingRgb image, float strength, const EyeEdits& edits = EyeEdits::standard());
// Export: entries built lazily, an empty one for a face never built.
WorkingRgb brighten_eyes(std::span<const bridge::FaceDetection> faces,
                         std::span<const std::optional<FaceCacheEntry>> entries, WorkingRgb image,
                         float strength, const EyeEdits& edits = EyeEdits::standard());

// A face's edited box and where it goes.
struct EyePatch {
  WorkingRgb pixels;
  uint32_t top = 0, left = 0;
};
// The export's brightening of an image too large to hold: `window(top,
// left, w, h)` gives that part of the image as the edits find it, and each
// face's edited box comes back, in face order, to be pasted over the image
// as brighten_eyes pastes it.
using ImageWindow = std::function<Result<WorkingRgb>(uint32_t top, uint32_t left, uint32_t w, uint32_t h)>;
std::vector<EyePatch> brighten_eyes_patches(std::span<const bridge::FaceDetection> faces,
                                            std::span<const std::optional<FaceCacheEntry>> entries, uint32_t width,
                                            uint32_t height, float strength, const ImageWindow& window,
                                            const EyeEdits& edits = EyeEdits::standard());
// The float bytes of one copy of every face's window brighten_eyes_patches
// edits (each edit makes one more, the patch a third).
uint64_t eye_window_bytes(std::span<const bridge::FaceDetection> faces,
                          std::span<const std::optional<FaceCacheEntry>> entries, uint32_t width, uint32_t height);
// Pastes a patch over `part`, the image's part from row `top` and column
// `left`.
void paste_eye_patch(WorkingRgb& part, uint32_t top, uint32_t left, const EyePatch& patch);

}  // namespace zv::face_inference
