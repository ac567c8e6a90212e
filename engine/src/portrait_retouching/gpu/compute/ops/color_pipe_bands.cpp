/*
 * Grades a frame in bands of rows: each band is uploaded with the rows around it that its steps
 * read, the steps are encoded on it, and its result is read back. BandedPipe holds the frame on
 * the CPU and a queue of steps with their summed halo, which run_banded_steps fills in pipe order.
 * Work that needs the whole frame calls run_queued first, so it sees the pixels left by the steps
 * before it. Queued steps hold references to the context and the prepared steps, so the queue must
 * run or be dropped while both are alive.
 */
#include "portrait_retouching/gpu/compute/ops/color_pipe_bands.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "portrait_retouching/color_grading/tone_equalizer.hpp"
#include "portrait_retouching/gpu/compute/buffer_pool.hpp"
#include "portrait_retouching/gpu/compute/ops/color_pipe_tone_steps.hpp"
#include "portrait_retouching/gpu/compute/ops/row_bands.hpp"
#include "portrait_retouching/gpu/compute/readback.hpp"

namespace zv::gpu::ops {

namespace {

constexpr const char* kBandTooLarge = "像素缓冲超过 GPU 存储限制";

using BandEncode = std::function<Status(PipeFrames&, const RowBand&)>;

// One run of steps over all bands of the frame held on the CPU.
class BandedPipe {
 public:
  // Keeps a pointer to the caller's frame, not a copy, so that frame must stay alive until a pass
  // has replaced it. max_in_rows_ counts input rows, halo included, while max_rows_ limits the
  // rows a band writes, with 0 for no limit.
  BandedPipe(GpuContext& ctx, const WorkingRgb& frame, uint32_t max_rows)
      : ctx_(ctx), source_(&frame), max_rows_(max_rows),
        max_in_rows_(rows_within(ctx.max_storage_buffer_binding_size, frame_buffer_bytes(frame.width))) {}

  // Queues a step that reads `halo` rows around each of its pixels.
  void add(uint32_t halo, BandEncode encode) {
    // Halos add up because each step spoils that many more rows at the band's cut edges. Luminance
    // noise of radius 8 (16 rows), three chroma passes of radius 12 (36) and sharpening of radius
    // 6 together need 58 rows on each side.
    halo_ += halo;
    queued_.push_back(std::move(encode));
  }

  // Runs the queued steps band by band; the frame on the CPU becomes theirs.
  Status run_queued() {
    if (queued_.empty()) return ok_status();
    // Queue and halo are emptied before the pass, so steps added later start from a halo of 0 even
    // if this run fails.
    std::vector<BandEncode> steps = std::move(queued_);
    const uint32_t halo = std::exchange(halo_, 0);
    queued_.clear();
    return pass(halo, true, [&](PipeFrames& f, const RowBand& band) -> Status {
      for (const BandEncode& step : steps)
        if (auto done = step(f, band); !done) return done;
      return ok_status();
    });
  }

  // One pass over the bands; `keeps_frame` passes read their bands back.
  Status pass(uint32_t halo, bool keeps_frame, const BandEncode& encode) {
    const WorkingRgb& src = *source_;
    const uint64_t row_values = uint64_t(src.width) * 3;
    // An inner band carries its halo on both sides: with room for 150 input rows and a halo of 58,
    // at most 34 rows are its own.
    const std::vector<RowBand> bands = plan_row_bands(src.height, max_in_rows_, halo, max_rows_);
    if (bands.empty()) return make_error(kBandTooLarge, "gpu_size");
    WorkingRgb out;
    // Results go to a separate frame because the next band's halo still reads the old values of
    // rows already finished.
    if (keeps_frame) out = WorkingRgb{std::vector<float>(src.data.size()), src.width, src.height};
    GpuDevice& device = ctx_.device;
    for (const RowBand& band : bands) {
      const uint64_t bytes = frame_buffer_bytes(uint64_t(src.width) * band.in_rows());
      GpuBuffer input = device.create_buffer(BufferKind::Frame, bytes, "band_in");
      device.write_buffer(input, band_rows_of(src.data, row_values, band.in_first, band.in_last));
      PipeFrames f(device, input, device.create_buffer(BufferKind::Frame, bytes),
                   device.create_buffer(BufferKind::Frame, bytes), src.width, band.in_rows());
      // Row 0 of the band's buffers is row in_first of the frame. A step that depends on position
      // needs this offset and the full height, or it would treat each band as a frame of its own.
      f.place_band(band.in_first, src.height);
      if (auto done = encode(f, band); !done) return done;
      if (!keeps_frame) {
        if (!f.flush()) return make_error("GPU readback 失败", "gpu_readback");
        continue;
      }
      // The buffer read back still includes the halo rows, whose values may be wrong by now; the
      // band passed to store_band_rows tells which rows are its own.
      auto back = read_back_working_rgb(device, std::move(f.encoder()), f.current(), bytes, src.width,
                                        band.in_rows(), ImageEncoding::LinearProPhoto, "band_staging");
      if (!back) return back.error();
      store_band_rows(back->data, band, row_values, out.data);
    }
    if (keeps_frame) take(std::move(out));
    return ok_status();
  }

  // Overwrites the frame that an earlier frame() call may refer to, so callers finish with that
  // reference, or copy what they need from it, first.
  void take(WorkingRgb frame) {
    owned_ = std::move(frame);
    source_ = &owned_;
  }
  const WorkingRgb& frame() const { return *source_; }
  // The caller's frame is const and has to be copied if no pass replaced it; an owned frame is
  // moved out, which leaves the pipe spent.
  WorkingRgb result() {
    if (source_ == &owned_) return std::move(owned_);
    return *source_;
  }
  GpuContext& ctx() { return ctx_; }
  uint32_t max_in_rows() const { return max_in_rows_; }
  uint32_t max_rows() const { return max_rows_; }

 private:
  GpuContext& ctx_;
  // Points at the caller's frame or at owned_ inside this same object, which is why the pipe is
  // handed around by reference.
  const WorkingRgb* source_;
  WorkingRgb owned_;
  uint32_t max_rows_, max_in_rows_;
  uint32_t halo_ = 0;
  std::vector<BandEncode> queued_;
};

BandEncode band_step(std::function<void(PipeFrames&)> encode) {
  return [encode = std::move(encode)](PipeFrames& f, const RowBand&) {
    encode(f);
    return ok_status();
  };
}

// Whole-frame luminance on the CPU, smoothed there as the whole pipe does.
Result<std::vector<float>> smoothed_sh_luminance(BandedPipe& pipe) {
  const WorkingRgb& frame = pipe.frame();
  std::vector<float> lum(uint64_t(frame.width) * frame.height);
  // Luminance needs no neighbours, so the halo is 0 and the bands fill lum without overlapping;
  // the frame itself stays as it was.
  auto done = pipe.pass(0, false, [&](PipeFrames& f, const RowBand& band) -> Status {
    GpuBuffer plane = encode_sh_luminance(pipe.ctx(), f);
    auto values = f.read_plane(plane, "read_f32_staging");
    if (!values) return values.error();
    store_band_rows(*values, band, frame.width, lum);
    return ok_status();
  });
  if (!done) return done.error();
  return color_grading::smooth_luminance_guided(std::move(lum), frame.width, frame.height);
}

Status distort_in_bands(BandedPipe& pipe, const color_grading::DistortionPrepared& d) {
  const WorkingRgb& src = pipe.frame();
  const uint32_t w = src.width, h = src.height;
  const uint64_t row_values = uint64_t(w) * 3;
  // Limits the output rows only; the source rows they sample are checked separately below.
  const uint32_t cap = pipe.max_rows() ? std::min(pipe.max_rows(), pipe.max_in_rows()) : pipe.max_in_rows();
  GpuContext& ctx = pipe.ctx();
  GpuDevice& device = ctx.device;
  WorkingRgb out{std::vector<float>(src.data.size()), w, h};
  for (uint32_t y = 0; y < h;) {
    // Each band starts again from the cap, so one that samples a tall span does not shrink those
    // after it. The count is halved until the source rows fit: 5, 2, 1, then 0, which is the
    // error.
    uint32_t rows = std::min(cap, h - y);
    SourceRows from{};
    for (;;) {
      if (rows == 0) return make_error(kBandTooLarge, "gpu_size");
      from = distortion_source_rows(d, w, h, y, y + rows);
      if (from.last - from.first <= pipe.max_in_rows()) break;
      rows /= 2;
    }
    const uint64_t in_bytes = frame_buffer_bytes(uint64_t(w) * (from.last - from.first));
    GpuBuffer input = device.create_buffer(BufferKind::Frame, in_bytes, "band_in");
    device.write_buffer(input, band_rows_of(src.data, row_values, from.first, from.last));
    const uint64_t bytes = frame_buffer_bytes(uint64_t(w) * rows);
    GpuBuffer output = device.create_buffer(BufferKind::Frame, bytes, "band_out");
    DistortionBlock block = distortion_block(d, w, h);
    // The mapping stays in whole-frame coordinates, and these offsets turn frame rows into rows of
    // the two buffers, which start at different places and differ in height.
    block.out_row0 = y, block.src_row0 = from.first, block.out_rows = rows;
    GpuBuffer params = device.create_buffer(BufferKind::Params, sizeof block, "dist_u");
    device.write_buffer(params, &block, sizeof block);
    auto geometry = dispatch_geometry(uint64_t(w) * rows);
    if (!geometry) return geometry.error();
    CommandEncoder encoder = device.create_encoder();
    encoder.dispatch(*ctx.distortion, device.create_bind_group(*ctx.distortion, {input, output, params}), *geometry);
    auto back = read_back_working_rgb(device, std::move(encoder), output, bytes, w, rows,
                                      ImageEncoding::LinearProPhoto, "band_staging");
    if (!back) return back.error();
    // The output buffer has no halo, so the band's own rows and its input rows are given as the
    // same range.
    store_band_rows(back->data, RowBand{y, y + rows, y, y + rows}, row_values, out.data);
    y += rows;
  }
  pipe.take(std::move(out));
  return ok_status();
}

// The frame's largest edge into a cell all bands share, then the defringe.
Status defringe_in_bands(BandedPipe& pipe, const PipeSteps& s) {
  GpuContext& ctx = pipe.ctx();
  GpuBuffer edge_max = ctx.device.create_buffer(BufferKind::Frame, 4);
  const uint32_t zero = 0;
  // Cleared once, before the first band. Clearing it per band would leave only the last band's
  // maximum, and the fringe strength would then depend on how the frame was cut.
  ctx.device.write_buffer(edge_max, &zero, 4);
  // Sobel edges need the row on each side; a band's outer rows have none.
  auto found = pipe.pass(1, false, [&](PipeFrames& f, const RowBand&) {
    f.dispatch(ctx.defringe->edge_max, {f.current(), edge_max, f.block4(0, 0, "def_eu")});
    return ok_status();
  });
  if (!found) return found;
  pipe.add(1, band_step([&ctx, &s, edge_max](PipeFrames& f) {
             f.dispatch(ctx.defringe->defringe,
                        {f.current(), f.spare(), f.block4f(s.defringe_purple, s.defringe_green, "def_u"), edge_max});
             f.swap();
           }));
  // Runs at once, after the edge pass has covered all bands, so that even the first band is
  // measured against the whole frame's maximum.
  return pipe.run_queued();
}

Status run_banded_steps(BandedPipe& pipe, const PipeSteps& s) {
  GpuContext& ctx = pipe.ctx();
  // The dehaze reads the 3 × 3 neighbourhood.
  if (s.primary) pipe.add(1, band_step([&](PipeFrames& f) { encode_primary(ctx, f, s); }));
  if (s.shadows_highlights.active) {
    // The luminance must come from the frame after the primary step, which until now is only
    // queued.
    if (auto done = pipe.run_queued(); !done) return done;
    auto smooth = smoothed_sh_luminance(pipe);
    if (!smooth) return smooth.error();
    const uint32_t width = pipe.frame().width;
    pipe.add(0, [&ctx, &s, width, smooth = std::move(*smooth)](PipeFrames& f, const RowBand& band) {
      // The slice covers the halo rows too, since later steps such as clarity read them and need
      // the gain already applied there.
      encode_sh_gain(ctx, f, s.shadows_highlights, band_rows_of(smooth, width, band.in_first, band.in_last));
      return ok_status();
    });
  }
  if (s.tone_curves) pipe.add(0, band_step([&](PipeFrames& f) { encode_tone_curves(ctx, f, s); }));
  if (s.clarity.active)
    pipe.add(s.clarity.radius, band_step([&](PipeFrames& f) { encode_clarity(ctx, f, s.clarity); }));
  if (s.hsl) pipe.add(0, band_step([&](PipeFrames& f) { encode_hsl(ctx, f, s); }));
  auto flushed = [](PipeFrames& f) -> Status {
    if (!f.flush()) return make_error("GPU readback 失败", "gpu_readback");
    return ok_status();
  };
  // The guided filter blurs twice in a row: the means, then the means of a and b.
  if (s.nr.active)
    pipe.add(2 * gpu_nr_radius(s.nr), [&](PipeFrames& f, const RowBand&) {
      encode_luminance_noise(ctx, f, s.nr);
      return flushed(f);
    });
  // Each pass reads the output of the one before, so the reach is passes times radius: 3 passes of
  // radius 12 need 36 rows.
  if (s.cnr.active)
    pipe.add(gpu_cnr_passes(s.cnr) * gpu_cnr_radius(s.cnr), [&](PipeFrames& f, const RowBand&) {
      encode_chroma_noise(ctx, f, s.cnr);
      return flushed(f);
    });
  if (s.sharpen.active)
    pipe.add(gpu_sharpen_radius(s.sharpen), band_step([&](PipeFrames& f) { encode_sharpen(ctx, f, s.sharpen); }));
  if (s.grain) pipe.add(0, band_step([&](PipeFrames& f) { encode_grain(ctx, f, s.grain_amount); }));
  if (s.distortion.active) {
    if (auto done = pipe.run_queued(); !done) return done;
    if (auto done = distort_in_bands(pipe, s.distortion); !done) return done;
  }
  if (s.vignette)
    pipe.add(0, band_step([&](PipeFrames& f) { encode_vignette(ctx, f, s.vignette_amount, s.vignette_midpoint); }));
  if (s.defringe) {
    // Edges are measured on the frame after distortion and vignette, so those must be finished
    // first.
    if (auto done = pipe.run_queued(); !done) return done;
    if (auto done = defringe_in_bands(pipe, s); !done) return done;
  }
  // Runs what is still queued; with an empty queue it does nothing and succeeds.
  return pipe.run_queued();
}

}  // namespace

Result<WorkingRgb> run_color_pipe_in_bands(GpuContext& ctx, const WorkingRgb& frame, const PipeSteps& steps,
                                           uint32_t max_rows) {
  BandedPipe pipe(ctx, frame, max_rows);
  if (auto done = run_banded_steps(pipe, steps); !done) return done.error();
  return pipe.result();
}

}  // namespace zv::gpu::ops
