#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <vector>

#include "service/model/model_check_result.h"
#include "zorvik/bridge/records.hpp"

namespace zv {
class ModelEngine;
class ModelInitManager;
}  // namespace zv

// What the inpaint page asks of the engine: the model check, one reference
// on the "inpaint" model pack while the page needs it, previews, full-size
// files at quality 98, previews saved as JPEG, and the reference given back.
// Whether a reference is held is process-wide, shared by every instance.
class InpaintService {
 public:
  static constexpr quint32 kQuality = 98;

  // [manager]: the program's own when none.
  explicit InpaintService(zv::ModelInitManager* manager = nullptr);
  virtual ~InpaintService() = default;

  virtual QFuture<zv::ModelCheckResult> checkInpaintModels(zv::ModelEngine& engine);
  // Takes a reference unless one is held on a loaded pack.
  virtual QFuture<void> ensureModelLoaded();
  virtual QFuture<QByteArray> inpaintPreview(const QString& imagePath,
                                             const std::vector<zv::bridge::InpaintStroke>& strokes);
  virtual QFuture<QString> inpaintImage(const QString& inputPath, const QString& outputPath,
                                        const std::vector<zv::bridge::InpaintStroke>& strokes);
  virtual QFuture<QString> savePreviewRgba(const QByteArray& rgba, quint32 width, quint32 height,
                                           const QString& outputPath);
  // "涂抹消除模型未加载" without a held reference, "已释放涂抹消除模型" after
  // giving it back.
  virtual QFuture<QString> releaseEngine();

  static bool packHeld();

 private:
  zv::ModelInitManager& manager() const;
  zv::ModelInitManager* manager_;
};
