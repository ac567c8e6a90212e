/*
 * Lets the user tick scenes and passes their ids on in ticking order. The body keeps the choice in
 * chosen_, and each change ends in refresh(), which updates the count, the copy button and the
 * rows and then emits chosenChanged(). The body knows nothing of routes: showCopyToScenesDialog()
 * connects its two action buttons, popping the route and, for a copy, calling back afterwards.
 */
#include "page/component/face_cluster/copy_to_scenes_dialog.h"

#include "constants/theme.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_route.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace zv {

namespace {

QPushButton* link(const QString& text) {
  auto* b = new QPushButton(text);
  b->setFlat(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QPushButton{color:#00E64B;border:none;background:transparent;font-size:12px;}"));
  return b;
}

// One target: a check box mirroring the choice and the name; a click
// anywhere on the row toggles.
class TargetRow : public QWidget {
 public:
  // on_toggle_ is called without a null check, so a row must be given a callable one.
  TargetRow(const fc::FcSceneClusterRow& row, std::function<void()> onToggle)
      : on_toggle_(std::move(onToggle)) {
    // refresh() finds the row again by this name, so the pattern must be the same in both places.
    setObjectName(QStringLiteral("copyTarget_%1").arg(row.cluster.id));
    setCursor(Qt::PointingHandCursor);
    // A plain QWidget subclass doesn't paint a style sheet background without this attribute, and
    // the tint from setChosen() would not show.
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(40);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(10, 0, 10, 0);
    box_ = new QCheckBox(this);
    // Lets clicks on the box fall through to the row. Otherwise the box would flip its own check
    // mark without chosen_ learning of it.
    box_->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(box_);
    auto* name = new QLabel(this);
    // The row's style sheet has no selector and so reaches its children; the transparent
    // background here keeps the label from painting the tint a second time.
    name->setStyleSheet(QStringLiteral("color:white;font-size:13px;background:transparent;"));
    // Shortened once, to a fixed 280 px; a later resize does not compute it again.
    name->setText(name->fontMetrics().elidedText(row.cluster.name, Qt::ElideRight, 280));
    h->addWidget(name, 1);
  }
  void setChosen(bool on) {
    box_->setChecked(on);
    setStyleSheet(on ? QStringLiteral("background:rgba(0,230,75,0.15);border-radius:6px;") : QString());
  }

 protected:
  // The release must fall inside the row, so dragging off it before letting go cancels the click.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) on_toggle_();
  }

 private:
  QCheckBox* box_;
  std::function<void()> on_toggle_;
};

}  // namespace

// One target comes to 114 and is raised to 200, six give 364, and seven come to 414 and are cut to
// 380.
int CopyToScenesBody::listHeight(int targets) { return std::clamp(50 * targets + 64, 200, 380); }

CopyToScenesBody::CopyToScenesBody(const QList<fc::FcSceneClusterRow>& targets, QWidget* parent)
    : QWidget(parent), targets_(targets) {
  setObjectName(QStringLiteral("copyToScenesBody"));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(20, 12, 20, 16);
  v->setSpacing(10);
  auto* note = new QLabel(QStringLiteral("勾选一个或多个场景，当前选中的照片将同时加入这些场景（已存在的关联不会重复添加）。"));
  note->setWordWrap(true);
  note->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.7);font-size:12px;"));
  v->addWidget(note);
  auto* header = new QHBoxLayout;
  auto* title = new QLabel(QStringLiteral("目的场景"));
  title->setStyleSheet(QStringLiteral("color:white;font-size:13px;font-weight:500;"));
  header->addWidget(title);
  count_ = new QLabel;
  count_->setObjectName(QStringLiteral("copyChosenCount"));
  header->addWidget(count_);
  header->addStretch();
  auto* all = link(QStringLiteral("全选"));
  all->setObjectName(QStringLiteral("copyChooseAll"));
  auto* none = link(QStringLiteral("清空"));
  none->setObjectName(QStringLiteral("copyChooseNone"));
  header->addWidget(all);
  header->addWidget(none);
  v->addLayout(header);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setFixedHeight(listHeight(int(targets.size())));
  scroll->setStyleSheet(QStringLiteral("QScrollArea,QScrollArea>QWidget>QWidget{background:transparent;}"));
  list_ = new QWidget;
  auto* rows = new QVBoxLayout(list_);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(4);
  for (const fc::FcSceneClusterRow& row : targets) {
    // Copied by value into the row's callback, which runs long after the loop has ended.
    const qint64 id = row.cluster.id;
    rows->addWidget(new TargetRow(row, [this, id] { toggle(id); }));
  }
  // Keeps a short list at the top of the scroll area.
  rows->addStretch();
  scroll->setWidget(list_);
  v->addWidget(scroll);
  auto* actions = new QHBoxLayout;
  actions->addStretch();
  // Neither this button nor copy_ is connected in the body; whoever hosts it does that through
  // cancelButton() and copyButton().
  cancel_ = makeStandardButton(QStringLiteral("取消"), this);
  copy_ = makeFilledButton(QStringLiteral("复制"), this);
  copy_->setObjectName(QStringLiteral("copyConfirm"));
  actions->addWidget(cancel_);
  actions->addWidget(copy_);
  v->addLayout(actions);
  connect(all, &QPushButton::clicked, this, &CopyToScenesBody::chooseAll);
  connect(none, &QPushButton::clicked, this, &CopyToScenesBody::chooseNone);
  // Brings the label, button and rows in line with the empty choice. It needs count_, copy_ and
  // list_ to exist, and the signal it emits here comes before a caller could have connected.
  refresh();
}

void CopyToScenesBody::toggle(qint64 id) {
  // An id not yet chosen isn't removed, so it is appended; one ticked again after unticking goes
  // to the end.
  if (!chosen_.removeOne(id)) chosen_ << id;
  refresh();
}

void CopyToScenesBody::chooseAll() {
  for (const fc::FcSceneClusterRow& row : targets_) {
    // Skipping ids already chosen avoids duplicates and keeps their order: 2 chosen out of 1, 2, 3
    // becomes 2, 1, 3.
    if (!chosen_.contains(row.cluster.id)) chosen_ << row.cluster.id;
  }
  refresh();
}

void CopyToScenesBody::chooseNone() {
  chosen_.clear();
  refresh();
}

void CopyToScenesBody::refresh() {
  count_->setText(QStringLiteral("已选 %1 个").arg(chosen_.size()));
  count_->setStyleSheet(chosen_.isEmpty() ? QStringLiteral("color:#A1A7A8;font-size:12px;")
                                          : QStringLiteral("color:#00E64B;font-size:12px;"));
  // A disabled button emits no clicked(), so a click can't lead to a copy with an empty list.
  copy_->setEnabled(!chosen_.isEmpty());
  for (const fc::FcSceneClusterRow& row : targets_) {
    // Looks the row up by object name under list_; the cast relies on that name being given to
    // TargetRow objects alone.
    if (auto* r = list_->findChild<QWidget*>(QStringLiteral("copyTarget_%1").arg(row.cluster.id)))
      static_cast<TargetRow*>(r)->setChosen(chosen_.contains(row.cluster.id));
  }
  // Emitted last, so listeners find the label, the button and the rows already matching chosen().
  emit chosenChanged();
}

void showCopyToScenesDialog(QWidget* context, const QList<fc::FcSceneClusterRow>& targets,
                            std::function<void(QList<qint64>)> onCopy) {
  showMyDialog(context, [targets, onCopy](DialogRoute* route) {
    auto* body = new CopyToScenesBody(targets);
    // Turns null once the route is destroyed, so a click arriving after that pops nothing.
    QPointer<DialogRoute> r(route);
    QObject::connect(body->cancelButton(), &QPushButton::clicked, route, [r] {
      if (r) r->pop();
    });
    QObject::connect(body->copyButton(), &QPushButton::clicked, route, [r, body, onCopy] {
      // Taken before the pop, because closing the route may destroy the body that owns the list.
      const QList<qint64> ids = body->chosen();
      if (r) r->pop();
      if (onCopy) onCopy(ids);
    });
    CommonDialogConfig config;
    config.maxWidth = 420;
    config.title = QStringLiteral("复制到场景");
    return new CommonDialog(config, body);
  });
}

}  // namespace zv
