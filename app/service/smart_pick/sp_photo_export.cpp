#include "service/smart_pick/sp_photo_export.h"

#include <QDir>
#include <QFileInfo>

#include "utils/file_util.h"
#include "utils/import_path_filter.h"

namespace zv {

namespace {

const QString kExportSuffix = QStringLiteral("_AI挑图导出");

QStringList withoutDots(const QStringList& extensions) {
  QStringList out;
  for (const QString& e : extensions) out << e.mid(1);
  return out;
}

}  // namespace

QString spSanitizeExportFolderName(const QString& projectName) {
  QString name = projectName;
  for (const QChar c : {u'\\', u'/', u':', u'*', u'?', u'"', u'<', u'>', u'|'}) name.replace(c, u'_');
  name = name.trimmed();
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) name = QStringLiteral("export");
  return name.left(80);
}

std::optional<QString> spAllocateExportSubdir(const QString& destination, const QString& projectName) {
  const QString base = spSanitizeExportFolderName(projectName) + kExportSuffix;
  const QDir dir(destination);
  for (int i = 0; i <= 9999; ++i) {
    const QString path = dir.filePath(i == 0 ? base : base + QLatin1Char('_') + QString::number(i));
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink()) continue;
    if (QDir().mkpath(path)) return path;
  }
  return std::nullopt;
}

bool spCopySameStemFile(const QString& fromFolder, const QStringList& extensions, const QString& toFolder,
                        const QString& stem) {
  const QDir from(fromFolder);
  for (const QString& ext : extensions) {
    for (const QString& cased : {ext.toLower(), ext.toUpper()}) {
      const QString name = stem + QLatin1Char('.') + cased;
      const QString source = from.filePath(name);
      if (!QFileInfo(source).isFile()) continue;
      FileUtil::copyReplacing(source, QDir(toFolder).filePath(name));
      return true;
    }
  }
  return false;
}

SpExportedPhoto spExportOnePhoto(const QString& exportFolder, const QString& photoPath, bool withCompanions,
                                 const QString& companionFolder) {
  SpExportedPhoto out;
  const QFileInfo photo(photoPath);
  if (!photo.isFile()) return out;
  const QDir folder(exportFolder);
  const QString stem = photo.completeBaseName();
  const QString ext = photo.suffix().isEmpty() ? QString() : QLatin1Char('.') + photo.suffix();
  QString target = folder.filePath(photo.fileName());
  for (int i = 1; QFileInfo::exists(target) && i <= 9999; ++i) {
    target = folder.filePath(stem + QLatin1Char('_') + QString::number(i) + ext);
  }
  FileUtil::copyReplacing(photoPath, target);
  out.copied = true;
  if (withCompanions && !companionFolder.isEmpty()) {
    if (isCameraRawPath(photoPath)) {
      out.jpgCompanion = spCopySameStemFile(companionFolder, {QStringLiteral("jpg"), QStringLiteral("jpeg")},
                                            exportFolder, stem);
    } else {
      out.rawCompanion = spCopySameStemFile(companionFolder, withoutDots(kCameraRawExtensions()), exportFolder, stem);
    }
  }
  return out;
}

QString spExportDoneText(const QString& folder, int jpg, int raw) {
  QString text = QStringLiteral("已导出至 ") + folder;
  if (jpg >= 1 && raw >= 1) {
    text += QStringLiteral("（含 %1 个 JPG、%2 个 Raw）").arg(jpg).arg(raw);
  } else if (jpg > 0) {
    text += QStringLiteral("（含 %1 个 JPG）").arg(jpg);
  } else if (raw > 0) {
    text += QStringLiteral("（含 %1 个 Raw）").arg(raw);
  }
  return text;
}

}  // namespace zv
