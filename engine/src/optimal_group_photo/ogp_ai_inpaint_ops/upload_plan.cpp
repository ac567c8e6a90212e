/*
 * Plans which part of a picture is uploaded for a selection and at what size, and builds the
 * padded picture and the mask that go with the plan. snap_selection supplies the whole-pixel
 * rectangle that plan_upload expects. The plan's selection and crop are both in coordinates of the
 * canvas after padding, and its canvas size and pad offsets are what pad_by_edge_replication
 * takes. upload_mask_alpha works at crop size, and resize_mask_nearest can bring its result to
 * another size.
 */
#include "optimal_group_photo/ogp_ai_inpaint_ops/upload_plan.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "common/inference/error_catalogue.hpp"
#include "optimal_group_photo/ogp_ai_inpaint_ops/size_helpers.hpp"

namespace zv::optimal_group_photo::ogp_ai_inpaint_ops {

namespace {

constexpr uint64_t kPaddedSideLimit = 3840;
constexpr int kPaddingCandidates = 128;

struct AxisSpan {
  uint32_t start = 0, length = 1;
};

// Rounds outwards so that partly covered pixels belong to the selection: position 10.4 and length
// 5.2 give start 10 and length 6. The result has at least one pixel and stays inside the limit,
// which must be at least 1. A NaN position selects the whole axis, since the start becomes 0 and
// the end becomes the limit.
AxisSpan snap_axis(double pos, double len, uint32_t limit) {
  const double lo = std::isnan(pos) ? 0.0 : std::max(0.0, pos);
  double hi = pos + len;
  hi = std::isnan(hi) ? double(limit) : std::min(double(limit), hi);
  // A start past the canvas would leave nothing to cut: it keeps the last pixel.
  const uint32_t start = uint32_t(std::min(std::floor(lo), double(limit - 1)));
  const double right = std::min(double(limit), std::ceil(std::max(lo, hi)));
  uint64_t length =
      right > double(start) ? uint64_t(right) - start : std::min<uint64_t>(limit, uint64_t(start) + 1) - start;
  length = std::max<uint64_t>(1, std::min<uint64_t>(limit - start, length));
  return {start, uint32_t(length)};
}

// The selection plus at least 16 pixels a side, up to a multiple of 16.
uint64_t gpt_crop_side(uint32_t side) { return std::max<uint64_t>(16, (uint64_t(side) + 32 + 15) / 16 * 16); }

// Grows by 16 to 31 pixels and lands on a multiple of 16: 1000 becomes 1024, 1024 becomes 1040.
uint64_t grown_side(uint64_t side) { return (side + 16 + 15) / 16 * 16; }

// The crop's start on one axis, centred on the selection and pushed inside
// the canvas; none when it does not fit or leaves part of the selection out.
std::optional<uint64_t> place_crop(uint64_t canvas, uint64_t sel_start, uint64_t crop, uint64_t sel) {
  int64_t x = int64_t(sel_start) - int64_t((crop - sel) / 2);
  if (x < 0) x = 0;
  if (uint64_t(x) + crop > canvas) x = int64_t(canvas) - int64_t(crop);
  if (x < 0 || uint64_t(x) > sel_start || sel_start + sel > uint64_t(x) + crop) return std::nullopt;
  return uint64_t(x);
}

UploadSize gpt_upload_size(uint64_t cw, uint64_t ch) {
  // The search takes 32-bit sides; a larger crop must count as having no size instead of being cut
  // to a small one.
  if (cw > UINT32_MAX || ch > UINT32_MAX) return {};
  return choose_upload_size(uint32_t(cw), uint32_t(ch));
}

// The upload size depends on the crop alone, so padding helps only when the crop is larger than
// the canvas, not when no size was found for it.
Result<UploadPlan> plan_gpt_upload(uint32_t W, uint32_t H, const PixelRect& sel) {
  const uint64_t cw = gpt_crop_side(sel.width), ch = gpt_crop_side(sel.height);
  const UploadSize size = gpt_upload_size(cw, ch);
  const bool sized = size.kind != UploadKind::None;
  const auto fits = [&](uint64_t CW, uint64_t CH, uint64_t px, uint64_t py) {
    return cw <= CW && ch <= CH && place_crop(CW, sel.x + px, cw, sel.width) &&
           place_crop(CH, sel.y + py, ch, sel.height);
  };
  UploadPlan plan;
  plan.canvas_width = W;
  plan.canvas_height = H;
  if (!(sized && fits(W, H, 0, 0))) {
    // The first candidate is just large enough for the crop. A canvas 500 wide with a selection
    // 480 wide needs a crop of 512, so it grows to 512 with pad_x 6.
    uint64_t CW = std::max<uint64_t>(W, cw), CH = std::max<uint64_t>(H, ch);
    for (int n = 0; n < kPaddingCandidates; ++n) {
      const uint64_t px = (CW - W) / 2, py = (CH - H) / 2;
      if (sized && fits(CW, CH, px, py)) {
        if (CW > W || CH > H) {
          plan.canvas_width = uint32_t(CW);
          plan.canvas_height = uint32_t(CH);
          plan.pad_x = uint32_t(px);
          plan.pad_y = uint32_t(py);
        }
        break;
      }
      const uint64_t next_w = grown_side(CW), next_h = grown_side(CH);
      // Leaving here keeps the plan unpadded; the checks after the loop then turn the failure into
      // an error.
      if (next_w > kPaddedSideLimit || next_h > kPaddedSideLimit) break;
      CW = next_w;
      CH = next_h;
    }
  }
  // The padding moves the picture within the canvas, so the selection has to move by the same
  // offsets before the crop is placed around it.
  plan.selection = {sel.x + plan.pad_x, sel.y + plan.pad_y, sel.width, sel.height};
  const auto cx = place_crop(plan.canvas_width, plan.selection.x, cw, sel.width);
  const auto cy = place_crop(plan.canvas_height, plan.selection.y, ch, sel.height);
  if (!cx || !cy || !sized) return ai_selection_size_error(sel.width, sel.height);
  plan.crop = {uint32_t(*cx), uint32_t(*cy), uint32_t(cw), uint32_t(ch)};
  plan.upload_width = size.width;
  plan.upload_height = size.height;
  // Taken from the width alone; the height's scale can differ slightly when the upload size only
  // approximates the crop's aspect.
  plan.upload_scale = double(size.width) / double(cw);
  return plan;
}

// Nearest sample of a target pixel's centre.
std::vector<uint8_t> nearest_plane(const std::vector<uint8_t>& src, uint32_t w, uint32_t h, uint32_t tw, uint32_t th) {
  std::vector<uint8_t> out(std::size_t(tw) * th);
  for (uint32_t y = 0; y < th; ++y) {
    const uint64_t sy = std::min<uint64_t>(h - 1, (2 * uint64_t(y) + 1) * h / (2 * uint64_t(th)));
    for (uint32_t x = 0; x < tw; ++x) {
      const uint64_t sx = std::min<uint64_t>(w - 1, (2 * uint64_t(x) + 1) * w / (2 * uint64_t(tw)));
      out[std::size_t(y) * tw + x] = src[std::size_t(sy) * w + sx];
    }
  }
  return out;
}

uint32_t rounded_side(double v, uint32_t limit) {
  const double r = std::round(v);
  return uint32_t(std::clamp(r, 1.0, double(std::max(limit, 1u))));
}

}  // namespace

// An empty canvas is treated as one pixel a side, which meets snap_axis's precondition.
PixelRect snap_selection(double x, double y, double width, double height, uint32_t canvas_width,
                         uint32_t canvas_height) {
  const AxisSpan sx = snap_axis(x, width, std::max(canvas_width, 1u));
  const AxisSpan sy = snap_axis(y, height, std::max(canvas_height, 1u));
  return {sx.start, sy.start, sx.length, sy.length};
}

// For the other kind the crop is the selection itself, without margin or padding, and the upload
// is only ever reduced: 2000 × 1001 with a target of 1000 becomes 1000 × 501. The selection must
// not be empty, since its width is a divisor below.
Result<UploadPlan> plan_upload(uint32_t width, uint32_t height, const PixelRect& selection, uint32_t target_long_side,
                               bool gpt_image) {
  if (gpt_image) return plan_gpt_upload(width, height, selection);
  UploadPlan plan;
  plan.canvas_width = width;
  plan.canvas_height = height;
  plan.crop = plan.selection = selection;
  const uint32_t U = std::clamp<uint32_t>(target_long_side, 16, 3840);
  const uint32_t longer = std::max(selection.width, selection.height);
  plan.upload_width = selection.width;
  plan.upload_height = selection.height;
  if (U < longer) {
    plan.upload_width = std::min(U, rounded_side(double(U) / longer * selection.width, UINT32_MAX));
    plan.upload_height = std::min(U, rounded_side(double(U) / longer * selection.height, UINT32_MAX));
  }
  plan.upload_scale = double(plan.upload_width) / double(selection.width);
  return plan;
}

Rgb8Image pad_by_edge_replication(const Rgb8Image& image, uint32_t width, uint32_t height, uint32_t pad_x,
                                  uint32_t pad_y) {
  Rgb8Image out{width, height, std::vector<uint8_t>(std::size_t(width) * height * 3)};
  const uint32_t w = image.width, h = image.height;
  for (uint32_t y = 0; y < height; ++y) {
    // Signed arithmetic is needed because rows above the picture give negative positions, which
    // clamp to row 0. The picture must not be empty, or the clamp's bounds would be reversed.
    const uint32_t sy = uint32_t(std::clamp<int64_t>(int64_t(y) - pad_y, 0, int64_t(h) - 1));
    const uint8_t* src = &image.data[std::size_t(sy) * w * 3];
    uint8_t* dst = &out.data[std::size_t(y) * width * 3];
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t sx = uint32_t(std::clamp<int64_t>(int64_t(x) - pad_x, 0, int64_t(w) - 1));
      std::memcpy(dst + std::size_t(x) * 3, src + std::size_t(sx) * 3, 3);
    }
  }
  return out;
}

// 0 marks the selection and 255 the rest of the crop. Subtracting the crop's start makes the
// rectangle relative to it: a selection of 40 at 950 in a crop starting at 920 clears columns 30
// to 69. When crop and selection are the same, the whole mask is 0.
std::vector<uint8_t> upload_mask_alpha(const UploadPlan& plan) {
  const uint32_t cw = plan.crop.width, ch = plan.crop.height;
  std::vector<uint8_t> alpha(std::size_t(cw) * ch, 255);
  const int64_t r0 = int64_t(plan.selection.y) - plan.crop.y, c0 = int64_t(plan.selection.x) - plan.crop.x;
  const int64_t r1 = std::min<int64_t>(ch, r0 + plan.selection.height);
  const int64_t c1 = std::min<int64_t>(cw, c0 + plan.selection.width);
  for (int64_t r = std::max<int64_t>(r0, 0); r < r1; ++r)
    for (int64_t c = std::max<int64_t>(c0, 0); c < c1; ++c) alpha[std::size_t(r) * cw + std::size_t(c)] = 0;
  return alpha;
}

// Nearest sampling copies values, so a mask of 0 and 255 gains no levels in between.
std::vector<uint8_t> resize_mask_nearest(const std::vector<uint8_t>& alpha, uint32_t w, uint32_t h, uint32_t tw,
                                         uint32_t th) {
  if (w == tw && h == th) return alpha;
  if (uint64_t(w) * th == uint64_t(h) * tw) return nearest_plane(alpha, w, h, tw, th);
  // Uses the same scale, rounding and edge repetition as fit_into, so a mask stays aligned with a
  // picture of the same size fitted there. Change the two together.
  const double s = std::min(double(tw) / w, double(th) / h);
  const uint32_t fw = rounded_side(w * s, tw), fh = rounded_side(h * s, th);
  const std::vector<uint8_t> fitted = nearest_plane(alpha, w, h, fw, fh);
  std::vector<uint8_t> out(std::size_t(tw) * th);
  for (uint32_t y = 0; y < th; ++y)
    for (uint32_t x = 0; x < tw; ++x)
      out[std::size_t(y) * tw + x] = fitted[std::size_t(std::min(y, fh - 1)) * fw + std::min(x, fw - 1)];
  return out;
}

}  // namespace zv::optimal_group_photo::ogp_ai_inpaint_ops
