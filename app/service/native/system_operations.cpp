#include "system_operations.h"

#include "engine_lib.h"

namespace {

using Writer = EngineApiImpl::ArgWriter;
const Writer kNoArgs = [](EngineWireWriter&) {};

QString readText(EngineWireReader& r) { return r.readString(); }
QStringList readTexts(EngineWireReader& r) { return r.readListString(); }
bool readFlag(EngineWireReader& r) { return r.readBool(); }

OnnxGpuInferFailReport readReport(EngineWireReader& r) {
  OnnxGpuInferFailReport report;
  report.modelId = r.readString();
  report.ep = r.readString();
  report.phase = r.readString();
  report.errorDetail = r.readString();
  return report;
}

Writer texts(QStringList values) {
  return [values = std::move(values)](EngineWireWriter& w) {
    for (const QString& v : values) w.writeString(v);
  };
}

}  // namespace

QFuture<void> clearBasicModels() { return engineApi().call<void>(EngineOp::clear_basic_models, kNoArgs); }

QFuture<void> configureOnnxAcceleration(bool enabled) {
  return engineApi().call<void>(EngineOp::configure_onnx_acceleration,
                                [enabled](EngineWireWriter& w) { w.writeBool(enabled); });
}

QFuture<QVector<OnnxGpuInferFailReport>> drainOnnxGpuInferFailReports() {
  return engineApi().call<QVector<OnnxGpuInferFailReport>>(
      EngineOp::drain_onnx_gpu_infer_fail_reports, kNoArgs,
      [](EngineWireReader& r) { return r.readList([&] { return readReport(r); }); });
}

QFuture<bool> embeddedModelExists(const QString& entryName) {
  return engineApi().call<bool>(EngineOp::embedded_model_exists, texts({entryName}), &readFlag);
}

QFuture<QStringList> getBasicModelIds() {
  return engineApi().call<QStringList>(EngineOp::get_basic_model_ids, kNoArgs, &readTexts);
}

QFuture<QStringList> getDeferredModelIds() {
  return engineApi().call<QStringList>(EngineOp::get_deferred_model_ids, kNoArgs, &readTexts);
}

QFuture<void> initEmbeddedBundle(const QString& bundlePath) {
  return engineApi().call<void>(EngineOp::init_embedded_bundle, texts({bundlePath}));
}

QFuture<QString> initSystem() { return engineApi().call<QString>(EngineOp::init_system, kNoArgs, &readText); }

QFuture<QStringList> listSystemFontFamilies() {
  return engineApi().call<QStringList>(EngineOp::list_system_font_families, kNoArgs, &readTexts);
}

QFuture<void> loadModel(const QString& modelId, const QString& modelPath, const QString& entryName) {
  return engineApi().call<void>(EngineOp::load_model, texts({modelId, modelPath, entryName}));
}

QFuture<void> loadOcr(const QString& classifierPath, const QString& mobileDetectorPath,
                      const QString& mobileRecogniserPath, const QString& serverDetectorPath,
                      const QString& serverRecogniserPath) {
  return engineApi().call<void>(
      EngineOp::load_ocr,
      texts({serverDetectorPath, mobileDetectorPath, classifierPath, serverRecogniserPath, mobileRecogniserPath,
             QStringLiteral("paddle_ocr/ch_PP-OCRv5_det_server_infer.onnx"),
             QStringLiteral("paddle_ocr/ch_PP-OCRv5_det_mobile_infer.onnx"),
             QStringLiteral("paddle_ocr/ch_ppocr_mobile_v2.0_cls_infer.onnx"),
             QStringLiteral("paddle_ocr/ch_PP-OCRv5_rec_server_infer.onnx"),
             QStringLiteral("paddle_ocr/ch_PP-OCRv5_rec_mobile_infer.onnx")}));
}

QFuture<std::optional<QByteArray>> loadSystemFontBytes(const QString& family, quint32 weight) {
  return engineApi().call<std::optional<QByteArray>>(
      EngineOp::load_system_font_bytes,
      [family, weight](EngineWireWriter& w) {
        w.writeString(family);
        w.writeU32(weight);
      },
      [](EngineWireReader& r) { return r.readOptional([&] { return r.readBytes(); }); });
}

QFuture<bool> onnxGpuAccelerationActive() {
  return engineApi().call<bool>(EngineOp::onnx_gpu_acceleration_active, kNoArgs, &readFlag);
}

QFuture<void> releaseDeferredModel(const QString& modelId) {
  return engineApi().call<void>(EngineOp::release_deferred_model, texts({modelId}));
}

QFuture<void> trimMemory() { return engineApi().call<void>(EngineOp::trim_memory, kNoArgs); }

QFuture<void> warmupPortraitMatting() { return engineApi().call<void>(EngineOp::warmup_portrait_matting, kNoArgs); }
