/*
 * Writes one edited group photo as a folder of separate files: the base, a PNG per replaced person
 * with the donor's face as a JPEG beside it where one was cut, and a PNG per AI edit that painted
 * something. The export checks the names, decodes and scales the base, builds the layers in
 * parallel, and after that creates the folder, so a failure up to there leaves no folder behind.
 * One PackFolder hands out the paths of a call, which keeps the names apart. The outermost
 * function turns progress fractions into messages and stores the outcome besides returning it.
 */
#include "optimal_group_photo/material_pack_export.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <system_error>

#include "api/operation_registry.hpp"
#include "common/image/file_replace.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/image_paths.hpp"
#include "common/image/png_encode.hpp"
#include "common/inference/progress/progress_posts.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "ogp_psd_write/canvas.hpp"
#include "optimal_group_photo/composition_records.hpp"
#include "optimal_group_photo/fusion_drivers.hpp"
#include "optimal_group_photo/fusion_timeline_ops.hpp"
#include "optimal_group_photo/layered_psd_export.hpp"
#include "optimal_group_photo/ogp_ai_inpaint_ops/prior_edit.hpp"
#include "optimal_group_photo/ogp_result_slots.hpp"
#include "optimal_group_photo/preview_base.hpp"
#include "optimal_group_photo/replace_op_layer.hpp"
#include "optimal_group_photo/result_files.hpp"
#include "zorvik/bridge/wire_codec.hpp"

namespace zv::optimal_group_photo {

namespace {

using PackPost = std::function<void(double)>;

// Edits of this mode rework the person's own face, so no donor face is cut for them.
constexpr int32_t kPackExpressionEditMode = 2;
constexpr uint32_t kPackJpegQuality = 98;

// The base at export size and what every layer build shares.
struct PackBase {
  Rgb8Image rgb;
  // Scale between the photo and `rgb`, handed on to the layer build. Both stay 1 when the photo
  // already fits the limit and is taken over as it is.
  float sx = 1.0f, sy = 1.0f;
};

// One call's output folder and the names it has used.
struct PackFolder {
  std::string dir;
  std::set<std::string> used;
  // `used` goes along with each request, so two people of one name get different files, while a
  // file left in the folder by an earlier export may be replaced.
  std::string path(const std::string& name, const std::string& ext) {
    return unique_output_path(dir, name, ext, used, ExistingFiles::Replace);
  }
};

// The size is that of the crop rectangle, even where part of it lies outside the picture; `rgba`
// holds width × height × 4 bytes.
struct AiCut {
  std::string name;
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

Result<PackBase> decode_pack_base(const std::string& base_path, uint32_t max_long_edge, bool has_ops,
                                  const PackPost& post) {
  Result<DecodedImage> decoded = image_utils::open_image(base_path);
  if (!decoded) return decoded.error();
  // With replacements the layer build reports most of the progress, so decoding counts for little.
  // Without them decoding is the main work and goes through 0.1 and 0.5.
  post(has_ops ? 0.02 : 0.1);
  const uint32_t limit = psd_canvas_long_edge(max_long_edge);
  PackBase base;
  if (decoded->layout == PixelLayout::Rgb8 && std::max(decoded->width, decoded->height) <= limit) {
    // Already the export base: taken over instead of copied twice at full size.
    base.rgb = Rgb8Image{decoded->width, decoded->height, std::move(decoded->bytes)};
  } else {
    ScaledBase scaled = scale_stage(*decoded, limit, std::nullopt);
    // Assigning an error releases the full-size photo before to_rgb8 makes another buffer, which
    // lowers the peak memory. The error itself is not returned.
    decoded = make_error("");
    base = PackBase{to_rgb8(scaled.image), scaled.scale_x, scaled.scale_y};
  }
  if (!has_ops) post(0.5);
  return base;
}

// The donor's own face over the layer's padded rectangle, for the pack's
// "_来源人脸" file.
Result<Rgb8Image> donor_face_cut(const bridge::OgpReplaceOp& op, const FusionLayer& layer, const PackBase& base,
                                 SharedDonor& shared) {
  auto pixels = shared.get();
  if (!pixels) return pixels.error();
  // Rendered over the layer's own rectangle, so the donor's face lines up with the person's layer.
  Result<ReplaceOpLayer> donor = render_replace_op_layer(op, **pixels, base.rgb, base.sx, base.sy, int32_t(layer.x),
                                                         int32_t(layer.y), layer.width, layer.height);
  if (!donor) return donor.error();
  const ogp_psd_write::LayerCanvas box =
      ogp_psd_write::padded_layer_canvas(base.rgb.width, base.rgb.height, layer.x, layer.y, layer.width, layer.height,
                                         donor->patch.data, donor->coverage, layer.replace_eyes_only);
  const std::size_t n = std::size_t(box.width) * box.height;
  // The loop below reads four bytes for each of the n pixels, so the buffer must have exactly that
  // size.
  if (box.rgba.size() != n * 4) return make_error("rgba size mismatch");
  Rgb8Image rgb{box.width, box.height, std::vector<uint8_t>(n * 3)};
  // Drops the fourth byte of each pixel, since the cut is saved as a JPEG, which has no alpha.
  for (std::size_t i = 0; i < n; ++i) std::copy_n(&box.rgba[i * 4], 3, &rgb.data[i * 3]);
  return rgb;
}

// The layers and, beside each replacement, its donor face cut while the
// layer build still holds the donor photo (each donor decoded once a call).
struct PackLayers {
  std::vector<FusionLayer> layers;
  // Same index as the replacements; an entry stays empty for an expression edit.
  std::vector<std::optional<Rgb8Image>> donor_faces;
};

Result<PackLayers> build_pack_layers(const std::vector<bridge::OgpReplaceOp>& ops, const PackBase& pack,
                                     const std::string& base_path, const PackPost& post) {
  LayerBase base;
  // A pointer, not a copy, so `pack` has to stay alive and unmoved until the layers are built.
  base.rgb = &pack.rgb;
  base.sx = pack.sx;
  base.sy = pack.sy;
  base.path = base_path;
  base.stamp = file_stamp(base_path);
  const uint32_t W = pack.rgb.width, H = pack.rgb.height;
  const uint32_t workers = fusion_workers_for_pixels(uint64_t(W) * H);
  log_fusion_parallelism(W, H, workers, "material_pack");
  // With two replacements the posts are (0.425 + 0.05) × 0.9 = 0.4275 and 0.9 × 0.9 = 0.81, just
  // under the 0.828 the caller posts next.
  const LayerDone done = [&post](uint64_t k, uint64_t n) { post((double(k) * 0.85 / double(n) + 0.05) * 0.9); };
  PackLayers out;
  // Sized before the build starts, so each parallel callback fills its own slot and the vector
  // does not reallocate under them.
  out.donor_faces.resize(ops.size());
  const LayerBuilt cut = [&](std::size_t i, const FusionLayer& layer, SharedDonor& donor) -> Status {
    if (ops[i].fusionMode == kPackExpressionEditMode) return ok_status();
    auto face = donor_face_cut(ops[i], layer, pack, donor);
    if (!face) return face.error();
    out.donor_faces[i] = std::move(*face);
    return ok_status();
  };
  auto layers = build_layers_parallel(ops, base, false, workers, done, cut);
  if (!layers) return layers.error();
  out.layers = std::move(*layers);
  return out;
}

Status write_pack_base(const std::string& path, const Rgb8Image& rgb, const std::string& base_path) {
  // Asks the same function that gave the file its extension, so name and contents agree. A PNG
  // photo stays lossless, and the rest is saved as JPEG.
  if (material_pack_base_extension(base_path) == "png") {
    auto png = image_utils::encode_png_rgb8(rgb);
    if (!png) return make_error("write base " + path + ": " + png.message());
    auto written = image_utils::replace_file_contents(path, *png);
    if (!written) return make_error("write base " + path + ": " + written.message());
    return ok_status();
  }
  if (!wire::is_valid_utf8(path)) return make_error("invalid output path");
  auto written = save_result_jpeg(rgb, path, std::nullopt, kPackJpegQuality, base_path);
  if (!written) return written.error();
  return ok_status();
}

// Colour from the patch, alpha from the mask's first channel.
std::vector<uint8_t> person_rgba(const FusionLayer& layer) {
  const std::size_t n = std::size_t(layer.width) * layer.height;
  std::vector<uint8_t> rgba(n * 4);
  for (std::size_t i = 0; i < n; ++i) {
    std::copy_n(&layer.patch.data[i * 3], 3, &rgba[i * 4]);
    const float m = layer.mask[i];
    // NaN is caught first because clamp would pass it through and lround of NaN has no defined
    // value. A mask of 0.5 gives lround(127.5) = 128.
    const float a = std::isnan(m) ? 0.0f : std::clamp(m, 0.0f, 1.0f);
    rgba[i * 4 + 3] = uint8_t(std::lround(a * 255.0f));
  }
  return rgba;
}

// Names are taken in order, the base's first; the base and the persons'
// files are then encoded and written side by side, a few at a time, and the
// first failure in that order is reported.
Status write_base_and_people(PackFolder& folder, const Rgb8Image& base_rgb, const std::string& base_path,
                             const std::vector<bridge::OgpReplaceOp>& ops, const std::vector<std::string>& names,
                             const PackLayers& built) {
  // Paths are taken on this thread before the parallel part, so `used` needs no lock and the names
  // do not depend on which task ends first.
  const std::string base_file = folder.path("底图", material_pack_base_extension(base_path));
  std::vector<std::string> layer_paths(ops.size()), face_paths(ops.size());
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const std::string name = replacement_layer_name(names, i);
    layer_paths[i] = folder.path(name, "png");
    if (built.donor_faces[i]) face_paths[i] = folder.path(name + "_来源人脸", "jpg");
  }
  const auto write_person = [&](std::size_t i) -> Status {
    const FusionLayer& layer = built.layers[i];
    // zlib's fastest setting: deflate at the default level took about as
    // long as the whole JPEG export of the photo.
    if (Status s = save_rgba_png(layer_paths[i], layer.width, layer.height, person_rgba(layer),
                                 image_utils::PngSpeed::Fast);
        !s)
      return s;
    // An expression edit ends here, with its PNG as its one file.
    if (!built.donor_faces[i]) return ok_status();
    if (!wire::is_valid_utf8(face_paths[i])) return make_error("invalid jpg path");
    auto written =
        save_result_jpeg(*built.donor_faces[i], face_paths[i], std::nullopt, kPackJpegQuality, ops[i].donorImagePath);
    if (!written) return written.error();
    return ok_status();
  };
  // Task 0 is the base; each task's encoded bytes are held until written.
  const std::size_t tasks = ops.size() + 1;
  // One slot per task, so the threads share no entry. A failure does not stop the other tasks, and
  // some files may be on disk when an error is returned.
  std::vector<Status> outcomes(tasks, ok_status());
  constexpr std::size_t kWritersAtOnce = 4;
  // The last argument is tasks / 4 rounded up, the size of a range: ten tasks give 13 / 4 = 3, so
  // ranges of three, three, three and one, and no more than four at once.
  parallel_rows(tasks, [&](std::size_t begin, std::size_t end) {
    for (std::size_t t = begin; t < end; ++t)
      outcomes[t] = t == 0 ? write_pack_base(base_file, base_rgb, base_path) : write_person(t - 1);
  }, (tasks + kWritersAtOnce - 1) / kWritersAtOnce);
  for (const Status& outcome : outcomes)
    if (!outcome) return outcome;
  return ok_status();
}

// The crop rectangle of a full-size layer, transparent where it leaves the picture.
AiCut cut_ai_crop(const std::vector<uint8_t>& layer, uint32_t W, uint32_t H, const bridge::OgpAiInpaintCropContext& c) {
  // Clamping to the range of uint32_t before the cast matters because converting a double outside
  // it is undefined. The lower bound of 1 for the sizes rules out an empty image.
  const auto bound = [](double v, double lo) { return uint32_t(std::clamp(std::round(v), lo, 4294967295.0)); };
  const uint32_t x0 = bound(c.cropLeft, 0), y0 = bound(c.cropTop, 0);
  AiCut cut{{}, bound(c.cropWidth, 1), bound(c.cropHeight, 1), {}};
  cut.rgba.assign(std::size_t(cut.width) * cut.height * 4, 0);
  const uint32_t rows = y0 < H ? std::min(cut.height, H - y0) : 0;
  // Testing x0 < W first keeps the unsigned W - x0 from wrapping. With W = 1000, x0 = 950 and a
  // width of 120, 50 columns are copied and the other 70 keep the zero fill.
  const uint32_t cols = x0 < W ? std::min(cut.width, W - x0) : 0;
  for (uint32_t r = 0; r < rows; ++r)
    std::copy_n(&layer[((std::size_t(y0) + r) * W + x0) * 4], std::size_t(cols) * 4,
                &cut.rgba[std::size_t(r) * cut.width * 4]);
  return cut;
}

Result<std::vector<AiCut>> cut_ai_edits(const std::vector<bridge::OgpAiInpaintPriorEdit>& edits, uint32_t W, uint32_t H,
                                        float preview_width, float preview_height) {
  std::vector<AiCut> cuts;
  for (std::size_t i = 0; i < edits.size(); ++i) {
    const bridge::OgpAiInpaintPriorEdit& edit = edits[i];
    // An edit without a path, or one whose read succeeds but yields no bytes, is passed over; a
    // read that fails ends the export.
    if (edit.patchPath.empty()) continue;
    auto bytes = ogp_ai_inpaint_ops::read_prior_patch(edit.patchPath);
    if (!bytes) return bytes.error();
    if (!*bytes) continue;
    // The crop was recorded against the preview, so it is converted to the export's size before
    // the patch is drawn and cut.
    const bridge::OgpAiInpaintCropContext context =
        ogp_ai_inpaint_ops::rescale_crop_context(edit.cropContext, preview_width, preview_height, W, H);
    auto layer = ogp_ai_inpaint_ops::render_prior_edit_layer(W, H, **bytes, context, W, H);
    if (!layer) return layer.error();
    bool painted = false;
    // Starts at index 3 and steps by 4, so it looks at alpha alone and stops at the first pixel
    // that is not fully transparent.
    for (std::size_t a = 3; a < layer->size() && !painted; a += 4) painted = (*layer)[a] > 0;
    if (!painted) continue;
    AiCut cut = cut_ai_crop(*layer, W, H, context);
    // Numbered by place in the edit list, not by files written: if the second of three edits is
    // skipped, the files are AI重绘1 and AI重绘3.
    cut.name = "AI重绘" + std::to_string(i + 1);
    cuts.push_back(std::move(cut));
  }
  return cuts;
}

Status make_pack_folder(const std::string& dir) {
  std::error_code ec;
  // A folder that already exists is no error here, so a pack can be exported to the same place
  // again.
  std::filesystem::create_directories(dir, ec);
  if (ec) return make_error("无法创建文件夹 " + dir + ": " + ec.message());
  return ok_status();
}

}  // namespace

// Keeps the photo's extension where the pack can write that format: PNG gives png and JPEG gives
// jpeg, while heic or no extension gives jpg.
std::string material_pack_base_extension(const std::string& base_path) {
  std::string ext = image_utils::file_extension(base_path).value_or("");
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return ext == "png" || ext == "jpeg" ? ext : std::string("jpg");
}

Status export_material_pack(const std::string& base_path, const std::vector<bridge::OgpReplaceOp>& ops,
                            const std::vector<std::string>& layer_names, const std::string& out_dir,
                            uint32_t max_long_edge, float preview_width, float preview_height,
                            const std::vector<bridge::OgpAiInpaintPriorEdit>& prior_edits, const PackPost& post) {
  // Checked before the photo is decoded, so a mismatch costs no work and posts no progress.
  if (layer_names.size() != ops.size())
    return make_error("layer_names 长度 " + std::to_string(layer_names.size()) + " 与 ops " +
                      std::to_string(ops.size()) + " 不一致");
  Result<PackBase> base = decode_pack_base(base_path, max_long_edge, !ops.empty(), post);
  if (!base) return base.error();
  // Stays empty without replacements, which suits write_base_and_people: it then has the base as
  // its one task.
  PackLayers layers;
  if (!ops.empty()) {
    auto built = build_pack_layers(ops, *base, base_path, post);
    if (!built) return built.error();
    layers = std::move(*built);
    post(0.828);
  }
  post(0.94);
  if (Status s = make_pack_folder(out_dir); !s) return s;
  PackFolder folder{out_dir, {}};
  if (Status s = write_base_and_people(folder, base->rgb, base_path, ops, layer_names, layers); !s) return s;
  // Frees the layers and donor cuts first, because each AI edit below is rendered as a full-size
  // picture of its own.
  layers = {};
  auto cuts = cut_ai_edits(prior_edits, base->rgb.width, base->rgb.height, preview_width, preview_height);
  if (!cuts) return cuts.error();
  for (const AiCut& cut : *cuts) {
    // These paths come from the same folder object after the base and the people, so a person who
    // happens to be called AI重绘1 keeps that name and the cut gets another.
    if (Status s = save_rgba_png(folder.path(sanitize_file_name(cut.name), "png"), cut.width, cut.height, cut.rgba); !s)
      return s;
  }
  post(1.0);
  return ok_status();
}

Status export_material_pack_with_progress(std::string base_path, std::vector<bridge::OgpReplaceOp> ops,
                                          std::vector<std::string> layer_names, std::string out_dir,
                                          uint32_t max_long_edge, float preview_width, float preview_height,
                                          std::vector<bridge::OgpAiInpaintPriorEdit> prior_edits,
                                          bridge::ProgressSink<bridge::ClusterProgress> sink) {
  // At least 1, so a pack without replacements does not report against a total of zero.
  const uint64_t total = std::max<uint64_t>(ops.size(), 1);
  // Captures `sink` by reference, which holds because `post` is used within this call alone.
  const PackPost post = [&sink, total](double f) { progress::post_ogp_export_batch_progress(total, sink, f); };
  Status outcome = export_material_pack(base_path, ops, layer_names, out_dir, max_long_edge, preview_width,
                                        preview_height, prior_edits, post);
  if (outcome) {
    // Success stores the folder's path, failure the error, so the stored outcome and the returned
    // status agree.
    export_batch_result().store(out_dir);
  } else {
    store_export_outcome(outcome);
  }
  return outcome;
}

}  // namespace zv::optimal_group_photo

ZV_OPERATION_WORK(optimal_group_photo_export_batch_material_pack_with_progress,
                  zv::optimal_group_photo::export_material_pack_with_progress);
