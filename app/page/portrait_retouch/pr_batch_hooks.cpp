/*
 * Fills the page hooks of the retouch screens with the batch work. When a page is attached, a
 * PrPageActions object is built for it and made its child; the other hooks look that object up on
 * the page and pass the call on, doing nothing if it isn't there. Saving a preset takes its own
 * path: a dialog hands the name to a coroutine that checks it, stores the current look and closes
 * the dialog. Pages can close while such work runs, so they are held through guarded pointers.
 */
#include "page/portrait_retouch/pr_batch_hooks.h"
#include "service/errors/error_format.h"

#include "controller/portrait_retouch/pr_project_session.h"
#include "data/portrait_retouch/pr_preset_repository.h"
#include "page/component/common/framed_dialog_route.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/screen_util/ime_util.h"
#include "page/portrait_retouch/pr_page_actions.h"
#include "page/portrait_retouch/pr_project_detail_page.h"
#include "page/portrait_retouch/pr_screen_services.h"
#include "page/portrait_retouch/view/dialogs/pr_save_preset_dialog.h"
#include "utils/event_bus.h"
#include "utils/data_errors.h"
#include "utils/exception_text.h"

#include <QPointer>

namespace zv {

namespace {

// Shift is tested first, so Ctrl+Shift counts as a range and not as a toggle. Meta toggles like
// Ctrl.
PrTapMode tapModeOf(Qt::KeyboardModifiers m) {
  if (m & Qt::ShiftModifier) return PrTapMode::range;
  if (m & (Qt::ControlModifier | Qt::MetaModifier)) return PrTapMode::toggle;
  return PrTapMode::plain;
}

// The arguments are taken by value because the coroutine goes on after the dialog's callback has
// returned; a reference to the name could dangle by then.
AsyncTask<void> savePresetNamed(QPointer<PrProjectDetailPage> page, AppDatabase* database, QString name,
                                std::shared_ptr<std::function<void()>> close) {
  PrPresetRepository presets(database ? *database : AppDatabase::instance());
  std::exception_ptr failure;
  try {
    const QList<PrPreset> all = co_await presets.getAllPresets();
    for (const PrPreset& p : all) {
      // The comparison is exact and case-sensitive: "Soft" is refused if "Soft" exists, but "soft"
      // is not. On a match the dialog stays open, since close isn't called, and another name can
      // be tried.
      if (p.name == name) {
        showPrNotice(page, {PrNoticeLevel::error, {}, QStringLiteral("已存在同名预设「") + name + QStringLiteral("」")});
        co_return;
      }
    }
    // The page may have been closed while the presets were read, and its session is needed next.
    if (!page) co_return;
    co_await presets.savePreset(name, page->session()->currentState());
    if (*close) (*close)();
    showPrNotice(page, {PrNoticeLevel::success, {}, QStringLiteral("预设「") + name + QStringLiteral("」保存成功")});
    bus().emitEvent(QString::fromLatin1(events::kPrPresetSaved));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) showPrNotice(page, {PrNoticeLevel::error, QStringLiteral("保存预设失败"), formatUserError(failure)});
}

void showSavePreset(PrProjectDetailPage& page, AppDatabase* database) {
  page.session()->releaseCompare();
  ImeUtil::enable();
  QPointer<PrProjectDetailPage> where(&page);
  // An empty holder shared with the callback, because the route that it closes exists only after
  // the dialog has been created.
  auto close = std::make_shared<std::function<void()>>();
  DialogRoute* route = showPrSavePresetDialog(&page, [where, database, close](const QString& name) {
    savePresetNamed(where, database, name, close);
  });
  if (!route) return;
  *close = routeCloser(route);
  QObject::connect(route, &DialogRoute::popped, route, [] { ImeUtil::disable(); });
}

}  // namespace

// Works because the attach hook makes the actions a child of the page; null before that.
PrPageActions* prPageActionsOf(const PrProjectDetailPage& page) { return page.findChild<PrPageActions*>(); }

void installPrBatchHooks(PrScreenServices& services, PrBatchHookOptions options) {
  PrPageHooks& hooks = services.hooks;
  AppDatabase* database = services.database;
  // Copied before attach is replaced. Read through hooks inside the new function, it would call
  // itself without end.
  const auto previous = hooks.attach;
  hooks.attach = [previous, options, database](PrProjectDetailPage& page) {
    if (previous) previous(page);
    PrFlowServices flows =
        options.flowServices ? options.flowServices(page)
                             : prDefaultFlowServices(options.retouchService ? options.retouchService() : nullptr);
    PrPhotoActionServices photos = options.photoServices ? options.photoServices(page) : PrPhotoActionServices{};
    // Only an empty database is filled in, so one supplied by the options is kept.
    if (!photos.database) photos.database = database;
    // The session is guarded, so a cancel that comes after it has gone does nothing.
    photos.cancelCrop = [session = QPointer<PrProjectSession>(page.session())] {
      if (session) session->leaveCropMode();
    };
    auto* actions = new PrPageActions(&page, page.session(), std::move(flows), std::move(photos), &page);
    if (options.pickExportFolder) actions->setFolderPicker(options.pickExportFolder);
  };
  const auto withActions = [](PrProjectDetailPage& page, const std::function<void(PrPageActions&)>& run) {
    if (PrPageActions* a = prPageActionsOf(page)) run(*a);
  };
  hooks.showExportMenu = [withActions](PrProjectDetailPage& page, QWidget* anchor) {
    withActions(page, [anchor](PrPageActions& a) { a.showExportFlyout(anchor); });
  };
  hooks.syncToSelected = [withActions](PrProjectDetailPage& page) {
    withActions(page, [](PrPageActions& a) { a.showSyncDialog(); });
  };
  hooks.appendPhotos = [withActions](PrProjectDetailPage& page, const QString& kind) {
    QPointer<PrProjectDetailPage> where(&page);
    withActions(page, [kind, where](PrPageActions& a) {
      // The import fails after this call has returned, so the notice reaches the page through the
      // guarded pointer and the handler is tied to the actions object.
      a.photos()->handleAppendRequest(kind).onFailed(&a, [where](const std::exception& e) {
        showPrNotice(where, {PrNoticeLevel::error, QStringLiteral("导入失败"), formatUserError(e)});
      });
    });
  };
  hooks.importPaths = [withActions](PrProjectDetailPage& page, const QStringList& paths) {
    QPointer<PrProjectDetailPage> where(&page);
    withActions(page, [paths, where](PrPageActions& a) {
      a.importDroppedPaths(paths).onFailed(&a, [where](const std::exception& e) {
        showPrNotice(where, {PrNoticeLevel::error, QStringLiteral("导入失败"), formatUserError(e)});
      });
    });
  };
  hooks.photoTap = [withActions](PrProjectDetailPage& page, int index, Qt::KeyboardModifiers modifiers) {
    withActions(page, [index, modifiers](PrPageActions& a) { a.photos()->handlePhotoTap(index, tapModeOf(modifiers)); });
  };
  hooks.deletePhotos = [withActions](PrProjectDetailPage& page, int index) {
    withActions(page, [index](PrPageActions& a) { a.photos()->deletePhotosFromContext(index); });
  };
  hooks.selectAll = [withActions](PrProjectDetailPage& page) {
    withActions(page, [](PrPageActions& a) { a.photos()->selectAll(); });
  };
  // Needs just the page and the database, so it works without attached actions.
  hooks.savePreset = [database](PrProjectDetailPage& page) { showSavePreset(page, database); };
}

}  // namespace zv
