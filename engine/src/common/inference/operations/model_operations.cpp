// Bridge operations of the model registry: loading, lists, release and
// clearing, the embedded bundle and the GPU-failure reports.
#include "api/operation_registry.hpp"
#include "common/inference/embedded_models.hpp"
#include "common/inference/model_lists.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/ocr/ocr_loader.hpp"
#include "common/inference/onnx_infer_telemetry.hpp"

namespace zv::bridge {
namespace {

using bridge_codec::wire_message_ok_list_string;
using bridge_codec::wire_message_ok_string_or_bytes;
using bridge_codec::wire_message_ok_unit;
using bridge_codec::encode_result_unit;

Message ok_text(const std::string& text) { return wire_message_ok_string_or_bytes(std::string_view(text)); }

Work decode_clear_basic_models(ArgReader&) {
  return [] {
    model_registry::clear_basic_models();
    return wire_message_ok_unit();
  };
}

Work decode_drain_reports(ArgReader&) {
  return [] {
    std::vector<OnnxGpuInferFailReport> out;
    for (auto& r : onnx_infer_telemetry::drain_reports()) {
      out.push_back({std::move(r.model_id), std::move(r.ep), std::move(r.phase), std::move(r.error_detail)});
    }
    return bridge_codec::wire_message_ok_list_onnx_gpu_infer_fail_report(out);
  };
}

Work decode_embedded_model_exists(ArgReader& in) {
  return [path = in.string()] { return bridge_codec::wire_message_ok_bool(embedded_models::embedded_model_exists(path)); };
}

Work decode_get_basic_model_ids(ArgReader&) {
  return [] { return wire_message_ok_list_string(model_registry::basic_model_ids()); };
}

Work decode_get_deferred_model_ids(ArgReader&) {
  return [] { return wire_message_ok_list_string(model_registry::deferred_model_ids()); };
}

Work decode_init_embedded_bundle(ArgReader& in) {
  return [path = in.string()] {
    embedded_models::init_embedded_bundle(path);
    return wire_message_ok_unit();
  };
}

Work decode_load_chinese_ner(ArgReader& in) {
  std::string path = in.string();
  in.string();  // a second text the work does not use
  return [path = std::move(path)] {
    return encode_result_unit(api::load_model("chinese_ner", path, "chinese_ner/model_quantized.onnx"));
  };
}

Work decode_load_model(ArgReader& in) {
  std::string id = in.string();
  std::string path = in.string();
  std::string key = in.string();
  return [id = std::move(id), path = std::move(path), key = std::move(key)] {
    return encode_result_unit(api::load_model(id, path, key));
  };
}

Work decode_load_ocr(ArgReader& in) {
  OcrLiteConfig c;
  for (std::string* field : {&c.det_server_path, &c.det_mobile_path, &c.cls_path, &c.rec_server_path,
                             &c.rec_mobile_path, &c.det_server_entry, &c.det_mobile_entry, &c.cls_entry,
                             &c.rec_server_entry, &c.rec_mobile_entry}) {
    *field = in.string();
  }
  return [c = std::move(c)] { return encode_result_unit(api::load_ocr(c)); };
}

Work decode_release_deferred_model(ArgReader& in) {
  return [id = in.string()] {
    api::release_deferred_model(id);
    return wire_message_ok_unit();
  };
}

Work decode_release_eye_detection(ArgReader&) {
  return [] { return ok_text(api::release_eye_detection()); };
}
Work decode_release_face_restoration(ArgReader&) {
  return [] { return ok_text(api::release_face_restoration()); };
}
Work decode_release_inpaint(ArgReader&) {
  return [] { return ok_text(api::release_inpaint()); };
}
Work decode_release_portrait_matting(ArgReader&) {
  return [] { return ok_text(api::release_portrait_matting()); };
}
Work decode_release_super_resolution(ArgReader&) {
  return [] { return ok_text(api::release_super_resolution()); };
}

}  // namespace
}  // namespace zv::bridge

ZV_REGISTER_OPERATION(clear_basic_models, zv::bridge::decode_clear_basic_models);
ZV_REGISTER_OPERATION(drain_onnx_gpu_infer_fail_reports, zv::bridge::decode_drain_reports);
ZV_REGISTER_OPERATION(embedded_model_exists, zv::bridge::decode_embedded_model_exists);
ZV_REGISTER_OPERATION(get_basic_model_ids, zv::bridge::decode_get_basic_model_ids);
ZV_REGISTER_OPERATION(get_deferred_model_ids, zv::bridge::decode_get_deferred_model_ids);
ZV_REGISTER_OPERATION(init_embedded_bundle, zv::bridge::decode_init_embedded_bundle);
ZV_REGISTER_OPERATION(load_chinese_ner, zv::bridge::decode_load_chinese_ner);
ZV_REGISTER_OPERATION(load_model, zv::bridge::decode_load_model);
ZV_REGISTER_OPERATION(load_ocr, zv::bridge::decode_load_ocr);
ZV_REGISTER_OPERATION(release_deferred_model, zv::bridge::decode_release_deferred_model);
ZV_REGISTER_OPERATION(release_eye_detection, zv::bridge::decode_release_eye_detection);
ZV_REGISTER_OPERATION(release_face_restoration, zv::bridge::decode_release_face_restoration);
ZV_REGISTER_OPERATION(release_inpaint, zv::bridge::decode_release_inpaint);
ZV_REGISTER_OPERATION(release_portrait_matting, zv::bridge::decode_release_portrait_matting);
ZV_REGISTER_OPERATION(release_super_resolution, zv::bridge::decode_release_super_resolution);
