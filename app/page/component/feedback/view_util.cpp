/*
 * Puts feedback on screen for callers that need not know the window layout. An info bar goes
 * through three steps: find a window that is still visible, settle text, severity and duration,
 * then hand displayInfoBar a builder for the card. The loading shortcuts each take one reference
 * on the shared overlay and return a callback that only updates it, so the caller still owes a
 * hideLoading.
 */
#include "page/component/feedback/view_util.h"

#include "controller/app_controller/app_controller.h"
#include "page/component/feedback/details_list_dialog.h"
#include "page/component/feedback/info_bar_card.h"
#include "page/component/feedback/info_bar_entry.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/component/window/window_manager.h"

namespace zv {

// Asks about the window, not the widget: a widget in a hidden window counts as gone although the
// object still exists.
bool isMounted(const QWidget* widget) { return widget && widget->window() && widget->window()->isVisible(); }

QWidget* ViewUtil::appOverlayContext() {
  // The shell's controller is registered while the shell is built; its
  // window is the program's one top-level window.
  QWidget* w = AppController::current() ? WindowManager::instance().window() : nullptr;
  return isMounted(w) ? w : nullptr;
}

QWidget* ViewUtil::resolveInfoBarContext(const std::optional<QPointer<QWidget>>& context) {
  if (!context) return appOverlayContext();
  QWidget* w = *context;
  return isMounted(w) ? w : nullptr;  // no fallback to the main window
}

InfoBarEntry* ViewUtil::showInfoBar(const InfoBarOptions& options) {
  QWidget* context = resolveInfoBarContext(options.context);
  if (!context) return nullptr;
  const InfoBarText text = resolveInfoBarText(options.content, options.title, options.seconds);
  const InfoBarSeverity severity = options.severity.value_or(InfoBarSeverity::error);
  // Copied out because the builder and the button capture them, and the button is clicked long
  // after options may be gone.
  const QStringList details = options.details;
  const QString detailsTitle = options.detailsTitle.isEmpty() ? text.title : options.detailsTitle;
  // Time to read the bar and reach its button.
  const int durationMs = details.isEmpty() || text.durationMs < 0 ? text.durationMs : qMax(text.durationMs, 8000);
  // With details, a duration of 5000 has become 8000 here, 12000 is kept, and a negative one stays
  // negative so the bar still waits to be closed.
  return displayInfoBar(
      context,
      [text, severity, details, detailsTitle](QWidget* parent, std::function<void()> close) -> QWidget* {
        auto* card = new InfoBarCard(text.title, text.content, severity, close, parent);
        if (!details.isEmpty()) {
          // Guarded, as the window may be destroyed before the click; the dialog hangs on the
          // window because the bar itself is closed first.
          QPointer<QWidget> window = parent->window();
          card->addAction(QStringLiteral("查看详情"), [window, close, text, details, detailsTitle] {
            if (close) close();
            if (window) showDetailsListDialog(window, detailsTitle, text.content, details);
          });
        }
        return card;
      },
      QPointF(0, 0.7), durationMs);
}

void ViewUtil::showLoading(const QString& msg) { ViewUtilLoading::acquire(msg); }

void ViewUtil::hideLoading() { ViewUtilLoading::release(); }

std::function<void(int, int)> ViewUtil::showLoadingWithProgressBar(const QString& message) {
  ViewUtilLoading::acquire(message, 0.0);
  return [message](int done, int total) {
    // Avoids dividing by zero. With 30 of 120 the fraction is 0.25 and the text ends in "30/120";
    // 130 of 120 fills the bar at 1.0 but still reads "130/120".
    const int base = total > 0 ? total : 1;
    const double fraction = double(qBound(0, done, base)) / base;
    const QString suffix = total > 0 ? QStringLiteral("%1/%2").arg(done).arg(total) : QString();
    ViewUtilLoading::setProgress(suffix.isEmpty() ? message : message + QLatin1Char(' ') + suffix, fraction);
  };
}

std::function<void(double, const QString&)> ViewUtil::showLoadingBarPhases(std::function<void()> onCancel) {
  ViewUtilLoading::acquire(QString(), 0.0, std::move(onCancel));
  return [](double percent, const QString& message) {
    // Takes percent, not a fraction: 42 becomes 0.42, and values outside 0 to 100 are clamped.
    ViewUtilLoading::setProgress(message, qBound(0.0, percent, 100.0) / 100.0);
  };
}

std::function<void(const QString&)> ViewUtil::showLoadingWithProgress(const QString& message,
                                                                      std::function<void()> onCancel) {
  ViewUtilLoading::acquire(message, std::nullopt, std::move(onCancel));
  return [](const QString& m) { ViewUtilLoading::setMessage(m); };
}

}  // namespace zv
