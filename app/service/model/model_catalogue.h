// The catalogue of model files: one entry per group of files that share a
// sub-folder, each read as a fresh list of download addresses. An address is
// the download host of that moment + "/model/" + the relative path
// "<sub-folder>/<file name>", so lists read after the system configuration
// arrived carry the configured host.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace zv {

struct ModelGroup {
  QString subFolder;
  QStringList files;  // in list order

  // The download addresses of the files, built with the current host.
  QStringList addresses() const;
};

class Models {
 public:
  static ModelGroup antelopeV2();
  static ModelGroup apbn();
  static ModelGroup faceParsing();
  static ModelGroup mediapipe();
  static ModelGroup rtmpose();
  static ModelGroup fbbr();
  static ModelGroup livePortraitOnnx();
  static ModelGroup paddleOcr();
  static ModelGroup nerChinese();
  static ModelGroup u2net();
  static ModelGroup dinov2Scene();
  static ModelGroup eyeDetection();
  static ModelGroup lamaInpaint();
  static ModelGroup codeFormer();
  static ModelGroup realEsrGan();
  static ModelGroup birefnetPortrait();

  // The thirteen groups the start-up fetches, in their checking order.
  static QList<ModelGroup> startupGroups();

  // The download host + "/model/" + `relativePath`.
  static QString downloadAddress(const QString& relativePath);
  // The text after the first "/model/"; none for an address without it.
  static std::optional<QString> relativePathOf(const QString& address);
};

}  // namespace zv
