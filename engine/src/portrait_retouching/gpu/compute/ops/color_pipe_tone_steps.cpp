/*
 * Records the tone block's local steps into a PipeFrames run. Shadows/highlights is split by a CPU
 * filter: the luminance half is submitted and read back, and the gain half is then recorded in the
 * new encoder against the same current frame. Clarity has no such break and hands its values to
 * the shared luminance-detail routine.
 */
#include "portrait_retouching/gpu/compute/ops/color_pipe_tone_steps.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "common/log/log.hpp"
#include "portrait_retouching/gpu/compute/gpu_log.hpp"
#include "common/log/elapsed.hpp"

namespace zv::gpu::ops {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

ToneGainBlock tone_gain_block(const color_grading::ShadowsHighlightsPrepared& sh, uint32_t width, uint32_t height) {
  ToneGainBlock block{width, height};
  // `sh` may still carry factors while use_factors is 0; they are left out, so the block keeps its
  // zero defaults.
  if (sh.use_factors) {
    std::copy(std::begin(sh.factors), std::end(sh.factors), block.factors);
    block.use_factors = 1;
  }
  return block;
}

GpuBuffer encode_sh_luminance(const GpuContext& ctx, PipeFrames& f) {
  GpuBuffer lum = f.plane("sh_lum");
  f.dispatch(ctx.color_grade->extract_sh_lum, {f.current(), lum, f.block4(0, 0, "sh_ext")});
  return lum;
}

void encode_sh_gain(const GpuContext& ctx, PipeFrames& f, const color_grading::ShadowsHighlightsPrepared& sh,
                    std::span<const float> smooth) {
  const ColorGradePipelines& k = *ctx.color_grade;
  GpuBuffer smoothed = f.upload_plane(smooth, "sh_lum_sm");
  const ToneGainBlock tone = tone_gain_block(sh, f.width(), f.height());
  GpuBuffer ratio = f.plane("sh_ratio");
  f.dispatch(k.sh_tone_delta, {smoothed, ratio, f.block(&tone, sizeof tone, "sh_tone")});
  f.dispatch(k.sh_apply, {f.current(), ratio, f.spare(), f.block4(0, 0, "sh_apply_p")});
  // The result lies in the spare frame until this swap; without it the next step would read the
  // frame without the gain.
  f.swap();
}

Status encode_shadows_highlights(const GpuContext& ctx, PipeFrames& f,
                                 const color_grading::ShadowsHighlightsPrepared& sh) {
  GpuBuffer lum = encode_sh_luminance(ctx, f);
  const Clock::time_point readback = Clock::now();
  // This wait covers all work recorded so far, not just the luminance, so the logged time includes
  // earlier colour kernels. On failure the step returns before any swap, leaving the current frame
  // as it was.
  auto plane = f.read_plane(lum, "read_f32_staging");
  if (!plane) return plane.error();
  const long long readback_ms = elapsed_ms(readback);
  const Clock::time_point filter = Clock::now();
  const std::vector<float> smooth = color_grading::smooth_luminance_guided(*plane, f.width(), f.height());
  const long long filter_ms = elapsed_ms(filter);
  ZV_LOG_INFO(kContextTarget, "[GPU pipe] SH: part1+lum GPU回读=" + std::to_string(readback_ms) +
                                  " ms, 引导滤波(CPU)=" + std::to_string(filter_ms) + " ms");
  encode_sh_gain(ctx, f, sh, smooth);
  return ok_status();
}

void encode_clarity(const GpuContext& ctx, PipeFrames& f, const color_grading::ClarityPrepared& c) {
  encode_luminance_detail(*ctx.clarity, ctx.clarity->clarity_apply, f, c.radius, c.amount, c.midtone_k,
                          {"p_cl_eu", "p_cl_bu", "p_cl_au"});
}

}  // namespace zv::gpu::ops
