#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/bridge_records.hpp"
#include "bridge/wire_writer.hpp"
#include "common/result.hpp"

// Builders of complete reply messages: the action byte, then the payload.
namespace zv::bridge_codec {

using bridge::Message;

// Action 1 with the error's EngineException text.
Message wire_message_err_text(const zv::Error& error);
Message wire_message_err_text(std::string_view text);
// Action 1 alone: the error side of an operation that cannot fail.
Message wire_message_err_unit();
// Action 3 with the fault's text.
Message wire_message_fault(std::string_view text);

Message wire_message_ok_unit();
Message wire_message_ok_bool(bool v);
Message wire_message_ok_u64(std::uint64_t v);
Message wire_message_ok_f32(float v);
Message wire_message_ok_f64(double v);
Message wire_message_ok_string_or_bytes(std::string_view v);
Message wire_message_ok_string_or_bytes(const std::vector<std::uint8_t>& v);
Message wire_message_ok_opt_bytes(const std::optional<std::vector<std::uint8_t>>& v);
Message wire_message_ok_list_f32(const std::vector<float>& v);
Message wire_message_ok_opt_list_f32(const std::optional<std::vector<float>>& v);
Message wire_message_ok_list_i32(const std::vector<std::int32_t>& v);
Message wire_message_ok_list_string(const std::vector<std::string>& v);
Message wire_message_ok_list_opt_string(const std::vector<std::optional<std::string>>& v);
Message wire_message_ok_list_bytes(const std::vector<std::vector<std::uint8_t>>& v);
Message wire_message_ok_image_dimensions(const bridge::ImageDimensions& v);
Message wire_message_ok_gpr_crop_region_jpeg_result(const bridge::GprCropRegionJpegResult& v);
Message wire_message_ok_batch_compress_result(const bridge::BatchCompressResult& v);
Message wire_message_ok_psd_template_parse_result(const bridge::PsdTemplateParseResult& v);
Message wire_message_ok_sp_smart_pick_analysis_output(const bridge::SpSmartPickAnalysisOutput& v);
Message wire_message_ok_ogp_inpaint_fusion_roi_result(const bridge::OgpInpaintFusionRoiResult& v);
Message wire_message_ok_ogp_ai_inpaint_upload_result(const bridge::OgpAiInpaintUploadResult& v);
Message wire_message_ok_list_onnx_gpu_infer_fail_report(const std::vector<bridge::OnnxGpuInferFailReport>& v);
Message wire_message_ok_cluster_progress(const bridge::ClusterProgress& v);
Message wire_message_ok_ogp_import_image_progress(const bridge::OgpImportImageProgress& v);

// Record encoders other builders compose.
void wire_encode_opt_f32(bridge::WireWriter& w, const std::optional<float>& v);
void wire_encode_opt_string(bridge::WireWriter& w, const std::optional<std::string>& v);
void wire_encode_ogp_ai_inpaint_crop_context(bridge::WireWriter& w, const bridge::OgpAiInpaintCropContext& v);
void wire_encode_cluster_progress(bridge::WireWriter& w, const bridge::ClusterProgress& v);

}  // namespace zv::bridge_codec
