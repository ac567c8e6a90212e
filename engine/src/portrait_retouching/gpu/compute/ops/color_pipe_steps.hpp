#pragma once

// The full-frame steps of the colour pipe after its colour kernels: noise
// reductions, sharpening, grain and the lens corrections. Each step reads
// the current frame and writes the spare one, which then becomes current.
// The tone block's local steps are in color_pipe_tone_steps.hpp.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "portrait_retouching/color_grading/color_grade_gpu_params.hpp"
#include "portrait_retouching/color_grading/color_grade_params.hpp"
#include "portrait_retouching/color_grading/detail.hpp"
#include "portrait_retouching/color_grading/lens.hpp"
#include "portrait_retouching/color_grading/tone_equalizer.hpp"
#include "portrait_retouching/gpu/compute/command_encoder.hpp"
#include "portrait_retouching/gpu/gpu_context.hpp"

namespace zv::gpu::ops {

// The values of the steps after the colour kernels, with the CPU pipeline's
// tests deciding which run.
struct PipeSteps {
  // Calibration, white balance or the tone block's first pass runs.
  bool primary = false;
  // The tone curves or vibrance/saturation run (after the first kernel).
  bool tone_curves = false;
  // HSL, the colour editor or the grading wheels run (the third kernel).
  bool hsl = false;
  color_grading::ColorGradeUniform colour;
  std::vector<float> curves;  // curve_table_buffer
  // Shadows/highlights after the first colour kernel, clarity after the
  // curves: the CPU tone block's tests and values.
  color_grading::ShadowsHighlightsPrepared shadows_highlights;
  color_grading::ClarityPrepared clarity;
  color_grading::LuminanceNoisePrepared nr;
  color_grading::ColorNoisePrepared cnr;
  color_grading::SharpenPrepared sharpen;
  float grain_amount = 0;
  bool grain = false;
  color_grading::DistortionPrepared distortion;
  bool vignette = false;
  float vignette_amount = 0, vignette_midpoint = 0.5f;
  bool defringe = false;
  float defringe_purple = 0, defringe_green = 0;
};
PipeSteps prepare_pipe_steps(const color_grading::ColorGradeParams& sanitized, uint32_t width, uint32_t height);

// Radii and passes as the kernels get them: the CPU values held to the
// ranges the GPU supports (never binding for sanitized values).
uint32_t gpu_nr_radius(const color_grading::LuminanceNoisePrepared& nr);
uint32_t gpu_cnr_radius(const color_grading::ColorNoisePrepared& cnr);
uint32_t gpu_cnr_passes(const color_grading::ColorNoisePrepared& cnr);
uint32_t gpu_sharpen_radius(const color_grading::SharpenPrepared& sharpen);

// "<name> 不可用" for the first pipeline a running step lacks; empty when
// every one is there.
std::string missing_step_pipeline(const GpuContext& ctx, const PipeSteps& steps);

// The ping-pong frames and the recording state of one pipe run.
class PipeFrames {
 public:
  PipeFrames(GpuDevice& device, const GpuBuffer& input, GpuBuffer a, GpuBuffer b, uint32_t width, uint32_t height);

  // The frames hold rows row0 .. row0 + height of a frame of full_height
  // rows: the kernels that depend on a pixel's place get both.
  void place_band(uint32_t row0, uint32_t full_height);
  uint32_t row0() const { return row0_; }
  uint32_t full_height() const { return full_height_; }

  CommandEncoder& encoder() { return *encoder_; }
  const GpuBuffer& current() const { return *current_; }
  const GpuBuffer& spare() const { return frames_[next_]; }
  void swap();
  // A new plane of width × height f32.
  GpuBuffer plane(std::string_view label = {});
  // A plane holding `values` (width × height of them).
  GpuBuffer upload_plane(std::span<const float> values, std::string_view label);
  // Submits what is recorded with a copy of `plane`, waits and returns its
  // values; recording goes on in a new encoder. Errors "read_f32 同步失败",
  // "read_f32 映射失败: …".
  Result<std::vector<float>> read_plane(const GpuBuffer& plane, std::string_view staging_label);
  // A one-word storage buffer holding `bits`.
  GpuBuffer cell(uint32_t bits);
  // A uniform block holding `bytes` of `data`.
  GpuBuffer block(const void* data, uint64_t bytes, std::string_view label);
  GpuBuffer block4(uint32_t w2, uint32_t w3, std::string_view label);
  GpuBuffer block4f(float w2, float w3, std::string_view label);
  void dispatch(const KernelPipeline& kernel, std::initializer_list<GpuBuffer> buffers);
  void blur(const ClarityPipelines& clarity, const GpuBuffer& from, const GpuBuffer& to, const GpuBuffer& scratch,
            const GpuBuffer& params);
  // Submits what is recorded, waits for it and starts a new encoder. False
  // when the device did not finish.
  bool flush();

  std::vector<GpuBuffer> take_frames() { return std::move(frames_); }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  uint64_t pixels() const { return uint64_t(width_) * height_; }

 private:
  GpuDevice& device_;
  std::optional<CommandEncoder> encoder_;
  std::vector<GpuBuffer> frames_;
  const GpuBuffer* current_;
  size_t next_ = 0;
  uint32_t width_, height_;
  uint32_t row0_ = 0, full_height_;
  DispatchSize size_;
  uint32_t groups_;
};

// The colour kernels, each from the current frame into the spare one.
void encode_primary(const GpuContext& ctx, PipeFrames& frames, const PipeSteps& steps);
void encode_tone_curves(const GpuContext& ctx, PipeFrames& frames, const PipeSteps& steps);
void encode_hsl(const GpuContext& ctx, PipeFrames& frames, const PipeSteps& steps);

// The steps after the colour kernels, in the CPU pipeline's order; false
// when a wait for the device failed.
bool encode_detail_and_lens(const GpuContext& ctx, PipeFrames& frames, const PipeSteps& steps);

// The single steps of encode_detail_and_lens that need no other rows than
// a neighbourhood of their own (see color_pipe_bands.hpp).
void encode_luminance_noise(const GpuContext& ctx, PipeFrames& frames, const color_grading::LuminanceNoisePrepared& nr);
void encode_chroma_noise(const GpuContext& ctx, PipeFrames& frames, const color_grading::ColorNoisePrepared& cnr);
void encode_sharpen(const GpuContext& ctx, PipeFrames& frames, const color_grading::SharpenPrepared& sharpen);
void encode_grain(const GpuContext& ctx, PipeFrames& frames, float amount);
void encode_vignette(const GpuContext& ctx, PipeFrames& frames, float amount, float midpoint);

// Uniform block of distortion ("dist_u", std140): out_rows output rows from
// out_row0, read from an input holding the frame's rows from src_row0.
struct DistortionBlock {
  uint32_t width, height, out_row0 = 0, src_row0 = 0;
  float cx, cy, diag, k, zoom;
  uint32_t out_rows;
  float _pad3 = 0, _pad4 = 0;
};
static_assert(sizeof(DistortionBlock) == 48 && offsetof(DistortionBlock, cx) == 16 &&
              offsetof(DistortionBlock, zoom) == 32 && offsetof(DistortionBlock, out_rows) == 36);
DistortionBlock distortion_block(const color_grading::DistortionPrepared& d, uint32_t width, uint32_t height);

// The luminance (255 × L), its box mean of `radius` and `apply` over the
// frame, the luminance and the mean, with the block {w, h, a, b}: the frame
// of clarity and sharpening. `labels` name the three parameter blocks.
struct LuminanceDetailLabels {
  const char *extract, *blur, *apply;
};
void encode_luminance_detail(const ClarityPipelines& set, const KernelPipeline& apply, PipeFrames& frames,
                             uint32_t radius, float a, float b, const LuminanceDetailLabels& labels);

}  // namespace zv::gpu::ops
