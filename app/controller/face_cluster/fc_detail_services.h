#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "controller/face_cluster/fc_progress_events.h"
#include "zorvik/bridge/records.hpp"

namespace zv {
class AppDatabase;
struct FaceAvatarBatchItem;
}

namespace zv::fc {

class FcFaceEngine;

// Everything the project-detail controller uses outside itself, handed in
// through its constructor so that tests pass fakes and a temporary database.
struct FcDetailServices {
  AppDatabase* database = nullptr;
  FcFaceEngine* engine = nullptr;
  // The model manager: basic models loaded; feature packs ("ocr").
  std::function<bool()> enginesInitialized;
  std::function<QFuture<void>(const QString& pack)> ensurePack;
  std::function<QFuture<void>(const QString& pack)> releasePack;
  // Whether the scene-embedding model is in the bundle or on disk.
  std::function<QFuture<bool>()> isSceneModelResolvable;
  // The path of a model file (it need not exist).
  std::function<QFuture<QString>(const QString& relativePath)> resolveModelFile;
  // Usage events: name, module, task id, result, duration, error, properties.
  std::function<void(const QString& event, const QVariantMap& fields)> track;
  // Records an AI-engine failure (inference errors).
  std::function<void(const std::exception& error)> trackAiEngineError;
  // Avatars of many faces in one engine batch (JPEG per item, empty for none).
  std::function<QFuture<QList<QByteArray>>(const QList<FaceAvatarBatchItem>& items, bool flag,
                                           std::function<void(int done, int total)> onProgress)>
      extractFaceAvatarsBatch;
  // Person-name extraction's word lists (the assets' texts).
  std::function<QString()> surnameListText;
  std::function<QString()> englishNameListText;
  // Starts the person-name extractor before a text-naming run; throws when
  // it cannot. Empty: the process-wide extractor with the two lists above.
  std::function<void()> startNameExtractor;
  // Pauses the controller takes (ms): after opening a progress dialog, and
  // before the first load. Tests may shorten them.
  int dialogSettleMs = 100;
  int initialLoadDelayMs = 300;
};

// Scene-split modes with the engine's numbers.
enum class FcSceneSplitMode { whole = 0, background = 1, subject = 2 };

struct FcSceneSplitOptions {
  FcSceneSplitMode mode = FcSceneSplitMode::whole;
  double sensitivity = 0.5;  // 0..1
};

// What the project page provides: the dialogs the controller opens and
// whether the page is still shown. An empty hook is a dialog the page does
// not show; the controller goes on without it.
struct FcDetailViewHooks {
  std::function<bool()> isShown;
  std::function<void()> openClusterProgressDialog;
  std::function<void(std::function<void()> onComplete)> openTargetPersonImportProgressDialog;
  std::function<void()> openOcrNamingProgressDialog;
  // The scene-split options; none when dismissed.
  std::function<QFuture<std::optional<FcSceneSplitOptions>>(const QString& title)> askSceneSplitOptions;
  // Follows the stream and awaits `onFinish` after it ended without error;
  // true when `onFinish` completed.
  std::function<QFuture<bool>(QFuture<bridge::ClusterProgress> stream, std::function<QFuture<void>()> onFinish)>
      showSceneSplitProgress;
  // The scene editor; its re-split button closes it and awaits `onResplit`.
  std::function<QFuture<void>(std::function<QFuture<void>()> onResplit)> showEditScenesDialog;
  std::function<void(const QString& folder)> openFolder;
};

// Options of the person export (the export dialog's choices).
struct FcExportOptions {
  QString outputDir;
  bool sceneSubfolders = false;
  bool exportAvatars = true;
  int groupPhotoMode = 1;  // 1: group photos stay with each person; 2: one shared folder
  int minGroupPhotoFaces = 2;
  int maxSize = 0;  // 0: copy unchanged; else the longer side of a JPEG
  std::optional<QList<qint64>> selectedClusterIds;
  bool useNamedAvatarAsCover = false;
};

// An avatar image with the name typed beside it (assist-naming import).
struct NamedReferenceImage {
  QString imagePath;
  QString name;
};

}  // namespace zv::fc
