/*
 * Sorts the paths a user picked or dropped into photos a tool takes and files it skips, first by
 * name and, where asked, by reading each file as well. The name check feeds the reading check, and
 * both fill the same pair of lists, from which one function builds the skip warning. The
 * asynchronous form reads on the tools' work pool, then returns to the context object's thread to
 * give the warning first and the taken paths second. Dropped folders are expanded apart from this,
 * into plain paths.
 */
#include "controller/tools/tool_run_hooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <dirent.h>

#include "service/tools/tool_work_pool.h"
#include "utils/import_path_filter.h"
#include "service/tools/photo_file_probe.h"
#include "utils/small/common_util.h"

namespace zv {

QString toolFileNameOf(const QString& path) {
  // lastIndexOf gives -1 when a separator is absent, so a bare "a.jpg" is cut at 0 and comes back
  // whole, while "/photos/" gives an empty name.
  const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return path.mid(cut + 1);
}

std::optional<qint64> toolParseOptionalPositive(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  bool ok = false;
  const qint64 v = t.toLongLong(&ok);
  // "0", "-5", "1.5" and a number too large for qint64 end here alike, which keeps a bad entry
  // apart from a blank one.
  if (!ok || v < 1) return -1;
  return v;
}

namespace {
constexpr int kNamedSkips = 5;

// Why a tool does not take [path]; none when it does.
std::optional<QString> toolSkipReason(const QString& path) {
  const QString name = toolFileNameOf(path);
  // The first match gives the reason: ".notes.txt" is reported as hidden, not as a wrong type.
  if (name.isEmpty()) return QStringLiteral("不是文件");
  if (name.startsWith(QLatin1Char('.'))) return QStringLiteral("隐藏文件");
  if (shouldSkipFileByName(path)) return QStringLiteral("系统文件");
  if (!CommonUtil::isValidJpgFile(name)) return QStringLiteral("不是 JPG 或 PNG 图片");
  return std::nullopt;
}
}  // namespace

ToolPhotoIntake toolTakePhotoFiles(const QStringList& paths) {
  ToolPhotoIntake intake;
  for (const QString& p : paths) {
    if (p.isEmpty()) continue;
    if (const std::optional<QString> reason = toolSkipReason(p)) {
      // A path that ends in a separator has no name to show, so the path itself stands in. Both
      // texts go into one arg call, so a "%2" within a file name is not taken for a placeholder.
      intake.skipped << QStringLiteral("%1（%2）").arg(toolFileNameOf(p).isEmpty() ? p : toolFileNameOf(p), *reason);
    } else {
      intake.taken << p;
    }
  }
  return intake;
}

QStringList toolAcceptedPhotoPaths(const QStringList& paths) { return toolTakePhotoFiles(paths).taken; }

std::optional<InfoBarNotice> toolSkippedNotice(const QStringList& skipped) {
  if (skipped.isEmpty()) return std::nullopt;
  QString text = QStringLiteral("已跳过 %1 张：").arg(skipped.size()) + skipped.mid(0, kNamedSkips).join(QStringLiteral("、"));
  InfoBarNotice told{InfoBarNotice::Severity::Warning, {}, text, true};
  // With seven skipped files the text counts 7, names five and ends in " 等", and the details hold
  // the seven.
  if (skipped.size() > kNamedSkips) {
    told.content += QStringLiteral(" 等");
    told.details = skipped;  // every one stays readable
  }
  return told;
}

QStringList toolTakePhotoFilesTelling(const ToolRunHooks& hooks, const QStringList& paths) {
  ToolPhotoIntake intake = toolTakePhotoFiles(paths);
  if (const std::optional<InfoBarNotice> told = toolSkippedNotice(intake.skipped); told && hooks.notify) {
    hooks.notify(*told);
  }
  return std::move(intake.taken);
}

ToolPhotoIntake toolScreenPhotoFiles(const QStringList& paths) {
  ToolPhotoIntake named = toolTakePhotoFiles(paths);
  ToolPhotoIntake intake;
  // Files refused by name come ahead of those refused on reading, and are not opened here.
  intake.skipped = std::move(named.skipped);
  for (const QString& p : named.taken) {
    if (const std::optional<QString> reason = photoFileUnreadableReason(p)) {
      intake.skipped << QStringLiteral("%1（%2）").arg(toolFileNameOf(p), *reason);
    } else {
      intake.taken << p;
    }
  }
  return intake;
}

QFuture<void> toolScreenPhotoFilesThen(QObject* context, const QStringList& paths,
                                       std::function<void(const InfoBarNotice&)> notify,
                                       std::function<void(const QStringList& taken)> then) {
  // Turns null when the context object is destroyed, so the continuation can check it before it
  // calls anything that may refer to that object.
  QPointer<QObject> alive(context);
  return QtConcurrent::run(toolWorkPool(), [paths] { return toolScreenPhotoFiles(paths); })
      .then(context, [alive, notify = std::move(notify), then = std::move(then)](const ToolPhotoIntake& intake) {
        if (!alive) return;
        if (const std::optional<InfoBarNotice> told = toolSkippedNotice(intake.skipped); told && notify) notify(*told);
        if (!intake.taken.isEmpty() && then) then(intake.taken);
      });
}

namespace {

// The direct files of a dropped folder, or none when it cannot be listed:
// QDir lists such a folder as empty, so it is opened first.
std::optional<QStringList> toolDroppedFolderFiles(const QString& folder) {
  DIR* opened = ::opendir(QFile::encodeName(folder).constData());
  if (!opened) return std::nullopt;
  ::closedir(opened);
  QStringList files;
  for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
    files << entry.filePath();
  return files;
}

std::optional<QStringList> toolDroppedPhotos(const QStringList& paths, bool unlistableEndsDrop) {
  QStringList files;
  for (const QString& p : paths) {
    const QFileInfo info(p);
    // isDir() follows links, so the second test keeps a linked folder from being listed: it passes
    // on as a plain path.
    if (!info.isDir() || info.isSymLink()) {
      files << p;
    } else if (const std::optional<QStringList> inside = toolDroppedFolderFiles(p)) {
      // Below the dropped folder only its files' own names count.
      for (const QString& f : *inside) {
        if (!shouldSkipFileByName(f) && CommonUtil::isValidJpgFile(toolFileNameOf(f))) files << f;
      }
    } else if (unlistableEndsDrop) {
      // Gives up the files already gathered too, so the caller cannot mistake part of a drop for
      // the whole.
      return std::nullopt;
    }
  }
  return files;
}

}  // namespace

// The dereference holds because with false the helper has no path that returns none.
QStringList toolDroppedPhotoPaths(const QStringList& paths) { return *toolDroppedPhotos(paths, false); }

std::optional<QStringList> toolDroppedPhotoPathsOrNone(const QStringList& paths) {
  return toolDroppedPhotos(paths, true);
}

}  // namespace zv
