// Static helpers every screen uses for feedback: info bars, the shortcuts
// of the loading overlay, and leaving the application for help documents,
// folders and files.
#pragma once

#include <QFuture>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "page/component/feedback/info_bar_text.h"

namespace zv {

class InfoBarEntry;

struct InfoBarOptions {
  std::optional<QString> content;
  std::optional<QString> title;
  std::optional<InfoBarSeverity> severity;  // error when absent
  std::optional<int> seconds;  // negative: stays until closed
  // Absent: the main window. Given but gone (or its window closed): no bar.
  std::optional<QPointer<QWidget>> context;
  // Lines shown on demand: the bar gets "查看详情", which opens them in a
  // list under `detailsTitle` (the bar's title when empty) and closes the
  // bar. A bar with details stays at least 8 s.
  QStringList details;
  QString detailsTitle;
};

class ViewUtil {
 public:
  // The shell's window while its controller is registered and the window is
  // on screen; before the shell is built, and after it is gone, there is none.
  static QWidget* appOverlayContext();
  static QWidget* resolveInfoBarContext(const std::optional<QPointer<QWidget>>& context);

  // Floats an info bar centred 85 % down the window; closes by itself.
  // Returns the bar, or null when there is no usable context.
  static InfoBarEntry* showInfoBar(const InfoBarOptions& options);

  static void showLoading(const QString& msg = {});
  static void hideLoading();
  // Acquires the overlay at progress 0; the callback (done, total) moves it.
  static std::function<void(int, int)> showLoadingWithProgressBar(const QString& message);
  // Acquires with progress 0 and the cancel action; the callback (percent, message).
  static std::function<void(double, const QString&)> showLoadingBarPhases(std::function<void()> onCancel = {});
  // Acquires with the message and cancel action; returns the message-update callback.
  static std::function<void(const QString&)> showLoadingWithProgress(const QString& message,
                                                                     std::function<void()> onCancel = {});

  // Opens the help document [id] in the browser once the list of documents
  // is loaded: nothing when [context] has left the screen by then; the
  // warning "无法获取链接，请检查网络后重试" in [context] when the list has no
  // http(s) link for the id. A failed load of the list fails the future and
  // opens nothing.
  static QFuture<void> openHelperDocById(QWidget* context, const QString& id);
  // For links and buttons: as above, and a list that cannot be loaded shows
  // the same warning, since nothing opens either.
  static void openHelperDocFromUi(QWidget* context, const QString& id);
  // The folder in the desktop's file manager. One that cannot be shown (gone,
  // not readable, no file manager) is told in a warning bar over [context],
  // or over the main window without one, naming the folder.
  static void openFolder(const QString& path, QWidget* context = nullptr);
  // The folder holding the file in the file manager; failures as above.
  static void revealFile(const QString& path, QWidget* context = nullptr);
};

// A widget still on screen: alive and its window shown.
bool isMounted(const QWidget* widget);

}  // namespace zv
