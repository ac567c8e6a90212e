#pragma once

// The imported PSD jigsaw templates, kept flat in `<app data>/jigsaw/psd`:
// for <stem>.psd a preview (<stem>.preview.png), one mask per photo slot
// (<stem>.slot_<index>.mask.png) and the metadata (<stem>.psd.meta.json),
// all from one parse by the engine. Operations run one after another, their
// file work on a worker thread, the engine parse on the engine's.

#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace zv::jigsaw {

struct PsdTemplateSlotMeta {
  int index = 0;
  QString name;
  double left = 0, top = 0, width = 0, height = 0;  // document pixels
  QString maskPath;

  // Lenient; throws std::runtime_error for a number key holding another kind.
  static PsdTemplateSlotMeta fromJson(const QJsonObject& o);
};

struct PsdTemplateMeta {
  QString id;  // the PSD's file name without extension
  QString name;
  QString psdPath;
  QString previewPath;
  int canvasWidth = 0;
  int canvasHeight = 0;
  int photoCount = 0;
  QList<PsdTemplateSlotMeta> slotMetas;

  static PsdTemplateMeta fromJson(const QJsonObject& o);
  // Compact UTF-8 JSON, keys in their fixed order.
  QByteArray toJsonText() const;
};

// <stem>.preview.png and <stem>.slot_<i>.mask.png beside <stem>.psd (any case).
QString psdPreviewPath(const QString& psdPath);
QString psdMaskPath(const QString& psdPath, int index);
QString psdMetaPath(const QString& psdPath);

class PsdTemplateService {
 public:
  // `folder` empty: `<app data>/jigsaw/psd`.
  explicit PsdTemplateService(QString folder = {});

  // The folder, created when missing.
  QFuture<QString> ensurePsdTemplateDir();
  // Stored templates by name (lower case). One whose PSD is gone or whose
  // metadata cannot be read is left out; one with a file missing is parsed
  // again, the others are read as stored.
  QFuture<QList<PsdTemplateMeta>> listTemplates();
  // Copies the file in under a free name and parses it; fails with the
  // parse error, the copy removed. None when the path is empty or missing.
  QFuture<std::optional<PsdTemplateMeta>> importPsdFile(const QString& chosenPath);
  // Masks, preview, metadata, PSD, each when present; stops at the first
  // that cannot be removed.
  QFuture<void> deleteTemplate(const PsdTemplateMeta& meta);
  // Sets the trimmed name in the metadata; blank names change nothing.
  QFuture<void> renameTemplateDisplayName(const PsdTemplateMeta& meta, const QString& newName);

  // A file in `folder` named `fileName`, or <stem>_1<ext>, <stem>_2<ext> …
  static QString resolveUniqueFile(const QString& folder, const QString& fileName);

 private:
  static QFuture<QString> ensureDirAt(const QString& folder);
  static QFuture<PsdTemplateMeta> parseAndPersist(const QString& psdPath, const QString& displayName);
  QString folder_;
};

}  // namespace zv::jigsaw
