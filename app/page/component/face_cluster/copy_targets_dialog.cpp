/*
 * Builds a list of tickable targets and returns the ticked ids in the order they were ticked. The
 * dialog's ticked_ list is the single source of truth: a row press, "全选" and "清空" change it and
 * then call redraw(), which pushes the state out to the rows, the count and the copy button. Rows
 * never tick themselves; they only report a press. Confirming closes first and then runs the copy
 * callback, on values saved before the close.
 */
#include "page/component/face_cluster/copy_targets_dialog.h"

#include "constants/theme.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/face_cluster/fc_dialog_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace zv {

namespace {

// One target: a tick box and the name; a click anywhere toggles it.
class TargetRow : public QWidget {
 public:
  TargetRow(QString name, std::function<void()> onPress) : name_(std::move(name)), on_press_(std::move(onPress)) {
    // This is the 50 per target that listHeightFor() counts with, so the two must change together.
    setFixedHeight(50);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the row when the pointer enters or leaves; without it the underMouse() tint
    // in paintEvent() could go stale.
    setAttribute(Qt::WA_Hover);
  }
  // Called from the dialog's redraw(), not from the row's own mouse handler, so the drawing can't
  // drift from ticked_ in the dialog.
  void setTicked(bool on) {
    ticked_ = on;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (ticked_) {
      p.fillRect(rect(), theme::withOpacity(theme::kAccentGreen, 0.14));
    } else if (underMouse()) {
      p.fillRect(rect(), theme::white(0.05));
    }
    // Centred vertically: in a row 50 high the 18 px box starts at y = 16.
    const QRectF box(12, (height() - 18) / 2.0, 18, 18);
    p.setPen(QPen(ticked_ ? theme::kAccentGreen : theme::white(0.5), 1));
    p.setBrush(ticked_ ? QBrush(theme::kAccentGreen) : Qt::NoBrush);
    p.drawRoundedRect(box, 4, 4);
    if (ticked_) {
      p.setPen(QPen(Qt::black, 2));
      p.drawPolyline(QList<QPointF>{box.topLeft() + QPointF(4, 9), box.topLeft() + QPointF(8, 13),
                                    box.topLeft() + QPointF(14, 5)});
    }
    p.setPen(Qt::white);
    p.setFont(theme::font(13, ticked_ ? 600 : 400));
    // Text starts 12 px right of the box (12 + 18 + 12 = 42), and taking 54 off the width leaves
    // 12 px free at the right edge. A row 380 wide gives the name 326 px before it is elided.
    const QRectF text(42, 0, width() - 54, height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(name_, Qt::ElideRight, int(text.width())));
    p.setPen(QPen(theme::white(0.08), 1));
    // The half pixel centres the 1 px line on the last pixel row (y = 49.5), which keeps it sharp
    // under antialiasing.
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
  }
  // Acts on release inside the row, so a press dragged off the row and let go there changes
  // nothing.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && on_press_) on_press_();
  }

 private:
  QString name_;
  bool ticked_ = false;
  std::function<void()> on_press_;
};

QPushButton* link(const QString& text) {
  auto* b = new QPushButton(text);
  b->setFlat(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QPushButton{color:%1;border:none;background:transparent;font-size:12px;}")
                       .arg(theme::kAccentGreen.name()));
  return b;
}

}  // namespace

// One target gives 114, raised to 200; three give 214; seven give 414, cut to 380, and the rest is
// reached by scrolling.
int CopyTargetsDialog::listHeightFor(int targets) { return std::clamp(targets * 50 + 64, 200, 380); }

CopyTargetsDialog::CopyTargetsDialog(CopyTargetsTexts texts, QList<CopyTarget> targets,
                                     std::function<void(QList<qint64>)> onCopy, std::function<void()> close,
                                     QWidget* parent)
    : QWidget(parent), targets_(std::move(targets)), on_copy_(std::move(onCopy)), close_(std::move(close)) {
  setObjectName(QStringLiteral("copyTargetsDialog"));
  auto* column = columnLayout(this, {20, 16, 20, 16}, 10);
  auto* intro = new QLabel(texts.intro);
  intro->setWordWrap(true);
  intro->setStyleSheet(QStringLiteral("color:white;font-size:13px;"));
  column->addWidget(intro);
  auto* head = new QHBoxLayout;
  head->setSpacing(10);
  head->addWidget(fcSectionLabel(texts.header));
  count_ = new QLabel;
  count_->setObjectName(QStringLiteral("fcCopyCount"));
  head->addWidget(count_);
  head->addStretch();
  auto* all = link(QStringLiteral("全选"));
  auto* none = link(QStringLiteral("清空"));
  head->addWidget(all);
  head->addWidget(none);
  column->addLayout(head);
  connect(all, &QPushButton::clicked, this, &CopyTargetsDialog::tickAll);
  connect(none, &QPushButton::clicked, this, &CopyTargetsDialog::clearTicks);

  auto* host = new QWidget;
  auto* list = columnLayout(host, {0, 0, 0, 0}, 0);
  for (const CopyTarget& t : targets_) {
    // The row's callback takes the id by value, so it doesn't depend on the loop's reference.
    const qint64 id = t.id;
    auto* row = new TargetRow(t.name, [this, id] { toggle(id); });
    row->setObjectName(QStringLiteral("fcCopyTarget_%1").arg(id));
    list->addWidget(row);
    rows_.append({id, row});
  }
  // Takes up the spare height when the rows don't fill the list, so that they stay at the top at
  // their fixed height.
  list->addStretch();
  QScrollArea* scroll = fcScrolled(host);
  scroll->setFixedHeight(listHeightFor(int(targets_.size())));
  column->addWidget(scroll);

  copy_ = fcDialogActions(column, QStringLiteral("复制"), close_);
  copy_->setObjectName(QStringLiteral("fcCopyConfirm"));
  connect(copy_, &QPushButton::clicked, this, [this] {
    if (ticked_.isEmpty()) return;
    // Closing may destroy this dialog along with its members, so the callback and the ids are
    // copied to locals first and no member is touched after close_().
    const auto copy = on_copy_;
    const QList<qint64> ids = ticked_;
    if (close_) close_();
    if (copy) copy(ids);
  });
  // Sets the starting state of zero ticked and copying disabled. It must come last, because
  // redraw() uses count_, copy_ and rows_.
  redraw();
}

void CopyTargetsDialog::toggle(qint64 id) {
  // removeOne() returns false when the id was not ticked, and then it is appended. Unticking and
  // reticking therefore moves an id to the end: 3, 1 becomes 1, 3 after two toggles of 3.
  if (!ticked_.removeOne(id)) ticked_ << id;
  redraw();
}

void CopyTargetsDialog::tickAll() {
  for (const CopyTarget& t : targets_) {
    // Ids already ticked keep their place and the others follow in target order: with 3 ticked out
    // of 1, 2, 3 the result is 3, 1, 2.
    if (!ticked_.contains(t.id)) ticked_ << t.id;
  }
  redraw();
}

void CopyTargetsDialog::clearTicks() {
  ticked_.clear();
  redraw();
}

void CopyTargetsDialog::redraw() {
  const qsizetype n = ticked_.size();
  count_->setText(QStringLiteral("已选 %1 个").arg(n));
  count_->setStyleSheet(n > 0 ? QStringLiteral("color:%1;font-weight:600;font-size:12px;").arg(theme::kAccentGreen.name())
                              : QStringLiteral("color:%1;font-size:12px;").arg(theme::kValueText.name()));
  // The cast holds because the constructor puts nothing but TargetRow objects into rows_; the
  // header can only name them as QWidget, since the type is local to this file.
  for (const auto& [id, row] : rows_) static_cast<TargetRow*>(row)->setTicked(ticked_.contains(id));
  copy_->setEnabled(n > 0);
}

void showCopyTargetsDialog(QWidget* context, const CopyTargetsTexts& texts, const QList<CopyTarget>& targets,
                           std::function<void(QList<qint64>)> onCopy) {
  // Captures copies, so the builder doesn't depend on the caller's references when it runs.
  showMyDialog(context, [texts, targets, onCopy](DialogRoute* route) -> QWidget* {
    CommonDialogConfig config;
    config.title = texts.title;
    config.maxWidth = 420;
    return new CommonDialog(config, new CopyTargetsDialog(texts, targets, onCopy, fcRouteCloser(route)));
  });
}

}  // namespace zv

#include "moc_copy_targets_dialog.cpp"
