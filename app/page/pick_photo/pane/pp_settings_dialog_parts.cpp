/*
 * Builds the styled widgets the settings dialogs are put together from, and one complete small
 * dialog, the text prompt. The builders return widgets parented to what the caller passes, so Qt's
 * parent ownership frees them. The prompt combines several of these pieces: its accept button
 * comes from ppFilledButton and its frame from ppSettingsDialogFrame. Its child widgets get names
 * derived from one object name, by which other code can find them.
 */
#include "page/pick_photo/pane/pp_settings_dialog_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "page/component/common/box_layouts.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/view_util.h"

namespace zv {

// The close callback must hold a callable, since it is called without a test and an empty
// std::function throws. An empty tip list leaves out the help mark, and a null extra widget is
// skipped.
QWidget* ppSettingsHeader(QWidget* parent, const QString& title, const QStringList& tipLines,
                          std::function<void()> onClose, QWidget* extra) {
  auto* bar = new QFrame(parent);
  bar->setObjectName(QStringLiteral("ppSettingsHeader"));
  bar->setFixedHeight(50);
  bar->setStyleSheet(QStringLiteral("#ppSettingsHeader{background:rgba(255,255,255,0.03);}"));
  auto* row = rowLayout(bar, {20, 0, 0, 0}, 8);
  row->addWidget(ppSettingsLabel(title, bar, 16, 600));
  if (!tipLines.isEmpty()) {
    auto* help = ppSettingsLabel(QStringLiteral("?"), bar, 12, 600);
    help->setObjectName(QStringLiteral("ppSettingsHelp"));
    help->setFixedSize(18, 18);
    help->setAlignment(Qt::AlignCenter);
    help->setStyleSheet(QStringLiteral("color:white;border:1px solid white;border-radius:9px;font-size:12px;"));
    help->setToolTip(tipLines.join(QLatin1Char('\n')));
    row->addWidget(help);
  }
  row->addStretch(1);
  if (extra) row->addWidget(extra);
  auto* close = new QPushButton(QStringLiteral("✕"), bar);
  close->setObjectName(QStringLiteral("ppSettingsClose"));
  close->setFixedSize(50, 50);
  close->setCursor(Qt::PointingHandCursor);
  close->setStyleSheet(QStringLiteral("QPushButton{color:rgba(255,255,255,0.5);background:transparent;border:none;"
                                      "font-size:16px;}QPushButton:hover{color:white;}"));
  // The header is the connection's context, so the callback cannot run after the header is gone.
  QObject::connect(close, &QPushButton::clicked, bar, [onClose = std::move(onClose)] { onClose(); });
  row->addWidget(close);
  return bar;
}

// Size is in pixels and weight is the style sheet's number, as in 16 and 600 for a header title.
// The colour goes into the style sheet as text, so any notation Qt style sheets accept will do.
QLabel* ppSettingsLabel(const QString& text, QWidget* parent, int pixelSize, int weight, const QString& colour) {
  auto* label = new QLabel(text, parent);
  label->setStyleSheet(QStringLiteral("color:%1;font-size:%2px;font-weight:%3;background:transparent;")
                           .arg(colour)
                           .arg(pixelSize)
                           .arg(weight));
  return label;
}

QPushButton* ppFilledButton(const QString& text, QWidget* parent, int height) {
  auto* b = new QPushButton(text, parent);
  b->setFixedHeight(height);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QPushButton{background:#00E64B;color:black;border:none;border-radius:4px;"
                                  "font-weight:600;padding:0 14px;}QPushButton:hover{background:#33EB6F;}"));
  return b;
}

QPushButton* ppGreenTextButton(const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setFlat(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QPushButton{color:#00E64B;background:transparent;border:none;padding:2px 4px;}"));
  return b;
}

// The loop takes item 0 until takeAt() returns null, so an empty layout is fine.
void ppClearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Hiding and detaching take the widget off the screen and out of its parent's child searches
      // now, while deleteLater() postpones the deletion. That matters when the refill is started
      // by a signal from one of these very widgets.
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    // takeAt() hands the item over to the caller, and deleting the item does not delete its
    // widget.
    delete item;
  }
}

CommonDialog* ppSettingsDialogFrame(const CommonDialogConfig& config, QWidget* body) {
  auto* dialog = new CommonDialog(config, body);
  dialog->surface()->setGraphicsEffect(nullptr);
  return dialog;
}

// Resizable makes the content follow the width of the view. Both the viewport and the content stop
// filling their background, so the dialog's colour shows through.
QScrollArea* ppSettingsScroll(QWidget* content, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setWidget(content);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  scroll->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  return scroll;
}

void ppSettingsInfo(QWidget* context, const QString& text, InfoBarSeverity severity) {
  InfoBarOptions o;
  o.content = text;
  o.severity = severity;
  // The bar is tied to the window and not to the given widget, which may be about to close. With a
  // null context the option keeps its default.
  if (context) o.context = QPointer<QWidget>(context->window());
  ViewUtil::showInfoBar(o);
}

// The body is built inside the callback because the route it has to close exists only then. The
// future finishes when the prompt closes, whether accepted or cancelled, so the text reaches the
// caller through the accept callbacks alone.
QFuture<void> ppShowTextPrompt(QWidget* context, PpTextPrompt prompt) {
  auto future = showMyDialog(context, [prompt](DialogRoute* route) -> QWidget* {
    auto* body = new QWidget;
    body->setObjectName(prompt.objectName);
    auto* column = columnLayout(body, {20, 16, 20, 20}, 20);
    PpTextBoxOptions o;
    o.autofocus = true;
    o.height = 40;
    o.maxLength = prompt.maxLength;
    PpSettingsTextBox* box = PpSettingsTextBoxStyle::textBox(body, prompt.initial, prompt.placeholder, o);
    box->edit()->setObjectName(prompt.objectName + QStringLiteral("Field"));
    column->addWidget(box);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("取消"), body);
    cancel->setObjectName(prompt.objectName + QStringLiteral("Cancel"));
    cancel->setFixedHeight(36);
    cancel->setStyleSheet(QStringLiteral("QPushButton{color:white;background:rgba(255,255,255,0.1);border:none;"
                                         "border-radius:4px;padding:0 18px;}"));
    QPushButton* accept = ppFilledButton(prompt.acceptText, body);
    accept->setObjectName(prompt.objectName + QStringLiteral("Accept"));
    row->addWidget(cancel);
    row->addWidget(accept);
    column->addLayout(row);
    // Guarded, because an accept that decides later may call close after the prompt has already
    // gone.
    QPointer<DialogRoute> r(route);
    QObject::connect(cancel, &QPushButton::clicked, body, [r] {
      if (r) r->pop();
    });
    // onAcceptLater wins when both callbacks are set; otherwise onAccept must be set. A false from
    // onAccept keeps the prompt open with its text, which is how a blank name can be refused.
    const auto run = [r, box, onAccept = prompt.onAccept, later = prompt.onAcceptLater] {
      if (later) {
        later(box->text(), [r] {
          if (r) r->pop();
        });
        return;
      }
      if (onAccept(box->text()) && r) r->pop();
    };
    QObject::connect(accept, &QPushButton::clicked, body, run);
    // Return in the box runs the same code as the accept button.
    QObject::connect(box->edit(), &QLineEdit::returnPressed, body, run);
    CommonDialogConfig config;
    config.maxWidth = prompt.maxWidth;
    config.maxHeight = 300;
    config.title = prompt.title;
    config.showCloseButton = false;
    return ppSettingsDialogFrame(config, body);
  });
  return future.then([](std::optional<QVariant>) {});
}

}  // namespace zv
