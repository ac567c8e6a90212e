#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QKeyEvent;

namespace zv {

// The keys of a page's shortcut list, wherever the focus sits while the page
// is shown: a key is offered to [handler] where it first lands (the focus
// widget, else the window), whichever widget of the window that is, and a
// handled key goes no further. Not while a dialog route, popup or other
// window lies over the page (that route's own keys), nor while a text field
// of the page has the focus (typing). One page's keys never reach another:
// only the page in the window's top route, or, without routes, a page in no
// route, is offered them.
class PageKeys : public QObject {
 public:
  using Handler = std::function<bool(QKeyEvent*)>;
  PageKeys(QWidget* page, Handler handler);
  ~PageKeys() override;

  // Whether [page] is the one its window's keys go to now.
  static bool pageOnTop(const QWidget* page);
  // Whether [widget] types text: an editable line, text box or number box.
  static bool typesText(const QWidget* widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> page_;
  Handler handler_;
};

}  // namespace zv
