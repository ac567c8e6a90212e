#pragma once

// One face of a photo restored: five key points (refined by the 106-point
// model when it is loaded), the similarity onto the 512 template, the warp
// with a neutral fill, the network, and for grey photos a grey face with
// the aligned input's per-channel statistics.

#include <array>
#include <cstdint>
#include <optional>

#include "common/image/decoded_image.hpp"
#include "common/inference/session_slot.hpp"
#include "common/result.hpp"
#include "utils/affine_transform.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::face_restoration {

inline constexpr affine_transform::Point2f kFaceTemplate512Mean{256.5737f, 307.34433f};
// The template points (192.98138, 239.94708), (318.90277, 240.1936),
// (256.63416, 314.01935), (201.26117, 371.41043), (313.08905, 371.15118)
// less their mean.
inline constexpr affine_transform::FivePoints kFaceTemplate512Offsets = {{{-63.592316f, -67.39725f},
                                                                         {62.32907f, -67.15073f},
                                                                         {0.060455322f, 6.6750183f},
                                                                         {-55.31253f, 64.0661f},
                                                                         {56.51535f, 63.806854f}}};
inline constexpr std::array<uint8_t, 3> kRestoreFillRgb = {132, 133, 135};

struct RestoredFaceCrop {
  Rgb8Image face;
  affine_transform::Affine affine{};  // photo -> square
  uint64_t align_cpu = 0;
  uint64_t codeformer_onnx = 0;
  uint64_t codeformer_post = 0;
};

// The five points the alignment uses: the 106-point refinement when the
// landmark model is registered and answers, else the detector's. No points
// when the face has neither.
struct RestorationPoints {
  std::optional<affine_transform::FivePoints> points;
  bool refined = false;
  uint64_t refine_ms = 0;
};
RestorationPoints restoration_points(const Rgb8Image& photo, const bridge::FaceDetection& face);

// The photo-to-square similarity; "无法计算仿射变换：源点退化" for points
// without spread.
Result<affine_transform::Affine> restoration_affine(const affine_transform::FivePoints& points);

// The grey colour match: luma of `restored` on all channels, then each
// channel moved to the mean and deviation of `aligned`. Error when the two
// differ in size: "人脸修复输出尺寸 {w}x{h} 与对齐人脸 {w}x{h} 不一致".
Result<Rgb8Image> match_grey_to_aligned(const Rgb8Image& restored, const Rgb8Image& aligned);

// An error stops the photo; none skips this face (it could not be aligned).
Result<std::optional<RestoredFaceCrop>> restore_face_codeformer(SessionSlot& slot, uint32_t face_size,
                                                                const Rgb8Image& photo, uint32_t face_index,
                                                                const bridge::FaceDetection& face, bool gray_input,
                                                                float fidelity);

}  // namespace zv::face_restoration
