// Where model files are looked for: the installed folder `models` and the
// bundle `zvai.bin` beside the program, and the downloaded folder `model`
// in the data root (`<root>/zorvik_ai/model`, also home of the size record).
#pragma once

#include "service/model/model_file_map.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <optional>

namespace zv {

class ModelPaths {
 public:
  // The folder of the running program unless a test set another one.
  static QString programDir();
  static void setProgramDirForTesting(std::optional<QString> folder);

  static QString getZvaiBinPath();
  static QString getInstalledModelsDir();
  // Not created here. Fails with the data root's FileSystemError.
  static QFuture<QString> getDownloadedModelsDir();
  // The same on the calling thread (worker threads, the size record).
  static QString downloadedModelsDirBlocking();

  // The installed file when it exists, else the path in the downloaded
  // folder (not tested for existence); the size record plays no part.
  static QFuture<QString> resolveModelFile(const QString& relativePath);
  static QString resolveModelFileBlocking(const QString& relativePath);

  // Every address of `addresses` whose file is not present, with the path
  // to save it to in the downloaded folder, in list order. An installed
  // file counts unless a positive recorded size differs from its length;
  // a downloaded file counts only with a positive record equal to its
  // length. Runs on a worker thread; data-root and file-system errors
  // fail the future.
  static QFuture<ModelFileMap> checkModelFiles(const QStringList& addresses, const QString& subFolder);
  static ModelFileMap checkModelFilesBlocking(const QStringList& addresses, const QString& subFolder);
};

}  // namespace zv
