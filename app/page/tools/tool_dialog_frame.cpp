/*
 * Builds the shared shell of the tool dialogs and the glue between a tool's controller and the
 * screen. The close button asks an optional guard first, and closing pops the dialog's route. The
 * hooks given to a controller hold the dialog through a weak pointer, so they can be called after
 * it has gone. Two event filters back them: one records the window the dialog was shown in, the
 * other posts a late notice there once no modal dialog is in the way.
 */
#include "page/tools/tool_dialog_frame.h"

#include <QDebug>
#include <QEvent>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "page/component/common/box_layouts.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/info_bar_entry.h"
#include "page/component/feedback/info_bar_page.h"
#include "page/component/feedback/view_util.h"

namespace zv {

namespace {

// Remembers the window a dialog was last shown in.
class ToolHomeWindowWatch : public QObject {
 public:
  // A child of the dialog, so the filter ends with it. [home] is shared with the hooks and lives
  // on, which is how they still know the window afterwards.
  ToolHomeWindowWatch(QWidget* dialog, std::shared_ptr<QPointer<QWidget>> home)
      : QObject(dialog), home_(std::move(home)) {
    dialog->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Read at each show, because window() depends on the parents the dialog has at that moment.
    if (event->type() == QEvent::Show) *home_ = static_cast<QWidget*>(watched)->window();
    return false;
  }

 private:
  std::shared_ptr<QPointer<QWidget>> home_;
};

// A closed tool's notice over the window it was shown in: it waits until no
// other dialog stands there (it would read as that tool's), and goes when
// one opens.
class ClosedToolNotice : public QObject {
 public:
  // Owned by the window and gone with it; otherwise it deletes itself once its bar is removed, a
  // dialog opens or no bar could be shown.
  ClosedToolNotice(QWidget* window, InfoBarOptions bar) : QObject(window), window_(window), bar_(std::move(bar)) {
    window->installEventFilter(this);
    showWhenFree();
  }
  // Acts only while a bar is up. Before that showWhenFree() looks at the open routes itself.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::ChildAdded && shown_) {
      // A child is announced while it is still being made: what it is
      // shows a turn later.
      const QPointer<QObject> added = static_cast<QChildEvent*>(event)->child();
      // The weak pointer covers a child that is deleted again before the next turn.
      QTimer::singleShot(0, this, [this, added] {
        if (!added || !qobject_cast<DialogRoute*>(added.data())) return;
        if (shown_) shown_->dismiss();
        deleteLater();
      });
    }
    return false;
  }

 private:
  void showWhenFree() {
    if (!window_) return deleteLater();
    const QList<DialogRoute*> open = DialogRoute::openRoutes(window_);
    // Searches from the end of the list and waits for one route at a time. With two dialogs open
    // it waits for the later one, looks again, then waits for the other. Popped routes and pages
    // do not hold the notice back.
    for (qsizetype i = open.size() - 1; i >= 0; --i) {
      if (!open[i]->isPopped() && !open[i]->isPage()) {
        // The extra turn lets the pop finish before the list is read again; the single-shot
        // connection keeps one route from starting two searches.
        connect(open[i], &DialogRoute::popped, this, [this] { QTimer::singleShot(0, this, [this] { showWhenFree(); }); },
                Qt::SingleShotConnection);
        return;
      }
    }
    bar_.context = QPointer<QWidget>(window_.data());
    shown_ = ViewUtil::showInfoBar(bar_);
    if (!shown_) return deleteLater();
    connect(shown_, &InfoBarEntry::removed, this, &QObject::deleteLater);
  }

  QPointer<QWidget> window_;
  InfoBarOptions bar_;
  QPointer<InfoBarEntry> shown_;
};

}  // namespace

ToolDialogFrame::ToolDialogFrame(const QString& title, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("toolDialogFrame"));
  // A notice raised here is this tool's: it goes with the dialog.
  markAsPage(this);
  auto* column = columnLayout(this, {0, 0, 0, 0}, 0);
  header_ = new QWidget(this);
  header_->setFixedHeight(50);
  auto* row = rowLayout(header_, {20, 0, 0, 0});
  auto* caption = new QLabel(title, header_);
  caption->setObjectName(QStringLiteral("toolDialogTitle"));
  caption->setStyleSheet(QStringLiteral("color: white; font-size: 18px; font-weight: 600;"));
  row->addWidget(caption);
  row->addStretch(1);
  close_ = new QPushButton(QStringLiteral("✕"), header_);
  close_->setObjectName(QStringLiteral("toolDialogClose"));
  close_->setFixedSize(50, 50);
  close_->setCursor(Qt::PointingHandCursor);
  close_->setStyleSheet(QStringLiteral("QPushButton { color: rgba(255,255,255,150); background: transparent; border: none; "
                                       "font-size: 16px; } QPushButton:hover { color: white; }"));
  row->addWidget(close_);
  column->addWidget(header_);
  column->addWidget(toolDivider(false, this));
  // Made without a parent, since addLayout() below adopts it. Its stretch of 1 gives it the height
  // left under the header and divider.
  body_ = columnLayout(nullptr, {0, 0, 0, 0}, 0);
  column->addLayout(body_, 1);
  // The guard is asked here and not in closeDialog(), so a confirmed question can close the dialog
  // without being asked again.
  connect(close_, &QPushButton::clicked, this, [this] {
    if (guard_ && !guard_()) return;
    closeDialog();
  });
}

// Replaces any guard set before. Both conditions are evaluated anew at each press, [busy] first,
// so a running tool stays open even when it is also empty.
void ToolDialogFrame::setCloseQuestion(std::function<bool()> busy, std::function<bool()> empty, const QString& title,
                                       const QString& content) {
  setCloseGuard([this, busy = std::move(busy), empty = std::move(empty), title, content] {
    if (busy()) return false;
    if (empty()) return true;
    ConfirmDialogOptions options;
    options.content = content;
    // The answer comes after this guard has returned, and the frame may be gone by then.
    QPointer<ToolDialogFrame> self(this);
    showConfirmDialog(this, [self] {
      if (self) self->closeDialog();
    }, title, options);
    // Refuses this press; the confirm callback does the closing later.
    return false;
  });
}

void ToolDialogFrame::setCloseEnabled(bool enabled) { close_->setEnabled(enabled); }

void ToolDialogFrame::closeDialog() { popCurrentRoute(this); }

void ToolDialogFrame::setFrameSize(QSize size) {
  // Kept as well as applied, because sizeHint() answers with it.
  fixed_ = size;
  setFixedSize(size);
}

void ToolDialogFrame::setWindowShare(QSize window, double share) {
  // Fractions are cut off: 1366 x 768 at 0.75 gives 1024 x 576, not 1024.5.
  setFrameSize(QSize(int(window.width() * share), int(window.height() * share)));
}

void ToolDialogFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(255, 255, 255, 20));
  p.setBrush(QColor(0x1F, 0x1F, 0x21));
  // The half-pixel inset puts the 1-pixel outline on whole pixels instead of smearing it over two.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

QWidget* toolDivider(bool vertical, QWidget* parent) {
  auto* line = new QWidget(parent);
  // Has the style sheet's background painted on a plain QWidget.
  line->setAttribute(Qt::WA_StyledBackground);
  line->setStyleSheet(QStringLiteral("background: #0E0E10;"));
  if (vertical) {
    line->setFixedWidth(1);
  } else {
    line->setFixedHeight(1);
  }
  return line;
}

void showToolDialog(QWidget* context, const std::function<QWidget*(QWidget* route)>& build) {
  DialogOptions options;
  // 0.54 * 255 is 137.7, rounded to an alpha of 138.
  options.barrierColor = QColor(0, 0, 0, qRound(0.54 * 255));
  options.barrierDismissible = false;
  options.dismissWithEsc = true;
  // The lambda refers to the caller's [build], so it may only be used while this call lasts.
  showMyDialog(context, [&build](DialogRoute* route) { return build(route); }, options);
}

ToolRunHooks toolRunHooks(QWidget* context) {
  ToolRunHooks hooks;
  QPointer<QWidget> where(context);
  auto home = std::make_shared<QPointer<QWidget>>();
  if (context) new ToolHomeWindowWatch(context, home);
  hooks.notify = [where, home](const InfoBarNotice& notice) {
    InfoBarOptions bar;
    if (!notice.title.isEmpty()) bar.title = notice.title;
    if (!notice.content.isEmpty()) bar.content = notice.content;
    using Severity = InfoBarNotice::Severity;
    bar.severity = notice.severity == Severity::Success   ? InfoBarSeverity::success
                   : notice.severity == Severity::Warning ? InfoBarSeverity::warning
                   : notice.severity == Severity::Info    ? InfoBarSeverity::information
                                                          : InfoBarSeverity::error;
    if (notice.stays) bar.seconds = -1;
    bar.details = notice.details;
    // A visible dialog shows its own bar, as does one with no recorded window. One that was shown
    // and is now hidden or gone leaves the bar to its home window; if that has gone too, the
    // notice is dropped.
    if (where && (where->isVisible() || !*home)) {
      bar.context = where;
      ViewUtil::showInfoBar(bar);
    } else if (*home) {
      new ClosedToolNotice(*home, bar);
    }
  };
  hooks.track = [](const QString& event, const QString& module, const TrackOptions& options) {
    // A failed usage event ends in the debug log, so it cannot break off the tool's run.
    try {
      TrackingService::instance().track(event, module, options);
    } catch (const std::exception& e) {
      qDebug().noquote() << QStringLiteral("track ") + event + QStringLiteral(" ") + QString::fromUtf8(e.what());
    }
  };
  hooks.openFolder = [where, home](const QString& folder) {
    ViewUtil::openFolder(folder, where && where->isVisible() ? where.data() : home->data());
  };
  return hooks;
}

void keepToolRunAfterClose(QObject* controller, const QFuture<void>& run) {
  if (!controller || !run.isValid() || run.isFinished()) return;
  // Must come before the dialog is destroyed, or the controller would be deleted with its parent.
  // For a run already finished the early return leaves ownership alone.
  controller->setParent(nullptr);
  auto* watcher = new QFutureWatcher<void>(controller);
  QObject::connect(watcher, &QFutureWatcherBase::finished, controller, &QObject::deleteLater);
  // Set after connecting, so that the finish cannot be missed.
  watcher->setFuture(run);
}

void keepLatestToolRun(QFuture<void>& run, const QFuture<void>& started) {
  // Run A is going and a second press returns a finished future: [run] stays A, so closing still
  // waits for the real work.
  if (!run.isValid() || run.isFinished()) run = started;
}

QSize toolWindowSize(const QWidget* context) {
  const QWidget* window = context ? context->window() : nullptr;
  return window ? window->size() : QSize(1280, 800);
}

}  // namespace zv
