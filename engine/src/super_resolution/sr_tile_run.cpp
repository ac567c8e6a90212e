/*
 * Runs one enlargement tile through the loaded network and returns it as interleaved bytes.
 * upscale_tiled picks the route: at the four-times scale a tile is cut into 64 × 64 pieces that
 * are blended in a TileAccumulator, otherwise it goes through whole. Either way infer_sr_tile
 * turns the bytes into float planes, runs the session and has the output checked, converted and
 * cropped inside the fallback wrapper. Failures of the run and failures of its output travel as
 * separate layers of Result.
 */
#include "super_resolution/sr_tile_run.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include <onnxruntime_cxx_api.h>

#include "common/image/decoded_image.hpp"
#include "common/inference/guarded_run.hpp"
#include "common/log/log.hpp"
#include "super_resolution/sr_tiles.hpp"

namespace zv::super_resolution {

namespace {

constexpr std::string_view kTileLogTarget = "zorvik_ai_native::super_resolution::resolution";
constexpr uint32_t kX4SubTile = 64;
// Neighbouring sub-tiles normally start 64 - 16 = 48 input pixels apart; at four times the size
// their 16 shared pixels become 64, the feather width upscale_tiled passes on.
constexpr uint32_t kX4SubOverlap = 16;

ModelRunTally& sr_tally() {
  static ModelRunTally tally;
  return tally;
}

std::string sr_shape_text(const std::vector<int64_t>& shape) {
  std::string s = "[";
  for (size_t i = 0; i < shape.size(); ++i) s += (i ? ", " : "") + std::to_string(shape[i]);
  return s + "]";
}

std::string sr_size_text(uint64_t a, uint64_t b) { return std::to_string(a) + "x" + std::to_string(b); }

// Splits interleaved bytes into R, G and B planes: channel c starts at byte c and steps by 3. The
// factor is about 1/255, so 255 becomes roughly 1.0 and 51 roughly 0.2.
std::vector<float> sr_input_planes(const Rgb8Image& image) {
  const size_t plane = size_t(image.width) * image.height;
  std::vector<float> t(plane * 3);
  for (size_t c = 0; c < 3; ++c) {
    float* dst = t.data() + c * plane;
    const uint8_t* src = image.data.data() + c;
    for (size_t i = 0; i < plane; ++i) dst[i] = float(src[i * 3]) * 0.003921569f;
  }
  return t;
}

// The output's checks and conversion, done while the session is still
// locked. Its own failures are the inner error: they are not the model
// run's, so they keep their texts and no provider is blamed.
Result<Rgb8Image> sr_read_output(const Ort::Value& first, uint32_t in_w, uint32_t in_h, uint32_t crop_w,
                                 uint32_t crop_h, uint32_t f) {
  const auto info = first.GetTensorTypeAndShapeInfo();
  const std::vector<int64_t> shape = info.GetShape();
  if (shape.size() != 4 || shape[0] != 1 || shape[1] != 3) {
    return make_error("超分输出须为 NCHW 1×3×H×W，实际 " + sr_shape_text(shape));
  }
  if (info.GetElementType() != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) return make_error("tensor 转 RGB 失败");
  const int64_t out_h = shape[2];
  const int64_t out_w = shape[3];
  const int64_t want_h = int64_t(f) * in_h;
  const int64_t want_w = int64_t(f) * in_w;
  if (out_h < want_h || out_w < want_w) {
    return make_error("超分输出 shape " + sr_size_text(out_h, out_w) + " 小于 infer×scale " +
                      sr_size_text(want_h, want_w));
  }
  if (out_h != want_h || out_w != want_w) {
    log::warn(kTileLogTarget, "超分 ORT shape " + sr_size_text(out_h, out_w) + " 与 infer×scale " +
                                  sr_size_text(want_h, want_w) + " 不一致，按后者读回");
  }
  if (out_w > UINT32_MAX || out_h > UINT32_MAX) return make_error("tensor 转 RGB 失败");
  const std::span<const float> values(first.GetTensorData<float>(), info.GetElementCount());
  // Indexed by the output's own planes, so a wider output is not read skewed.
  auto full = sr_tensor_to_rgb(uint32_t(out_w), uint32_t(out_h), values);
  if (!full) return full.error();
  const uint64_t cw = uint64_t(f) * crop_w;
  const uint64_t ch = uint64_t(f) * crop_h;
  if (full->width < cw || full->height < ch) {
    return make_error("超分输出 " + sr_size_text(full->width, full->height) + " 小于裁切 " + sr_size_text(cw, ch));
  }
  if (full->width == cw && full->height == ch) return full;
  return crop(*full, 0, 0, uint32_t(cw), uint32_t(ch));
}

// The tensor borrows `input` instead of copying it, so the vector must stay alive and unchanged
// until the run is over. `image` only supplies the sides here; the pixels come from `input`, which
// must have been built from the same picture.
Result<Result<Rgb8Image>> sr_run_once(OnnxSession& s, std::vector<float>& input, const Rgb8Image& image,
                                      uint32_t crop_w, uint32_t crop_h, uint32_t f) {
  const std::vector<int64_t> shape{1, 3, int64_t(image.height), int64_t(image.width)};
  auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
  std::vector<Ort::Value> inputs;
  inputs.push_back(
      Ort::Value::CreateTensor<float>(memory, input.data(), input.size(), shape.data(), shape.size()));
  auto outputs = sr_tally().timed([&] { return s.run(inputs); });
  if (!outputs) return outputs.error();
  // Wrapped by hand so that it lands in the inner Result; a bare make_error would become the outer
  // error, as if the run itself had failed.
  if (outputs->empty()) return Result<Rgb8Image>(make_error("超分输出须为 NCHW 1×3×H×W，实际 []"));
  return sr_read_output((*outputs)[0], image.width, image.height, crop_w, crop_h, f);
}

}  // namespace

Result<Rgb8Image> infer_sr_tile(SessionSlot& slot, const Rgb8Image& image, uint32_t crop_w, uint32_t crop_h,
                                uint32_t factor) {
  // Built once outside the lambda, so a further attempt on another session reuses the same planes.
  std::vector<float> input = sr_input_planes(image);
  auto run = model_registry::run_with_ep_fallback(
      kModelId, slot, [&](OnnxSession& s) -> Result<Result<Rgb8Image>> {
        try {
          return sr_run_once(s, input, image, crop_w, crop_h, factor);
        } catch (const Ort::Exception& e) {
          return make_error(e.what());
        }
      });
  if (!run) return run.error();
  return std::move(*run);
}

ModelRunFigures sr_model_runs() { return sr_tally().read(); }

Result<Rgb8Image> upscale_tiled(SessionSlot& slot, uint8_t scale, const Rgb8Image& tile, uint32_t factor, uint32_t w,
                                uint32_t h) {
  if (tile.width != w || tile.height != h) {
    return make_error("内部块尺寸不一致 " + sr_size_text(tile.width, tile.height) + " vs " + sr_size_text(w, h));
  }
  if (scale == kScaleX4) {
    if (w == kX4SubTile && h == kX4SubTile) return infer_sr_tile(slot, tile, kX4SubTile, kX4SubTile, factor);
    const std::vector<uint32_t> xs = sr_tile_starts(w, kX4SubTile, kX4SubOverlap);
    const std::vector<uint32_t> ys = sr_tile_starts(h, kX4SubTile, kX4SubOverlap);
    TileAccumulator acc(4 * w, 4 * h);
    for (uint32_t y0 : ys) {
      for (uint32_t x0 : xs) {
        // A sub-tile is short only when the whole side is under 64: a width of 40 gives the single
        // start 0, sw = 40, 24 padded columns, and an output cropped back to 160.
        const uint32_t sh = std::max<uint32_t>(std::min(h - y0, kX4SubTile), 1);
        const uint32_t sw = std::max<uint32_t>(std::min(w - x0, kX4SubTile), 1);
        Rgb8Image sub = crop(tile, x0, y0, sw, sh);
        if (sw < kX4SubTile || sh < kX4SubTile) sub = pad_rgb_replicate_edge(sub, kX4SubTile - sw, kX4SubTile - sh);
        auto out = infer_sr_tile(slot, sub, sw, sh, 4);
        if (!out) return out.error();
        // Position and feather are in output pixels, the rectangle and full size in input pixels;
        // the rectangle only decides which edges ramp.
        accumulate_tile_weighted(acc, *out, 4 * x0, 4 * y0, kX4SubTile, x0, y0, sw, sh, w, h);
      }
    }
    return finalize_acc_to_rgb(acc);
  }
  // An odd side gains one repeated column or row, and the unpadded w × h passed as the crop
  // removes it again: at factor 2, 101 × 64 runs as 102 × 64, gives 204 × 128 and comes back as
  // 202 × 128.
  if (w % 2 == 1 || h % 2 == 1) {
    return infer_sr_tile(slot, pad_rgb_replicate_edge(tile, w % 2, h % 2), w, h, factor);
  }
  return infer_sr_tile(slot, tile, w, h, factor);
}

}  // namespace zv::super_resolution
