#include "data/optimal_group_photo/ogp_ai_inpaint_repository.h"

#include "data/database.h"
#include "data/face_cluster/fc_row_reader.h"
#include "data/face_cluster/fc_sql.h"
#include "utils/data_errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace zv::ogp {

namespace {

const QString kPreviewFolder = QStringLiteral(".ogp_preview");

OgpAiInpaintEdit editFromRow(const QVariantMap& row) {
  OgpAiInpaintEdit e;
  e.id = fc::requireInt(row, "id");
  e.projectId = fc::requireInt(row, "project_id");
  e.imageId = fc::requireInt(row, "image_id");
  e.blendSeq = fc::requireInt(row, "blend_seq");
  e.selectionLeft = fc::requireReal(row, "selection_left");
  e.selectionTop = fc::requireReal(row, "selection_top");
  e.selectionWidth = fc::requireReal(row, "selection_width");
  e.selectionHeight = fc::requireReal(row, "selection_height");
  e.cropLeft = fc::requireReal(row, "crop_left");
  e.cropTop = fc::requireReal(row, "crop_top");
  e.cropWidth = fc::requireReal(row, "crop_width");
  e.cropHeight = fc::requireReal(row, "crop_height");
  e.uploadScale = fc::optReal(row, "upload_scale").value_or(1.0);
  e.uploadPatchWidth = fc::optInt(row, "upload_patch_width").value_or(0);
  e.uploadPatchHeight = fc::optInt(row, "upload_patch_height").value_or(0);
  e.apiOutputWidth = fc::optInt(row, "api_output_width").value_or(0);
  e.apiOutputHeight = fc::optInt(row, "api_output_height").value_or(0);
  e.prompt = fc::optText(row, "prompt").value_or(QString());
  e.referencePaths = OgpAiInpaintReferenceCodec::decode(fc::optText(row, "reference_path"));
  e.patchRelpath = fc::optText(row, "patch_relpath").value_or(QString());
  e.updatedAt = fc::requireInt(row, "updated_at");
  return e;
}

QList<OgpAiInpaintEdit> readEdits(SqliteConnection& c, const QString& sql, const QVariantList& args) {
  QList<OgpAiInpaintEdit> edits;
  for (const QVariantMap& row : c.query(sql, args)) edits.append(editFromRow(row));
  return edits;
}

// A failed delete is left for the folder's removal; it never stops the others.
void removePatchFile(const QString& projectFolder, const QString& relPath) {
  if (relPath.isEmpty()) return;
  if (const std::optional<QString> file = ogpResolvePatchFile(projectFolder, relPath)) QFile::remove(*file);
}

}  // namespace

std::optional<QString> OgpAiInpaintReferenceCodec::encode(const QStringList& paths) {
  QStringList kept;
  for (const QString& p : paths) {
    const QString t = p.trimmed();
    if (!t.isEmpty()) kept << t;
  }
  if (kept.isEmpty()) return std::nullopt;
  if (kept.size() == 1) return kept.first();
  return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(kept)).toJson(QJsonDocument::Compact));
}

QStringList OgpAiInpaintReferenceCodec::decode(const std::optional<QString>& text) {
  const QString t = text ? text->trimmed() : QString();
  if (t.isEmpty()) return {};
  if (!t.startsWith('[')) return {t};
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(t.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isArray()) return {t};
  QStringList out;
  for (const QJsonValue& v : doc.array()) {
    QString s;
    if (v.isString()) s = v.toString();
    else if (v.isDouble()) s = QString::number(v.toDouble(), 'g', 17);
    else if (v.isBool()) s = v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    else if (v.isArray()) s = QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    else if (v.isObject()) s = QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    s = s.trimmed();
    if (!s.isEmpty()) out << s;
  }
  return out;
}

QString aiImageFileExtension(const QByteArray& b) {
  if (b.size() >= 2 && uchar(b[0]) == 0xFF && uchar(b[1]) == 0xD8) return QStringLiteral("jpg");
  if (b.size() > 7 && b.startsWith(QByteArray::fromHex("89504E47"))) return QStringLiteral("png");
  if (b.size() > 11 && b.startsWith("RIFF") && b.mid(8, 4) == "WEBP") return QStringLiteral("webp");
  return QStringLiteral("jpg");
}

QString ogpAiInpaintPatchRelPath(qint64 id, const QString& extension) {
  QString ext = extension;
  if (const qsizetype dot = ext.indexOf(QLatin1Char('.')); dot >= 0) ext.remove(dot, 1);
  return QDir::toNativeSeparators(
      QStringLiteral("%1/patches/ai_inpaint_%2.%3").arg(kPreviewFolder).arg(id).arg(ext.toLower()));
}

std::optional<QString> ogpResolvePatchFile(const QString& projectFolder, const QString& relPath) {
  if (projectFolder.isEmpty() || relPath.isEmpty()) return std::nullopt;
  const QString root = QFileInfo(QDir(projectFolder).filePath(kPreviewFolder)).canonicalFilePath();
  const QString file = QFileInfo(QDir(projectFolder).filePath(QDir::fromNativeSeparators(relPath))).canonicalFilePath();
  if (root.isEmpty() || file.isEmpty() || !file.startsWith(root + QLatin1Char('/'))) return std::nullopt;
  return file;
}

OgpAiInpaintEditRepository::OgpAiInpaintEditRepository(AppDatabase& db) : db_(db) {}
OgpAiInpaintEditRepository::OgpAiInpaintEditRepository() : db_(AppDatabase::instance()) {}

qint64 OgpAiInpaintEditRepository::insert(SqliteConnection& c, const OgpAiInpaintInsert& edit) {
  const qint64 now = fc::nowMs();
  return c.transaction([&] {
    const std::optional<QString> refs = OgpAiInpaintReferenceCodec::encode(edit.referencePaths);
    const bridge::OgpAiInpaintCropContext& k = edit.crop;
    const qint64 id = c.insert(QStringLiteral("ogp_ai_inpaint_edits"),
                               {{"project_id", edit.projectId},
                                {"image_id", edit.imageId},
                                {"blend_seq", edit.blendSeq},
                                {"selection_left", k.selectionLeft},
                                {"selection_top", k.selectionTop},
                                {"selection_width", k.selectionWidth},
                                {"selection_height", k.selectionHeight},
                                {"crop_left", k.cropLeft},
                                {"crop_top", k.cropTop},
                                {"crop_width", k.cropWidth},
                                {"crop_height", k.cropHeight},
                                {"upload_scale", k.uploadScale},
                                {"upload_patch_width", qint64(k.uploadPatchWidth)},
                                {"upload_patch_height", qint64(k.uploadPatchHeight)},
                                {"api_output_width", qint64(k.apiOutputWidth)},
                                {"api_output_height", qint64(k.apiOutputHeight)},
                                {"prompt", edit.prompt},
                                {"reference_path", refs ? QVariant(*refs) : QVariant()},
                                {"patch_relpath", QString("")},
                                {"updated_at", now}});
    const QString rel = ogpAiInpaintPatchRelPath(id, aiImageFileExtension(edit.patchBytes));
    const QString path = QDir(edit.projectFolder).filePath(QDir::fromNativeSeparators(rel));
    if (!QDir().mkpath(QFileInfo(path).path())) {
      throw FileSystemError(QStringLiteral("无法创建 AI 补丁文件夹：%1").arg(QFileInfo(path).path()));
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(edit.patchBytes) != edit.patchBytes.size() || !file.commit()) {
      throw FileSystemError(QStringLiteral("无法写入 AI 补丁文件：%1").arg(path));
    }
    c.execute(QStringLiteral("UPDATE ogp_ai_inpaint_edits SET patch_relpath = ? WHERE id = ?"), {rel, id});
    return id;
  });
}

std::optional<OgpAiInpaintEdit> OgpAiInpaintEditRepository::editById(SqliteConnection& c, qint64 id) {
  const QList<OgpAiInpaintEdit> edits =
      readEdits(c, QStringLiteral("SELECT * FROM ogp_ai_inpaint_edits WHERE id = ? LIMIT 1"), {id});
  if (edits.isEmpty()) return std::nullopt;
  return edits.first();
}

QList<OgpAiInpaintEdit> OgpAiInpaintEditRepository::editsForImageOrdered(SqliteConnection& c, qint64 imageId) {
  return readEdits(c, QStringLiteral("SELECT * FROM ogp_ai_inpaint_edits WHERE image_id = ? ORDER BY blend_seq ASC, id ASC"),
                   {imageId});
}

QSet<qint64> OgpAiInpaintEditRepository::imageIdsWithEditsInProject(SqliteConnection& c, qint64 projectId) {
  QSet<qint64> ids;
  for (const QVariantMap& row :
       c.query(QStringLiteral("SELECT DISTINCT image_id FROM ogp_ai_inpaint_edits WHERE project_id = ?"), {projectId})) {
    ids.insert(row.value(QStringLiteral("image_id")).toLongLong());
  }
  return ids;
}

bool OgpAiInpaintEditRepository::imageHasEdits(SqliteConnection& c, qint64 imageId) {
  return c.queryValue(QStringLiteral("SELECT COUNT(*) FROM ogp_ai_inpaint_edits WHERE image_id = ?"), {imageId})
             .toLongLong() > 0;
}

void OgpAiInpaintEditRepository::removeByIdKeepPatch(SqliteConnection& c, qint64 id) {
  c.execute(QStringLiteral("DELETE FROM ogp_ai_inpaint_edits WHERE id = ?"), {id});
}

void OgpAiInpaintEditRepository::removeEditsWithPatches(SqliteConnection& c, const QList<OgpAiInpaintEdit>& edits,
                                                        const QString& projectFolder) {
  for (const OgpAiInpaintEdit& e : edits) {
    removeByIdKeepPatch(c, e.id);
    removePatchFile(projectFolder, e.patchRelpath);
  }
}

void OgpAiInpaintEditRepository::removeAllForImage(SqliteConnection& c, qint64 imageId, const QString& projectFolder) {
  QStringList patches;
  for (const QVariantMap& row :
       c.query(QStringLiteral("SELECT patch_relpath FROM ogp_ai_inpaint_edits WHERE image_id = ?"), {imageId})) {
    patches << row.value(QStringLiteral("patch_relpath")).toString();
  }
  c.execute(QStringLiteral("DELETE FROM ogp_ai_inpaint_edits WHERE image_id = ?"), {imageId});
  for (const QString& rel : patches) removePatchFile(projectFolder, rel);
}

void OgpAiInpaintEditRepository::restore(SqliteConnection& c, const OgpAiInpaintEdit& e) {
  const std::optional<QString> refs = OgpAiInpaintReferenceCodec::encode(e.referencePaths);
  c.execute(QStringLiteral("INSERT OR REPLACE INTO ogp_ai_inpaint_edits (id, project_id, image_id, blend_seq, "
                           "selection_left, selection_top, selection_width, selection_height, crop_left, crop_top, "
                           "crop_width, crop_height, upload_scale, upload_patch_width, upload_patch_height, "
                           "api_output_width, api_output_height, prompt, reference_path, patch_relpath, updated_at) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {e.id, e.projectId, e.imageId, e.blendSeq, e.selectionLeft, e.selectionTop, e.selectionWidth,
             e.selectionHeight, e.cropLeft, e.cropTop, e.cropWidth, e.cropHeight, e.uploadScale, e.uploadPatchWidth,
             e.uploadPatchHeight, e.apiOutputWidth, e.apiOutputHeight, e.prompt, refs ? QVariant(*refs) : QVariant(),
             e.patchRelpath, e.updatedAt});
}

void OgpAiInpaintEditRepository::restoreEditsForImage(SqliteConnection& c, const QList<OgpAiInpaintEdit>& edits,
                                                      qint64 imageId) {
  QSet<qint64> keep;
  for (const OgpAiInpaintEdit& e : edits) keep.insert(e.id);
  for (const OgpAiInpaintEdit& current : editsForImageOrdered(c, imageId)) {
    if (!keep.contains(current.id)) removeByIdKeepPatch(c, current.id);
  }
  for (const OgpAiInpaintEdit& e : edits) restore(c, e);
}

QFuture<qint64> OgpAiInpaintEditRepository::insert(OgpAiInpaintInsert edit) {
  return db_.runWrite([edit = std::move(edit)](SqliteConnection& c) { return insert(c, edit); });
}

QFuture<std::optional<OgpAiInpaintEdit>> OgpAiInpaintEditRepository::editById(qint64 id) {
  return db_.read([id](SqliteConnection& c) { return editById(c, id); });
}

QFuture<QList<OgpAiInpaintEdit>> OgpAiInpaintEditRepository::editsForImageOrdered(qint64 imageId) {
  return db_.read([imageId](SqliteConnection& c) { return editsForImageOrdered(c, imageId); });
}

QFuture<void> OgpAiInpaintEditRepository::removeByIdKeepPatch(qint64 id) {
  return db_.runWrite([id](SqliteConnection& c) { removeByIdKeepPatch(c, id); });
}

QFuture<void> OgpAiInpaintEditRepository::removeEditsWithPatches(QList<OgpAiInpaintEdit> edits, QString projectFolder) {
  if (edits.isEmpty()) return QtFuture::makeReadyFuture();
  return db_.runWrite([edits, projectFolder](SqliteConnection& c) { removeEditsWithPatches(c, edits, projectFolder); });
}

QFuture<void> OgpAiInpaintEditRepository::removeAllForImage(qint64 imageId, QString projectFolder) {
  return db_.runWrite([imageId, projectFolder](SqliteConnection& c) { removeAllForImage(c, imageId, projectFolder); });
}

QFuture<void> OgpAiInpaintEditRepository::restoreEditsForImage(QList<OgpAiInpaintEdit> edits, qint64 imageId) {
  return db_.runWrite([edits, imageId](SqliteConnection& c) { restoreEditsForImage(c, edits, imageId); });
}

}  // namespace zv::ogp
