#include "online_service/stand_in_models.h"

#include <QCryptographicHash>
#include <iterator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QLockFile>
#include <QPair>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace zv::standin {

namespace {

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kModelFile = "double.onnx";
// Face and retouch models the engine checks by shape, served under the
// application's relative paths; every other ".onnx" name gets kModelFile.
const QList<QPair<QString, QString>>& faceModels() {
  static const QList<QPair<QString, QString>> files{
      {QStringLiteral("antelopev2/scrfd_10g_bnkps_fp16.onnx"), QStringLiteral("face_detection.onnx")},
      {QStringLiteral("antelopev2/glintr100_fp16.onnx"), QStringLiteral("face_recognition.onnx")},
      {QStringLiteral("antelopev2/face_qa_fp16.onnx"), QStringLiteral("face_quality.onnx")},
      {QStringLiteral("antelopev2/2d106det_fp16.onnx"), QStringLiteral("landmark_106.onnx")},
      {QStringLiteral("u2net/u2net_human_seg_fp16.onnx"), QStringLiteral("saliency.onnx")},
      {QStringLiteral("dinov2/dinov2_vits14_fp16.onnx"), QStringLiteral("dinov2_scene.onnx")},
      // No real weights: forms that leave the photo's pixels unchanged (no
      // smoothing, no blemish found) until the set-up has made its own.
      {QStringLiteral("apbn/generator.onnx"), QStringLiteral("still_portrait_generator.onnx")},
      {QStringLiteral("apbn/detection_unet_fp16.onnx"), QStringLiteral("still_flaw_detection.onnx")},
      {QStringLiteral("apbn/inpainting_net.onnx"), QStringLiteral("still_flaw_inpainting.onnx")},
      {QStringLiteral("mediapipe/face_landmarks_detector_fp16.onnx"), QStringLiteral("face_mesh.onnx")},
      // fp32 under the quantised model's name: the same input and outputs.
      {QStringLiteral("eye_detection/eye_state_detection.qdq.U8S8.onnx"), QStringLiteral("eye_classifier.onnx")},
      {QStringLiteral("face_parsing/face_parser_fp16.onnx"), QStringLiteral("face_parsing.onnx")},
      {QStringLiteral("apbn/skin_segmentation.onnx"), QStringLiteral("skin_seg.onnx")},
      {QStringLiteral("rtmpose/rtmpose_m_256x192_fp16.onnx"), QStringLiteral("rtmpose.onnx")},
      {QStringLiteral("fbbr/fbbr_flow_generator_gpu_fp16.onnx"), QStringLiteral("still_fbbr.onnx")},
      {QStringLiteral("birefnet_portrait/birefnet_portrait_fp16.onnx"), QStringLiteral("birefnet_portrait_fp16.onnx")},
      // The restoration network gives its input back: a face near what it was.
      {QStringLiteral("codeformer/codeformer.onnx"), QStringLiteral("codeformer.onnx")},
      // Enlargement by repeated pixels, and a fill that gives the photo back.
      {QStringLiteral("real_esrgan/RealESRGAN_x2.onnx"), QStringLiteral("RealESRGAN_x2.onnx")},
      {QStringLiteral("real_esrgan/RealESRGAN_x4.onnx"), QStringLiteral("RealESRGAN_x4.onnx")},
      {QStringLiteral("lama/lama_fourier_fp32.onnx"), QStringLiteral("lama_fourier_fp32.onnx")},
      // The expression model set: one folder of seven networks.
      {QStringLiteral("live_portrait/appearance_feature_extractor.onnx"),
       QStringLiteral("live_portrait/appearance_feature_extractor.onnx")},
      {QStringLiteral("live_portrait/motion_extractor.onnx"), QStringLiteral("live_portrait/motion_extractor.onnx")},
      {QStringLiteral("live_portrait/generator_fix_grid.onnx"), QStringLiteral("live_portrait/generator_fix_grid.onnx")},
      {QStringLiteral("live_portrait/stitching.onnx"), QStringLiteral("live_portrait/stitching.onnx")},
      {QStringLiteral("live_portrait/stitching_eye.onnx"), QStringLiteral("live_portrait/stitching_eye.onnx")},
      {QStringLiteral("live_portrait/stitching_lip.onnx"), QStringLiteral("live_portrait/stitching_lip.onnx")},
  };
  return files;
}
constexpr int kBuildTimeoutMs = 120000;

// The expression set's optional 203-point landmark network has no real
// weights here, and the generated one (points on a circle) would take the
// chain's crops from the made 106 points. In its place a note that is no
// network: the engine builds no session from it and crops by the 106 points.
constexpr const char* kLandmarkFile = "live_portrait/landmark.onnx";
constexpr const char kLandmarkNote[] =
    "zorvik stand-in: no 203-point landmark network is made for the expression set; "
    "this file is not a model, so the engine crops faces by their 106 points\n";

// The blemish detector and its fill go together: the engine hands the fill
// its window with the blemishes weighted out, so the still fill behind a
// made detector would paint them mid-grey.
constexpr const char* kBlemishPair[] = {"apbn/detection_unet_fp16.onnx", "apbn/inpainting_net.onnx"};

// Catalogue names of the models the set-up makes from real weights, and
// the file each has in its folder.
constexpr std::pair<const char*, const char*> kMadeModels[] = {
    {"antelopev2/scrfd_10g_bnkps_fp16.onnx", "face_detection.onnx"},
    {"antelopev2/glintr100_fp16.onnx", "face_recognition.onnx"},
    {"mediapipe/face_landmarks_detector_fp16.onnx", "face_mesh.onnx"},
    {"antelopev2/2d106det_fp16.onnx", "landmark_106.onnx"},
    {"antelopev2/face_qa_fp16.onnx", "face_quality.onnx"},
    {"face_parsing/face_parser_fp16.onnx", "face_parsing.onnx"},
    {"apbn/skin_segmentation.onnx", "skin_seg.onnx"},
    {"eye_detection/eye_state_detection.qdq.U8S8.onnx", "eye_classifier.onnx"},
    {"rtmpose/rtmpose_m_256x192_fp16.onnx", "rtmpose.onnx"},
    {"u2net/u2net_human_seg_fp16.onnx", "saliency.onnx"},
    {"birefnet_portrait/birefnet_portrait_fp16.onnx", "portrait_matting.onnx"},
    {"real_esrgan/RealESRGAN_x2.onnx", "RealESRGAN_x2.onnx"},
    {"real_esrgan/RealESRGAN_x4.onnx", "RealESRGAN_x4.onnx"},
    {"codeformer/codeformer.onnx", "codeformer.onnx"},
    {"dinov2/dinov2_vits14_fp16.onnx", "dinov2_scene.onnx"},
    {"lama/lama_fourier_fp32.onnx", "lama_fourier_fp32.onnx"},
    {"apbn/generator.onnx", "portrait_generator.onnx"},
    {kBlemishPair[0], "flaw_detection.onnx"},
    {kBlemishPair[1], "flaw_inpainting.onnx"},
    {"live_portrait/appearance_feature_extractor.onnx", "live_portrait/appearance_feature_extractor.onnx"},
    {"live_portrait/generator_fix_grid.onnx", "live_portrait/generator_fix_grid.onnx"},
};

// The catalogue's text-recognition names and the package file each is
// served from; both recognisers get the copy that holds the dictionary.
constexpr const char* kOcrRecWithTable = "ocr_rec_with_characters.onnx";
struct OcrFile {
  const char* relative;
  const char* asset;  // none: the recognition copy in the cache folder
};
constexpr OcrFile kOcrFiles[] = {
    {"paddle_ocr/ch_ppocr_mobile_v2.0_cls_infer.onnx", "ch_ppocr_mobile_v2.0_cls_infer.onnx"},
    {"paddle_ocr/ch_PP-OCRv5_det_mobile_infer.onnx", "ch_PP-OCRv4_det_infer.onnx"},
    {"paddle_ocr/ch_PP-OCRv5_det_server_infer.onnx", "ch_PP-OCRv4_det_infer.onnx"},
    {"paddle_ocr/ch_PP-OCRv5_rec_mobile_infer.onnx", nullptr},
    {"paddle_ocr/ch_PP-OCRv5_rec_server_infer.onnx", nullptr},
};
constexpr const char* kOcrRecAsset = "ch_PP-OCRv4_rec_infer.onnx";
constexpr const char* kOcrDictionaryAsset = "ppocr_keys_v1.txt";

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The script's digest, kept beside the built models so a changed script
// rebuilds them instead of serving models of its older version.
constexpr const char* kStampFile = "script.sha256";

QByteArray scriptDigest(const QString& script) {
  return QCryptographicHash::hash(readAll(script), QCryptographicHash::Sha256).toHex();
}

bool fail(QString* error, const QString& text) {
  if (error) *error = text;
  return false;
}

}  // namespace

QString defaultModelScript() { return QStringLiteral(ZV_STANDIN_MODEL_SCRIPT); }

QString defaultModelCacheDir() { return QStringLiteral(ZV_STANDIN_MODEL_CACHE); }

QString defaultOcrModelsDir() { return QStringLiteral(ZV_OCR_MODELS_DIR); }

QString defaultOcrTableScript() { return QStringLiteral(ZV_STANDIN_OCR_TABLE_SCRIPT); }

QString defaultNerScript() { return QStringLiteral(ZV_STANDIN_NER_SCRIPT); }

QString defaultMadeModelsDir() { return QStringLiteral(ZV_REAL_MODELS_DIR); }

QByteArray StandInModelFiles::tokenizerJson() {
  const QJsonObject vocab{{"[PAD]", 0}, {"[UNK]", 1}, {"[CLS]", 2}, {"[SEP]", 3},
                          {"张", 4},     {"王", 5},     {"李", 6}};
  const QJsonObject model{{"type", "WordPiece"}, {"unk_token", "[UNK]"}, {"vocab", vocab}};
  return QJsonDocument(QJsonObject{{"version", "1.0"}, {"model", model}}).toJson(QJsonDocument::Compact);
}

bool StandInModelFiles::prepare(const QString& cacheDir, const QString& script, QString* error) {
  if (!QDir().mkpath(cacheDir)) return fail(error, QStringLiteral("cannot create ") + cacheDir);
  QLockFile lock(QDir(cacheDir).filePath(QStringLiteral(".build.lock")));
  if (!lock.tryLock(kBuildTimeoutMs)) return fail(error, QStringLiteral("another process holds ") + cacheDir);
  const QString target = QDir(cacheDir).filePath(QString::fromLatin1(kModelFile));
  const auto loadFaceModels = [&] {
    face_models_.clear();
    for (const auto& [relative, file] : faceModels()) {
      const QByteArray bytes = readAll(QDir(cacheDir).filePath(file));
      if (bytes.isEmpty()) return false;
      face_models_.insert(relative, bytes);
    }
    return true;
  };
  const QByteArray digest = scriptDigest(script);
  const QString stamp = QDir(cacheDir).filePath(QString::fromLatin1(kStampFile));
  model_ = readAll(target);
  if (!model_.isEmpty() && readAll(stamp) == digest && loadFaceModels()) return true;
  model_.clear();

  // Built beside the target and renamed, so a half-written file is never
  // taken for the model.
  QTemporaryDir staging(QDir(cacheDir).filePath(QStringLiteral("build-XXXXXX")));
  if (!staging.isValid()) return fail(error, QStringLiteral("cannot create a folder in ") + cacheDir);
  QProcess python;
  python.setProcessChannelMode(QProcess::MergedChannels);
  python.start(QString::fromLatin1(kPython), {script, staging.path()});
  if (!python.waitForFinished(kBuildTimeoutMs) || python.exitStatus() != QProcess::NormalExit ||
      python.exitCode() != 0) {
    python.kill();
    return fail(error, QStringLiteral("model script failed: ") + QString::fromLocal8Bit(python.readAll()).trimmed());
  }
  for (const auto& [relative, file] : faceModels()) {
    const QString cached = QDir(cacheDir).filePath(file);
    QDir().mkpath(QFileInfo(cached).path());
    QFile::remove(cached);
    if (!QFile::rename(staging.filePath(file), cached)) {
      return fail(error, QStringLiteral("the model script wrote no ") + file);
    }
  }
  QFile::remove(target);
  if (!QFile::rename(staging.filePath(QString::fromLatin1(kModelFile)), target)) {
    return fail(error, QStringLiteral("the model script wrote no ") + QString::fromLatin1(kModelFile));
  }
  model_ = readAll(target);
  if (model_.isEmpty()) return fail(error, QStringLiteral("empty model at ") + target);
  if (!loadFaceModels()) return fail(error, QStringLiteral("face models missing in ") + cacheDir);
  QFile out(stamp);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(digest) != digest.size()) {
    return fail(error, QStringLiteral("cannot write ") + stamp);
  }
  return true;
}

bool StandInModelFiles::prepareRealOcr(const QString& cacheDir, const QString& ocrDir, const QString& tableScript,
                                       QString* error) {
  real_files_.clear();
  const QDir assets(QDir(ocrDir).filePath(QStringLiteral("assets")));
  const QString rec = assets.filePath(QString::fromLatin1(kOcrRecAsset));
  const QString dictionary = assets.filePath(QString::fromLatin1(kOcrDictionaryAsset));
  QStringList needed{rec, dictionary};
  for (const OcrFile& f : kOcrFiles) {
    if (f.asset) needed << assets.filePath(QString::fromLatin1(f.asset));
  }
  for (const QString& path : needed) {
    if (!QFileInfo(path).isFile()) return fail(error, QStringLiteral("no text-recognition file ") + path);
  }
  if (!QDir().mkpath(cacheDir)) return fail(error, QStringLiteral("cannot create ") + cacheDir);
  QLockFile lock(QDir(cacheDir).filePath(QStringLiteral(".ocr.lock")));
  if (!lock.tryLock(kBuildTimeoutMs)) return fail(error, QStringLiteral("another process holds ") + cacheDir);
  const QString withTable = QDir(cacheDir).filePath(QString::fromLatin1(kOcrRecWithTable));
  const QFileInfo built(withTable);
  const auto newer = [&](const QString& source) { return QFileInfo(source).lastModified() > built.lastModified(); };
  if (!built.isFile() || built.size() == 0 || newer(rec) || newer(dictionary) || newer(tableScript)) {
    // The script writes beside the target and renames, so a reader never
    // takes half a file for the model.
    QProcess python;
    python.setProcessChannelMode(QProcess::MergedChannels);
    python.start(QString::fromLatin1(kPython), {tableScript, rec, dictionary, withTable});
    if (!python.waitForFinished(kBuildTimeoutMs) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0) {
      python.kill();
      return fail(error, QStringLiteral("dictionary script failed: ") +
                             QString::fromLocal8Bit(python.readAll()).trimmed());
    }
  }
  if (QFileInfo(withTable).size() == 0) return fail(error, QStringLiteral("the dictionary script wrote no ") + withTable);
  for (const OcrFile& f : kOcrFiles) {
    real_files_.insert(QString::fromLatin1(f.relative), f.asset ? assets.filePath(QString::fromLatin1(f.asset)) : withTable);
  }
  return true;
}

bool StandInModelFiles::prepareNer(const QString& cacheDir, const QString& script, QString* error) {
  ner_files_.clear();
  const QDir folder(QDir(cacheDir).filePath(QStringLiteral("ner")));
  if (!QDir().mkpath(folder.path())) return fail(error, QStringLiteral("cannot create ") + folder.path());
  QLockFile lock(QDir(cacheDir).filePath(QStringLiteral(".ner.lock")));
  if (!lock.tryLock(kBuildTimeoutMs)) return fail(error, QStringLiteral("another process holds ") + folder.path());
  const QString model = folder.filePath(QStringLiteral("model.onnx"));
  const QString tokenizer = folder.filePath(QStringLiteral("tokenizer.json"));
  const QString stamp = folder.filePath(QString::fromLatin1(kStampFile));
  const QByteArray digest = scriptDigest(script);
  if (readAll(model).isEmpty() || readAll(tokenizer).isEmpty() || readAll(stamp) != digest) {
    QTemporaryDir staging(folder.filePath(QStringLiteral("build-XXXXXX")));
    if (!staging.isValid()) return fail(error, QStringLiteral("cannot create a folder in ") + folder.path());
    QProcess python;
    python.setProcessChannelMode(QProcess::MergedChannels);
    python.start(QString::fromLatin1(kPython), {script, staging.path()});
    if (!python.waitForFinished(kBuildTimeoutMs) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0) {
      python.kill();
      return fail(error, QStringLiteral("name model script failed: ") +
                             QString::fromLocal8Bit(python.readAll()).trimmed());
    }
    for (const QString& name : {QStringLiteral("model.onnx"), QStringLiteral("tokenizer.json")}) {
      QFile::remove(folder.filePath(name));
      if (!QFile::rename(staging.filePath(name), folder.filePath(name))) {
        return fail(error, QStringLiteral("the name model script wrote no ") + name);
      }
    }
    QFile out(stamp);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(digest) != digest.size()) {
      return fail(error, QStringLiteral("cannot write ") + stamp);
    }
  }
  ner_files_.insert(QStringLiteral("chinese_ner/model_quantized.onnx"), model);
  ner_files_.insert(QStringLiteral("chinese_ner/tokenizer.json"), tokenizer);
  return true;
}

QStringList StandInModelFiles::serveMadeModels(const QString& dir) {
  QStringList missing;
  for (const auto& [relative, file] : kMadeModels) {
    const QString path = QDir(dir).filePath(QString::fromLatin1(file));
    if (QFileInfo(path).size() > 0) {
      made_files_.insert(QString::fromLatin1(relative), path);
    } else {
      missing << QString::fromLatin1(relative);
    }
  }
  const QString detection = QString::fromLatin1(kBlemishPair[0]), fill = QString::fromLatin1(kBlemishPair[1]);
  if (missing.contains(detection) != missing.contains(fill)) {
    for (const QString& name : {detection, fill}) {
      made_files_.remove(name);
      if (!missing.contains(name)) missing << name;
    }
  }
  return missing;
}

int StandInModelFiles::madeModelCount() { return int(std::size(kMadeModels)); }

std::optional<QByteArray> StandInModelFiles::fileFor(const QString& relativePath) const {
  static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]*/[A-Za-z0-9_-][A-Za-z0-9._-]*$"));
  if (!isReady() || !shape.match(relativePath).hasMatch()) return std::nullopt;
  const QString name = relativePath.section(QLatin1Char('/'), 1);
  if (auto it = ner_files_.constFind(relativePath); it != ner_files_.constEnd()) {
    QFile file(it.value());
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
  }
  if (name == QLatin1String("tokenizer.json")) return tokenizerJson();
  if (auto it = made_files_.constFind(relativePath); it != made_files_.constEnd()) {
    QFile file(it.value());
    if (file.open(QIODevice::ReadOnly)) return file.readAll();
  }
  if (relativePath == QLatin1String(kLandmarkFile)) return QByteArray(kLandmarkNote);
  if (auto it = face_models_.constFind(relativePath); it != face_models_.constEnd()) return it.value();
  if (auto it = real_files_.constFind(relativePath); it != real_files_.constEnd()) {
    QFile file(it.value());
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
  }
  if (name.endsWith(QLatin1String(".onnx"))) return model_;
  return std::nullopt;
}

}  // namespace zv::standin
