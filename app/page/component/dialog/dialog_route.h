// A modal dialog route over a window: a barrier covering the window with the
// dialog's content on top. Popping it completes its result.
#pragma once

#include <QColor>
#include <QFuture>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

namespace zv {

struct DialogOptions {
  QColor barrierColor = QColor(0, 0, 0, 204);  // black at 80 %
  bool barrierDismissible = false;
  bool dismissWithEsc = true;
  // A page of its own (a project page, a tool of the rail), not a dialog
  // over one: opening it leaves the page beneath.
  bool page = false;
};

class DialogRoute : public QWidget {
  Q_OBJECT
 public:
  DialogRoute(QWidget* window, const DialogOptions& options);
  ~DialogRoute() override;

  // Places the content; the route owns it. The content centres itself
  // unless it is a floating dialog that places itself.
  void setContent(QWidget* content);
  QWidget* content() const { return content_; }

  // Closes the route with [result] (none when dismissed); runs once.
  void pop(std::optional<QVariant> result = std::nullopt);
  bool isPopped() const { return popped_; }
  QFuture<std::optional<QVariant>> result() const { return future_; }
  bool isPage() const { return options_.page; }

  // The route that holds [widget], or null.
  static DialogRoute* of(const QWidget* widget);
  // Open routes over [window] (all windows when null), oldest first.
  static QList<DialogRoute*> openRoutes(const QWidget* window = nullptr);

 signals:
  void popped();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void placeContent();
  DialogOptions options_;
  QPointer<QWidget> content_;
  bool popped_ = false;
  std::shared_ptr<class DialogRoutePromise> promise_;
  QFuture<std::optional<QVariant>> future_;
};

// Shows the builder's content as a modal dialog route over the window of
// [context]. The future completes with the value the route was popped with.
// Without a context the future completes at once with none.
QFuture<std::optional<QVariant>> showMyDialog(QWidget* context, const std::function<QWidget*(DialogRoute*)>& builder,
                                              const DialogOptions& options = {});

// A project page over the whole window: on the dark page background, kept
// open by Escape (the page closes through its own button).
QFuture<std::optional<QVariant>> showProjectPageRoute(QWidget* context,
                                                      const std::function<QWidget*(DialogRoute*)>& builder);

// Pops the route or dialog that holds [widget]: a dialog route, else an
// enclosing QDialog (rejected), else false.
bool popCurrentRoute(QWidget* widget);

}  // namespace zv
