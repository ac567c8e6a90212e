/*
 * Builds the shared card for database problems and shows it as a modal dialog. The constructor
 * sets up a scrolling column and a row for buttons, and the add methods append to one or the other
 * in call order. Buttons only run the callback they were given; closing the dialog is up to that
 * callback, which usually needs the route that showDatabaseDialog() passes to the builder. The
 * corner button lies outside the layouts and is positioned on each resize.
 */
#include "page/component/database_dialogs/database_problem_dialog.h"

#include "constants/theme.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/dialog/dialog_action_sized.h"
#include "page/component/dialog/dialog_route.h"

#include "page/component/common/box_layouts.h"
#include "service/app_restart.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zv {

namespace {

// Half opacity, full while hovered.
class CornerCloseButton : public QPushButton {
 public:
  explicit CornerCloseButton(QWidget* parent) : QPushButton(QStringLiteral("✕"), parent) {
    setObjectName(QStringLiteral("databaseDialogClose"));
    setFixedSize(40, 40);
    setCursor(Qt::PointingHandCursor);
    setFont(theme::font(14));
    setStyleSheet(QStringLiteral("QPushButton{color:#FFFFFF;background:transparent;border:none;}"));
    // A style sheet has no opacity for a widget, so an effect dims the glyph; the hover handlers
    // change its value.
    effect_ = new QGraphicsOpacityEffect(this);
    effect_->setOpacity(0.5);
    setGraphicsEffect(effect_);
  }

 protected:
  void enterEvent(QEnterEvent* e) override {
    effect_->setOpacity(1.0);
    QPushButton::enterEvent(e);
  }
  void leaveEvent(QEvent* e) override {
    effect_->setOpacity(0.5);
    QPushButton::leaveEvent(e);
  }

 private:
  QGraphicsOpacityEffect* effect_;
};

// Made without a parent; the layout it is added to gives it one. The colour is style sheet text,
// so it may be "#FFFFFF" or an rgba() form.
QLabel* label(const QString& text, int size, int weight, const QString& color = QStringLiteral("#FFFFFF")) {
  auto* l = new QLabel(text);
  l->setWordWrap(true);
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  l->setFont(theme::font(size, weight));
  l->setStyleSheet(QStringLiteral("color:%1;background:transparent;border:none;").arg(color));
  return l;
}

}  // namespace

DatabaseDialogCard::DatabaseDialogCard(const QString& title, bool closeButton, std::function<void()> onClose) {
  setObjectName(QStringLiteral("DatabaseDialogCard"));
  setMaximumWidth(560);
  setMinimumWidth(480);
  // The id selector keeps the border and fill on the card itself; a bare rule would also reach the
  // child widgets.
  setStyleSheet(QStringLiteral("#DatabaseDialogCard{background:#272729;border:1px solid #3B3B3B;border-radius:8px;}"));
  auto* outer = columnLayout(this, {24, 24, 24, 24}, 16);
  if (!title.isEmpty()) outer->addWidget(label(title, 20, 600));

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  auto* body = new QWidget;
  body->setStyleSheet(QStringLiteral("background:transparent;"));
  content_ = columnLayout(body, {0, 0, 0, 0}, 12);
  // QScrollArea wants the widget's layout in place before setWidget, so the column is made first.
  scroll->setWidget(body);
  // The size hint follows the content, so a short message gives a low card and a long one can
  // scroll.
  scroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
  outer->addWidget(scroll, 1);

  actions_ = new QHBoxLayout;
  actions_->setSpacing(8);
  // The leading stretch pushes the buttons to the right edge; later ones are appended after it.
  actions_->addStretch(1);
  outer->addLayout(actions_);

  if (closeButton) {
    // Created after the scroll area, so it is stacked above it where they overlap.
    close_ = new CornerCloseButton(this);
    connect(close_, &QPushButton::clicked, this, [onClose] {
      if (onClose) onClose();
    });
  }
}

void DatabaseDialogCard::addHeading(const QString& text) { content_->addWidget(label(text, 20, 600)); }

void DatabaseDialogCard::addText(const QString& text, int pointSize, bool bold) {
  content_->addWidget(label(text, pointSize, bold ? 700 : 400, QStringLiteral("rgba(255,255,255,0.86)")));
}

void DatabaseDialogCard::addBox(const QString& title, const QString& text, const QColor& fill, const QColor& border) {
  auto* box = new QFrame;
  box->setObjectName(QStringLiteral("databaseDialogBox"));
  // HexArgb puts alpha first, the order style sheets read: QColor(0, 0xE6, 0x4B, 0x1F) becomes
  // "#1f00e64b". Plain name() would drop the alpha and give an opaque box.
  box->setStyleSheet(QStringLiteral("#databaseDialogBox{background:%1;border:1px solid %2;border-radius:6px;}")
                         .arg(fill.name(QColor::HexArgb), border.name(QColor::HexArgb)));
  auto* column = columnLayout(box, {12, 10, 12, 10}, 6);
  if (!title.isEmpty()) column->addWidget(label(title, 13, 600));
  column->addWidget(label(text, 13, 400, QStringLiteral("rgba(255,255,255,0.86)")));
  content_->addWidget(box);
}

void DatabaseDialogCard::addWidget(QWidget* widget) { content_->addWidget(widget); }

QPushButton* DatabaseDialogCard::addAction(const QString& text, bool primary, std::function<void()> onClick,
                                           const QColor& textColor) {
  QPushButton* b = primary ? makeFilledButton(text, nullptr, 15) : makeStandardButton(text, nullptr, 15);
  // The default colour is invalid and leaves the button's look alone. A given one is appended to
  // the existing sheet, since replacing the sheet would lose the rest of the styling.
  if (textColor.isValid()) {
    b->setStyleSheet(b->styleSheet() + QStringLiteral("QPushButton{color:%1;}").arg(textColor.name()));
  }
  connect(b, &QPushButton::clicked, this, [onClick] {
    if (onClick) onClick();
  });
  actions_->addWidget(dialogActionSized(b));
  return b;
}

void DatabaseDialogCard::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // 15 beyond the content's top and right edges (content inset 24).
  if (close_) close_->move(width() - 24 + 15 - close_->width(), 24 - 15);
}

QFuture<std::optional<QVariant>> showDatabaseDialog(QWidget* context,
                                                    const std::function<DatabaseDialogCard*(DialogRoute*)>& build) {
  DialogOptions options;
  // Outside clicks and Escape are both turned off, so the user has to answer through the card.
  options.barrierDismissible = false;
  options.dismissWithEsc = false;
  return showMyDialog(context, [&](DialogRoute* route) -> QWidget* { return build(route); }, options);
}

void exitApplicationNow() { exitApp(); }

}  // namespace zv

#include "moc_database_problem_dialog.cpp"
