// Filling a roster: the group photo (its faces detected and seated) and the
// person photos, copied into the project, named by file name or by the text
// on them, then matched to the group faces.
#include <chrono>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "controller/common/photo_tool_import.h"
#include "controller/group_photo_roster/gpr_project_detail_controller.h"
#include "controller/tools/tool_run_hooks.h"
#include "service/errors/error_format.h"
#include "service/export/running_exports.h"
#include "service/native/face_cluster_service.h"
#include "utils/app_paths.h"
#include "utils/event_bus.h"

namespace zv {

namespace {

// Goes by the suffix alone, in any case, so B.PNG passes. Whether the content is a picture is left
// to the screening.
bool isRosterImagePath(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  return suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") || suffix == QLatin1String("png");
}

// Keeps the order and any duplicates; what falls out here is not reported to the user.
QStringList rosterImagePaths(const QStringList& paths) {
  QStringList out;
  for (const QString& p : paths) {
    if (isRosterImagePath(p)) out << p;
  }
  return out;
}

// Copies off the event loop; a file already at the target is replaced.
QFuture<bool> copyRosterFile(const QString& from, const QString& to) {
  // The paths are captured by value, since the work runs on another thread and must not depend on
  // the caller's strings.
  return QtConcurrent::run([from, to] {
    const QFileInfo source(from);
    // When both paths lead to the same file, the remove below would delete the source. A path that
    // does not exist has an empty canonical form, so two missing files would look equal; hence the
    // check that the source exists.
    if (source.canonicalFilePath() == QFileInfo(to).canonicalFilePath() && source.exists()) return true;
    QDir().mkpath(QFileInfo(to).absolutePath());
    // QFile::copy does not overwrite, so an old target is removed first, and a target that cannot
    // be removed counts as a failed copy.
    if (QFileInfo::exists(to) && !QFile::remove(to)) return false;
    return QFile::copy(from, to);
  });
}

// Wall clock time as the first part of a copy's name. Two calls can return the same value, so the
// caller adds an index.
qint64 idPhotoCopyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Both import tasks catch this and show its text to the user, so it carries the bare file name and
// not the whole path.
[[noreturn]] void failCopy(const QString& path) {
  throw std::runtime_error(QStringLiteral("无法复制文件：%1").arg(QFileInfo(path).fileName()).toStdString());
}

}  // namespace

QFuture<void> GprProjectDetailController::importGroupPhotoWithIdPhotos(QString path, QStringList idSourcePaths) {
  return importGroupPhotoTask(std::move(path), std::move(idSourcePaths));
}

// The parameters are taken by value because a coroutine goes on after its caller has returned, and
// references could then dangle.
AsyncTask<void> GprProjectDetailController::importGroupPhotoTask(QString path, QStringList idSourcePaths) {
  if (is_busy_) co_return;
  if (!ensureEngines() || !shown()) co_return;
  if (!isRosterImagePath(path)) {
    inform(GprNotice::Severity::Warning, QStringLiteral("提示"), QStringLiteral("不支持的图片格式"));
    co_return;
  }
  {
    // The screening comes before the busy flag, the dialog and any change in the store, so a
    // refused photo leaves the roster as it was.
    QFuture<ScreenedImport> screening = screenPhotoToolImportOnWorker({path});
    const ScreenedImport screened = co_await screening;
    if (!screened.skipped.isEmpty()) {
      inform(GprNotice::Severity::Warning, QStringLiteral("无法导入合影"), screened.skipped.first());
      co_return;
    }
    // Another import may have started while this one was waiting for the screening; the first
    // check alone would let both run.
    if (is_busy_) co_return;
  }
  const QStringList kept = rosterImagePaths(idSourcePaths);
  is_busy_ = true;
  cancel_requested_ = false;
  emit changed();
  if (services_.openProgressDialog) services_.openProgressDialog();
  co_await settle(services_.dialogSettleMs);
  bool cancelled = false;
  std::optional<QString> failure;
  try {
    emitProgress(QStringLiteral("正在复制合影…"), true, 0.02);
    const QString folder = project_.path.isEmpty() ? AppPaths::getGprProjectPathById(project_.id) : project_.path;
    const QString target =
        QDir(folder).filePath(QStringLiteral("group_photo.") + QFileInfo(path).suffix().toLower());
    // The copy comes before the old rows are deleted, so if it fails the store still has its image
    // and faces.
    if (!co_await copyRosterFile(path, target)) failCopy(path);
    std::optional<int> width, height;
    try {
      const bridge::ImageDimensions d = co_await imageDimensionsOf(target);
      width = int(d.width);
      height = int(d.height);
    } catch (...) {
      // The size is read again when the page opens.
    }
    co_await store_repository_.deleteGroupImageAndFaces(project_.id);
    co_await store_repository_.setGroupImage(project_.id, target, width, height);
    emitProgress(QStringLiteral("开始识别合影中的人脸…"), true, 0.05);
    // With person photos to follow, detection ends at 0.52 and leaves 0.54 to 0.99 for them; alone
    // it runs up to 0.93.
    const double detectEnd = kept.isEmpty() ? 0.93 : 0.52;
    // The end of the span is passed first, then the start.
    auto detecting = detectTask(detectEnd, 0.06);
    const auto [stored, moved] = co_await detecting;
    (void)moved;
    // The cancel is remembered in a local flag because this branch clears cancel_requested_, and
    // the last lines still need to know.
    if (cancel_requested_) {
      cancelled = true;
      co_await refreshAll();
      emitProgress(QStringLiteral("已取消"), false, 1.0);
      cancel_requested_ = false;
    } else if (!stored) {
      co_await finishWith(QStringLiteral("完成"));
    } else if (!kept.isEmpty() && shown()) {
      // The last argument skips the refresh between storing and matching. The phase leaves
      // cancel_requested_ set, so it can be read afterwards.
      co_await importIdPhotoPathsPhase(GprIdImportNamingMode::fileName, false, kept, 0.99, 0.54, true);
      cancelled = cancel_requested_;
    } else {
      co_await finishWith(QStringLiteral("完成"));
      if (shown()) {
        // The faces moved to the bin were named as they were moved.
        inform(GprNotice::Severity::Success, QStringLiteral("成功"), QStringLiteral("合影人脸已检测"));
      }
    }
  } catch (...) {
    failure = userErrorText(std::current_exception(), QStringLiteral("导入合影失败: "));
  }
  if (failure) {
    inform(GprNotice::Severity::Error, QStringLiteral("错误"), *failure);
    emitProgress(QStringLiteral("失败"), false, 1.0);
  }
  is_busy_ = false;
  // Two flags are tested because a cancel during detection has already been cleared from
  // cancel_requested_ by now.
  if (!cancelled && !cancel_requested_) markPendingRowConnectPrompt();
  emit changed();
}

QFuture<void> GprProjectDetailController::importIdPhotoPaths(QStringList paths, GprIdImportNamingMode mode,
                                                             bool fastRecognition) {
  return importIdPhotoPathsTask(std::move(paths), mode, fastRecognition);
}

AsyncTask<void> GprProjectDetailController::importIdPhotoPathsTask(QStringList paths, GprIdImportNamingMode mode,
                                                                   bool fast) {
  // There is no wait between this check and the setting of is_busy_ below, so two calls on the
  // event loop cannot both get through.
  if (paths.isEmpty() || is_busy_) co_return;
  if (!group_image_) {
    inform(GprNotice::Severity::Warning, QStringLiteral("提示"), QStringLiteral("请先导入合影"));
    co_return;
  }
  if (!ensureEngines()) co_return;
  std::optional<QString> failure;
  try {
    // The page is asked twice, since it can go away while the dialog settles.
    if (shown()) {
      is_busy_ = true;
      cancel_requested_ = false;
      emit changed();
      if (services_.openProgressDialog) services_.openProgressDialog();
      co_await settle(services_.dialogSettleMs);
    }
    if (shown()) co_await importIdPhotoPathsPhase(mode, fast, paths, 1.0, 0.0, false);
  } catch (...) {
    failure = userErrorText(std::current_exception(), QStringLiteral("导入人物照失败: "));
  }
  if (failure) {
    inform(GprNotice::Severity::Error, QStringLiteral("错误"), *failure);
    emitProgress(QStringLiteral("失败"), false, 1.0);
  }
  is_busy_ = false;
  emit changed();
}

// The part both imports share: screen, copy, read names if asked, store rows, then match. Progress
// is given on a scale from 0 to 1 and mapped to the caller's span from start to end. Errors are
// held back until the cleanup is done and then thrown on to the caller.
AsyncTask<void> GprProjectDetailController::importIdPhotoPathsPhase(GprIdImportNamingMode mode, bool fast,
                                                                    QStringList paths, double end, double start,
                                                                    bool skipMidRefresh) {
  const auto at = [start, end](double t) { return mapProgressSpan(t, start, end); };
  const auto phase = [this, start, end](const QString& text, double t) { emitPhaseProgress(text, t, start, end); };
  // Tells whether the pack was really obtained, so that it is released once and not at all if
  // fetching it failed.
  bool packHeld = false;
  // A coroutine cannot wait inside a catch handler, and the cleanup below has to wait. The error
  // is therefore kept here and thrown again at the end.
  std::exception_ptr escaped;
  // Copies in id_photos that no person row holds yet: an import that stops
  // early (cancel, quit, failure) takes them away again.
  QStringList unstored;
  // Empty until there is something to import. It is declared out here so that the run still counts
  // as going on while leftover copies are removed.
  std::optional<RunningExportScope> running;
  try {
    const QString folder = project_.path.isEmpty() ? AppPaths::getGprProjectPathById(project_.id) : project_.path;
    const QString idDir = AppPaths::getGprIdPhotosDir(folder);
    QDir().mkpath(idDir);
    if (mode == GprIdImportNamingMode::ocr) {
      phase(QStringLiteral("加载 OCR 模型…"), 0);
      // A null string means that no error occurred, so even an error with an empty text is
      // noticed.
      QString initError;
      try {
        if (services_.ensurePack) {
          co_await services_.ensurePack(QStringLiteral("ocr"));
          packHeld = true;
        }
        if (services_.initNameExtractor) services_.initNameExtractor();
      } catch (const std::exception& e) {
        initError = formatUserError(e);
      } catch (...) {
        initError = QStringLiteral("未知错误");
      }
      if (!initError.isNull()) {
        if (packHeld && services_.releasePack) services_.releasePack(QStringLiteral("ocr"));
        packHeld = false;
        if (shown()) {
          inform(GprNotice::Severity::Warning, QStringLiteral("提示"),
                 QStringLiteral("OCR 初始化失败，已改为按文件名命名：") + initError);
        }
        // The import goes on by file name instead of stopping. The ocr flag below is read after
        // this, so names and progress shares follow the new mode.
        mode = GprIdImportNamingMode::fileName;
      }
    }
    const bool ocr = mode == GprIdImportNamingMode::ocr;
    // A file no decoder takes is named and left out; it would sink the copy
    // or stand for a person with no face.
    QFuture<ScreenedImport> screening = screenPhotoToolImportOnWorker(rosterImagePaths(paths));
    const ScreenedImport screened = co_await screening;
    if (const std::optional<InfoBarNotice> told = toolSkippedNotice(screened.skipped)) emit notice(*told);
    const QStringList kept = screened.taken;
    if (kept.isEmpty()) {
      emitProgress(QStringLiteral("完成"), false, 1.0);
    } else {
      const int n = int(kept.size());
      // Quitting asks first, and stops the import after its current photo.
      QPointer<GprProjectDetailController> self(this);
      running.emplace(QStringLiteral("合影名单人物导入"), n, [self] {
        if (self) self->cancelPipeline();
      });
      phase(QStringLiteral("准备导入 %1 张…").arg(n), 0);
      // Copying takes 5 percent of the span when texts are read afterwards, otherwise 15.
      const double c = ocr ? 0.05 : 0.15;
      struct Copied {
        QString name;
        QString path;
        std::optional<int> width, height;
      };
      QList<Copied> copied;
      // A cancel takes effect between two photos; a copy already under way is finished and noted
      // first.
      for (int i = 1; i <= n && !cancel_requested_; ++i) {
        const QString source = kept[i - 1];
        // The index keeps names apart within one microsecond: the first two photos end in _0 and
        // _1.
        const QString target = QDir(idDir).filePath(QStringLiteral("%1_%2.%3")
                                                        .arg(idPhotoCopyMicros())
                                                        .arg(i - 1)
                                                        .arg(QFileInfo(source).suffix().toLower()));
        if (!co_await copyRosterFile(source, target)) failCopy(source);
        // Noted right after the copy exists, so an error in the steps that follow still gets the
        // file removed.
        unstored << target;
        // Everything before the last dot is the name, so a.b.jpg gives a.b.
        Copied entry{QFileInfo(source).completeBaseName(), target, std::nullopt, std::nullopt};
        try {
          const bridge::ImageDimensions d = co_await imageDimensionsOf(target);
          entry.width = int(d.width);
          entry.height = int(d.height);
        } catch (...) {
          // A photo whose size cannot be read is kept without it.
        }
        copied.push_back(entry);
        // For the first of two photos this is 0.5 times c: 0.025 with OCR and 0.075 without.
        phase(QStringLiteral("复制 %1/%2").arg(i).arg(n), double(i) / n * c);
      }
      QList<QStringList> ocrLines;
      if (ocr && !copied.isEmpty() && !cancel_requested_) {
        QStringList copiedPaths;
        for (const Copied& e : copied) copiedPaths << e.path;
        try {
          // The callback keeps a pointer into running, which stays valid because running is reset
          // at the very end, after this wait.
          QFuture<QList<QStringList>> reading =
              faces_->ocrDetectBatch(fast, copiedPaths, [this, phase, run = &*running](const OcrBatchProgress& p) {
                // Late reports are dropped after a cancel, so the bar does not move on.
                if (cancel_requested_) return;
                // A total of 0 is treated as 1, which avoids a division by zero, and the clamp
                // holds the share between 0 and 1.
                const double f = std::clamp(double(p.done) / std::max<double>(p.total, 1), 0.0, 1.0);
                // One of two photos gives 0.05 + 0.73 * 0.5 = 0.415, and the full batch gives
                // 0.78, where saving begins.
                phase(QStringLiteral("OCR 识别 %1/%2").arg(p.done).arg(p.total), 0.05 + 0.73 * f);
                run->progress(int(p.done));
              });
          ocrLines = co_await reading;
        } catch (const std::exception& e) {
          // A failed batch does not end the import; the people are stored without a name.
          qDebug().noquote() << QStringLiteral("[GPR] OCR 批量识别失败: ") + QString::fromUtf8(e.what());
          ocrLines.clear();
        }
      }
      const int m = int(copied.size());
      const double s = ocr ? 0.78 : 0.15;
      QList<qint64> newIds;
      for (int j = 1; j <= m && !cancel_requested_; ++j) {
        const Copied& e = copied[j - 1];
        // In OCR mode the name starts out null and stays so unless a usable one is found; the file
        // name is not used in its place.
        QString name = ocr ? QString() : e.name;
        // The lines can be fewer than the photos, and there are none after a failed batch, so the
        // index is checked first.
        if (ocr && j - 1 < ocrLines.size() && !ocrLines[j - 1].isEmpty() && services_.extractPersonName) {
          const ExtractedName found = co_await services_.extractPersonName(ocrLines[j - 1]);
          // Just levels 1 to 3 with a name that is not blank are accepted; anything else leaves
          // the person unnamed.
          if (found.level >= 1 && found.level <= 3 && found.name && !found.name->trimmed().isEmpty()) {
            name = found.name->trimmed();
          }
        }
        // Both modes end at 0.88. The first of two photos shows 0.83 with OCR and 0.515 without.
        phase((ocr ? QStringLiteral("提取姓名并保存 %1/%2") : QStringLiteral("导入人物 %1/%2")).arg(j).arg(m),
              s + double(j) / m * (0.88 - s));
        newIds.push_back(co_await store_repository_.insertIdImage(project_.id, name, e.path, e.width, e.height,
                                                                  gprFeaturePlaceholder()));
        // From here on the row owns the file. Taking it off the list before the insert would leave
        // a stray copy if the insert failed.
        unstored.removeOne(e.path);
        running->progress(j);
      }
      // Shows the new people before the matching starts, and after a cancel those stored so far.
      if (!skipMidRefresh) {
        co_await project_repository_.updateProjectStats(project_.id);
        co_await refreshAll();
        bus().emitEvent(QString::fromLatin1(events::kGprProjectUpdated), project_.id);
      }
      if (cancel_requested_ || !shown()) {
        emitProgress(cancel_requested_ ? QStringLiteral("已取消") : QStringLiteral("完成"), false, 1.0);
      } else {
        // Read from the store after the waits above, since it decides between matching and a new
        // detection.
        const QList<GprGroupFace> faces = co_await store_repository_.listGroupFaces(project_.id);
        if (!shown()) {
        } else if (!faces.isEmpty() && !newIds.isEmpty()) {
          // With faces in place just the new photos are matched, and earlier ones keep their
          // bindings.
          co_await appendMatchTask(newIds, at(0.975), at(0.97), at(0.88), at(0.992), false);
        } else if (faces.isEmpty()) {
          phase(QStringLiteral("开始识别合影中的人脸…"), 0.88);
          const auto [stored, moved] = co_await detectTask(at(0.935), at(0.88));
          (void)moved;
          if (cancel_requested_) {
            emitProgress(QStringLiteral("已取消"), false, 1.0);
          } else if (stored && shown()) {
            // After a new detection no person photo has its face yet, so the whole list is
            // matched, including people from earlier imports.
            const QList<GprIdImage> photos = co_await store_repository_.listIdImages(project_.id);
            if (shown()) co_await matchAllTask(photos, at(0.988), at(0.985), at(0.935), at(0.996));
          } else if (!stored) {
            emitProgress(QStringLiteral("完成"), false, 1.0);
          }
        } else {
          emitProgress(QStringLiteral("完成"), false, 1.0);
        }
      }
    }
  } catch (...) {
    escaped = std::current_exception();
  }
  // Reached on success, cancel and error alike, because the catch above lets nothing pass.
  if (packHeld && services_.releasePack) services_.releasePack(QStringLiteral("ocr"));
  // On a full import the list is empty. After a cancel with two copies and one stored row, it
  // holds the second file.
  if (!unstored.isEmpty()) {
    QFuture<void> removing = QtConcurrent::run([unstored] {
      for (const QString& path : unstored) QFile::remove(path);
    });
    co_await removing;
  }
  // The run is reported as ended after the files are gone, so quitting waits for the cleanup as
  // well.
  running.reset();
  // Comes last, since throwing earlier would skip the release of the pack and the removal of the
  // copies.
  if (escaped) std::rethrow_exception(escaped);
}

}  // namespace zv
