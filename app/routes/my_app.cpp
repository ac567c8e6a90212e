/*
 * Keeps a stack of pages made by registered factories and decides what happens when the window is
 * maximised, restored or closed. Each navigation goes through showRoute, where the guard may swap
 * the route before its factory runs. A close request is refused in eventFilter and handed to
 * onWindowClose, which asks first in the main shell and leaves at once elsewhere. After a
 * confirmation the path runs through recordExitAndQuit, with a wait for running exports before it
 * if there are any, to exitApp, which lifts the refusal so that the next close goes through.
 */
#include "routes/my_app.h"

#include <QTimer>

#include "controller/main_controller.h"
#include "page/component/window/window_manager.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/component/feedback/view_util.h"
#include "service/export/running_exports.h"
#include "routes/app_routes.h"
#include "service/api/photog.h"
#include "page/component/window/desktop_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QStackedLayout>
#include <QWindowStateChangeEvent>

namespace zv {

namespace {

bool hasStoredPhotographer() {
  try {
    return Photog::getFromLocal().has_value();
  } catch (const std::exception& e) {
    // A failed read counts as not logged in, so the guard leads to the login page instead of
    // letting the exception escape into navigation.
    qWarning().noquote() << "读取登录信息失败: " + QString::fromUtf8(e.what());
    return false;
  }
}

void defaultConfirmer(QWidget* context, std::function<void()> onConfirm) {
  ConfirmDialogOptions options;
  options.content = QStringLiteral("期待下次再见~");
  options.cancelText = QStringLiteral("点错了");
  options.confirmText = QStringLiteral("确定");
  showConfirmDialog(context, std::move(onConfirm), QStringLiteral("确定要退出吗？"), options);
}

// Waiting lets the runs finish; stopping ends each after the photo it is
// writing, which is kept, and then quits. Imports run here too, so the
// texts name no direction.
void defaultExportConfirmer(QWidget* context, const QString& running, std::function<void()> onStop) {
  ConfirmDialogOptions options;
  options.content = QStringLiteral("正在处理照片：\n") + running +
                    QStringLiteral("\n\n现在退出会在当前照片处理完后停止，已完成的照片会保留。");
  options.cancelText = QStringLiteral("等待完成");
  options.confirmText = QStringLiteral("停止并退出");
  showConfirmDialog(context, std::move(onStop), QStringLiteral("照片尚未处理完"), options);
}

}  // namespace

MyApp::MyApp(QWidget* parent)
    : QWidget(parent), stack_(new QStackedLayout(this)), confirmer_(&defaultConfirmer),
      export_confirmer_(&defaultExportConfirmer) {
  setObjectName(QStringLiteral("MyApp"));
  stack_->setContentsMargins(0, 0, 0, 0);
  MainController::ensureRegistered();
}

MyApp::~MyApp() {
  // window_ is a QPointer and reads as null if the window was destroyed first.
  if (window_) window_->removeEventFilter(this);
}

QString MyApp::defaultRouteGuard(const QString& route) {
  // The splash passes without a look at the stored login. For the app route the answer is the app
  // itself with a stored photographer and the login route without one.
  if (route == QLatin1String(routes::kSplash)) return route;
  return hasStoredPhotographer() ? route : QString::fromLatin1(routes::kLogin);
}

void MyApp::registerRoute(const QString& name, PageFactory factory) { factories_.insert(name, std::move(factory)); }

bool MyApp::showRoute(const QString& requested, bool clearFirst) {
  const QString name = guard_ ? guard_(requested) : requested;
  auto it = factories_.constFind(name);
  // Checked before any page is cleared, so an unknown name leaves the present stack as it was.
  if (it == factories_.constEnd()) return false;
  if (clearFirst) {
    while (stack_->count() > 0) {
      QWidget* w = stack_->widget(stack_->count() - 1);
      // removeWidget only takes the page out of the layout and doesn't delete it. deleteLater puts
      // the deletion off, as the call may come from a handler of that very page.
      stack_->removeWidget(w);
      w->deleteLater();
    }
    names_.clear();
  }
  QWidget* page = (*it)();
  if (!page) return false;
  stack_->addWidget(page);
  stack_->setCurrentWidget(page);
  // names_ runs parallel to the pages in stack_: it is cleared with them and grows with them, so
  // its last entry is the page on top.
  names_ << name;
  // A run's log tells which screens it went through.
  qInfo().noquote() << QStringLiteral("[ROUTE] ") + name;
  emit routeChanged(name);
  return true;
}

bool MyApp::push(const QString& name) { return showRoute(name, false); }
bool MyApp::replaceAll(const QString& name) { return showRoute(name, true); }

QString MyApp::currentRoute() const { return names_.isEmpty() ? QString() : names_.last(); }
QWidget* MyApp::currentPage() const { return stack_->currentWidget(); }
int MyApp::depth() const { return names_.size(); }

void MyApp::attachToWindow(QWidget* window) {
  // Only one window is watched at a time; without this a window attached earlier would keep
  // sending its events here.
  if (window_) window_->removeEventFilter(this);
  window_ = window;
  if (window_) window_->installEventFilter(this);
  prevent_close_ = true;
  update();
}

void MyApp::setExitTracking(EventTracker track, TrackingFlush flush) {
  track_ = std::move(track);
  flush_ = std::move(flush);
}

bool MyApp::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::WindowStateChange: {
      // Minimising keeps the maximised flag, so the window comes back as it was.
      if (window_->windowState().testFlag(Qt::WindowMinimized)) break;
      const auto* e = static_cast<QWindowStateChangeEvent*>(event);
      // Only a change of the maximised flag counts as maximise or restore. Going from minimised
      // and maximised back to maximised has it on both sides, so that case just syncs the
      // controller.
      const bool was = e->oldState().testFlag(Qt::WindowMaximized);
      const bool now = window_->windowState().testFlag(Qt::WindowMaximized);
      if (!was && now) {
        onWindowMaximize();
      } else if (was && !now) {
        onWindowUnmaximize();
      } else {
        syncMainWindowMaximizedState();
      }
      break;
    }
    case QEvent::WindowActivate:
      syncMainWindowMaximizedState();
      break;
    case QEvent::Close:
      if (prevent_close_) {
        // Ignoring the event keeps the window open, and returning true stops it from reaching the
        // window's own handler. The answer may come much later, through a callback.
        event->ignore();
        onWindowClose();
        return true;
      }
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void MyApp::onWindowMaximize() {
  if (DesktopWindow::isMaximizable()) {
    if (MainController* c = MainController::find()) c->setMaximized(true);
    return;
  }
  // The splash and login windows must not stay maximised (a double click on
  // their title bar asks for it).
  WindowManager& wm = WindowManager::instance();
  wm.unmaximize();
  // Restoring may bring back a size other than the login one, so the size is set again when it
  // doesn't match.
  if (!DesktopWindow::matchesLoginSize()) DesktopWindow::applyLogin();
}

void MyApp::onWindowUnmaximize() {
  if (MainController* c = MainController::find()) c->setMaximized(false);
}

void MyApp::syncMainWindowMaximizedState() {
  MainController* c = MainController::find();
  if (!c) return;
  c->setMaximized(WindowManager::instance().isMaximized());
}

void MyApp::onWindowClose() {
  // exitApp has already cleared the flag by the time the final close arrives, so no second
  // question is asked.
  if (!prevent_close_) return;
  QWidget* page = currentPage();
  const bool inMainShell = currentRoute() == QLatin1String(routes::kApp) && page && page->isVisible();
  if (!inMainShell) {
    exitApp();
    return;
  }
  // The confirmer may keep its callback until the user answers, and this object may be gone by
  // then; the callbacks test the pointer before use.
  QPointer<MyApp> self(this);
  // Running exports replace the plain question with their own, so the user sees one dialog, not
  // two.
  if (RunningExports::instance().isRunning()) {
    export_confirmer_(page, RunningExports::instance().describe(), [self] {
      if (self) self->stopExportsThenQuit();
    });
    return;
  }
  confirmer_(page, [self] {
    if (self) self->recordExitAndQuit();
  });
}

void MyApp::stopExportsThenQuit() {
  RunningExports& runs = RunningExports::instance();
  // The runs may have finished while the question was on screen; then there is nothing to wait
  // for.
  if (!runs.isRunning()) {
    recordExitAndQuit();
    return;
  }
  // Ending the process now would cut the photo being written; the runs end
  // after it and put it in place.
  ViewUtil::showLoading(QStringLiteral("正在停止，当前照片处理完后退出..."));
  QPointer<MyApp> self(this);
  // The shared handle lets the slot cut its own connection, so a later idle signal can't start the
  // exit a second time.
  auto once = std::make_shared<QMetaObject::Connection>();
  *once = connect(&runs, &RunningExports::idle, this, [self, once] {
    QObject::disconnect(*once);
    ViewUtil::hideLoading();
    if (self) self->recordExitAndQuit();
  });
  // Called after connecting, so an idle signal sent during this call isn't missed.
  runs.stopAll();
}

void MyApp::recordExitAndQuit() {
  if (!track_) {
    qWarning().noquote() << "usage tracking is not built into this program: app_exit not recorded";
    exitApp();
    return;
  }
  // The event is recorded before the flush so that the upload can include it. With no flush set,
  // the program leaves right away.
  track_(QStringLiteral("app_exit"), QStringLiteral("app"), {});
  if (!flush_) {
    exitApp();
    return;
  }
  QPointer<MyApp> self(this);
  // Both outcomes lead to exitApp, so a failed upload doesn't keep the program open. Passing this
  // as context runs the handlers in this object's thread, where windows may be touched.
  flush_()
      .then(this, [self] {
        if (self) self->exitApp();
      })
      .onFailed(this, [self] {
        qWarning().noquote() << "上传使用记录失败，直接退出";
        if (self) self->exitApp();
      });
}

void MyApp::exitApp() {
  // Cleared before anything else: while it is set, eventFilter would refuse the closing below and
  // ask again.
  prevent_close_ = false;
  emit exiting();
  // A set exit action takes the place of closing the window or quitting the event loop; exiting
  // has been emitted by then in either case.
  if (exit_action_) {
    exit_action_();
    return;
  }
  WindowManager& wm = WindowManager::instance();
  if (wm.isBound()) {
    // Usually called while the window's own close event is being refused;
    // a close from inside it would be dropped, so close on the next turn.
    QTimer::singleShot(0, wm.window(), [] { WindowManager::instance().close(); });
  } else {
    QCoreApplication::quit();
  }
}

}  // namespace zv

#include "moc_my_app.cpp"
