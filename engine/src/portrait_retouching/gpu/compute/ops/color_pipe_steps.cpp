/*
 * Decides which grading steps run and records them as compute dispatches. prepare_pipe_steps turns
 * the parameters into a PipeSteps, missing_step_pipeline checks that the kernels for it exist, and
 * the encode functions then use those kernels without checking again. They share a PipeFrames,
 * which owns the command encoder and two frames used in turn: a pass reads current(), writes
 * spare() and calls swap(), so the next pass sees its output. Recorded work reaches the GPU when a
 * plane is read, on a flush, or when the caller takes the encoder for the final read-back.
 */
#include "portrait_retouching/gpu/compute/ops/color_pipe_steps.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "portrait_retouching/color_grading/grade_colors.hpp"
#include "portrait_retouching/color_grading/grain.hpp"
#include "portrait_retouching/color_grading/vibrance.hpp"
#include "portrait_retouching/color_grading/white_balance.hpp"
#include "portrait_retouching/color_grading/color_space.hpp"
#include "portrait_retouching/gpu/compute/ops/box_blur_pair.hpp"
#include "portrait_retouching/gpu/compute/readback.hpp"

namespace zv::gpu::ops {

namespace {

using namespace color_grading;

// row0 and full_height give a band its place in the whole frame, so the falloff can be computed
// for the full picture and not for the band alone.
struct VignetteBlock {  // "vig_u", std140
  uint32_t width, height;
  float amount, midpoint;
  uint32_t row0, full_height, _pad0 = 0, _pad1 = 0;
};
// Six words take 24 bytes and the two pads bring the block to 32, a multiple of the 16 bytes
// std140 rounds to. A changed field order would make the kernel read wrong values without any
// error.
static_assert(sizeof(VignetteBlock) == 32 && offsetof(VignetteBlock, row0) == 16);

struct GrainBlock {  // "grain_u", std140
  uint32_t width, height;
  float amount;
  uint32_t row0;
};
static_assert(sizeof(GrainBlock) == 16);

// The colour block with the frames' own size: a band's rows bound its dispatch.
ColorGradeUniform colour_block_of(const PipeSteps& s, const PipeFrames& f) {
  // A copy is changed, so steps.colour keeps the whole frame's size and can serve the next band.
  ColorGradeUniform u = s.colour;
  u.width = f.width();
  u.height = f.height();
  return u;
}

uint32_t held(uint32_t v, uint32_t lo, uint32_t hi) { return std::clamp(v, lo, hi); }

}  // namespace

// Works on the CPU only. The size is that of the whole frame, which clarity and distortion depend
// on. The colour block and the curve table are left for the caller to fill.
PipeSteps prepare_pipe_steps(const ColorGradeParams& p, uint32_t width, uint32_t height) {
  PipeSteps s;
  // These stages share one dispatch, so a single active one is enough to run it; the HSL pass
  // below joins three stages in the same way.
  s.primary = stage_runs(Stage::kCalibration, p) || stage_runs(Stage::kWhiteBalance, p) || stage_runs(Stage::kTone, p);
  // Vibrance and saturation are applied in the curve pass, so it must run for them even when the
  // curves are neutral.
  s.tone_curves = !curves_are_neutral(p.curves) || prepare_vibrance(p.vibrance, p.color_saturation).active;
  s.hsl = stage_runs(Stage::kHsl, p) || stage_runs(Stage::kColorEditor, p) || stage_runs(Stage::kGradingWheels, p);
  s.shadows_highlights = prepare_shadows_highlights(p.shadows, p.highlights);
  s.clarity = prepare_clarity(p.clarity, width, height);
  s.nr = prepare_luminance_noise(p.noise_reduction, p.nr_detail, p.nr_contrast);
  s.cnr = prepare_color_noise(p.color_noise_reduction, p.cnr_detail, p.cnr_smoothness);
  s.sharpen = prepare_sharpen(p.sharpen_amount, p.sharpen_radius, p.sharpen_detail);
  s.grain = prepare_grain(p.grain_amount).active;
  s.grain_amount = p.grain_amount;
  s.distortion = prepare_distortion(p.lens_distortion, p.lens_constrain_crop != 0, width, height);
  // The sign chooses between darkening and brightening, so the size alone decides: -0.5 runs,
  // 0.000005 does not.
  s.vignette = std::fabs(p.lens_vignette) > 1e-5f;
  s.vignette_amount = p.lens_vignette;
  s.vignette_midpoint = p.lens_vignette_midpoint;
  s.defringe = prepare_defringe(p.lens_defringe_purple, p.lens_defringe_green).active;
  s.defringe_purple = p.lens_defringe_purple;
  s.defringe_green = p.lens_defringe_green;
  return s;
}

// The GPU limits can differ from the prepared values: a radius of 1 becomes 2 here and one of 12
// becomes 8.
uint32_t gpu_nr_radius(const LuminanceNoisePrepared& nr) { return held(nr.radius, 2, 8); }
uint32_t gpu_cnr_radius(const ColorNoisePrepared& cnr) { return held(cnr.radius, 2, 12); }
// The lower limit matters: with no pass at all encode_chroma_noise would recombine blur planes
// that were never written.
uint32_t gpu_cnr_passes(const ColorNoisePrepared& cnr) { return held(cnr.passes, 1, 3); }
uint32_t gpu_sharpen_radius(const SharpenPrepared& sharpen) { return held(sharpen.radius, 1, 6); }

// Returns the first missing name, or an empty string when the run can go ahead. A new step needs
// its kernel tested here, because the encode functions dereference the pipelines directly.
std::string missing_step_pipeline(const GpuContext& ctx, const PipeSteps& s) {
  if ((s.primary || s.shadows_highlights.active || s.tone_curves || s.hsl) && !ctx.color_grade) return "color_grade";
  const bool detail = s.nr.active || s.cnr.active || s.sharpen.active;
  // The noise and sharpening steps take their box blur from the clarity pipelines, so they need
  // both sets.
  if ((detail || s.clarity.active) && !ctx.clarity) return "clarity";
  if (detail && !ctx.detail) return "detail";
  if (s.grain && !ctx.color_grade) return "color_grade";
  if (s.distortion.active && !ctx.distortion) return "distortion";
  if (s.vignette && !ctx.vignette) return "vignette";
  if (s.defringe && !ctx.defringe) return "defringe";
  return {};
}

// The input is current until the first swap and is never one of the two frames written to, so it
// stays unchanged. Both frames are added here, before any pointer into frames_ is taken; adding
// one later could leave current_ dangling.
PipeFrames::PipeFrames(GpuDevice& device, const GpuBuffer& input, GpuBuffer a, GpuBuffer b, uint32_t width,
                       uint32_t height)
    : device_(device), current_(&input), width_(width), height_(height), full_height_(height) {
  encoder_.emplace(device_.create_encoder());
  frames_.push_back(std::move(a));
  frames_.push_back(std::move(b));
  size_ = *dispatch_geometry(pixels());
  // Rounded up, so that pixels left over after the last full workgroup still get a group.
  groups_ = static_cast<uint32_t>((pixels() + kWorkgroupSize - 1) / kWorkgroupSize);
}

// Has to be called before grain and vignette are recorded, since they copy the placement into
// their blocks at that moment.
void PipeFrames::place_band(uint32_t row0, uint32_t full_height) {
  row0_ = row0;
  full_height_ = full_height;
}

// Call it once after a pass has written spare(). Without it the result would be ignored and
// overwritten by the next pass. With next_ at 0 the first frame becomes current and next_ turns 1;
// the following call selects the second frame and returns it to 0.
void PipeFrames::swap() {
  current_ = &frames_[next_];
  next_ ^= 1;
}

GpuBuffer PipeFrames::plane(std::string_view label) {
  return device_.create_buffer(BufferKind::Frame, pixels() * 4, label);
}

GpuBuffer PipeFrames::upload_plane(std::span<const float> values, std::string_view label) {
  GpuBuffer b = device_.create_buffer(BufferKind::Input, values.size_bytes(), label);
  device_.write_buffer(b, values);
  return b;
}

// Submits everything recorded so far together with the copy, so the plane holds its computed
// values when read. The new encoder is in place before the read starts, so recording can go on
// whatever the read returns.
Result<std::vector<float>> PipeFrames::read_plane(const GpuBuffer& plane, std::string_view staging_label) {
  CommandEncoder recorded = std::move(*encoder_);
  encoder_.emplace(device_.create_encoder());
  return read_back_f32(device_, std::move(recorded), plane, pixels() * 4, ReadbackForm::Plane, staging_label);
}

GpuBuffer PipeFrames::cell(uint32_t bits) {
  GpuBuffer b = device_.create_buffer(BufferKind::Frame, 4);
  device_.write_buffer(b, &bits, 4);
  return b;
}

GpuBuffer PipeFrames::block(const void* data, uint64_t bytes, std::string_view label) {
  GpuBuffer b = device_.create_buffer(BufferKind::Params, bytes, label);
  device_.write_buffer(b, data, bytes);
  return b;
}

// The kernels' small blocks start with width and height; the last two words are the pass's own,
// such as a blur radius. block4f has the same 16 bytes with floats in those places.
GpuBuffer PipeFrames::block4(uint32_t w2, uint32_t w3, std::string_view label) {
  const uint32_t words[4] = {width_, height_, w2, w3};
  return block(words, sizeof words, label);
}

GpuBuffer PipeFrames::block4f(float w2, float w3, std::string_view label) {
  struct {
    uint32_t w, h;
    float a, b;
  } words{width_, height_, w2, w3};
  return block(&words, sizeof words, label);
}

void PipeFrames::dispatch(const KernelPipeline& kernel, std::initializer_list<GpuBuffer> buffers) {
  encoder_->dispatch(kernel, device_.create_bind_group(kernel, buffers), size_);
}

// Both passes go through scratch, which is overwritten. That lets from and to be the same buffer,
// as the repeated chroma blur needs.
void PipeFrames::blur(const ClarityPipelines& clarity, const GpuBuffer& from, const GpuBuffer& to,
                      const GpuBuffer& scratch, const GpuBuffer& params) {
  encode_box_blur_pair(device_, clarity, *encoder_, from, to, scratch, params, groups_);
}

// Waits for all recorded work and returns false if it does not complete within the timeout. A
// fresh encoder is made in either case, and the results stay in their GPU buffers, so the next
// step continues from current().
bool PipeFrames::flush() {
  const uint64_t submission = device_.submit(std::move(*encoder_));
  encoder_.reset();
  const bool done = device_.wait(submission, kReadbackTimeout) == WaitOutcome::Done;
  encoder_.emplace(device_.create_encoder());
  return done;
}

// Guided filter of each channel with the luminance as guide, in 8-bit
// units, blended back by strength and contrast.
void encode_luminance_noise(const GpuContext& ctx, PipeFrames& f, const LuminanceNoisePrepared& nr) {
  const DetailPipelines& d = *ctx.detail;
  const ClarityPipelines& c = *ctx.clarity;
  GpuBuffer eu = f.block4(0, 0, "nr_eu"), bu = f.block4(gpu_nr_radius(nr), 0, "nr_bu");
  GpuBuffer gabu = f.block4f(nr.eps, 0, "nr_gabu"), u = f.block4f(nr.strength, nr.contrast_mix, "nr_u");
  GpuBuffer gou = f.block4(0, 0, "nr_gou"), pu = f.block4(0, 0, "nr_pu");
  // Eighteen planes of 4 bytes are made for this step, 72 bytes a pixel or six times the size of a
  // frame.
  GpuBuffer ch[3] = {f.plane(), f.plane(), f.plane()}, guide = f.plane(), mean_i = f.plane(), mean_ii = f.plane();
  GpuBuffer product = f.plane(), mean_p = f.plane(), mean_ip = f.plane(), a = f.plane(), b = f.plane();
  GpuBuffer mean_a = f.plane(), mean_b = f.plane(), q = f.plane(), scratch = f.plane();
  GpuBuffer out[3] = {f.plane(), f.plane(), f.plane()};
  f.dispatch(d.nr_extract_rgb, {f.current(), ch[0], ch[1], ch[2], guide, eu});
  // The means of the guide and of its square are the same for all channels, so they are computed
  // once. The square must be blurred before the loop, which reuses product.
  f.blur(c, guide, mean_i, scratch, bu);
  f.dispatch(d.nr_multiply, {guide, guide, product, eu});
  f.blur(c, product, mean_ii, scratch, bu);
  // The work planes are reused for each channel in turn; only out[k] is kept, because packing
  // needs all three channels together. In a guided filter a flat area has no variance, so a goes
  // to 0 and b to the local mean, which smooths it, while a strong edge keeps a near 1.
  for (int k = 0; k < 3; ++k) {
    f.blur(c, ch[k], mean_p, scratch, bu);
    f.dispatch(d.nr_multiply, {guide, ch[k], product, eu});
    f.blur(c, product, mean_ip, scratch, bu);
    f.dispatch(d.nr_guided_ab, {mean_i, mean_p, mean_ip, mean_ii, a, b, gabu});
    f.blur(c, a, mean_a, scratch, bu);
    f.blur(c, b, mean_b, scratch, bu);
    f.dispatch(d.nr_guided_out, {mean_a, mean_b, guide, q, gou});
    f.dispatch(d.nr_blend, {ch[k], q, out[k], u});
  }
  f.dispatch(d.nr_pack_rgb, {out[0], out[1], out[2], f.spare(), pu});
  f.swap();
}

// Blurs the two colour differences and recombines them with the luminance.
void encode_chroma_noise(const GpuContext& ctx, PipeFrames& f, const ColorNoisePrepared& cnr) {
  const DetailPipelines& d = *ctx.detail;
  const ClarityPipelines& c = *ctx.clarity;
  GpuBuffer eu = f.block4(0, 0, "cnr_eu"), bu = f.block4(gpu_cnr_radius(cnr), 0, "cnr_bu");
  // The kernel gets the complement of detail: 0.2 is passed as 0.8.
  GpuBuffer u = f.block4f(1.0f - cnr.detail, 0, "cnr_u");
  GpuBuffer y = f.plane(), cb = f.plane(), cr = f.plane();
  GpuBuffer cb_scratch = f.plane(), cb_blur = f.plane(), cr_scratch = f.plane(), cr_blur = f.plane();
  f.dispatch(d.cnr_rgb_to_ycbcr, {f.current(), y, cb, cr, eu});
  const uint32_t passes = gpu_cnr_passes(cnr);
  // The first pass reads the original plane and later ones blur the result in place. With three
  // passes that is cb to cb_blur, then cb_blur onto itself twice. cb stays intact because the
  // recombination reads both.
  for (uint32_t i = 0; i < passes; ++i) f.blur(c, i == 0 ? cb : cb_blur, cb_blur, cb_scratch, bu);
  for (uint32_t i = 0; i < passes; ++i) f.blur(c, i == 0 ? cr : cr_blur, cr_blur, cr_scratch, bu);
  f.dispatch(d.cnr_ycbcr_to_rgb, {y, cb, cr, cb_blur, cr_blur, f.spare(), u});
  f.swap();
}

void encode_sharpen(const GpuContext& ctx, PipeFrames& f, const SharpenPrepared& sharpen) {
  encode_luminance_detail(*ctx.clarity, ctx.detail->sharpen_apply, f, gpu_sharpen_radius(sharpen), sharpen.strength,
                          sharpen.threshold, {"sh_eu", "sh_bu", "sh_au"});
}

void encode_grain(const GpuContext& ctx, PipeFrames& f, float amount) {
  const GrainBlock block{f.width(), f.height(), amount, f.row0()};
  f.dispatch(ctx.color_grade->color_grade_grain, {f.current(), f.spare(), f.block(&block, sizeof block, "grain_u")});
  f.swap();
}

void encode_vignette(const GpuContext& ctx, PipeFrames& f, float amount, float midpoint) {
  // width and height are the band's own and bound the dispatch, while row0 and full_height
  // describe the whole frame.
  const VignetteBlock block{f.width(), f.height(), amount, midpoint, f.row0(), f.full_height()};
  f.dispatch(*ctx.vignette, {f.current(), f.spare(), f.block(&block, sizeof block, "vig_u")});
  f.swap();
}

DistortionBlock distortion_block(const DistortionPrepared& d, uint32_t width, uint32_t height) {
  return DistortionBlock{width, height, 0, 0, d.cx, d.cy, d.diag, d.k, d.zoom, height};
}

void encode_primary(const GpuContext& ctx, PipeFrames& f, const PipeSteps& steps) {
  const WhiteBalancePrepared wb = prepare_white_balance(steps.colour.temp, steps.colour.tint);
  // One buffer holds the folded white balance terms, then the matrix to linear sRGB, then the one
  // back. The kernel receives no offsets, so this order has to match what it expects.
  std::vector<float> constants(&wb.folded[0][0], &wb.folded[0][0] + 3 * kWbColourTerms);
  for (const working_rgb::Mat3* m : {&pp_to_lin_srgb(), &lin_srgb_to_pp()})
    constants.insert(constants.end(), m->begin(), m->end());
  GpuBuffer coefficients = f.upload_plane(constants, "p_wb");
  const ColorGradeUniform u = colour_block_of(steps, f);
  f.dispatch(ctx.color_grade->color_grade_primary,
             {f.current(), f.spare(), f.block(&u, sizeof u, "p_cg_u"), coefficients});
  f.swap();
}

void encode_tone_curves(const GpuContext& ctx, PipeFrames& f, const PipeSteps& steps) {
  GpuBuffer curves = f.upload_plane(steps.curves, "p_curves");
  const ColorGradeUniform u = colour_block_of(steps, f);
  f.dispatch(ctx.color_grade->color_grade_curves,
             {f.current(), f.spare(), f.block(&u, sizeof u, "p_cg_u"), curves});
  f.swap();
}

void encode_hsl(const GpuContext& ctx, PipeFrames& f, const PipeSteps& steps) {
  const ColorGradeUniform u = colour_block_of(steps, f);
  f.dispatch(ctx.color_grade->color_grade_hsl, {f.current(), f.spare(), f.block(&u, sizeof u, "p_cg_u")});
  f.swap();
}

// Compares the luminance with its blurred copy and lets the apply kernel change the frame by it.
// What a and b mean depends on that kernel; sharpening passes strength and threshold. The blur
// runs once.
void encode_luminance_detail(const ClarityPipelines& c, const KernelPipeline& apply, PipeFrames& f, uint32_t radius,
                             float a, float b, const LuminanceDetailLabels& labels) {
  GpuBuffer eu = f.block4(0, 0, labels.extract), bu = f.block4(radius, 0, labels.blur);
  GpuBuffer au = f.block4f(a, b, labels.apply);
  GpuBuffer lum = f.plane(), scratch = f.plane(), blur = f.plane();
  f.dispatch(c.extract_lum, {f.current(), lum, eu});
  f.blur(c, lum, blur, scratch, bu);
  f.dispatch(apply, {f.current(), lum, blur, f.spare(), au});
  f.swap();
}

// Returns false only when a flush fails; the caller must then drop the frame, as the remaining
// steps were not recorded. The order matters: sharpening after noise reduction does not amplify
// the noise already removed, and grain added after both is neither smoothed nor sharpened.
bool encode_detail_and_lens(const GpuContext& ctx, PipeFrames& f, const PipeSteps& s) {
  if (s.nr.active) {
    encode_luminance_noise(ctx, f, s.nr);
    if (!f.flush()) return false;
  }
  if (s.cnr.active) {
    encode_chroma_noise(ctx, f, s.cnr);
    if (!f.flush()) return false;
  }
  if (s.sharpen.active) encode_sharpen(ctx, f, s.sharpen);
  if (s.grain) encode_grain(ctx, f, s.grain_amount);
  if (s.distortion.active) {
    const DistortionBlock block = distortion_block(s.distortion, f.width(), f.height());
    f.dispatch(*ctx.distortion, {f.current(), f.spare(), f.block(&block, sizeof block, "dist_u")});
    f.swap();
  }
  if (s.vignette) encode_vignette(ctx, f, s.vignette_amount, s.vignette_midpoint);
  if (s.defringe) {
    // The first pass gathers the frame's largest edge value in this cell and the second reads it.
    // It starts at 0 for each run, so no earlier maximum carries over. Both passes read the same
    // current frame, hence the single swap at the end.
    GpuBuffer edge_max = f.cell(0u);
    f.dispatch(ctx.defringe->edge_max, {f.current(), edge_max, f.block4(0, 0, "def_eu")});
    f.dispatch(ctx.defringe->defringe,
               {f.current(), f.spare(), f.block4f(s.defringe_purple, s.defringe_green, "def_u"), edge_max});
    f.swap();
  }
  return true;
}

}  // namespace zv::gpu::ops
