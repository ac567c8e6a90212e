#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

#include "data/database_fwd.h"
#include "zorvik/bridge/records.hpp"

namespace zv::ogp {

// One row of ogp_ai_inpaint_edits; rectangles in full-resolution pixels.
struct OgpAiInpaintEdit {
  qint64 id = 0;
  qint64 projectId = 0;
  qint64 imageId = 0;
  qint64 blendSeq = 0;
  double selectionLeft = 0, selectionTop = 0, selectionWidth = 0, selectionHeight = 0;
  double cropLeft = 0, cropTop = 0, cropWidth = 0, cropHeight = 0;
  double uploadScale = 1.0;
  qint64 uploadPatchWidth = 0, uploadPatchHeight = 0;
  qint64 apiOutputWidth = 0, apiOutputHeight = 0;
  QString prompt;
  QStringList referencePaths;
  QString patchRelpath;
  qint64 updatedAt = 0;
  bool operator==(const OgpAiInpaintEdit&) const = default;
};

// The reference paths of an edit as one column: none, one plain path, or a JSON array.
struct OgpAiInpaintReferenceCodec {
  static std::optional<QString> encode(const QStringList& paths);
  static QStringList decode(const std::optional<QString>& text);
};

// "jpg", "png" or "webp" by the bytes' magic; "jpg" when unknown.
QString aiImageFileExtension(const QByteArray& bytes);
// `.ogp_preview/patches/ai_inpaint_<id>.<ext>`, relative to the project folder.
QString ogpAiInpaintPatchRelPath(qint64 id, const QString& extension);
// The patch file of a stored relative path, canonical, when it lies inside
// the project's .ogp_preview folder; none otherwise (missing, or pointing
// elsewhere through "..", an absolute path or a link).
std::optional<QString> ogpResolvePatchFile(const QString& projectFolder, const QString& relPath);

struct OgpAiInpaintInsert {
  qint64 projectId = 0;
  qint64 imageId = 0;
  qint64 blendSeq = 0;
  bridge::OgpAiInpaintCropContext crop;
  QByteArray patchBytes;
  QString projectFolder;
  QString prompt;
  QStringList referencePaths;
};

// ogp_ai_inpaint_edits and their patch files.
class OgpAiInpaintEditRepository {
 public:
  explicit OgpAiInpaintEditRepository(AppDatabase& db);
  OgpAiInpaintEditRepository();

  // Row and patch file in one transaction; no row stays when the file cannot be written.
  static qint64 insert(SqliteConnection& c, const OgpAiInpaintInsert& edit);
  static std::optional<OgpAiInpaintEdit> editById(SqliteConnection& c, qint64 id);
  static QList<OgpAiInpaintEdit> editsForImageOrdered(SqliteConnection& c, qint64 imageId);
  static QSet<qint64> imageIdsWithEditsInProject(SqliteConnection& c, qint64 projectId);
  static bool imageHasEdits(SqliteConnection& c, qint64 imageId);
  static void removeByIdKeepPatch(SqliteConnection& c, qint64 id);
  static void removeEditsWithPatches(SqliteConnection& c, const QList<OgpAiInpaintEdit>& edits,
                                     const QString& projectFolder);
  static void removeAllForImage(SqliteConnection& c, qint64 imageId, const QString& projectFolder);
  static void restore(SqliteConnection& c, const OgpAiInpaintEdit& edit);
  static void restoreEditsForImage(SqliteConnection& c, const QList<OgpAiInpaintEdit>& edits, qint64 imageId);

  QFuture<qint64> insert(OgpAiInpaintInsert edit);
  QFuture<std::optional<OgpAiInpaintEdit>> editById(qint64 id);
  QFuture<QList<OgpAiInpaintEdit>> editsForImageOrdered(qint64 imageId);
  QFuture<void> removeByIdKeepPatch(qint64 id);
  QFuture<void> removeEditsWithPatches(QList<OgpAiInpaintEdit> edits, QString projectFolder);
  QFuture<void> removeAllForImage(qint64 imageId, QString projectFolder);
  QFuture<void> restoreEditsForImage(QList<OgpAiInpaintEdit> edits, qint64 imageId);

 private:
  AppDatabase& db_;
};

}  // namespace zv::ogp
