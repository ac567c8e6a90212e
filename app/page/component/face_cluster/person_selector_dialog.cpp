#include "page/component/face_cluster/person_selector_dialog.h"

#include "constants/theme.h"
#include "page/component/common/box_layouts.h"
#include "page/component/face_cluster/fc_dialog_parts.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/controls/painted_overlay.h"
#include "page/component/face_cluster/face_box_avatar.h"
#include "page/component/feedback/view_util.h"
#include "page/component/progress/progress_ring.h"
#include "utils/data_errors.h"

#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zv {

using fc::ClusterModel;

namespace {

constexpr int kColumns = 6;
constexpr int kSelectorGap = 15;
constexpr int kCellWidth = 145;
constexpr int kCellHeight = int(kCellWidth / 0.84);

QString personLabel(const ClusterModel& c) {
  return c.name && !c.name->isEmpty() ? *c.name : QStringLiteral("人物%1").arg(c.id);
}

// One person: the avatar, a check circle at the top right, the photo count
// at the bottom right and the name below.
class PersonCell : public QWidget {
 public:
  PersonCell(const ClusterModel& person, bool selected, std::function<void()> onPress)
      : selected_(selected), name_(personLabel(person)), count_(QString::number(person.imageCount)),
        on_press_(std::move(onPress)) {
    setFixedSize(kCellWidth, kCellHeight);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    if (person.representativeFace && person.representativeFace->image) {
      avatar_ = new FaceBoxAvatarWidget(*person.representativeFace, kCellWidth - 8, 200, 6.0);
      avatar_->setParent(this);
      avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
      avatar_->move(4, 4);
      // The check circle and the count stay over the picture.
      new PaintedOverlay(this, [this](QPainter& p) { paintMarks(p); });
    }
  }
  bool selected() const { return selected_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF image(4, 4, width() - 8, width() - 8);
    if (!avatar_) {
      const QRectF box(QPointF(image.center().x() - 70, image.center().y() - 70), QSizeF(140, 140));
      p.setPen(Qt::NoPen);
      p.setBrush(theme::white(0.06));
      p.drawRoundedRect(box, 6, 6);
      p.setPen(QPen(theme::white(0.3), 3));
      p.setBrush(Qt::NoBrush);
      const QPointF c = box.center();
      p.drawEllipse(QRectF(c.x() - 18, c.y() - 36, 36, 36));
      p.drawArc(QRectF(c.x() - 34, c.y() + 4, 68, 56), 0, 180 * 16);
      paintMarks(p);
    }
    p.setPen(Qt::white);
    p.setFont(theme::font(12));
    const QRectF text(4, image.bottom() + 4, width() - 8, height() - image.bottom() - 6);
    p.drawText(text, Qt::AlignCenter, p.fontMetrics().elidedText(name_, Qt::ElideRight, int(text.width())));
    const QColor border = selected_ ? theme::kAccentGreen : underMouse() ? theme::white(0.2) : QColor(Qt::transparent);
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  }

  // The check circle and the photo count over the avatar.
  void paintMarks(QPainter& p) const {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF image(4, 4, width() - 8, width() - 8);
    // The check circle, 8 in from the corner.
    const QRectF check(image.right() - 8 - 22, image.top() + 8, 22, 22);
    p.setPen(QPen(selected_ ? QColor(Qt::white) : theme::white(0.5), 1.5));
    p.setBrush(selected_ ? QBrush(theme::kAccentGreen) : QBrush(theme::black(0.4)));
    p.drawEllipse(check);
    if (selected_) {
      p.setPen(QPen(Qt::black, 2));
      const QPointF o = check.topLeft();
      p.drawPolyline(QList<QPointF>{o + QPointF(6, 11.5), o + QPointF(9.5, 15), o + QPointF(16, 8)});
    }
    p.setFont(theme::font(10));
    const int w = p.fontMetrics().horizontalAdvance(count_) + 10;
    const QRectF badge(image.right() - 8 - w, image.bottom() - 8 - 16, w, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::black(0.7));
    p.drawRoundedRect(badge, 4, 4);
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter, count_);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && on_press_) on_press_();
  }

 private:
  bool selected_;
  QString name_;
  QString count_;
  FaceBoxAvatarWidget* avatar_ = nullptr;
  std::function<void()> on_press_;
};

// The "全选" toggle: an 18 box and its caption.
class SelectAllToggle : public QWidget {
 public:
  explicit SelectAllToggle(std::function<void()> onPress) : on_press_(std::move(onPress)) {
    setObjectName(QStringLiteral("fcSelectAll"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(60, 22);
  }
  void setOn(bool on) {
    on_ = on;
    update();
  }
  bool on() const { return on_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(1, 2, 18, 18);
    p.setPen(QPen(on_ ? theme::kAccentGreen : theme::white(0.5), 1));
    p.setBrush(on_ ? QBrush(theme::kAccentGreen) : Qt::NoBrush);
    p.drawRoundedRect(box, 4, 4);
    if (on_) {
      p.setPen(QPen(Qt::black, 2));
      p.drawPolyline(QList<QPointF>{box.topLeft() + QPointF(4, 9), box.topLeft() + QPointF(8, 13),
                                    box.topLeft() + QPointF(14, 5)});
    }
    p.setPen(on_ ? QColor(Qt::white) : theme::kValueText);
    p.setFont(theme::font(13));
    p.drawText(QRectF(25, 0, width() - 25, height()), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("全选"));
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && on_press_) on_press_();
  }

 private:
  bool on_ = false;
  std::function<void()> on_press_;
};

QLabel* centredHint(const QString& text) {
  auto* label = new QLabel(text);
  label->setAlignment(Qt::AlignCenter);
  label->setStyleSheet(QStringLiteral("color:%1;").arg(theme::kValueText.name()));
  return label;
}

}  // namespace

PersonSelectorDialog::PersonSelectorDialog(std::function<QFuture<QList<ClusterModel>>()> loadPersons,
                                           QList<qint64> initialSelectedIds,
                                           std::function<void(std::optional<QList<qint64>>)> close, QWidget* parent)
    : QWidget(parent), close_(std::move(close)) {
  setObjectName(QStringLiteral("personSelectorDialog"));
  for (qint64 id : initialSelectedIds) {
    if (!selected_.contains(id)) selected_ << id;
  }
  auto* column = columnLayout(this, {20, 12, 20, 16}, 12);
  count_ = fcSectionLabel(QString());
  count_->setObjectName(QStringLiteral("fcSelectedCount"));
  QHBoxLayout* head = fcDialogHeading(QStringLiteral("选择人物"), count_);
  auto* toggle = new SelectAllToggle([this] { toggleSelectAll(); });
  select_all_ = toggle;
  head->addWidget(toggle);
  head->addSpacing(40);
  column->addLayout(head);

  body_ = fcGridBody(centredHint(QStringLiteral("暂无人物")), kSelectorGap, grid_);
  column->addWidget(body_, 1);

  auto* actions = new QHBoxLayout;
  actions->setSpacing(20);
  actions->addStretch();
  auto* cancel = makeStandardButton(QStringLiteral("取消"));
  confirm_ = makeFilledButton(QStringLiteral("确定"));
  confirm_->setObjectName(QStringLiteral("fcPersonSelectorConfirm"));
  for (QPushButton* b : {cancel, confirm_}) {
    b->setFixedSize(200, 40);
    actions->addWidget(b);
  }
  actions->addStretch();
  column->addLayout(actions);
  connect(cancel, &QPushButton::clicked, this, [this] {
    if (close_) close_(std::nullopt);
  });
  connect(confirm_, &QPushButton::clicked, this, &PersonSelectorDialog::confirm);
  redraw();

  const bool selectAllWhenLoaded = initialSelectedIds.isEmpty();
  QPointer<PersonSelectorDialog> self(this);
  QFuture<QList<ClusterModel>> load = loadPersons ? loadPersons() : QtFuture::makeReadyFuture(QList<ClusterModel>());
  load.then(this,
            [self, selectAllWhenLoaded](const QList<ClusterModel>& persons) {
              if (!self) return;
              self->persons_ = persons;
              if (selectAllWhenLoaded) {
                for (const ClusterModel& c : persons) self->selected_ << c.id;
              }
              self->loading_ = false;
              self->redraw();
            })
      .onFailed(this, [self](const std::exception& e) {
        qWarning().noquote() << QStringLiteral("❌ 加载人物列表失败: ") + errorText(e);
        if (!self) return;
        self->loading_ = false;
        self->redraw();
      });
}

bool PersonSelectorDialog::isAllSelected() const {
  return !persons_.isEmpty() && selected_.size() == persons_.size();
}

void PersonSelectorDialog::toggleSelection(qint64 id) {
  if (!selected_.removeOne(id)) selected_ << id;
  redraw();
}

void PersonSelectorDialog::toggleSelectAll() {
  if (isAllSelected()) {
    selected_.clear();
  } else {
    selected_.clear();
    for (const ClusterModel& c : persons_) selected_ << c.id;
  }
  redraw();
}

QWidget* PersonSelectorDialog::cell(qint64 id) const {
  return findChild<QWidget*>(QStringLiteral("fcPersonCell_%1").arg(id));
}

void PersonSelectorDialog::redraw() {
  count_->setText(QStringLiteral("已选 %1 / %2").arg(selected_.size()).arg(persons_.size()));
  static_cast<SelectAllToggle*>(select_all_)->setOn(isAllSelected());
  body_->setCurrentIndex(loading_ ? 0 : persons_.isEmpty() ? 1 : 2);
  while (QLayoutItem* item = grid_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (int i = 0; i < persons_.size(); ++i) {
    const qint64 id = persons_[i].id;
    auto* c = new PersonCell(persons_[i], selected_.contains(id), [this, id] {
      // The press runs inside the cell that the redraw replaces.
      QMetaObject::invokeMethod(this, [this, id] { toggleSelection(id); }, Qt::QueuedConnection);
    });
    c->setObjectName(QStringLiteral("fcPersonCell_%1").arg(id));
    grid_->addWidget(c, i / kColumns, i % kColumns);
  }
}

void PersonSelectorDialog::confirm() {
  if (selected_.isEmpty()) {
    InfoBarOptions bar;
    bar.title = QStringLiteral("至少需要选择一个人物");
    bar.severity = InfoBarSeverity::warning;
    bar.context = QPointer<QWidget>(this);
    ViewUtil::showInfoBar(bar);
    return;
  }
  if (close_) close_(selected_);
}

QFuture<std::optional<QList<qint64>>> showPersonSelectorDialog(
    QWidget* context, QList<qint64> initialSelectedIds, std::function<QFuture<QList<ClusterModel>>()> loadPersons) {
  return showMyDialog(context,
                      [initialSelectedIds, loadPersons](DialogRoute* route) -> QWidget* {
                        QPointer<DialogRoute> r(route);
                        CommonDialogConfig config;
                        config.maxWidth = 1000;
                        config.maxHeight = 700;
                        config.showCloseButton = true;
                        auto* body = new PersonSelectorDialog(loadPersons, initialSelectedIds,
                                                              [r](std::optional<QList<qint64>> ids) {
                                                                if (!r || r->isPopped()) return;
                                                                if (ids) {
                                                                  r->pop(QVariant::fromValue(*ids));
                                                                } else {
                                                                  r->pop();
                                                                }
                                                              });
                        body->setFixedHeight(700 - 20);
                        return new CommonDialog(config, body);
                      })
      .then([](const std::optional<QVariant>& v) -> std::optional<QList<qint64>> {
        if (!v || !v->canConvert<QList<qint64>>()) return std::nullopt;
        return v->value<QList<qint64>>();
      });
}

}  // namespace zv

#include "moc_person_selector_dialog.cpp"
