// The one process-wide, reference-counted loading overlay. Every acquire is
// matched by one release on every path; the overlay stays until the count
// returns to 0 or releaseAll runs.
#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

namespace zv {

class LoadingOverlay;

struct LoadingUi {
  QString message;
  std::optional<double> progress;
  double width = 220;  // the card's maximum width

  LoadingUi copyWith(const QString& newMessage, std::optional<double> newProgress = std::nullopt) const {
    return LoadingUi{newMessage, newProgress ? newProgress : progress, width};
  }
};

class ViewUtilLoading {
 public:
  static void acquire(const QString& message = {}, std::optional<double> progress = std::nullopt,
                      std::function<void()> onCancel = {});
  // Only while the count is above 0; late reports change nothing.
  static void setProgress(const QString& message, double progress);
  // Replaces the message, keeps the progress; only while the count is above 0.
  static void setMessage(const QString& message);
  // One reference back; the last one removes the overlay. Extra releases are ignored.
  static void release();
  static void releaseAll();

  static int refCount();
  static const LoadingUi& ui();
  static bool hasCancelAction();
  // The overlay on screen, or null while hidden or without a window.
  static LoadingOverlay* overlay();

 private:
  static void ensureOverlay();
  static void removeOverlay();
};

}  // namespace zv
