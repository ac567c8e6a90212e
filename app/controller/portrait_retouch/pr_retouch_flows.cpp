/*
 * Keeps the export, sync and thumbnail state of the retouch screen in a shared Core, and renders a
 * single photo to disk through replaceable service callbacks. PrRetouchFlows is a thin QObject
 * over that Core: its getters read the Core, and its long-running calls hand a shared_ptr of it to
 * free functions, so the state can outlive the object. Destroying the object closes the Core,
 * after which the state setters do nothing. Rendering goes to a partial file first and reaches the
 * final name only by a rename.
 */
#include "controller/portrait_retouch/pr_retouch_flows.h"

#include "controller/pick_photo/pp_pick_project_hand_over.h"
#include "controller/portrait_retouch/pr_export_naming.h"
#include "controller/portrait_retouch/pr_retouch_flows_core.h"
#include "data/portrait_retouch/pr_retouch_params.h"
#include "service/portrait_retouch/portrait_retouching_service.h"
#include "utils/data_errors.h"
#include "data/portrait_retouch/xmp_util.h"
#include "service/native/system_operations.h"
#include "utils/event_bus.h"

#include <QDir>
#include <QDebug>
#include <QFile>

#include <filesystem>
#include <system_error>

namespace zv {

// Empty for a project without a folder: "cache" alone would name a folder
// in the working directory.
QString PrRetouchFlows::Core::cacheDir() const {
  return projectPath.isEmpty() ? QString() : QDir(projectPath).filePath(QStringLiteral("cache"));
}

// Emits only on a real change, so repeated calls with the same value stay silent. The open check
// comes first because a task may still hold the Core after its owner is destroyed.
void PrRetouchFlows::Core::setExporting(bool value) {
  if (!open || exporting == value) return;
  exporting = value;
  if (owner) emit owner->busyChanged();
}

void PrRetouchFlows::Core::setSyncing(bool value) {
  if (!open || syncing == value) return;
  syncing = value;
  if (owner) emit owner->busyChanged();
}

// Replaces the whole set rather than merging into it, and signals even when the new set equals the
// old one.
void PrRetouchFlows::Core::setRegenerating(QSet<qint64> ids) {
  if (!open) return;
  regenerating = std::move(ids);
  if (owner) emit owner->regeneratingChanged();
}

void PrRetouchFlows::Core::notify(PrNoticeLevel level, const QString& title, const QString& content,
                                  const QString& slot) const {
  notify(PrNotice{level, title, content, slot});
}

// Does not look at open, so a task that finishes after the owner is gone can still report its
// result. An unset callback drops the notice.
void PrRetouchFlows::Core::notify(const PrNotice& notice) const {
  if (services.notify) services.notify(notice);
}

void PrRetouchFlows::Core::track(const QString& event, const TrackOptions& options) const {
  if (services.track) services.track(event, options);
}

PrRetouchFlows::PrRetouchFlows(PrFlowServices services, QString projectPath, QObject* parent)
    : QObject(parent), core_(std::make_shared<Core>()) {
  core_->services = std::move(services);
  core_->projectPath = std::move(projectPath);
  core_->owner = this;
}

// Tasks holding the shared Core keep it alive past this point; clearing open stops their later
// state changes from signalling through owner.
PrRetouchFlows::~PrRetouchFlows() { core_->open = false; }

bool PrRetouchFlows::isExporting() const { return core_->exporting; }
bool PrRetouchFlows::isSyncing() const { return core_->syncing; }
QSet<qint64> PrRetouchFlows::regeneratingIds() const { return core_->regenerating; }
QString PrRetouchFlows::cacheDir() const { return core_->cacheDir(); }

// Lowers the exporting flag and signals busyChanged; it does not itself interrupt a running
// coroutine.
void PrRetouchFlows::cancelTask() { core_->setExporting(false); }

QFuture<void> PrRetouchFlows::prepareExportMemory() { return prPrepareExportMemory(core_); }

QFuture<void> PrRetouchFlows::regenerateThumbnails(QList<PrPhotoRef> photos) {
  return prRegenerateThumbnails(core_, std::move(photos));
}

// The lambdas capture the raw service pointer, so a non-null service must outlive the returned
// struct. With null, rendering yields a failed future that throws at the co_await, while releasing
// sessions completes at once.
PrFlowServices prDefaultFlowServices(PortraitRetouchingService* service) {
  PrFlowServices s;
  s.retouchPortraitImage = [service](const QString& in, const QString& out, const bridge::PortraitRetouchParams& p,
                                     const RetouchExportOptions& o) {
    if (!service) {
      return QtFuture::makeExceptionalFuture<RetouchExportWritten>(StateError(QStringLiteral("修图引擎不可用")));
    }
    return service->retouchPortraitImage(in, out, p, o);
  };
  s.releaseAllPreviewSessions = [service] {
    return service ? service->releaseAllPreviewSessions() : QtFuture::makeReadyFuture();
  };
  s.sidecars = &XmpUtil::instance();
  s.pickProjects = &processPickProjectHandOver();
  s.trimMemory = [] { return trimMemory(); };
  s.track = [](const QString& event, const TrackOptions& options) {
    // A std::exception from tracking is logged and swallowed, so usage statistics cannot make an
    // export fail.
    try {
      TrackingService::instance().track(event, QStringLiteral("portrait_retouch"), options);
    } catch (const std::exception& e) {
      qDebug().noquote() << QStringLiteral("记录使用事件失败: ") + QString::fromUtf8(e.what());
    }
  };
  return s;
}

RetouchExportOptions prExportOptionsOf(const PrAdjustState& state, int quality, int maxSize) {
  RetouchExportOptions o;
  o.cropLeft = state.cropLeft();
  o.cropTop = state.cropTop();
  o.cropRight = state.cropRight();
  o.cropBottom = state.cropBottom();
  o.cropAngle = state.cropAngle();
  o.cropFlipH = state.cropFlipH();
  o.cropFlipV = state.cropFlipV();
  o.cropRotation90 = qint32(state.cropRotation90());
  // Clamped before the unsigned cast: -1 becomes 0 instead of 4294967295, while 2048 passes
  // unchanged.
  o.maxDimension = quint32(std::max(0, maxSize));
  o.jpegQuality = quint32(std::max(0, quality));
  return o;
}

// The event goes out first, then preview sessions are released, and memory is trimmed only once
// that release has finished. Either callback may be unset and is then skipped.
AsyncTask<void> prPrepareExportMemory(std::shared_ptr<PrRetouchFlows::Core> core) {
  bus().emitEvent(QString::fromLatin1(events::kPrExportMemoryPrepare));
  if (core->services.releaseAllPreviewSessions) co_await core->services.releaseAllPreviewSessions();
  if (core->services.trimMemory) co_await core->services.trimMemory();
}

namespace {

// Goes through UTF-16 so that non-ASCII names do not depend on the narrow code page on Windows.
std::filesystem::path fsPath(const QString& p) { return std::filesystem::path(p.toStdU16String()); }

}  // namespace

// Returns the engine's memory note, or throws if rendering, the file check or the rename fails.
// Arguments are taken by value because the coroutine still needs them after it suspends.
AsyncTask<QString> prRenderToFile(PrFlowServices services, QString inputPath, QString outputPath,
                                  PrAdjustState state, int quality, int maxSize) {
  const QString partial = prExportPartialPath(outputPath);
  // A partial left by an earlier run would otherwise satisfy the existence check below and pass
  // for new output.
  if (QFile::exists(partial)) QFile::remove(partial);
  const bridge::PortraitRetouchParams params = toEngineRetouchParams(prStateToRetouchParams(state));
  const RetouchExportOptions options = prExportOptionsOf(state, quality, maxSize);
  std::exception_ptr failure;
  QString written = partial;
  QString memoryNote;
  try {
    // The engine answers with the file it wrote (the asked one for JPEG and PNG).
    const RetouchExportWritten reported = co_await services.retouchPortraitImage(inputPath, partial, params, options);
    // An empty reported path keeps the partial path as the file to check and rename.
    if (!reported.path.isEmpty()) written = reported.path;
    memoryNote = reported.memoryNote;
  } catch (...) {
    failure = std::current_exception();
  }
  // An engine call that returns normally but leaves no file counts as a failure too, and shares
  // the cleanup below.
  if (!failure && !QFile::exists(written)) {
    failure = std::make_exception_ptr(FileSystemError(QStringLiteral("未写出文件: ") + outputPath));
  }
  if (failure) {
    QFile::remove(partial);
    std::rethrow_exception(failure);
  }
  // Replaces an older output in one step, so the name never shows a cut-off file.
  std::error_code ec;
  // The error_code overload reports failure without throwing, so the rendered file can be removed
  // before the error is raised.
  std::filesystem::rename(fsPath(written), fsPath(outputPath), ec);
  if (ec) {
    QFile::remove(written);
    throw FileSystemError(QStringLiteral("无法写入文件: ") + outputPath + QStringLiteral(" (") +
                          QString::fromStdString(ec.message()) + QLatin1Char(')'));
  }
  co_return memoryNote;
}

}  // namespace zv

#include "moc_pr_retouch_flows.cpp"
