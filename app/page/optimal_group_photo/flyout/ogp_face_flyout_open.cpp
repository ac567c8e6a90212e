/*
 * Brings up the face flyout for a tapped face: it warms the face in the engine, loads the
 * candidates and then the stored weights, and builds the widgets only when both are there. The
 * page and the controller are checked again after the waits, since either may go while the
 * coroutine is suspended. A dimming barrier is laid over the window before the flyout is shown,
 * and the closed signal of the page's one flyout controller removes it. A failed load ends in a
 * notice, with no flyout.
 */
#include "page/optimal_group_photo/flyout/ogp_face_flyout_open.h"

#include "page/optimal_group_photo/ogp_screen_services.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <exception>

#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "page/component/controls/app_flyout_controller.h"
#include "page/component/feedback/view_util.h"
#include "page/optimal_group_photo/flyout/ogp_face_flyout.h"
#include "service/errors/error_format.h"
#include "service/model/async_task.h"

namespace zv::ogp {

namespace {

// Black at 15 % over the window; a press on it closes the flyout.
class OgpFaceFlyoutBarrier : public QWidget {
 public:
  OgpFaceFlyoutBarrier(QWidget* window, AppFlyoutController* flyouts) : QWidget(window), flyouts_(flyouts) {
    setObjectName(QStringLiteral("ogpFaceFlyoutBarrier"));
    setGeometry(window->rect());
    // The barrier is in no layout, so it watches the window's resize events to keep covering it.
    window->installEventFilter(this);
  }

 protected:
  // 38 of 255 is about 15 %.
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 38)); }
  void mousePressEvent(QMouseEvent* event) override {
    // Accepted so that the press does not travel on to the window behind.
    event->accept();
    if (flyouts_) flyouts_->dismissIfOpen();
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    // The event is only observed; the window still handles its own resize.
    return QWidget::eventFilter(watched, event);
  }

 private:
  QPointer<AppFlyoutController> flyouts_;
};

// The page's one flyout controller, made on first use.
AppFlyoutController* ogpPageFlyouts(QWidget* page) {
  const QString name = QStringLiteral("ogpFaceFlyoutController");
  // Found again by name, so a second tap gets the same controller and can close the flyout opened
  // by the first.
  if (auto* existing = page->findChild<AppFlyoutController*>(name, Qt::FindDirectChildrenOnly)) return existing;
  auto* created = new AppFlyoutController(page);
  created->setObjectName(name);
  return created;
}

// Top-left at the tap, moved inside the window's shown part when it would leave it.
QPoint ogpFlyoutPlacement(QWidget* window, QSize size, QPoint globalPos) {
  const QPoint local = window->mapFromGlobal(globalPos);
  const QRect area = ogpFlyoutVisibleArea(window);
  // QRect::right() is the last column inside, hence the + 1. In an area 1280 wide a flyout of 498
  // may start at 782 at most, so a tap at 1000 gives 782. The inner max keeps the upper limit from
  // falling below the lower one, which std::clamp does not allow; a flyout wider than the area
  // starts at its left edge.
  const int x = std::clamp(local.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width()));
  const int y = std::clamp(local.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height()));
  return window->mapToGlobal(QPoint(x, y));
}

// The face is taken by value because a reference could dangle after the first wait.
AsyncTask<void> ogpRunOpenFaceFlyout(QPointer<QWidget> context, QPointer<OgpProjectDetailController> controller,
                                     OgpFaceModel face, QPoint globalPos) {
  if (!context || !controller) co_return;
  // Prepares the face in the engine while the photographer chooses; its errors are only logged.
  controller->warmSmartReplaceTargetFace(face);
  QList<OgpFaceModel> candidates;
  std::optional<OgpReplacementWeights> weights;
  std::optional<QString> failure;
  try {
    QFuture<QList<OgpFaceModel>> loading = controller->replacementPickSections(face);
    candidates = co_await loading;
    if (!isMounted(context) || !controller) co_return;
    QFuture<std::optional<OgpReplacementWeights>> reading = controller->weightsForTargetFaceOrNull(face.id);
    weights = co_await reading;
  } catch (const std::exception& e) {
    failure = formatUserError(QStringLiteral("读取人脸替换信息失败："), e);
  }
  // Checked again because a failed load skips the check inside the try block.
  if (!isMounted(context) || !controller) co_return;
  if (failure) {
    qWarning().noquote() << *failure;
    showOgpNotice(context.data(), {OgpNotice::Severity::error, QStringLiteral("错误"), *failure});
    co_return;
  }
  QWidget* window = context->window();
  AppFlyoutController* flyouts = ogpPageFlyouts(context);
  // Any earlier flyout is closed before the new barrier is connected, so its closed signal cannot
  // remove that barrier.
  flyouts->dismissIfOpen();
  auto* barrier = new OgpFaceFlyoutBarrier(window, flyouts);
  barrier->show();
  barrier->raise();
  // The page serves for the flyout's liveness checks, while the window is its parent.
  auto* flyout = new OgpFaceFlyout(context, controller, face, candidates, weights, window);
  QObject::connect(flyouts, &AppFlyoutController::closed, barrier, &QObject::deleteLater, Qt::SingleShotConnection);
  flyouts->showFlyout(flyout, ogpFlyoutPlacement(window, flyout->size(), globalPos));
}

}  // namespace

QRect ogpFlyoutVisibleArea(const QWidget* window) {
  const QRect whole = window->rect();
  const QScreen* screen = window->screen();
  if (!screen) return whole;
  const QRect available = screen->availableGeometry();
  // The screen's usable area is moved into window coordinates first. A window 900 high with its
  // lowest 100 rows off the screen gives an area 800 high; one entirely outside falls back to its
  // whole rectangle.
  const QRect shown = whole.intersected(QRect(window->mapFromGlobal(available.topLeft()), available.size()));
  return shown.isEmpty() ? whole : shown;
}

QFuture<void> openOgpFaceFlyout(QWidget* context, OgpProjectDetailController* controller, const OgpFaceModel& face,
                                QPoint globalPos) {
  return ogpRunOpenFaceFlyout(context, controller, face, globalPos);
}

void showOgpFaceFlyout(QWidget* context, OgpProjectDetailController* controller, const OgpFaceModel& face,
                       QPoint globalPos) {
  // The future is dropped: load errors are already caught and shown inside the coroutine.
  openOgpFaceFlyout(context, controller, face, globalPos);
}

}  // namespace zv::ogp
