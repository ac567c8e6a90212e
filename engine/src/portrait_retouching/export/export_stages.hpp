#pragma once

// The image stages of an export between decoding and the 8-bit result,
// each recorded in the state as run or not needed.

#include "common/image/decoded_image.hpp"
#include "common/image/working_rgb.hpp"
#include "common/result.hpp"
#include "portrait_retouching/export/export_memory_plan.hpp"
#include "portrait_retouching/export/export_state.hpp"

namespace zv::retouch_export {

// Stage names as the record and the logs give them.
inline constexpr const char* kStageFaceDetection = "人脸检测";
inline constexpr const char* kStagePrecompute = "推理预计算";
inline constexpr const char* kStageA = "阶段A";
inline constexpr const char* kStageWarp = "变形";
inline constexpr const char* kStageClarity = "皮肤清晰度";
inline constexpr const char* kStageSkinB = "皮肤阶段B";
inline constexpr const char* kStageTeeth = "美牙";
inline constexpr const char* kStageEyes = "亮眼";
inline constexpr const char* kStageGpuChain = "GPU驻留链";
inline constexpr const char* kStageColor = "调色";

// Blemishes, face and body smoothing, neutral-grey skin on `image` (the
// decoded photo); builds every face's record and releases the 8-bit
// source, the smoothing layers and the blemish-free body image afterwards.
Result<WorkingRgb> run_stage_a(ExportState& state, WorkingRgb image);
Result<WorkingRgb> run_warp_stage(ExportState& state, WorkingRgb image);
// Records clarity, stage B, teeth and eyes as run when asked for, or as not
// needed.
void record_skin_stages(ExportState& state);
// The CPU skin stage: clarity, stage B (GPU first), preset, teeth, eyes.
Result<WorkingRgb> run_skin_stage(ExportState& state, WorkingRgb image);
// Every stage from stage A on for an export planned in bands (its values
// need no stage that cannot run in bands; the bands are refitted once the
// faces' crops are known): stage A
// keeps the faces' crops apart from the photo, the skin stage's per-pixel
// steps and the colour grading run band by band on the CPU, and the 8-bit
// source in the state becomes the finished image. Records the stages as
// the whole-image road does. `plan` ends as refitted.
Result<Rgb8Image> run_banded_stages(ExportState& state, ExportPlan& plan);
// Frees the analysis and warp caches of an export state; nothing otherwise.
// Logs "[export] 调色前已释放推理/变形缓存".
void release_inference_caches(ExportState& state);

}  // namespace zv::retouch_export
