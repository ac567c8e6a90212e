/*
 * Wraps the engine's setup, model and font calls for Qt callers. Each function converts its
 * arguments to bridge types, starts one typed engine call and, where the reply is text, a list or
 * bytes, converts it in a continuation. These continuations take plain values, so they are skipped
 * when a call fails and the exception reaches the caller's future unchanged. Nothing is stored
 * between calls.
 */
#include "system_operations.h"

#include "bridge_text.h"
#include "engine_call.h"

namespace {

using namespace zv::bridge_text;

}  // namespace

QFuture<void> clearBasicModels() { return engineCall<EngineOp::clear_basic_models>(); }

QFuture<void> configureOnnxAcceleration(bool enabled) {
  return engineCall<EngineOp::configure_onnx_acceleration>(enabled);
}

QFuture<QVector<OnnxGpuInferFailReport>> drainOnnxGpuInferFailReports() {
  return engineCall<EngineOp::drain_onnx_gpu_infer_fail_reports>().then(
      [](const std::vector<zv::bridge::OnnxGpuInferFailReport>& reports) {
        QVector<OnnxGpuInferFailReport> out;
        // The braces fill the struct in the order its fields are declared. All four are strings,
        // so a changed order would still compile and put texts under the wrong names.
        for (const auto& r : reports) out.push_back({q(r.modelId), q(r.ep), q(r.phase), q(r.errorDetail)});
        return out;
      });
}

QFuture<bool> embeddedModelExists(const QString& entryName) {
  return engineCall<EngineOp::embedded_model_exists>(s(entryName));
}

QFuture<QStringList> getBasicModelIds() { return engineCall<EngineOp::get_basic_model_ids>().then(&texts); }

QFuture<QStringList> getDeferredModelIds() { return engineCall<EngineOp::get_deferred_model_ids>().then(&texts); }

QFuture<void> initEmbeddedBundle(const QString& bundlePath, const QString& key) {
  return engineCall<EngineOp::init_embedded_bundle>(s(bundlePath), s(key));
}

QFuture<QString> initSystem() { return engineCall<EngineOp::init_system>().then(&q); }

QFuture<QStringList> listSystemFontFamilies() {
  return engineCall<EngineOp::list_system_font_families>().then(&texts);
}

QFuture<void> loadModel(const QString& modelId, const QString& modelPath, const QString& entryName) {
  // Three strings in a row: id, path, entry name. The compiler cannot notice a swap.
  return engineCall<EngineOp::load_model>(s(modelId), s(modelPath), s(entryName));
}

QFuture<void> loadOcr(const QString& classifierPath, const QString& mobileDetectorPath,
                      const QString& mobileRecogniserPath, const QString& serverDetectorPath,
                      const QString& serverRecogniserPath) {
  // The parameter order differs from the order sent: classifierPath comes in first and goes out
  // third. The five entry names follow in the same order as the paths, so the name five places
  // after a path belongs to it. All ten are plain strings, so both halves must be changed
  // together.
  return engineCall<EngineOp::load_ocr>(
      s(serverDetectorPath), s(mobileDetectorPath), s(classifierPath), s(serverRecogniserPath),
      s(mobileRecogniserPath), std::string("paddle_ocr/ch_PP-OCRv5_det_server_infer.onnx"),
      std::string("paddle_ocr/ch_PP-OCRv5_det_mobile_infer.onnx"),
      std::string("paddle_ocr/ch_ppocr_mobile_v2.0_cls_infer.onnx"),
      std::string("paddle_ocr/ch_PP-OCRv5_rec_server_infer.onnx"),
      std::string("paddle_ocr/ch_PP-OCRv5_rec_mobile_infer.onnx"));
}

QFuture<std::optional<QByteArray>> loadSystemFontBytes(const QString& family, quint32 weight) {
  return engineCall<EngineOp::load_system_font_bytes>(s(family), weight)
      .then([](const std::optional<zv::bridge::Bytes>& bytes) -> std::optional<QByteArray> {
        // No value stays no value, so callers can tell it apart from an empty byte array.
        if (!bytes) return std::nullopt;
        // This constructor copies the bytes, so the result does not depend on the reply's buffer,
        // which is gone after the continuation.
        return QByteArray(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size()));
      });
}

QFuture<bool> onnxGpuAccelerationActive() { return engineCall<EngineOp::onnx_gpu_acceleration_active>(); }

QFuture<void> releaseDeferredModel(const QString& modelId) {
  return engineCall<EngineOp::release_deferred_model>(s(modelId));
}

QFuture<void> trimMemory() { return engineCall<EngineOp::trim_memory>(); }

QFuture<void> warmupPortraitMatting() { return engineCall<EngineOp::warmup_portrait_matting>(); }
