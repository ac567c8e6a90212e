// Model files for the stand-in's download route. The face models (detector,
// recognition, quality, 106 landmarks, saliency, FaceMesh, face parsing,
// skin segmentation) are answered under their relative paths with small
// models of the right input and output shapes, every other ".onnx" name with
// one small valid ONNX model, all built by the engine's fixture script (the
// engine loads them like any other model), and "tokenizer.json" with a
// minimal tokenizer. The model is built once into a cache folder and reused
// by later runs. The text-recognition files are the real models the set-up
// unpacks, and the running program's stand-in also serves the models the
// set-up made from real weights (detector, recognition, face mesh, body
// keypoints, saliency, matting); each name falls back to the small model
// when the set-up could not fetch or make its file.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace zv::standin {

// The engine's fixture script and the build folder's cache of its output.
QString defaultModelScript();
QString defaultModelCacheDir();
// The unpacked text-recognition package and the script that writes the
// dictionary into the recognition model.
QString defaultOcrModelsDir();
QString defaultOcrTableScript();
// The engine's script for its small name-recognition model.
QString defaultNerScript();
// The set-up's folder of models made from real weights.
QString defaultMadeModelsDir();

class StandInModelFiles {
 public:
  // Builds the model into `cacheDir` with /usr/bin/python3 unless an earlier
  // run left it there; processes that prepare the same folder at once share
  // one build. False, with the reason in `error`, when the script fails.
  bool prepare(const QString& cacheDir, const QString& script, QString* error);
  bool isReady() const { return !model_.isEmpty(); }

  // Serves the real text-recognition files from `ocrDir` (the package's
  // folder holding "assets"). False, with the reason in `error`, when they
  // are not there or the recognition model cannot be given its dictionary;
  // the small model stays in their place then.
  bool prepareRealOcr(const QString& cacheDir, const QString& ocrDir, const QString& tableScript, QString* error);
  bool servesRealOcr() const { return !real_files_.isEmpty(); }

  // Serves a small name-recognition model and its tokenizer (written by
  // `script` into `cacheDir`) in place of the placeholder, so naming runs
  // through the recognition step without an inference failure. False, with
  // the reason in `error`, when the script fails; the placeholder stays.
  bool prepareNer(const QString& cacheDir, const QString& script, QString* error);

  // Serves the models the set-up made from real weights in `dir` under the
  // catalogue's names in place of the small ones; returns the names it has
  // no made model for, which keep the small model (the blemish detector
  // and its fill only as a pair).
  QStringList serveMadeModels(const QString& dir);
  // How many catalogue names the set-up can make a model for.
  static int madeModelCount();

  // The bytes for "<sub-folder>/<file name>"; none for any other shape, for
  // names with "." or ".." segments, and for files that are neither an
  // ONNX model nor the tokenizer.
  std::optional<QByteArray> fileFor(const QString& relativePath) const;

  static QByteArray tokenizerJson();

 private:
  QByteArray model_;
  QHash<QString, QByteArray> face_models_;  // by relative path
  QHash<QString, QString> real_files_;       // relative path -> file on disk
  QHash<QString, QString> ner_files_;        // relative path -> file on disk
  QHash<QString, QString> made_files_;       // relative path -> file on disk
};

}  // namespace zv::standin
