/*
 * Lists a project's target persons in a grid and lets the user delete, clear, reimport or rename
 * them, jump to a matched cluster, or start a clustering run. reload() queries the repositories
 * into all_, matched_ and unmatched_, then setTab() picks the displayed list and redraw() rebuilds
 * the widgets from it. Project state and outside actions come through hooks_, whose callbacks are
 * optional. Work is asynchronous and may outlast the dialog, so callbacks hold a QPointer, and
 * hooks needed after closing are copied first.
 */
#include "page/component/face_cluster/target_person_list_dialog.h"

#include "constants/theme.h"
#include "data/database.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/face_cluster/editable_name_widget.h"
#include "page/component/controls/painted_overlay.h"
#include "page/component/face_cluster/target_person_avatar.h"
#include "page/component/face_cluster/start_clustering_confirm_dialog.h"
#include "page/component/face_cluster/fc_dialog_parts.h"
#include "page/component/feedback/view_util.h"
#include "page/component/progress/progress_ring.h"
#include "utils/data_errors.h"
#include "utils/event_bus.h"

#include <QApplication>
#include <QDebug>
#include <QMouseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace zv {

using fc::TargetPersonModel;

namespace {

constexpr int kListColumns = 8;
constexpr int kListGap = 15;
// Lower bound for the cell width that redraw() computes. At a dialog width of 1200 a cell gets
// (1200 - 40 - 12 - 7 * 15) / 8 = 130 pixels; below a width of 797 the formula drops under 80 and
// this bound applies.
constexpr int kMinCell = 80;

// The context is passed on as a guarded pointer, so the options do not hold a dangling widget if
// it is deleted.
void infoBar(QWidget* context, const QString& title, const QString& content, InfoBarSeverity severity) {
  InfoBarOptions bar;
  bar.title = title;
  bar.content = content;
  bar.severity = severity;
  bar.context = QPointer<QWidget>(context);
  ViewUtil::showInfoBar(bar);
}

// The reference face, rounded; a person glyph when it has none.
class TargetAvatar : public QWidget {
 public:
  TargetAvatar(const TargetPersonModel& person, int side, QString badge) : badge_(std::move(badge)) {
    setObjectName(QStringLiteral("fcTargetAvatar_%1").arg(person.id));
    setFixedSize(side, side);
    auto* avatar = new TargetPersonAvatarWidget(person, side, 300, enginePhotoSizeResolver(), this);
    // Presses and hovering over the picture have to reach this widget, which handles them itself.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The badge and the hover outline stay over the picture.
    new PaintedOverlay(this, [this](QPainter& p) { paintMarks(p); });
  }

 protected:
  // Runs as the overlay's paint callback, in coordinates that match this widget's own.
  void paintMarks(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    if (!badge_.isEmpty()) {
      p.setFont(theme::font(10));
      // Five pixels of padding on each side of the text. A 40 pixel text gives a 50 pixel badge,
      // which spans x 45 to 95 on a 100 pixel avatar.
      const int w = p.fontMetrics().horizontalAdvance(badge_) + 10;
      const QRectF b(width() - 5 - w, 5, w, 18);
      p.setPen(Qt::NoPen);
      p.setBrush(theme::black(0.7));
      p.drawRoundedRect(b, 4, 4);
      p.setPen(Qt::white);
      p.drawText(b, Qt::AlignCenter, badge_);
    }
    // on_press_ doubles as the flag for being pressable; without it no outline is drawn.
    if (on_press_ && underMouse()) {
      p.setPen(QPen(theme::withOpacity(theme::kAccentGreen, 0.5), 2));
      p.setBrush(Qt::NoBrush);
      // Half of the 2 pixel pen falls outside the rectangle, so an inset of 1 keeps the outline
      // within the widget.
      p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
  }
  bool event(QEvent* e) override {
    // The outline follows the pointer; the layer above paints it.
    if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) {
      // Repainting this widget alone would not be a request to the overlay, which is a child. The
      // direct children include it, so each is updated.
      for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) child->update();
    }
    // The base class still has to see the event, as it dispatches the mouse and paint handlers.
    return QWidget::event(e);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A release outside the avatar does nothing, so a press can be abandoned by dragging away.
    if (on_press_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) on_press_();
  }

 public:
  // A matched person of a clustered project: a hand cursor, an accent
  // outline on hover, and [onPress].
  void setPressable(std::function<void()> onPress) {
    on_press_ = std::move(onPress);
    setCursor(Qt::PointingHandCursor);
    // Qt sends HoverEnter and HoverLeave only to widgets with this attribute, and event() depends
    // on them for the outline.
    setAttribute(Qt::WA_Hover);
  }

 private:
  QString badge_;
  std::function<void()> on_press_;
};

}  // namespace

// The repositories use the hooks' database when one is given and their default constructor
// otherwise. They read hooks_, not the parameter, which has been moved from by then. Members
// initialize in declaration order, so hooks_ must stay declared ahead of them.
TargetPersonListDialog::TargetPersonListDialog(TargetPersonListHooks hooks, std::function<void()> close,
                                               QWidget* parent)
    : QWidget(parent),
      hooks_(std::move(hooks)),
      close_(std::move(close)),
      repo_(hooks_.database ? std::make_unique<fc::TargetPersonRepository>(*hooks_.database)
                            : std::make_unique<fc::TargetPersonRepository>()),
      clusters_(hooks_.database ? std::make_unique<fc::ClusterRepository>(*hooks_.database)
                                : std::make_unique<fc::ClusterRepository>()),
      images_(hooks_.database ? std::make_unique<fc::ImageRepository>(*hooks_.database)
                              : std::make_unique<fc::ImageRepository>()) {
  setObjectName(QStringLiteral("targetPersonListDialog"));
  auto* column = columnLayout(this, {20, 12, 20, 16}, 12);
  count_ = fcSectionLabel(QString());
  count_->setObjectName(QStringLiteral("fcTargetListCount"));
  QHBoxLayout* head = fcDialogHeading(QStringLiteral("目标人物"), count_);
  // One container for the three buttons lets redraw() show or hide them together.
  header_buttons_ = new QWidget;
  auto* buttons = rowLayout(header_buttons_, {0, 0, 0, 0}, 10);
  auto* clear = makeStandardButton(QStringLiteral("全部清空"), nullptr, 13);
  clear->setObjectName(QStringLiteral("fcTargetClearAll"));
  auto* reimport = makeStandardButton(QStringLiteral("重新导入"), nullptr, 13);
  reimport->setObjectName(QStringLiteral("fcTargetReimport"));
  auto* start = makeFilledButton(QStringLiteral("按目标人物分片"), nullptr, 13);
  start->setObjectName(QStringLiteral("fcTargetStart"));
  for (QPushButton* b : {clear, reimport, start}) buttons->addWidget(b);
  head->addWidget(header_buttons_);
  head->addSpacing(40);
  column->addLayout(head);
  connect(clear, &QPushButton::clicked, this, &TargetPersonListDialog::askClearAll);
  connect(reimport, &QPushButton::clicked, this, [this] {
    if (!hooks_.reimport) return;
    // The reimport may finish after the dialog has closed, in which case its completion callback
    // does nothing.
    QPointer<TargetPersonListDialog> self(this);
    hooks_.reimport([self] {
      if (self) self->reload();
    });
  });
  connect(start, &QPushButton::clicked, this, &TargetPersonListDialog::handleStartClustering);

  tabs_ = new QWidget;
  auto* tabRow = rowLayout(tabs_, {0, 0, 0, 0}, 10);
  // The chip index is the tab number used throughout: 0 for all, 1 for matched, 2 for unmatched.
  for (int i = 0; i < 3; ++i) {
    auto* chip = new QPushButton;
    chip->setObjectName(QStringLiteral("fcTargetTab%1").arg(i));
    chip->setCursor(Qt::PointingHandCursor);
    tabRow->addWidget(chip);
    tab_chips_ << chip;
    connect(chip, &QPushButton::clicked, this, [this, i] { setTab(i); });
  }
  tabRow->addStretch();
  column->addWidget(tabs_);

  auto* empty = new QLabel(QStringLiteral("暂无目标人物"));
  empty->setObjectName(QStringLiteral("fcTargetListEmpty"));
  empty->setAlignment(Qt::AlignCenter);
  empty->setStyleSheet(QStringLiteral("color:%1;").arg(theme::kValueText.name()));
  // Supplies both the page stack and, through grid_, the layout that redraw() fills.
  body_ = fcGridBody(empty, kListGap, grid_);
  column->addWidget(body_, 1);
  // Has to come after the count, buttons, chips, body and grid exist, since redraw() touches them
  // all.
  redraw();

  QPointer<TargetPersonListDialog> self(this);
  // Loading starts from the event loop even with a delay of 0. The opener can therefore fix the
  // dialog's size first, and redraw() derives the cell width from that size.
  QTimer::singleShot(hooks_.loadDelayMs, this, [self] {
    if (self) self->reload();
  });
}

TargetPersonListDialog::~TargetPersonListDialog() = default;

// Runs the queries one after another and finishes by selecting the current tab again, so the user
// stays on it. The returned future completes after the redraw, which lets deletePerson() and
// clearAll() report success over a fresh list.
QFuture<void> TargetPersonListDialog::reload() {
  loading_ = true;
  redraw();
  // Read once and captured, so every step of this load works from the same answer even if the
  // project's state changes meanwhile.
  const bool clustered = hooks_.isClustered && hooks_.isClustered();
  const qint64 id = hooks_.projectId;
  QPointer<TargetPersonListDialog> self(this);
  fc::TargetPersonRepository* repo = repo_.get();
  return repo->getProjectTargetPersons(id, clustered)
      .then(this,
            [self, repo, id, clustered](const QList<TargetPersonModel>& all) {
              if (!self) return QtFuture::makeReadyFuture();
              self->all_ = all;
              // Without clusters there is nothing to match. Clearing both lists drops results left
              // from an earlier clustered state.
              if (!clustered) {
                self->matched_.clear();
                self->unmatched_.clear();
                return QtFuture::makeReadyFuture();
              }
              // The unmatched query starts when the matched one has delivered. unwrap() flattens
              // the nested futures so that the outer chain waits for both.
              return repo->getMatchedTargetPersons(id)
                  .then(self.data(),
                        [self, repo, id](const QList<TargetPersonModel>& matched) {
                          if (self) self->matched_ = matched;
                          return repo->getUnmatchedTargetPersons(id);
                        })
                  .unwrap()
                  .then(self.data(), [self](const QList<TargetPersonModel>& unmatched) {
                    if (self) self->unmatched_ = unmatched;
                  });
            })
      .unwrap()
      .then(this, [self] {
        if (!self) return;
        // Must be cleared before setTab(), because redraw() builds no cells while loading_ is set.
        self->loading_ = false;
        self->setTab(self->tab_);
      });
}

// Also how reload() refreshes displayed_, which is a copy and does not follow the three source
// lists by itself. Values other than 0 and 1 select the unmatched list.
void TargetPersonListDialog::setTab(int tab) {
  tab_ = tab;
  displayed_ = tab == 0 ? all_ : tab == 1 ? matched_ : unmatched_;
  redraw();
}

// Rebuilds the grid from scratch on each call, so pointers to cells must not be kept across it.
// The clustered and clustering states are asked for anew, and an unset hook counts as false.
void TargetPersonListDialog::redraw() {
  const bool clustered = hooks_.isClustered && hooks_.isClustered();
  const bool clustering = hooks_.isClustering && hooks_.isClustering();
  count_->setText(QStringLiteral("共 %1 个").arg(all_.size()));
  // Editing the set or starting a run is offered only for a non-empty list in a project that is
  // neither clustered nor being clustered.
  header_buttons_->setVisible(!all_.isEmpty() && !clustering && !clustered);
  tabs_->setVisible(clustered);
  const QString texts[3] = {QStringLiteral("全部 %1").arg(all_.size()), QStringLiteral("已匹配 %1").arg(matched_.size()),
                            QStringLiteral("未匹配 %1").arg(unmatched_.size())};
  for (int i = 0; i < 3; ++i) {
    const bool on = i == tab_;
    tab_chips_[i]->setText(texts[i]);
    tab_chips_[i]->setStyleSheet(
        QStringLiteral("QPushButton{color:%1;border:1px solid %2;background:rgba(255,255,255,0.06);border-radius:4px;"
                       "padding:4px 12px;font-size:12px;}")
            .arg(on ? theme::kAccentGreen.name() : QStringLiteral("white"),
                 on ? theme::kAccentGreen.name() : QStringLiteral("transparent")));
  }
  // Page 0 is loading, 1 the empty text, 2 the grid. Loading wins over empty, so the empty text
  // does not show before the data has arrived.
  body_->setCurrentIndex(loading_ ? 0 : displayed_.isEmpty() ? 1 : 2);
  // takeAt returns null once the grid is empty. A layout item does not own its widget, so the two
  // are deleted separately; deleting the item alone would leave the old cell on screen.
  while (QLayoutItem* item = grid_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  if (loading_) return;
  // Eight columns over the dialog's width, less its margins and a scroll bar.
  const int cell_width = std::max(kMinCell, (width() - 40 - 12 - (kListColumns - 1) * kListGap) / kListColumns);
  for (int i = 0; i < displayed_.size(); ++i) {
    const TargetPersonModel& person = displayed_[i];
    auto* cell = new QWidget;
    cell->setObjectName(QStringLiteral("fcTargetCell_%1").arg(person.id));
    // Width to height 0.78 leaves room for the name row of a clustered project.
    cell->setFixedSize(cell_width, clustered ? qRound(cell_width / 0.78) : cell_width);
    // A clustered cell 130 wide is qRound(130 / 0.78) = 167 high. After the square avatar and the
    // gap of 4, 33 pixels remain for the name row.
    auto* v = columnLayout(cell, {0, 0, 0, 0}, 4);
    v->setAlignment(Qt::AlignTop);
    auto* avatar =
        new TargetAvatar(person, cell_width, clustered ? QStringLiteral("%1 张照片").arg(person.matchedImageCount) : QString());
    v->addWidget(avatar);
    // The delete button takes the corner where the badge goes. They cannot collide, because the
    // badge text is set only for a clustered project and this button only for an unclustered one.
    if (!clustered && !clustering) {
      auto* del = new QPushButton(QStringLiteral("✕"), avatar);
      del->setObjectName(QStringLiteral("fcTargetDelete_%1").arg(person.id));
      del->setCursor(Qt::PointingHandCursor);
      del->setFixedSize(22, 22);
      // Five pixels from the top and right edges: x is 103 on a 130 pixel avatar.
      del->move(cell_width - 5 - 22, 5);
      del->setStyleSheet(QStringLiteral("QPushButton{color:white;background:rgba(0,0,0,0.5);border:none;"
                                        "border-radius:4px;font-size:12px;}"));
      // Copied because person refers into displayed_, which a later setTab() replaces.
      const qint64 id = person.id;
      connect(del, &QPushButton::clicked, this, [this, id] { askDelete(id); });
    }
    // A matched person gets an editable cluster name, an unmatched one a fixed label. An
    // unclustered project has no name row at all.
    if (clustered && person.clusterId) {
      auto* name = new EditableNameWidget(
          EditableNameWidget::Kind::Person, *person.clusterId, person.clusterName,
          [this](qint64 id, std::optional<QString> newName) { renameCluster(id, std::move(newName)); }, 11);
      name->setObjectName(QStringLiteral("fcTargetName_%1").arg(person.id));
      v->addWidget(name);
    } else if (clustered) {
      auto* label = new QLabel(QStringLiteral("未匹配"));
      label->setAlignment(Qt::AlignCenter);
      label->setFixedHeight(20);
      label->setFont(theme::font(12));
      label->setStyleSheet(QStringLiteral("color:%1;").arg(theme::kValueText.name()));
      v->addWidget(label);
    }
    if (clustered && person.clusterId) {
      // Captures the person by value, so the click does not depend on displayed_ staying
      // unchanged.
      avatar->setPressable([this, person] { askSwitchTo(person); });
    }
    // Fills row by row: index 10 lands in row 1, column 2.
    grid_->addWidget(cell, i / kListColumns, i % kListColumns);
  }
}

// Only asks; the deletion runs from the confirm callback, and only if the list still exists by
// then.
void TargetPersonListDialog::askDelete(qint64 id) {
  QPointer<TargetPersonListDialog> self(this);
  ConfirmDialogOptions o;
  o.content = QStringLiteral("确定要删除这个目标人物吗？删除后无法恢复。");
  o.confirmText = QStringLiteral("删除");
  o.cancelText = QStringLiteral("取消");
  showConfirmDialog(
      this,
      [self, id] {
        if (self) self->deletePerson(id);
      },
      QStringLiteral("确认删除"), o);
}

// Deletes, reloads, then announces the change, so listeners and the success message come after the
// list is up to date. An error skips those steps and reaches onFailed, which logs it and shows a
// message.
QFuture<void> TargetPersonListDialog::deletePerson(qint64 id) {
  QPointer<TargetPersonListDialog> self(this);
  const qint64 project = hooks_.projectId;
  return repo_->deleteTargetPerson(id)
      .then(this,
            [self, project] {
              if (!self) return QtFuture::makeReadyFuture();
              return self->reload().then(self.data(), [self, project] {
                bus().emitEvent(events::kFcTargetPersonsUpdated, project);
                // self is tested again after the event, since a listener may have closed the
                // dialog.
                if (self) infoBar(self, QStringLiteral("删除成功"), QStringLiteral("目标人物已删除"), InfoBarSeverity::success);
              });
            })
      .unwrap()
      .onFailed(this, [self](const std::exception& e) {
        qWarning().noquote() << QStringLiteral("❌ 删除目标人物失败: ") + errorText(e);
        if (self) infoBar(self, QStringLiteral("删除失败"), QStringLiteral("删除目标人物时发生错误"), InfoBarSeverity::error);
      });
}

void TargetPersonListDialog::askClearAll() {
  // The button is hidden for an empty list, but the slot checks for itself and answers with a hint
  // instead of a confirmation.
  if (all_.isEmpty()) {
    infoBar(this, QStringLiteral("提示"), QStringLiteral("没有目标人物需要清空"), InfoBarSeverity::information);
    return;
  }
  QPointer<TargetPersonListDialog> self(this);
  ConfirmDialogOptions o;
  o.content = QStringLiteral("确定要清空所有目标人物吗？此操作不可恢复。");
  o.confirmText = QStringLiteral("清空");
  o.cancelText = QStringLiteral("取消");
  showConfirmDialog(
      this,
      [self] {
        if (self) self->clearAll();
      },
      QStringLiteral("确认清空"), o);
}

// Follows the same order as deletePerson(): delete, reload, event, message. The project id is
// captured up front so the event does not need the dialog's hooks.
QFuture<void> TargetPersonListDialog::clearAll() {
  QPointer<TargetPersonListDialog> self(this);
  const qint64 project = hooks_.projectId;
  return repo_->deleteAllTargetPersons(project)
      .then(this,
            [self, project] {
              if (!self) return QtFuture::makeReadyFuture();
              return self->reload().then(self.data(), [self, project] {
                bus().emitEvent(events::kFcTargetPersonsUpdated, project);
                if (self) infoBar(self, QStringLiteral("清空成功"), QStringLiteral("所有目标人物已清空"), InfoBarSeverity::success);
              });
            })
      .unwrap()
      .onFailed(this, [self](const std::exception& e) {
        qWarning().noquote() << QStringLiteral("❌ 清空目标人物失败: ") + errorText(e);
        if (self) infoBar(self, QStringLiteral("清空失败"), QStringLiteral("清空目标人物时发生错误"), InfoBarSeverity::error);
      });
}

// Does not reload the list; the change is announced through the event with the cluster id and the
// new name. No name is sent as an invalid QVariant, which listeners must tell apart from a text.
QFuture<void> TargetPersonListDialog::renameCluster(qint64 clusterId, std::optional<QString> name) {
  QPointer<TargetPersonListDialog> self(this);
  return clusters_->updateClusterName(clusterId, name)
      .then(this,
            [clusterId, name](int) {
              bus().emitEvent(events::kFcClusterRenamed,
                              QVariantMap{{QStringLiteral("clusterId"), clusterId},
                                          {QStringLiteral("newName"), name ? QVariant(*name) : QVariant()}});
            })
      .onFailed(this, [self](const std::exception& e) {
        qWarning().noquote() << QStringLiteral("❌ 重命名聚类失败: ") + errorText(e);
        if (self) infoBar(self, QStringLiteral("重命名失败"), QStringLiteral("重命名人物时发生错误"), InfoBarSeverity::error);
      });
}

// Persons without a cluster have nowhere to go and are ignored.
void TargetPersonListDialog::askSwitchTo(const TargetPersonModel& person) {
  if (!person.clusterId) return;
  const qint64 clusterId = *person.clusterId;
  // An unnamed cluster is shown by its number, for example "人物 #12" for id 12.
  const QString name = person.clusterName.value_or(QStringLiteral("人物 #%1").arg(clusterId));
  QPointer<TargetPersonListDialog> self(this);
  ConfirmDialogOptions o;
  o.content = QStringLiteral("是否前往查看\"%1\"的图片？").arg(name);
  o.confirmText = QStringLiteral("前往");
  o.cancelText = QStringLiteral("取消");
  showConfirmDialog(
      this,
      [self, clusterId] {
        if (!self) return;
        // The list goes first; the jump works without it.
        const auto switchTo = self->hooks_.switchToCluster;
        // The hook and the window are fetched before close_(), which may delete the list. The
        // window, not the list, then serves as the context for the error message.
        QPointer<QWidget> context(self->window());
        if (self->close_) self->close_();
        // The hook returns true when it found the cluster. An unset hook ends in the same error
        // message as a failed jump.
        if (switchTo && switchTo(clusterId)) return;
        qWarning().noquote() << QStringLiteral("❌ 找不到目标聚类: ") + QString::number(clusterId);
        if (context) infoBar(context, QStringLiteral("跳转失败"), QStringLiteral("找不到对应的人物"), InfoBarSeverity::error);
      },
      QStringLiteral("前往该人物"), o);
}

// Looks up the project's photos first and opens the filter dialog only if there are some. The
// choice made there is passed to the startClustering hook after the list has closed.
QFuture<void> TargetPersonListDialog::handleStartClustering() {
  QPointer<TargetPersonListDialog> self(this);
  // The kind of run follows the list as it was when the button was pressed.
  const bool withTargets = !all_.isEmpty();
  return images_->getProjectImages(hooks_.projectId).then(this, [self, withTargets](const QList<fc::ImageModel>& photos) {
    if (!self) return;
    if (photos.isEmpty()) {
      infoBar(self, QStringLiteral("提示"), QStringLiteral("没有待分片的照片"), InfoBarSeverity::warning);
      return;
    }
    showStartClusteringConfirmDialog(self, [self, withTargets](bool filterPassersby, double quality) {
      if (!self) return;
      // Copied before close_(), after which self may be gone and must not be used.
      const auto start = self->hooks_.startClustering;
      if (self->close_) self->close_();
      if (!start) return;
      // The run opens its progress dialog once the list has gone.
      QTimer::singleShot(0, qApp, [start, withTargets, filterPassersby, quality] {
        start(withTargets, filterPassersby, quality);
      });
    });
  });
}

// The hooks are captured by value, as the builder makes its own copy for the dialog it creates.
void showTargetPersonListDialog(QWidget* context, TargetPersonListHooks hooks) {
  showMyDialog(context, [hooks](DialogRoute* route) -> QWidget* {
    CommonDialogConfig config;
    config.maxWidth = 1200;
    config.maxHeight = 800;
    // The title row is the list's own, with the close button at its end.
    config.showHeader = false;
    config.showCloseButton = true;
    auto* body = new TargetPersonListDialog(hooks, fcRouteCloser(route));
    // 800 high and at most 1200 wide, inside the window.
    const QSize room = route->window() ? route->window()->size() - QSize(40, 40) : QSize(1200, 800);
    // The height loses 20 after the cap. A 1920 by 1080 window gives 1200 by 780, and a 1000 by
    // 700 window gives 960 by 640. The size is fixed before the delayed first load, which needs
    // the width for its cells.
    body->setFixedSize(std::min(1200, room.width()), std::min(800, room.height()) - 20);
    return new CommonDialog(config, body);
  });
}

}  // namespace zv

#include "moc_target_person_list_dialog.cpp"
