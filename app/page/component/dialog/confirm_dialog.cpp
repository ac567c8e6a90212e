/*
 * Builds a question card in a modal route and runs a callback on consent. The OK button and the
 * Enter key share one confirm handler, which pops the route and then calls back; the other ways
 * out just pop. Keys arrive through a filter on the route, which passes them to the card. The
 * returned future tells that the dialog closed, not how.
 */
#include "page/component/dialog/confirm_dialog.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>

#include "constants/theme.h"
#include "page/component/common/box_layouts.h"
#include "page/component/window_chrome/my_drag_to_move_area.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/dialog/dialog_route.h"

namespace zv {

namespace {

// The card; Enter confirms while the route holds the focus.
class ConfirmCard : public QFrame {
 public:
  ConfirmCard(std::function<void()> confirm, QWidget* parent) : QFrame(parent), confirm_(std::move(confirm)) {
    setObjectName(QStringLiteral("ConfirmCard"));
    setStyleSheet(QStringLiteral("#ConfirmCard{background:#2B2B2B;border:1px solid rgba(255,255,255,0.08);"
                                 "border-radius:8px;}"));
  }
  // Returning true stops the key from going on to the route. Keypad Enter carries the keypad
  // modifier, which is not among the blocked ones, so it confirms; so does Shift with Enter.
  bool handleKey(QKeyEvent* e) {
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    const auto blocked = Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier;
    if (enter && !(e->modifiers() & blocked)) {
      confirm_();
      return true;
    }
    return false;
  }

 private:
  std::function<void()> confirm_;
};

class EnterFilter : public QObject {
 public:
  EnterFilter(ConfirmCard* card, QObject* parent) : QObject(parent), card_(card) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) return card_->handleKey(static_cast<QKeyEvent*>(event));
    return false;
  }

 private:
  ConfirmCard* card_;
};

}  // namespace

QFuture<void> showConfirmDialog(QWidget* context, std::function<void()> onConfirm, const QString& title,
                                const ConfirmDialogOptions& options) {
  DialogOptions dialogOptions;
  dialogOptions.barrierDismissible = true;
  // The builder runs inside this call, so it may use the arguments by reference. Handlers that run
  // later, such as confirm, must copy what they need.
  auto future = showMyDialog(context, [&](DialogRoute* route) -> QWidget* {
    QPointer<DialogRoute> r(route);
    auto confirm = [r, onConfirm] {
      // A popped route lives on until its deferred deletion, so the pointer alone is not enough:
      // without isPopped() a second Enter or click could run onConfirm twice.
      if (!r || r->isPopped()) return;
      // pop() finishes the future before it returns, so a continuation attached to it directly can
      // run before onConfirm does.
      r->pop(QVariant(true));
      if (onConfirm) onConfirm();
    };
    // Built where it is shown, so that its styles and fonts are resolved
    // once; dragging the dialog moves the application window.
    auto* card = new ConfirmCard(confirm, route);
    auto* area = new MyDragToMoveArea(card, route);
    const double maxW = options.maxWidth.value_or(368);
    card->setMaximumWidth(qRound(maxW));
    if (!options.maxWidth) card->setMaximumHeight(756);
    auto* column = columnLayout(card, {24, 24, 24, 24}, 16);
    auto* titleLabel = new QLabel(title, card);
    titleLabel->setObjectName(QStringLiteral("confirmTitle"));
    titleLabel->setWordWrap(true);
    titleLabel->setFont(theme::font(options.titleSize.value_or(24), 600));
    titleLabel->setStyleSheet(QStringLiteral("color:#FFFFFF;background:transparent;border:none;"));
    column->addWidget(titleLabel);
    if (options.contentWidget) {
      column->addWidget(options.contentWidget);
    } else if (options.content) {
      auto* body = new QLabel(*options.content, card);
      body->setObjectName(QStringLiteral("confirmContent"));
      body->setWordWrap(true);
      QFont f = theme::font(14);
      f.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
      body->setFont(f);
      // Line height needs rich text, so the content is escaped first: a "<" in it shows as typed
      // instead of starting a tag.
      body->setText(QStringLiteral("<div style=\"line-height:150%\">%1</div>").arg(options.content->toHtmlEscaped()));
      body->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.86);background:transparent;border:none;"));
      // A wrapping label asks only for a narrow width, so a long question
      // would wrap in a card no wider than its title: it takes the card's
      // full width before it wraps.
      const int inner = qRound(maxW) - 48;
      // Measured on the plain text, not the markup. With 320 available, a text 200.3 wide asks for
      // 202 and stays on one line; one 900 wide asks for 320 and wraps. The extra pixel is slack
      // against rounding.
      body->setMinimumWidth(std::min(inner, qCeil(QFontMetricsF(f).horizontalAdvance(*options.content)) + 1));
      column->addWidget(body);
    }
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    auto* cancel = makeStandardButton(options.cancelText.value_or(QStringLiteral("再想想")), card, 15);
    cancel->setObjectName(QStringLiteral("confirmCancel"));
    cancel->setFixedHeight(40);
    auto* ok = makeFilledButton(options.confirmText.value_or(QStringLiteral("确定")), card, 15);
    ok->setObjectName(QStringLiteral("confirmOk"));
    ok->setFixedHeight(38);
    QObject::connect(cancel, &QPushButton::clicked, card, [r] {
      if (r) r->pop();
    });
    QObject::connect(ok, &QPushButton::clicked, card, confirm);
    actions->addWidget(cancel, 1);
    actions->addWidget(ok, 1);
    column->addLayout(actions);
    // The filter belongs to the route, as the card does, so its plain pointer to the card serves
    // for as long as the route takes keys.
    route->installEventFilter(new EnterFilter(card, route));
    return area;
  }, dialogOptions);
  // Drops the value, so confirming and cancelling look the same to whoever waits on the future.
  return future.then([](std::optional<QVariant>) {});
}

}  // namespace zv
