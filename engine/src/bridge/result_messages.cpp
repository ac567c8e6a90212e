#include "bridge/result_messages.hpp"

#include "api/bridge_abi.h"

namespace zv::bridge_codec {
namespace {

using bridge::WireWriter;

WireWriter ok() { return WireWriter(ZV_ACTION_OK); }

}  // namespace

Message wire_message_err_text(const zv::Error& error) { return wire_message_err_text(error.message); }

Message wire_message_err_text(std::string_view text) {
  WireWriter w(ZV_ACTION_ERROR);
  w.string(text);
  return std::move(w).take();
}

Message wire_message_err_unit() { return Message{ZV_ACTION_ERROR}; }

Message wire_message_fault(std::string_view text) {
  WireWriter w(ZV_ACTION_FAULT);
  w.string(text);
  return std::move(w).take();
}

Message wire_message_ok_unit() { return Message{ZV_ACTION_OK}; }

Message wire_message_ok_bool(bool v) {
  auto w = ok();
  w.boolean(v);
  return std::move(w).take();
}

Message wire_message_ok_u64(std::uint64_t v) {
  auto w = ok();
  w.u64(v);
  return std::move(w).take();
}

Message wire_message_ok_f32(float v) {
  auto w = ok();
  w.f32(v);
  return std::move(w).take();
}

Message wire_message_ok_f64(double v) {
  auto w = ok();
  w.f64(v);
  return std::move(w).take();
}

Message wire_message_ok_string_or_bytes(std::string_view v) {
  auto w = ok();
  w.string(v);
  return std::move(w).take();
}

Message wire_message_ok_string_or_bytes(const std::vector<std::uint8_t>& v) {
  auto w = ok();
  w.bytes(v);
  return std::move(w).take();
}

Message wire_message_ok_opt_bytes(const std::optional<std::vector<std::uint8_t>>& v) {
  auto w = ok();
  w.optional(v, [&](const auto& b) { w.bytes(b); });
  return std::move(w).take();
}

Message wire_message_ok_list_f32(const std::vector<float>& v) {
  auto w = ok();
  w.list_f32(v);
  return std::move(w).take();
}

Message wire_message_ok_opt_list_f32(const std::optional<std::vector<float>>& v) {
  auto w = ok();
  w.optional(v, [&](const auto& l) { w.list_f32(l); });
  return std::move(w).take();
}

Message wire_message_ok_list_i32(const std::vector<std::int32_t>& v) {
  auto w = ok();
  w.list_i32(v);
  return std::move(w).take();
}

Message wire_message_ok_list_string(const std::vector<std::string>& v) {
  auto w = ok();
  w.list(v, [&](const std::string& s) { w.string(s); });
  return std::move(w).take();
}

Message wire_message_ok_list_opt_string(const std::vector<std::optional<std::string>>& v) {
  auto w = ok();
  w.list(v, [&](const std::optional<std::string>& s) { wire_encode_opt_string(w, s); });
  return std::move(w).take();
}

Message wire_message_ok_list_bytes(const std::vector<std::vector<std::uint8_t>>& v) {
  auto w = ok();
  w.list(v, [&](const std::vector<std::uint8_t>& b) { w.bytes(b); });
  return std::move(w).take();
}

Message wire_message_ok_image_dimensions(const bridge::ImageDimensions& v) {
  auto w = ok();
  w.u32(v.width);
  w.u32(v.height);
  return std::move(w).take();
}

Message wire_message_ok_gpr_crop_region_jpeg_result(const bridge::GprCropRegionJpegResult& v) {
  auto w = ok();
  w.f64(v.x);
  w.f64(v.y);
  w.f64(v.width);
  w.f64(v.height);
  w.u32(v.jpeg_width);
  w.u32(v.jpeg_height);
  return std::move(w).take();
}

Message wire_message_ok_batch_compress_result(const bridge::BatchCompressResult& v) {
  auto w = ok();
  w.boolean(v.first_flag);
  w.boolean(v.second_flag);
  w.string(v.first_text);
  wire_encode_opt_string(w, v.optional_text);
  w.string(v.last_text);
  w.u64(v.first_count);
  w.u64(v.second_count);
  w.u32(v.width);
  w.u32(v.height);
  return std::move(w).take();
}

Message wire_message_ok_psd_template_parse_result(const bridge::PsdTemplateParseResult& v) {
  auto w = ok();
  w.u32(v.width);
  w.u32(v.height);
  w.list(v.slots, [&](const bridge::PsdTemplateSlot& s) {
    w.u32(s.index);
    w.string(s.name);
    w.f32(s.x);
    w.f32(s.y);
    w.f32(s.width);
    w.f32(s.height);
    w.bytes(s.mask);
  });
  w.bytes(v.preview);
  return std::move(w).take();
}

Message wire_message_ok_sp_smart_pick_analysis_output(const bridge::SpSmartPickAnalysisOutput& v) {
  auto w = ok();
  for (bool f : v.flags) w.boolean(f);
  w.u64(v.value);
  return std::move(w).take();
}

Message wire_message_ok_ogp_inpaint_fusion_roi_result(const bridge::OgpInpaintFusionRoiResult& v) {
  auto w = ok();
  w.bytes(v.jpeg);
  w.u32(v.x);
  w.u32(v.y);
  w.u32(v.width);
  w.u32(v.height);
  w.boolean(v.flag);
  return std::move(w).take();
}

Message wire_message_ok_ogp_ai_inpaint_upload_result(const bridge::OgpAiInpaintUploadResult& v) {
  auto w = ok();
  w.bytes(v.first);
  w.bytes(v.second);
  wire_encode_ogp_ai_inpaint_crop_context(w, v.context);
  w.bytes(v.third);
  w.u32(v.width);
  w.u32(v.height);
  return std::move(w).take();
}

Message wire_message_ok_list_onnx_gpu_infer_fail_report(const std::vector<bridge::OnnxGpuInferFailReport>& v) {
  auto w = ok();
  w.list(v, [&](const bridge::OnnxGpuInferFailReport& r) {
    w.string(r.model_id);
    w.string(r.execution_provider);
    w.string(r.phase);
    w.string(r.error_detail);
  });
  return std::move(w).take();
}

Message wire_message_ok_cluster_progress(const bridge::ClusterProgress& v) {
  auto w = ok();
  wire_encode_cluster_progress(w, v);
  return std::move(w).take();
}

Message wire_message_ok_ogp_import_image_progress(const bridge::OgpImportImageProgress& v) {
  auto w = ok();
  w.string(v.image_path);
  w.string(v.stage);
  w.string(v.message);
  w.f64(v.fraction);
  w.u32(v.first_counter);
  w.u32(v.second_counter);
  return std::move(w).take();
}

void wire_encode_opt_f32(bridge::WireWriter& w, const std::optional<float>& v) {
  w.optional(v, [&](float f) { w.f32(f); });
}

void wire_encode_opt_string(bridge::WireWriter& w, const std::optional<std::string>& v) {
  w.optional(v, [&](const std::string& s) { w.string(s); });
}

void wire_encode_ogp_ai_inpaint_crop_context(bridge::WireWriter& w, const bridge::OgpAiInpaintCropContext& v) {
  for (double d : v.values) w.f64(d);
  w.u32(v.upload_width);
  w.u32(v.upload_height);
  w.u32(v.output_width);
  w.u32(v.output_height);
}

void wire_encode_cluster_progress(bridge::WireWriter& w, const bridge::ClusterProgress& v) {
  w.string(v.stage);
  w.u64(v.current);
  w.u64(v.total);
  w.f64(v.fraction);
  w.string(v.message);
}

}  // namespace zv::bridge_codec
