#pragma once

// The local steps of the tone block on the GPU: shadows/highlights, whose
// smoothed luminance is computed on the CPU in the middle of the pipe, and
// clarity. Each reads the current frame and writes the spare one.

#include <span>

#include "common/result.hpp"
#include "portrait_retouching/color_grading/detail.hpp"
#include "portrait_retouching/color_grading/tone_equalizer.hpp"
#include "portrait_retouching/gpu/compute/ops/color_pipe_steps.hpp"
#include "portrait_retouching/gpu/gpu_context.hpp"

namespace zv::gpu::ops {

// The uniform block of sh_tone_delta (std140, 64 bytes).
struct ToneGainBlock {
  uint32_t width, height, _p0 = 0, _p1 = 0;
  float factors[color_grading::kToneBands] = {};  // factors_l, then factors_h
  float sigma = 1.4142135f;
  uint32_t use_factors = 0, _pad0 = 0, _pad1 = 0;
};
static_assert(sizeof(ToneGainBlock) == 64 && offsetof(ToneGainBlock, factors) == 16 &&
              offsetof(ToneGainBlock, sigma) == 48 && offsetof(ToneGainBlock, use_factors) == 52);

ToneGainBlock tone_gain_block(const color_grading::ShadowsHighlightsPrepared& sh, uint32_t width, uint32_t height);

// Luminance of the current frame on the GPU, read back (submitting what is
// recorded so far), smoothed on the CPU with the tone step's guided filter,
// uploaded again, turned into a gain per pixel and applied. Errors are the
// plane read-back's.
Status encode_shadows_highlights(const GpuContext& ctx, PipeFrames& frames,
                                 const color_grading::ShadowsHighlightsPrepared& sh);

// The two halves of that step: the luminance plane of the current frame,
// and the gain from the smoothed luminance (the frames' pixels) applied.
GpuBuffer encode_sh_luminance(const GpuContext& ctx, PipeFrames& frames);
void encode_sh_gain(const GpuContext& ctx, PipeFrames& frames, const color_grading::ShadowsHighlightsPrepared& sh,
                    std::span<const float> smoothed);

void encode_clarity(const GpuContext& ctx, PipeFrames& frames, const color_grading::ClarityPrepared& clarity);

}  // namespace zv::gpu::ops
