/*
 * Builds the content of a modal notice and hands it to showMyDialog, which runs it in a
 * DialogRoute. The button and the Enter keys both end in close(), which pops that route. The value
 * the dialog completes with is dropped, so callers just wait for the end.
 */
#include "page/component/feedback/alert_dialog.h"

#include "page/component/common/box_layouts.h"
#include "page/component/dialog/dialog_route.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zv {

namespace {
class AlertContent : public QWidget {
 public:
  AlertContent(DialogRoute* route, const QString& message) : route_(route) {
    setObjectName(QStringLiteral("AlertDialog"));
    setMaximumSize(368, 756);
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#AlertDialog { background: #232326; border-radius: 8px; }"));
    auto* title = new QLabel(QStringLiteral("尺寸不符合要求"), this);
    QFont tf = title->font();
    tf.setPixelSize(20);
    title->setFont(tf);
    title->setStyleSheet(QStringLiteral("color: #FFFFFF;"));
    auto* text = new QLabel(message, this);
    text->setWordWrap(true);
    QFont cf = text->font();
    cf.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
    text->setFont(cf);
    text->setStyleSheet(QStringLiteral("color: #CCCCCC; line-height: 150%;"));
    auto* ok = new QPushButton(QStringLiteral("知道了"), this);
    ok->setObjectName(QStringLiteral("AlertDialogOk"));
    ok->setFixedSize(160, 38);
    QFont bf = ok->font();
    bf.setPixelSize(15);
    ok->setFont(bf);
    ok->setStyleSheet(QStringLiteral("background: #00E64B; color: #101012; border: none; border-radius: 4px;"));
    connect(ok, &QPushButton::clicked, this, [this] { close(); });
    auto* layout = columnLayout(this, {24, 24, 24, 24}, 16);
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    setFocusPolicy(Qt::StrongFocus);
  }

  void close() {
    // A click and a key press can both arrive before the widget goes; the isPopped check keeps the
    // second from popping again.
    if (route_ && !route_->isPopped()) route_->pop();
  }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    // Key_Return is the main Enter key, Key_Enter the one on the number pad. Other keys go to
    // QWidget, so that a parent can still get them.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      close();
      return;
    }
    QWidget::keyPressEvent(e);
  }

 private:
  DialogRoute* route_;
};
}  // namespace

QFuture<void> showAlertDialog(QWidget* context, const QString& message) {
  DialogOptions options;
  options.barrierDismissible = true;
  QFuture<std::optional<QVariant>> shown = showMyDialog(
      context,
      [message](DialogRoute* route) {
        auto* content = new AlertContent(route, message);
        // The content has no parent yet while this builder runs, so the focus is requested on a
        // later turn of the event loop. Without focus, keyPressEvent would not receive Enter.
        QMetaObject::invokeMethod(content, [content] { content->setFocus(); }, Qt::QueuedConnection);
        return content;
      },
      options);
  return shown.then([](const std::optional<QVariant>&) {});
}

}  // namespace zv
