/*
 * Exports a project's persons to a workbook for naming and applies a filled-in workbook back to
 * the project. Both runs are coroutines: runExport gathers rows and avatars, asks for a path and
 * writes the file, while runImport reads the file, lets a worker apply it through importOffThread
 * and, when the result asks for it, names by the embedded pictures through runAvatarFallback.
 * running_ counts the started runs, and release() puts the object's deletion off until it is 0, so
 * no run loses the object while it waits. Results and failures reach the user as notices.
 */
#include "controller/face_cluster/fc_assist_naming_controller.h"
#include "service/errors/error_format.h"
#include "utils/exception_text.h"

#include "controller/face_cluster/fc_project_detail_controller.h"
#include "data/database.h"
#include "data/face_cluster/cluster_repository.h"
#include "data/face_cluster/project_repository.h"
#include "service/preview_cache/face_avatar_batch.h"
#include "utils/data_errors.h"
#include "utils/event_bus.h"
#include "utils/spreadsheet/assist_naming_import.h"
#include "utils/spreadsheet/assist_naming_workbook.h"
#include "utils/spreadsheet/excel_util.h"
#include "utils/spreadsheet/xlsx_sheet_reader.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <algorithm>

namespace zv::fc {

namespace {

constexpr quint32 kAvatarRequestSize = 512;

template <typename Repo>
Repo repoOn(AppDatabase* db) {
  return db ? Repo(*db) : Repo();
}

// f.image is dereferenced unchecked, so the caller has to make sure it is set, as runExport does.
// The landmarks are x, y pairs in the order left eye, right eye, nose, left and right mouth
// corner.
FaceAvatarBatchItem avatarRequest(const FaceModel& f) {
  FaceAvatarBatchItem item;
  item.imagePath = f.image->path;
  item.left = f.x;
  item.top = f.y;
  item.width = f.width;
  item.height = f.height;
  item.landmarks = {f.leftEyeX, f.leftEyeY, f.rightEyeX, f.rightEyeY, f.noseX, f.noseY,
                    f.leftMouthX, f.leftMouthY, f.rightMouthX, f.rightMouthY};
  item.avatarSize = kAvatarRequestSize;
  return item;
}

// What the import off the event loop ends with: a result, a refusal with
// its notice, or another failure's text. Nothing is thrown across threads.
struct ImportOutcome {
  std::optional<AssistNamingImportResult> result;
  std::optional<QString> refusalTitle;
  QString refusalText;
  std::optional<QString> failure;
};

// Reads, checks and applies the workbook off the event loop; the steps wait
// on the database there.
QFuture<ImportOutcome> importOffThread(QByteArray bytes, qint64 projectId, AppDatabase* db, QString projectPath) {
  // The captures are copies because the worker outlives this call; db is a bare pointer and has to
  // stay valid until the worker is done.
  return QtConcurrent::run([bytes, projectId, db, projectPath] {
    AssistNamingImportSteps steps;
    steps.resetNamingState = [projectId, db, projectPath] {
      repoOn<ProjectRepository>(db).updateFileNameAutoNamedFlag(projectId, false).waitForFinished();
      // The rows stop naming their cover images before the folder with the files is removed.
      repoOn<ClusterRepository>(db).clearNamedCoverImagePathByProject(projectId).waitForFinished();
      const QString covers = QDir(projectPath).filePath(QStringLiteral("named_covers"));
      // The test for an empty project path matters: "named_covers" would otherwise resolve against
      // the working directory, and a folder of that name there would be deleted.
      if (!projectPath.isEmpty() && QFileInfo(covers).isDir()) QDir(covers).removeRecursively();
    };
    // An id that is not this project's renames nobody.
    steps.renamePersonOfProject = [projectId, db](qint64 personId, const QString& name) {
      return repoOn<ClusterRepository>(db).updateProjectClusterName(projectId, personId, name).result();
    };
    ImportOutcome out;
    try {
      // Handlers are tried in order, so the refusal is caught ahead of the general exception and
      // keeps its own title and text. One of result, refusalTitle and failure is set when the
      // worker returns.
      out.result = importAssistNamingWorkbook(bytes, projectId, steps);
    } catch (const AssistNamingImportError& e) {
      out.refusalTitle = e.title();
      out.refusalText = e.text();
    } catch (const std::exception& e) {
      qWarning().noquote() << QStringLiteral("导入Excel错误: ") + errorText(e);
      out.failure = formatUserError(e);
    } catch (...) {
      out.failure = QString::fromUtf8(kGenericErrorText);
    }
    return out;
  });
}

}  // namespace

FcAssistNamingController::FcAssistNamingController(qint64 projectId, FcDetailServices services,
                                                   FcAssistNamingHooks hooks, QObject* parent)
    : QObject(parent), project_id_(projectId), services_(std::move(services)), hooks_(std::move(hooks)) {}

void FcAssistNamingController::inform(FcNotice::Severity severity, const QString& title, const QString& content) {
  emit notice(FcNotice{severity, title, content});
}

// Does nothing once shown() is false, so a run that goes on after that sends no more progress.
void FcAssistNamingController::setExportProgress(const QString& status, double fraction) {
  if (!shown()) return;
  export_progress_ = std::clamp(fraction, 0.0, 1.0);
  export_status_ = status;
  emit changed();
}

QFuture<void> FcAssistNamingController::exportExcel() {
  // A second call during an export returns early from runExport but is counted and uncounted like
  // any other, which keeps running_ balanced.
  ++running_;
  return tracked(runExport());
}

QFuture<void> FcAssistNamingController::importExcel() {
  ++running_;
  return tracked(runImport());
}

QFuture<void> FcAssistNamingController::tracked(QFuture<void> run) {
  // The runs catch their own failures.
  return run.then(this, [this] {
    // This continuation is skipped when the run ends with an exception; the count would then stay
    // up and a released object would never be deleted. An exception must therefore not leave
    // runExport or runImport.
    --running_;
    // Deleted later, not at once, because this code is still running on the object.
    if (released_ && running_ == 0) deleteLater();
  });
}

void FcAssistNamingController::release() {
  // Without a parent, the object no longer dies with its former owner. With one run open, only the
  // flag is set here and the end of that run deletes the object.
  setParent(nullptr);
  released_ = true;
  if (running_ == 0) deleteLater();
}

AsyncTask<void> FcAssistNamingController::runExport() {
  if (is_exporting_) co_return;
  is_exporting_ = true;
  setExportProgress(QStringLiteral("准备导出"), 0);
  std::exception_ptr failure;
  try {
    const QList<ClusterModel> all = co_await repoOn<ClusterRepository>(services_.database).getProjectClusters(project_id_);
    QList<ClusterModel> persons;
    for (const ClusterModel& c : all) {
      // Isolated clusters are left out. If that leaves no one, the notice tells a project without
      // clusters from one whose clusters are all isolated.
      if (!c.isIsolated) persons << c;
    }
    QString savedTo;
    if (persons.isEmpty()) {
      inform(FcNotice::Severity::Warning, QStringLiteral("提示"),
             all.isEmpty() ? QStringLiteral("没有人物可导出") : QStringLiteral("疑似分类中的人物不会参与导出"));
    } else {
      setExportProgress(QStringLiteral("初始化表格"), 0.05);
      QList<AssistNamingRow> rows;
      QList<int> withAvatar;  // indexes into rows
      QList<FaceAvatarBatchItem> requests;
      for (int i = 0; i < persons.size(); ++i) {
        rows << AssistNamingRow{project_id_, persons[i].id, {}};
        const std::optional<FaceModel>& face = persons[i].representativeFace;
        if (face && face->image && !face->image->path.isEmpty()) {
          withAvatar << i;
          requests << avatarRequest(*face);
        }
        // Rows fill the range 0.05 to 0.30, cropping 0.35 to 0.80 and placing avatars 0.80 to
        // 0.95. The second of four rows gives 0.05 + 0.25 * 2 / 4 = 0.175.
        setExportProgress(QStringLiteral("写入表格行"), 0.05 + 0.25 * (i + 1) / persons.size());
      }
      if (!requests.isEmpty()) {
        auto onProgress = [this](int done, int total) {
          setExportProgress(QStringLiteral("批量裁剪头像 %1/%2").arg(done).arg(total),
                            total > 0 ? 0.35 + 0.45 * done / total : 0.35);
        };
        // One awaited future, not a choice between two co_await expressions:
        // GCC 12 frees the chosen result before it is copied.
        QFuture<QList<QByteArray>> batch = services_.extractFaceAvatarsBatch
                                               ? services_.extractFaceAvatarsBatch(requests, true, onProgress)
                                               : extractFaceAvatarsBatch(requests, true, onProgress);
        const QList<QByteArray> avatars = co_await batch;
        // Avatars come back by request, not by row. If the second of three persons has no face,
        // withAvatar is {0, 2} and avatars[1] belongs to rows[2]. The smaller size guards against
        // an answer shorter than the request.
        const int m = int(std::min(withAvatar.size(), avatars.size()));
        for (int k = 0; k < m; ++k) {
          // An empty picture leaves the row in the workbook without an avatar.
          if (!avatars[k].isEmpty()) rows[withAvatar[k]].avatarJpeg = avatars[k];
          setExportProgress(QStringLiteral("写入头像"), 0.80 + 0.15 * (k + 1) / m);
        }
      }
      const std::optional<Project> project = co_await repoOn<ProjectRepository>(services_.database).getProject(project_id_);
      const QString suggested = assistNamingFileName(project ? project->name : QString(), project_id_,
                                                     QDateTime::currentMSecsSinceEpoch());
      QString path;
      if (hooks_.pickSavePath) path = co_await hooks_.pickSavePath(suggested);
      // An empty path, which is also what a missing hook leaves, ends the export with neither a
      // file nor a notice.
      if (!path.isEmpty()) {
        setExportProgress(QStringLiteral("保存Excel"), 0.88);
        const QByteArray bytes = writeAssistNamingWorkbook(rows);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
          throw DataError(file.errorString());
        file.close();
        setExportProgress(QStringLiteral("导出完成"), 1.0);
        savedTo = path;
      }
    }
    if (!savedTo.isEmpty()) inform(FcNotice::Severity::Success, QStringLiteral("成功"), QStringLiteral("Excel已导出到: ") + savedTo);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    inform(FcNotice::Severity::Error, QStringLiteral("错误"), formatUserError(QStringLiteral("导出Excel失败: "), failure));
    qWarning().noquote() << QStringLiteral("导出Excel错误: ") + exceptionText(failure);
  }
  if (shown()) {
    is_exporting_ = false;
    export_progress_ = 0;
    export_status_.clear();
    emit changed();
  }
}

AsyncTask<void> FcAssistNamingController::runImport() {
  if (is_importing_) co_return;
  is_importing_ = true;
  emit changed();
  std::exception_ptr failure;
  try {
    QString path;
    if (hooks_.pickOpenPath) path = co_await hooks_.pickOpenPath();
    if (!path.isEmpty()) {
      QFile file(path);
      if (!file.open(QIODevice::ReadOnly)) throw DataError(file.errorString());
      // The whole file is kept in memory, since a repair starts again from these same bytes.
      const QByteArray bytes = file.readAll();
      file.close();
      const std::optional<Project> project = co_await repoOn<ProjectRepository>(services_.database).getProject(project_id_);
      // A project that is not found gives an empty path, and the worker then leaves the cover
      // folder alone.
      const QString projectPath = project ? project->path : QString();
      ImportOutcome outcome = co_await importOffThread(bytes, project_id_, services_.database, projectPath);
      // Workbooks whose styles use reserved number-format ids are repaired once.
      if (outcome.refusalTitle && outcome.refusalText.contains(QStringLiteral("numFmtId"))) {
        // Covers both ways a repair can fail: fixExcelFormat throws, or the repaired workbook is
        // refused again. Either way the notice built below replaces the first refusal.
        std::optional<QString> repairFailure;
        QByteArray fixed;
        try {
          fixed = co_await ExcelUtil::fixExcelFormat(bytes);
        } catch (const std::exception& e) {
          repairFailure = formatUserError(e);
        }
        if (!repairFailure) {
          outcome = co_await importOffThread(fixed, project_id_, services_.database, projectPath);
          if (outcome.refusalTitle) repairFailure = outcome.refusalText;
        }
        if (repairFailure) {
          outcome.refusalTitle = QStringLiteral("格式兼容性问题");
          outcome.refusalText = QStringLiteral("检测到格式兼容性问题，自动修复失败: ") + *repairFailure;
        }
      }
      // Thrown again here so that a worker's failure takes the same way to the user as one raised
      // in this coroutine.
      if (outcome.failure) throw DataError(*outcome.failure);
      const std::optional<AssistNamingImportResult>& result = outcome.result;
      // Past the throw above, an outcome without a refusal has its result set, so the other branch
      // may dereference it.
      if (outcome.refusalTitle) {
        inform(FcNotice::Severity::Error, *outcome.refusalTitle, outcome.refusalText);
      } else if (shown()) {
        bool fallbackRan = false;
        if (result->needsAvatarFallback()) {
          QList<NamedReferenceImage> images;
          // Has to live until the fallback has been awaited, because the images hand over file
          // paths and not the pictures themselves.
          QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("fc_assist_xlsx_XXXXXX")));
          for (const AssistNamingFallbackEntry& entry : result->fallback) {
            const QString file = dir.filePath(QStringLiteral("r_%1%2").arg(entry.sheetRow).arg(imageExtensionFromMagic(entry.picture)));
            QFile out(file);
            // A picture that cannot be written in full is left out and the others go on.
            if (out.open(QIODevice::WriteOnly) && out.write(entry.picture) == entry.picture.size()) images << NamedReferenceImage{file, entry.name};
          }
          if (images.isEmpty()) {
            inform(FcNotice::Severity::Warning, QStringLiteral("提示"),
                   QStringLiteral("人物ID均未能对应到当前分片，且未能从Excel读取嵌入头像（请确认使用本软件导出的协助命名表格）。"));
          } else {
            // Set whether or not the fallback succeeds: runAvatarFallback reports its own failure,
            // and the summary of the id matching is then left out.
            fallbackRan = true;
            co_await runAvatarFallback(images);
          }
          // The temporary folder goes with `dir`, also when a step throws.
        }
        // Asked again because the page may have gone while the fallback was awaited.
        if (shown()) {
          if (!fallbackRan) {
            QString summary = QStringLiteral("导入完成：成功 %1 条，失败 %2 条").arg(result->succeeded).arg(result->failed);
            if (result->mismatched > 0) summary += QStringLiteral("，项目不匹配 %1 条").arg(result->mismatched);
            // With 0 succeeded and 3 failed the summary is a warning; a single success makes it a
            // success notice, even beside failures.
            inform(result->succeeded == 0 ? FcNotice::Severity::Warning : FcNotice::Severity::Success,
                   QStringLiteral("完成"), summary);
            if (result->mismatched > 0) {
              inform(FcNotice::Severity::Warning, QStringLiteral("提示"),
                     QStringLiteral("检测到 %1 条数据的项目与当前项目不匹配，已跳过。").arg(result->mismatched));
            }
          }
          // Listeners hear of the new names before the closing hook runs.
          bus().emitEvent(events::kFcClustersUpdated, project_id_);
          bus().emitEvent(events::kFcProjectUpdated, project_id_);
          if (hooks_.close) hooks_.close();
        }
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    inform(FcNotice::Severity::Error, QStringLiteral("错误"), formatUserError(QStringLiteral("导入Excel失败: "), failure));
    qWarning().noquote() << QStringLiteral("导入Excel错误: ") + exceptionText(failure);
  }
  if (shown()) {
    is_importing_ = false;
    emit changed();
  }
}

AsyncTask<bool> FcAssistNamingController::runAvatarFallback(QList<NamedReferenceImage> images) {
  // Fetched when it is needed and not kept; a missing hook and a null controller both count as a
  // failure.
  FcProjectDetailController* detail = hooks_.detailController ? hooks_.detailController() : nullptr;
  std::optional<QString> failure;
  if (!detail) {
    failure = QStringLiteral("no project controller");
  } else {
    try {
      co_await detail->applyNamedReferenceImagePathsFaceNaming(images);
    } catch (const std::exception& e) {
      qDebug().noquote() << QStringLiteral("协助命名头像兜底: ") + errorText(e);
      failure = formatUserError(e);
    }
  }
  // Only whether failure is set counts here: the user gets a fixed text that points to the project
  // page, not the error itself.
  if (failure) {
    inform(FcNotice::Severity::Error, QStringLiteral("错误"),
           QStringLiteral("头像匹配命名失败，请在人脸分片项目详情页打开协助命名后重试。"));
  }
  co_return !failure;
}

}  // namespace zv::fc

#include "moc_fc_assist_naming_controller.cpp"
