// The application's registry of engine model ids, which must agree with the
// engine's own lists: the nine basic models loaded at start, the ten
// deferred ones loaded in feature packs, and the file each id loads.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zv {

struct FeaturePack {
  QString name;
  QStringList modelIds;  // load order
};

class ModelIdRegistry {
 public:
  static const QStringList& basicIds();
  static const QStringList& deferredIds();
  // live_portrait, ocr, portrait_retouch, inpaint.
  static const QList<FeaturePack>& packs();
  static std::optional<FeaturePack> pack(const QString& name);
  // The relative path of an id's model file; none for `ocr` (five files)
  // and for ids outside the table.
  static std::optional<QString> modelFileOf(const QString& modelId);

  static constexpr const char* kOcrClassifier = "paddle_ocr/ch_ppocr_mobile_v2.0_cls_infer.onnx";
  static constexpr const char* kOcrMobileDetector = "paddle_ocr/ch_PP-OCRv5_det_mobile_infer.onnx";
  static constexpr const char* kOcrMobileRecogniser = "paddle_ocr/ch_PP-OCRv5_rec_mobile_infer.onnx";
  static constexpr const char* kOcrServerDetector = "paddle_ocr/ch_PP-OCRv5_det_server_infer.onnx";
  static constexpr const char* kOcrServerRecogniser = "paddle_ocr/ch_PP-OCRv5_rec_server_infer.onnx";
};

}  // namespace zv
