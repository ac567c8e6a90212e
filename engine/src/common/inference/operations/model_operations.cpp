// Bridge operations of the model registry: loading, lists, release and
// clearing, the embedded bundle and the GPU-failure reports.
#include "api/operation_registry.hpp"
#include "common/inference/embedded_models.hpp"
#include "common/inference/model_lists.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/ocr/ocr_loader.hpp"
#include "common/inference/onnx_infer_telemetry.hpp"

namespace {

// Converts the queue's records to the bridge's own type field by field, moving the texts. Taking
// them empties the queue, so each report is handed out once and a caller that drops the result
// loses it.
std::vector<zv::bridge::OnnxGpuInferFailReport> drain_reports() {
  std::vector<zv::bridge::OnnxGpuInferFailReport> out;
  for (auto& r : zv::onnx_infer_telemetry::drain_reports()) {
    out.push_back({std::move(r.model_id), std::move(r.ep), std::move(r.phase), std::move(r.error_detail)});
  }
  return out;
}

bool embedded_model_exists(std::string path) { return zv::embedded_models::embedded_model_exists(path); }

// Id and entry are fixed here, so the caller chooses only the path. The second text is accepted
// and ignored, which keeps the operation at two arguments.
zv::Status load_chinese_ner(std::string path, std::string /*unused second text*/) {
  return zv::api::load_model("chinese_ner", path, "chinese_ner/model_quantized.onnx");
}

// The third argument takes the place that the entry name has in load_chinese_ner. The full
// qualification matters, as the wrapper has the same name as the function it calls.
zv::Status load_model(std::string id, std::string path, std::string key) { return zv::api::load_model(id, path, key); }

// Ten texts of one type: five paths, then five entries, both in the order detection server,
// detection mobile, cls, recognition server, recognition mobile. The compiler cannot notice two
// swapped arguments, so a change of order must be made on the calling side too.
zv::Status load_ocr(std::string det_server, std::string det_mobile, std::string cls, std::string rec_server,
                    std::string rec_mobile, std::string det_server_entry, std::string det_mobile_entry,
                    std::string cls_entry, std::string rec_server_entry, std::string rec_mobile_entry) {
  // Filled by field name, so the order of the config's members does not matter here.
  zv::OcrLiteConfig c;
  c.det_server_path = std::move(det_server);
  c.det_mobile_path = std::move(det_mobile);
  c.cls_path = std::move(cls);
  c.rec_server_path = std::move(rec_server);
  c.rec_mobile_path = std::move(rec_mobile);
  c.det_server_entry = std::move(det_server_entry);
  c.det_mobile_entry = std::move(det_mobile_entry);
  c.cls_entry = std::move(cls_entry);
  c.rec_server_entry = std::move(rec_server_entry);
  c.rec_mobile_entry = std::move(rec_mobile_entry);
  return zv::api::load_ocr(std::move(c));
}

// The key comes from the application's settings; it is never logged.
void init_embedded_bundle(std::string path, std::string key) {
  zv::embedded_models::init_embedded_bundle(path, std::move(key));
}

void release_deferred_model(std::string id) { zv::api::release_deferred_model(id); }

}  // namespace

// Each line pairs an operation name with the function that serves it. Functions are named directly
// where their signature already fits; the unqualified names are the wrappers above, which own
// their text arguments or convert results.
ZV_OPERATION_WORK(clear_basic_models, zv::model_registry::clear_basic_models);
ZV_OPERATION_WORK(drain_onnx_gpu_infer_fail_reports, drain_reports);
ZV_OPERATION_WORK(embedded_model_exists, embedded_model_exists);
ZV_OPERATION_WORK(get_basic_model_ids, zv::model_registry::basic_model_ids);
ZV_OPERATION_WORK(get_deferred_model_ids, zv::model_registry::deferred_model_ids);
ZV_OPERATION_WORK(init_embedded_bundle, init_embedded_bundle);
ZV_OPERATION_WORK(load_chinese_ner, load_chinese_ner);
ZV_OPERATION_WORK(load_model, load_model);
ZV_OPERATION_WORK(load_ocr, load_ocr);
ZV_OPERATION_WORK(release_deferred_model, release_deferred_model);
ZV_OPERATION_WORK(release_eye_detection, zv::api::release_eye_detection);
ZV_OPERATION_WORK(release_face_restoration, zv::api::release_face_restoration);
ZV_OPERATION_WORK(release_inpaint, zv::api::release_inpaint);
ZV_OPERATION_WORK(release_portrait_matting, zv::api::release_portrait_matting);
ZV_OPERATION_WORK(release_super_resolution, zv::api::release_super_resolution);
