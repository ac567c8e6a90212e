/*
 * Shows a card with one row per setting and hands the chosen set to the caller on confirm. The
 * rows, the confirm button and its handler work on one shared settings object: a row writes its
 * flag there, then calls back so the button is enabled only while some flag is set. Confirming
 * closes the route first and then calls onConfirm with a copy; cancelling only closes it.
 */
#include "page/portrait_matting/pm_sync_settings_dialog.h"

#include "constants/theme.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/dialog/dialog_route.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace zv {

namespace {

// A row that toggles its option wherever it is clicked; the box only shows.
class PmSyncOptionRow : public QFrame {
 public:
  // The row doesn't own `option`: it reads the starting value from it and writes each toggle back,
  // so the pointer must outlive the row.
  PmSyncOptionRow(const QString& label, bool* option, std::function<void()> changed, QWidget* parent)
      : QFrame(parent), option_(option), changed_(std::move(changed)) {
    // The :hover rule below needs the repaint on enter and leave that this attribute brings.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("pmSyncOption"));
    setStyleSheet(QStringLiteral("#pmSyncOption { border-radius: 4px; }"
                                 "#pmSyncOption:hover { background: rgba(255,255,255,12); }"));
    auto* row = rowLayout(this, {6, 6, 6, 6}, 8);
    box_ = new QCheckBox(this);
    box_->setFixedSize(16, 16);
    // Clicks on the box fall through to the row. Handled by the box itself, they would flip the
    // tick without changing *option_; having no focus keeps the space key from doing the same.
    box_->setAttribute(Qt::WA_TransparentForMouseEvents);
    box_->setFocusPolicy(Qt::NoFocus);
    auto* text = new QLabel(label, this);
    text->setFont(theme::font(12));
    text->setStyleSheet(QStringLiteral("color: white;"));
    row->addWidget(box_);
    row->addWidget(text, 1);
    box_->setChecked(*option_);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // A press that is dragged off the row before the release changes nothing.
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
    *option_ = !*option_;
    box_->setChecked(*option_);
    // Runs after the flag is written, because the callback reads it.
    changed_();
  }

 private:
  bool* option_;
  std::function<void()> changed_;
  QCheckBox* box_;
};

}  // namespace

QFuture<void> showPmSyncSettingsDialog(QWidget* context, int others,
                                       std::function<void(PmSyncMattingSettings)> onConfirm) {
  // Shared because the rows hold bare pointers into it; the refresh callback stored in each row
  // keeps it alive as long as that row.
  auto state = std::make_shared<PmSyncMattingSettings>();
  DialogOptions options;
  auto future = showMyDialog(context, [&](DialogRoute* route) -> QWidget* {
    QPointer<DialogRoute> r(route);
    auto* card = new QFrame(route);
    card->setObjectName(QStringLiteral("pmSyncDialog"));
    card->setStyleSheet(QStringLiteral("#pmSyncDialog { background: #2B2B2B; border: 1px solid rgba(255,255,255,20);"
                                       " border-radius: 8px; }"));
    card->setFixedWidth(360);
    auto* column = columnLayout(card, {24, 24, 24, 24}, 0);
    auto* title = new QLabel(QStringLiteral("同步设置"), card);
    title->setFont(theme::font(20, 600));
    title->setStyleSheet(QStringLiteral("color: white;"));
    column->addWidget(title);
    column->addSpacing(16);
    auto* line = new QLabel(card);
    line->setObjectName(QStringLiteral("pmSyncCount"));
    line->setFont(theme::font(12));
    line->setStyleSheet(QStringLiteral("color: rgba(255,255,255,150);"));
    line->setText(QStringLiteral("将当前照片的设置同步到其余 <span style=\"color:#00E64B;font-weight:600\">%1</span> 张照片")
                      .arg(others));
    column->addWidget(line);
    column->addSpacing(20);
    // Created before the rows, since the refresh callback they receive captures this pointer.
    auto* ok = makeFilledButton(QStringLiteral("立即同步"), nullptr, 14);
    ok->setObjectName(QStringLiteral("pmSyncConfirm"));
    const auto refresh = [ok, state] { ok->setEnabled(state->any()); };
    const struct {
      const char* label;
      bool* option;
    } rows[] = {{"背景", &state->background},
                {"人物位置与缩放", &state->subjectLayout},
                {"边缘调整", &state->edgeAdjust},
                {"证件照裁切", &state->idPhotoCrop}};
    // The bound must match the number of entries in `rows`.
    for (int i = 0; i < 4; ++i) {
      if (i > 0) column->addSpacing(8);
      column->addWidget(new PmSyncOptionRow(QString::fromUtf8(rows[i].label), rows[i].option, refresh, card));
    }
    column->addSpacing(24);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    auto* cancel = makeStandardButton(QStringLiteral("取消"), nullptr, 14);
    cancel->setObjectName(QStringLiteral("pmSyncCancel"));
    cancel->setFixedHeight(38);
    ok->setFixedHeight(38);
    actions->addWidget(cancel, 1);
    actions->addWidget(ok, 1);
    column->addLayout(actions);
    QObject::connect(cancel, &QPushButton::clicked, card, [r] {
      if (r) r->pop();
    });
    QObject::connect(ok, &QPushButton::clicked, card, [r, state, onConfirm] {
      // Once the route is popped, a second click can't confirm again.
      if (!r || r->isPopped() || !state->any()) return;
      r->pop(QVariant(true));
      if (onConfirm) onConfirm(*state);
    });
    refresh();
    return card;
  }, options);
  // The dialog's result is dropped, so only onConfirm tells a confirm from a cancel.
  return future.then([](std::optional<QVariant>) {});
}

}  // namespace zv
