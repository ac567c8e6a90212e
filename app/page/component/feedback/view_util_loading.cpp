/*
 * Keeps the single loading overlay behind a reference count in a function-local static. Acquire
 * and the setters write the wanted look into that state first and draw it second, so it is kept
 * even while no overlay exists. Nothing locks the state and it touches widgets, so calls belong on
 * the GUI thread.
 */
#include "page/component/feedback/view_util_loading.h"

#include "page/component/feedback/loading_overlay.h"
#include "page/component/feedback/view_util.h"

namespace zv {

namespace {

struct LoadingState {
  int count = 0;
  // Becomes null by itself if the overlay is destroyed elsewhere; the next acquire then builds a
  // new one.
  QPointer<LoadingOverlay> entry;
  std::function<void()> onCancel;
  LoadingUi ui;
};

LoadingState& state() {
  static LoadingState s;
  return s;
}

}  // namespace

void ViewUtilLoading::acquire(const QString& message, std::optional<double> progress, std::function<void()> onCancel) {
  LoadingState& s = state();
  ++s.count;
  s.ui = LoadingUi{message, progress, 220};
  // The latest acquire wins: its action, even an empty one, replaces the earlier one, and a
  // release does not bring that back.
  s.onCancel = std::move(onCancel);
  ensureOverlay();
}

void ViewUtilLoading::setProgress(const QString& message, double progress) {
  LoadingState& s = state();
  if (s.count <= 0) return;
  s.ui = s.ui.copyWith(message, progress);
  if (s.entry) s.entry->rebuild(s.ui, s.onCancel);
}

void ViewUtilLoading::setMessage(const QString& message) {
  LoadingState& s = state();
  if (s.count <= 0) return;
  s.ui = s.ui.copyWith(message);
  if (s.entry) s.entry->rebuild(s.ui, s.onCancel);
}

void ViewUtilLoading::release() {
  LoadingState& s = state();
  if (s.count <= 0) return;
  --s.count;
  if (s.count == 0) removeOverlay();
}

void ViewUtilLoading::releaseAll() {
  state().count = 0;
  removeOverlay();
}

int ViewUtilLoading::refCount() { return state().count; }
const LoadingUi& ViewUtilLoading::ui() { return state().ui; }
bool ViewUtilLoading::hasCancelAction() { return bool(state().onCancel); }
LoadingOverlay* ViewUtilLoading::overlay() { return state().entry; }

void ViewUtilLoading::ensureOverlay() {
  LoadingState& s = state();
  if (!s.entry) {
    // Without a window nothing shows; the count still holds and a later
    // acquire tries again.
    QWidget* context = ViewUtil::appOverlayContext();
    if (!context) return;
    s.entry = new LoadingOverlay(context->window());
  }
  s.entry->rebuild(s.ui, s.onCancel);
}

void ViewUtilLoading::removeOverlay() {
  LoadingState& s = state();
  if (s.entry) {
    // Hidden at once, but deleted only from the event loop, so a release called from one of the
    // overlay's own handlers does not destroy it mid-call.
    s.entry->hide();
    s.entry->deleteLater();
  }
  s.entry = nullptr;
  s.onCancel = nullptr;
  s.ui = LoadingUi{};
}

}  // namespace zv
