// Model files for the stand-in's download route. Real weights cannot be had
// here, so the face models (detector, recognition, quality, 106 landmarks,
// saliency, FaceMesh, face parsing, skin segmentation) are answered under their relative paths with small models of the
// right input and output shapes, every other ".onnx" name with one small
// valid ONNX model, all built by the engine's fixture script (the engine
// loads them like any other model), and "tokenizer.json" with a minimal
// tokenizer. The model is built
// once into a cache folder and reused by later runs.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace zv::standin {

// The engine's fixture script and the build folder's cache of its output.
QString defaultModelScript();
QString defaultModelCacheDir();

class StandInModelFiles {
 public:
  // Builds the model into `cacheDir` with /usr/bin/python3 unless an earlier
  // run left it there; processes that prepare the same folder at once share
  // one build. False, with the reason in `error`, when the script fails.
  bool prepare(const QString& cacheDir, const QString& script, QString* error);
  bool isReady() const { return !model_.isEmpty(); }

  // The bytes for "<sub-folder>/<file name>"; none for any other shape, for
  // names with "." or ".." segments, and for files that are neither an
  // ONNX model nor the tokenizer.
  std::optional<QByteArray> fileFor(const QString& relativePath) const;

  static QByteArray tokenizerJson();

 private:
  QByteArray model_;
  QHash<QString, QByteArray> face_models_;  // by relative path
};

}  // namespace zv::standin
