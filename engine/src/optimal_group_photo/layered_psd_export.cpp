#include "optimal_group_photo/layered_psd_export.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

#include "api/operation_registry.hpp"
#include "common/image/file_bytes.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/packed_rgba.hpp"
#include "common/inference/progress/progress_posts.hpp"
#include "common/log/log.hpp"
#include "common/system/working_set.hpp"
#include "live_portrait/paste/fusion_layer.hpp"
#include "ogp_psd_write/canvas.hpp"
#include "ogp_psd_write/writer.hpp"
#include "optimal_group_photo/clone_stamp.hpp"
#include "optimal_group_photo/composition_records.hpp"
#include "optimal_group_photo/fusion_layers.hpp"
#include "optimal_group_photo/fusion_timeline_ops.hpp"
#include "optimal_group_photo/ogp_ai_inpaint_ops/prior_edit.hpp"
#include "optimal_group_photo/ogp_result_slots.hpp"
#include "optimal_group_photo/preview_base.hpp"
#include "optimal_group_photo/psd_stroke_layers.hpp"
#include "optimal_group_photo/replace_op_layer.hpp"

namespace zv::optimal_group_photo {

namespace {

namespace psd = ogp_psd_write;
using PostProgress = std::function<void(double)>;

constexpr int32_t kExpressionEditMode = 2;

psd::PsdLayerInput full_layer(std::string name, uint32_t w, uint32_t h, std::vector<uint8_t> rgba) {
  psd::PsdLayerInput l;
  l.name = std::move(name);
  l.width = w;
  l.height = h;
  l.rgba = std::move(rgba);
  return l;
}

psd::PsdLayerInput group_marker(const std::string& name, uint8_t kind, bool visible) {
  psd::PsdLayerInput l = full_layer(name, 1, 1, std::vector<uint8_t>(4, 0));
  l.kind = kind;
  l.visible = visible;
  return l;
}

// Everything one export walks through the timeline with.
struct PsdRender {
  const std::string& base_path;
  const std::vector<std::string>& names;
  Rgb8Image canvas_base;
  Rgb8Image composite;
  float sx = 1.0f, sy = 1.0f;
  uint32_t photo_width = 0, photo_height = 0;
  FileStamp stamp;
  std::vector<psd::PsdLayerInput> layers;
  // The last donor photo: persons replaced from one shot share its decode,
  // for their layers and for their source faces.
  std::unique_ptr<SharedDonor> donor;
  size_t replacements = 0;
  size_t patch_layers = 0;
};

// The mask byte and layer colour with which an editor's "over" of the
// layer onto `before` gives `after`: the fusion mask where that suffices,
// raised where the change would need a colour outside 0..255. Where the
// fusion mask is soft, the layer so holds the face unblended, and the blend
// is made once, by the mask, as in the fused picture.
uint8_t reveal(const uint8_t* before, const uint8_t* after, uint8_t mask, uint8_t* colour) {
  if (before[0] == after[0] && before[1] == after[1] && before[2] == after[2]) {
    std::copy(before, before + 3, colour);
    return mask;
  }
  int needed = 1;
  for (int c = 0; c < 3; ++c) {
    const int d = int(after[c]) - int(before[c]);
    const int room = d > 0 ? 255 - before[c] : before[c];
    if (d != 0) needed = std::max(needed, (std::abs(d) * 255 + room - 1) / std::max(room, 1));
  }
  const int q = std::clamp(std::max<int>(mask, needed), 1, 255);
  for (int c = 0; c < 3; ++c) {
    const float v = float(before[c]) + float(int(after[c]) - int(before[c])) * 255.0f / float(q);
    colour[c] = uint8_t(std::clamp(std::round(v), 0.0f, 255.0f));
  }
  return uint8_t(q);
}

// The replacement layer over its padded rectangle, from the composite before
// and after the replacement: opaque, with a user mask that reveals the
// replaced face, so that the layer over the picture below it is the picture
// after the replacement. Outside the face the layer holds the picture as it
// was, which unmasking shows.
void push_replacement(PsdRender& r, const FusionLayer& layer, const psd::LayerCanvas& box,
                      const std::vector<uint8_t>& before, const std::string& name, std::optional<ReplaceOpLayer> donor) {
  const uint32_t W = r.canvas_base.width, H = r.canvas_base.height;
  std::vector<uint8_t> mask(size_t(box.width) * box.height, 0);
  for (uint32_t row = 0; row < layer.height; ++row) {
    const int64_t py = int64_t(layer.y) - box.top + row;
    if (py < 0 || py >= int64_t(box.height)) continue;
    for (uint32_t col = 0; col < layer.width; ++col) {
      const int64_t px = int64_t(layer.x) - box.left + col;
      if (px < 0 || px >= int64_t(box.width)) continue;
      const float m = layer.mask.at(row, col);
      mask[size_t(py) * box.width + size_t(px)] =
          uint8_t(std::round(std::clamp(std::isnan(m) ? 0.0f : m, 0.0f, 1.0f) * 255.0f));
    }
  }
  std::vector<uint8_t> rgba(size_t(box.width) * box.height * 4);
  for (uint32_t row = 0; row < box.height; ++row)
    for (uint32_t col = 0; col < box.width; ++col) {
      const size_t at = size_t(row) * box.width + col;
      const uint8_t* after = &r.composite.data[((size_t(box.top) + row) * W + box.left + col) * 3];
      mask[at] = reveal(&before[at * 3], after, mask[at], &rgba[at * 4]);
      rgba[at * 4 + 3] = 255;
    }
  r.layers.push_back(group_marker(name, psd::kGroupEnd, false));
  if (donor) {
    const std::vector<uint8_t>& rgb = donor->patch.data;
    psd::LayerCanvas d = psd::padded_layer_canvas(W, H, layer.x, layer.y, layer.width, layer.height, rgb,
                                                  donor->coverage, layer.replace_eyes_only);
    psd::PsdLayerInput l = full_layer("来源人脸", d.width, d.height, std::move(d.rgba));
    l.x = int32_t(d.left);
    l.y = int32_t(d.top);
    l.visible = false;
    r.layers.push_back(std::move(l));
  }
  psd::PsdLayerInput face = full_layer("换脸", box.width, box.height, std::move(rgba));
  face.x = int32_t(box.left);
  face.y = int32_t(box.top);
  face.user_mask = std::move(mask);
  r.layers.push_back(std::move(face));
  r.layers.push_back(group_marker(name, psd::kGroupStart, true));
}

std::vector<uint8_t> cut_rgb(const Rgb8Image& image, const psd::LayerCanvas& box) {
  std::vector<uint8_t> out(size_t(box.width) * box.height * 3);
  for (uint32_t row = 0; row < box.height; ++row) {
    const uint8_t* src = &image.data[((size_t(box.top) + row) * image.width + box.left) * 3];
    std::copy(src, src + size_t(box.width) * 3, &out[size_t(row) * box.width * 3]);
  }
  return out;
}

Status replay_replacement(PsdRender& r, const bridge::OgpReplaceOp& op) {
  LayerBase base;
  base.rgb = &r.canvas_base;
  base.sx = r.sx;
  base.sy = r.sy;
  base.path = r.base_path;
  base.stamp = r.stamp;
  if (!r.donor || r.donor->path() != op.donorImagePath) {
    r.donor.reset();
    r.donor = std::make_unique<SharedDonor>(op.donorImagePath);
  }
  Result<FusionLayer> layer = build_fusion_layers(op, base, false, r.donor.get());
  if (!layer) return layer.error();
  const std::string name = replacement_layer_name(r.names, r.replacements);
  std::optional<ReplaceOpLayer> donor;
  if (op.fusionMode != kExpressionEditMode) {
    auto pixels = r.donor->get();
    if (!pixels) return pixels.error();
    Result<ReplaceOpLayer> d = render_replace_op_layer(op, **pixels, r.canvas_base, r.sx, r.sy, int32_t(layer->x),
                                                       int32_t(layer->y), layer->width, layer->height);
    if (!d) return d.error();
    donor = std::move(*d);
  }
  const psd::LayerCanvas box = psd::padded_layer_canvas(r.canvas_base.width, r.canvas_base.height, layer->x, layer->y,
                                                        layer->width, layer->height, {}, {}, layer->replace_eyes_only);
  const std::vector<uint8_t> before = cut_rgb(r.composite, box);
  // Against the canvas base, as the layer was built on it: earlier
  // replacements and patches inside the rectangle stay where the mask keeps them.
  const std::vector<float> mask = layer->mask.values();
  if (Status s = live_portrait::apply_fusion_layer(r.composite, layer->patch, r.canvas_base, layer->x, layer->y,
                                                   layer->width, layer->height, {mask, layer->width, layer->height, 1});
      !s)
    return s;
  push_replacement(r, *layer, box, before, name, std::move(donor));
  return ok_status();
}

// False when the patch file is missing or unreadable (logged, skipped).
Result<bool> replay_patch(PsdRender& r, const bridge::OgpFusionComposeStep& step) {
  if (step.patchPath.empty()) return false;
  Result<bridge::Bytes> bytes = image_utils::read_file_bytes(step.patchPath);
  if (!bytes) {
    log::warn(kOgpLogTarget, "OGP AI 重绘 patch 缺失或不可读，已跳过: " + step.patchPath + " (" + bytes.message() + ")");
    return false;
  }
  const uint32_t W = r.canvas_base.width, H = r.canvas_base.height;
  // The context is in photo pixels; the canvas may be a reduced copy.
  const bridge::OgpAiInpaintCropContext ctx =
      ogp_ai_inpaint_ops::rescale_crop_context(step.cropContext, float(r.photo_width), float(r.photo_height), W, H);
  Result<std::vector<uint8_t>> layer = ogp_ai_inpaint_ops::render_prior_edit_layer(W, H, *bytes, ctx, W, H);
  if (!layer) return layer.error();
  Result<Rgb8Image> applied = ogp_ai_inpaint_ops::apply_prior_edit(r.composite, *bytes, ctx, W, H);
  if (!applied) return applied.error();
  r.composite = std::move(*applied);
  ++r.patch_layers;
  r.layers.push_back(full_layer("AI重绘" + std::to_string(r.patch_layers), W, H, std::move(*layer)));
  return true;
}

Status replay_timeline(PsdRender& r, const std::vector<bridge::OgpFusionComposeStep>& steps,
                       const PostProgress& post) {
  uint64_t total = 0;
  for (const auto& s : steps) total += s.kind == kReplaceStep ? s.replaceOps.size() : 1;
  total = std::max<uint64_t>(total, 1);
  uint64_t done = 0;
  auto step_done = [&] {
    ++done;
    post((double(done) * 0.85 / double(total) + 0.05) * 0.9);
  };
  for (const auto& step : steps) {
    if (step.kind == kReplaceStep) {
      for (const auto& op : step.replaceOps) {
        if (Status s = replay_replacement(r, op); !s) return s;
        ++r.replacements;
        step_done();
      }
    } else if (step.kind == kPatchStep) {
      Result<bool> made = replay_patch(r, step);
      if (!made) return made.error();
      if (*made) step_done();
    }
  }
  return ok_status();
}

void paint_strokes(PsdRender& r, const std::vector<bridge::OgpCloneStampStroke>& strokes, float preview_width,
                   float preview_height) {
  const uint32_t W = r.canvas_base.width, H = r.canvas_base.height;
  // The eraser brings back the bottom layer itself: the photo as already
  // decoded onto the canvas, not a second decode of the file.
  const Rgb8Image* orig = clone_stamp::needs_original(strokes) ? &r.canvas_base : nullptr;
  const auto scaled = clone_stamp::scale_strokes_to_image(strokes, preview_width, preview_height, W, H);
  const float blur_scale = clone_stamp::preview_blur_scale(preview_width, preview_height, W, H);
  StrokeLayers layers = render_stroke_layers(r.composite, orig, scaled, blur_scale);
  for (auto [name, rgba] : {std::pair{"仿制图章", &layers.clone}, {"橡皮擦", &layers.restore}, {"模糊", &layers.blur}}) {
    if (paints_anything(*rgba)) r.layers.push_back(full_layer(name, W, H, std::move(*rgba)));
  }
  if (layers.finished) {
    r.composite = std::move(*layers.finished);
  } else {
    clone_stamp::apply_clone_stamp_ops(r.composite, orig, scaled, blur_scale);
  }
}

// Takes the layers and the canvas base (the bottom layer's pixels): the
// writer drops each layer's pixels as soon as they are encoded.
Status write_document(PsdRender& r, const std::string& output_path) {
  const std::filesystem::path parent = std::filesystem::path(output_path).parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return make_error("无法创建文件夹 " + parent.string() + ": " + ec.message());
  }
  const uint32_t W = r.canvas_base.width, H = r.canvas_base.height;
  r.layers.front().rgb = std::move(r.canvas_base.data);
  r.canvas_base = {};
  return psd::write_layered_psd_file(output_path, W, H, std::move(r.layers), std::span<const uint8_t>(r.composite.data));
}

}  // namespace

std::string replacement_layer_name(const std::vector<std::string>& names, size_t index) {
  if (index < names.size() && !names[index].empty()) return names[index];
  return "人物" + std::to_string(index + 1);
}

Status export_ogp_psd(const std::string& base_path, size_t ops_count, const std::vector<std::string>& names,
                       const std::string& output_path, uint32_t max_long_edge,
                       const std::vector<bridge::OgpCloneStampStroke>& strokes, float preview_width,
                       float preview_height, const std::vector<bridge::OgpFusionComposeStep>& steps,
                       const std::function<void(double)>& post) {
  if (names.size() != ops_count) {
    return make_error("layer_names 长度 " + std::to_string(names.size()) + " 与 ops " + std::to_string(ops_count) +
                      " 不一致");
  }
  if (output_path.empty()) return make_error("未指定 PSD 文件的保存路径");
  // Its frame-sized buffers go back to the system as each is freed: glibc
  // would otherwise raise its mapping threshold past them after the first
  // one and keep the freed pages of a large export resident after it.
  system::return_large_blocks_on_free();
  PsdRender r{base_path, names, {}, {}};
  {
    Result<DecodedImage> decoded = image_utils::open_image(base_path);
    if (!decoded) return decoded.error();
    post(steps.empty() ? 0.1 : 0.02);
    r.photo_width = decoded->width;
    r.photo_height = decoded->height;
    ScaledBase scaled = scale_stage(*decoded, psd_canvas_long_edge(max_long_edge), std::nullopt);
    decoded = make_error("");
    r.canvas_base = to_rgb8(scaled.image);
    r.sx = scaled.scale_x;
    r.sy = scaled.scale_y;
  }
  const uint32_t W = r.canvas_base.width, H = r.canvas_base.height;
  // Its pixels are the canvas base itself, handed over when the document is written.
  r.layers.push_back(full_layer("底图", W, H, {}));
  r.composite = r.canvas_base;
  if (steps.empty()) {
    post(0.5);
  } else {
    r.stamp = file_stamp(base_path);
    if (Status s = replay_timeline(r, steps, post); !s) return s;
    r.donor.reset();
  }
  post(0.93);
  if (!strokes.empty()) paint_strokes(r, strokes, preview_width, preview_height);
  post(0.94);
  if (Status s = write_document(r, output_path); !s) return s;
  post(1.0);
  return ok_status();
}

uint32_t psd_canvas_long_edge(uint32_t max_long_edge) {
  return max_long_edge >= 1 && max_long_edge < psd::kMaxSide ? max_long_edge : psd::kMaxSide;
}

Status export_layered_psd(std::string base_path, std::vector<bridge::OgpReplaceOp> ops,
                          std::vector<std::string> layer_names, std::string output_path, uint32_t max_long_edge,
                          std::vector<bridge::OgpCloneStampStroke> strokes, float preview_width, float preview_height,
                          std::vector<bridge::OgpFusionComposeStep> steps,
                          bridge::ProgressSink<bridge::ClusterProgress> sink) {
  const uint64_t total = std::max<uint64_t>(ops.size(), 1);
  const PostProgress post = [&sink, total](double f) { progress::post_ogp_export_batch_progress(total, sink, f); };
  Status outcome = export_ogp_psd(base_path, ops.size(), layer_names, output_path, max_long_edge, strokes,
                                   preview_width, preview_height, steps, post);
  store_export_outcome(outcome);
  return outcome;
}

}  // namespace zv::optimal_group_photo

ZV_OPERATION_WORK(optimal_group_photo_export_batch_psd_with_progress, zv::optimal_group_photo::export_layered_psd);
