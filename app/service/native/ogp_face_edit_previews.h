// The engine calls behind the face flyout of the group-photo page: caching
// a face's expression-edit landmarks, and the small before and after crops
// of the expression editor. Engine failures pass on with the engine's text.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include "zorvik/bridge/records.hpp"

namespace zv {

// Operation 90's reply when the expression set keeps every face's pixels.
inline constexpr const char* kOgpWarmReplyKeepsPixels = "keep_pixels";

// Methods are virtual so that a test can hand in its own.
class OgpFaceEditPreviews {
 public:
  virtual ~OgpFaceEditPreviews() = default;
  // Caches the face's landmarks on the preview-scaled base (`onPreviewBase`)
  // or on the full photo at `path`. Needs the "live_portrait" pack loaded.
  // True when the engine found that the loaded expression set gives every
  // face back as it was: expression editing, 表情跟随 and the eye and lip
  // enhancement then leave the photo unchanged.
  virtual QFuture<bool> warmLpLandmarks(const bridge::FaceDetection& face, const QString& path, bool onPreviewBase);
  // The face's aligned crop, unedited, as JPEG bytes.
  virtual QFuture<QByteArray> sourceCropPreview(const QString& path, const bridge::FaceDetection& face,
                                                double cropFactor);
  // The same crop re-rendered with the controls; sharpen amount 0..1.
  virtual QFuture<QByteArray> cropPreview(const QString& path, const bridge::FaceDetection& face,
                                          const bridge::OgpExpressionControls& controls, double faceSharpenAmount);
};

}  // namespace zv
