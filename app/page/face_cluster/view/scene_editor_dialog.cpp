#include "page/face_cluster/view/scene_editor_dialog.h"

#include "controller/face_cluster/fc_scene_editor_controller.h"

#include "constants/theme.h"
#include "data/database.h"
#include "data/face_cluster/image_repository.h"
#include "data/face_cluster/project_repository.h"
#include "data/face_cluster/scene_repository.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/face_cluster/editable_name_widget.h"
#include "page/component/face_cluster/copy_targets_dialog.h"
#include "page/component/face_cluster/fc_dialog_parts.h"
#include "page/component/feedback/view_util.h"
#include "page/component/progress/progress_ring.h"
#include "page/face_cluster/view/fc_person_actions.h"
#include "page/face_cluster/view/fc_photo_tile.h"
#include "page/face_cluster/view/scene_tile.h"
#include "service/model/async_task.h"
#include "utils/data_errors.h"
#include "utils/event_bus.h"

#include <QDateTime>
#include <QDragEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace zv::fc {

namespace {

using Self = QPointer<FcEditScenesDialog>;

bool ctrlOf(Qt::KeyboardModifiers m) { return m & (Qt::ControlModifier | Qt::MetaModifier); }

void bar(QWidget* context, const QString& title, const QString& content, InfoBarSeverity severity) {
  InfoBarOptions o;
  o.title = title;
  o.content = content;
  o.severity = severity;
  o.context = QPointer<QWidget>(context);
  ViewUtil::showInfoBar(o);
}

QString sceneName(const FcSceneClusterRow& row) {
  return row.cluster.name.isEmpty() ? QStringLiteral("场景 #%1").arg(row.cluster.id) : row.cluster.name;
}

QScrollArea* scrolled(QWidget* inner) {
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setStyleSheet(QStringLiteral("QScrollArea,QScrollArea>QWidget>QWidget{background:transparent;}"));
  scroll->setWidget(inner);
  return scroll;
}

QLabel* hint(const QString& text, const QString& colour = theme::kValueText.name()) {
  auto* label = new QLabel(text);
  label->setObjectName(QStringLiteral("fcSceneHint"));
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("color:%1;font-size:14px;").arg(colour));
  return label;
}

}  // namespace

FcEditScenesDialog::FcEditScenesDialog(qint64 projectId, AppDatabase* database,
                                       std::function<QFuture<void>()> onResplit, std::function<void()> close,
                                       QWidget* parent)
    : QWidget(parent),
      project_id_(projectId),
      database_(database),
      on_resplit_(std::move(onResplit)),
      close_(std::move(close)),
      scenes_(database ? std::make_unique<FcSceneRepository>(*database) : std::make_unique<FcSceneRepository>()),
      images_repo_(database ? std::make_unique<ImageRepository>(*database) : std::make_unique<ImageRepository>()),
      projects_(database ? std::make_unique<ProjectRepository>(*database) : std::make_unique<ProjectRepository>()) {
  setObjectName(QStringLiteral("fcEditScenesDialog"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#fcEditScenesDialog{background:#272729;}"));
  setFocusPolicy(Qt::StrongFocus);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 10, 16, 12);
  column->setSpacing(10);
  auto* head = new QHBoxLayout;
  head->setSpacing(10);
  auto* title = new QLabel(QStringLiteral("编辑场景"));
  title->setFont(theme::font(16, 600));
  title->setStyleSheet(QStringLiteral("color:white;"));
  count_ = fcSectionLabel(QString());
  count_->setObjectName(QStringLiteral("fcSceneCount"));
  head->addWidget(title, 0, Qt::AlignBottom);
  head->addWidget(count_, 0, Qt::AlignBottom);
  head->addStretch();
  auto* resplitButton = makeStandardButton(QStringLiteral("重新拆分"), nullptr, 13);
  resplitButton->setObjectName(QStringLiteral("fcSceneResplit"));
  head->addWidget(resplitButton);
  head->addSpacing(40);
  column->addLayout(head);
  connect(resplitButton, &QPushButton::clicked, this, &FcEditScenesDialog::resplit);
  body_ = new QStackedWidget;
  column->addWidget(body_, 1);
  redraw();
  loaded_ = load();
}

FcEditScenesDialog::~FcEditScenesDialog() = default;

std::optional<qint64> FcEditScenesDialog::activeSceneId() const {
  return scene_order_.isEmpty() ? std::nullopt : std::optional<qint64>(scene_order_.last());
}

QFuture<void> FcEditScenesDialog::load() {
  return [](Self self) -> AsyncTask<void> {
    try {
      const QList<FcSceneClusterRow> rows = co_await self->scenes_->listSceneClusterRows(self->project_id_);
      if (!self) co_return;
      if (rows.isEmpty()) {
        self->rows_ = QList<FcSceneClusterRow>();
        self->scene_order_.clear();
        self->scene_anchor_.reset();
        self->images_.clear();
        self->redraw();
        co_return;
      }
      self->scene_order_ = {rows.first().cluster.id};
      self->scene_anchor_ = 0;
      self->rows_ = rows;
      co_await self->loadImages(rows.first().cluster.id);
    } catch (const std::exception& e) {
      if (self) {
        self->error_ = errorText(e);
        self->redraw();
      }
    }
  }(Self(this));
}

QFuture<void> FcEditScenesDialog::loadImages(qint64 sceneId) {
  return [](Self self, qint64 sceneId) -> AsyncTask<void> {
    if (!self) co_return;
    self->images_loading_ = true;
    self->selected_images_.clear();
    self->image_anchor_.reset();
    self->redraw();
    const QList<ImageModel> images = co_await self->scenes_->listSceneClusterImages(sceneId);
    if (!self) co_return;
    self->images_ = images;
    self->images_loading_ = false;
    self->redraw();
  }(Self(this), sceneId);
}

QFuture<void> FcEditScenesDialog::reloadAfterImageOps() {
  return [](Self self) -> AsyncTask<void> {
    self->selected_images_.clear();
    self->image_anchor_.reset();
    const QList<FcSceneClusterRow> rows = co_await self->scenes_->listSceneClusterRows(self->project_id_);
    if (!self) co_return;
    QSet<qint64> live;
    for (const FcSceneClusterRow& r : rows) live.insert(r.cluster.id);
    self->scene_order_.removeIf([&](qint64 id) { return !live.contains(id); });
    if (self->scene_order_.isEmpty()) {
      if (!rows.isEmpty()) {
        self->scene_order_ = {rows.first().cluster.id};
        self->scene_anchor_ = 0;
      } else {
        self->scene_anchor_.reset();
      }
    }
    self->rows_ = rows;
    if (const std::optional<qint64> active = self->activeSceneId()) {
      co_await self->loadImages(*active);
    } else {
      self->images_.clear();
      self->images_loading_ = false;
      self->redraw();
    }
  }(Self(this));
}

QFuture<void> FcEditScenesDialog::toggleScene(int index, Qt::KeyboardModifiers mods) {
  if (!rows_ || index < 0 || index >= rows_->size()) return QtFuture::makeReadyFuture();
  const QList<FcSceneClusterRow>& rows = *rows_;
  if ((mods & Qt::ShiftModifier) && scene_anchor_) {
    // The range replaces the selection; the anchor stays.
    scene_order_.clear();
    const int lo = std::min(*scene_anchor_, index), hi = std::max(*scene_anchor_, index);
    for (int i = lo; i <= hi && i < rows.size(); ++i) scene_order_ << rows[i].cluster.id;
  } else if (ctrlOf(mods)) {
    const qint64 id = rows[index].cluster.id;
    if (!scene_order_.removeOne(id)) scene_order_ << id;
    scene_anchor_ = index;
  } else {
    scene_order_ = {rows[index].cluster.id};
    scene_anchor_ = index;
  }
  if (scene_order_.isEmpty() && !rows.isEmpty()) {
    scene_order_ = {rows.first().cluster.id};
    scene_anchor_ = 0;
  }
  redraw();
  if (const std::optional<qint64> active = activeSceneId()) return loadImages(*active);
  return QtFuture::makeReadyFuture();
}

void FcEditScenesDialog::toggleImage(qint64 imageId, int index, Qt::KeyboardModifiers mods) {
  if ((mods & Qt::ShiftModifier) && image_anchor_ && *image_anchor_ < images_.size()) {
    const int lo = std::min(*image_anchor_, index), hi = std::max(*image_anchor_, index);
    for (int i = lo; i <= hi && i < images_.size(); ++i) {
      if (!selected_images_.contains(images_[i].id)) selected_images_ << images_[i].id;
    }
  } else if (ctrlOf(mods)) {
    if (!selected_images_.removeOne(imageId)) selected_images_ << imageId;
  } else {
    selected_images_ = {imageId};
  }
  image_anchor_ = index;
  redraw();
}

void FcEditScenesDialog::selectAllImages() {
  selected_images_.clear();
  for (const ImageModel& m : images_) selected_images_ << m.id;
  if (!images_.isEmpty()) image_anchor_ = int(images_.size()) - 1;
  redraw();
}

void FcEditScenesDialog::clearImageSelection() {
  selected_images_.clear();
  image_anchor_.reset();
  redraw();
}

QList<qint64> FcEditScenesDialog::startImageDrag(qint64 imageId) {
  if (selected_images_.contains(imageId)) return selected_images_;
  selected_images_ = {imageId};
  for (int i = 0; i < images_.size(); ++i) {
    if (images_[i].id == imageId) image_anchor_ = i;
  }
  redraw();
  return {imageId};
}

void FcEditScenesDialog::emitChanged(bool imagesDeleted) const {
  bus().emitEvent(events::kFcProjectUpdated, project_id_);
  if (imagesDeleted) bus().emitEvent(events::kFcImagesDeleted, project_id_);
  bus().emitEvent(events::kFcProjectCoverUpdated, project_id_);
}

void FcEditScenesDialog::fail(const QString& prefix, const std::exception& e) {
  bar(this, QStringLiteral("错误"), prefix + errorText(e), InfoBarSeverity::error);
}

QFuture<void> FcEditScenesDialog::moveImagesToScene(QList<qint64> imageIds, qint64 targetSceneId) {
  const std::optional<qint64> active = activeSceneId();
  if (!rows_ || imageIds.isEmpty() || !active || *active == targetSceneId) return QtFuture::makeReadyFuture();
  QString target = QStringLiteral("场景 #%1").arg(targetSceneId);
  for (const FcSceneClusterRow& r : *rows_) {
    if (r.cluster.id == targetSceneId) target = sceneName(r);
  }
  return [](Self self, QList<qint64> ids, qint64 from, qint64 to, QString target, qint64 project,
            FcSceneRepository* scenes, ProjectRepository* projects) -> AsyncTask<void> {
    try {
      co_await scenes->moveImagesFromSceneToScene(ids, from, to);
      co_await projects->updateProjectStats(project);
      bus().emitEvent(events::kFcProjectUpdated, project);
      bus().emitEvent(events::kFcProjectCoverUpdated, project);
      if (!self) co_return;
      co_await self->reloadAfterImageOps();
      if (self) {
        bar(self, QStringLiteral("移动成功"), QStringLiteral("已将 %1 张照片移动到 %2").arg(ids.size()).arg(target),
            InfoBarSeverity::success);
      }
    } catch (const std::exception& e) {
      if (self) self->fail(QStringLiteral("移动失败: "), e);
    }
  }(Self(this), imageIds, *active, targetSceneId, target, project_id_, scenes_.get(), projects_.get());
}

QFuture<void> FcEditScenesDialog::deleteSelectedImages() {
  if (selected_images_.isEmpty()) return QtFuture::makeReadyFuture();
  return [](Self self, QList<qint64> ids) -> AsyncTask<void> {
    try {
      co_await self->scenes_->deleteImageSceneLinks(ids);
      co_await self->images_repo_->deleteImages(ids);
      co_await self->projects_->updateProjectStats(self->project_id_);
      self->emitChanged(true);
      co_await self->reloadAfterImageOps();
      if (self) {
        bar(self, QStringLiteral("删除成功"), QStringLiteral("已删除 %1 张照片").arg(ids.size()), InfoBarSeverity::success);
      }
    } catch (const std::exception& e) {
      if (self) self->fail(QStringLiteral("删除失败: "), e);
    }
  }(Self(this), selected_images_);
}

QFuture<void> FcEditScenesDialog::deleteSelectedScenes() {
  if (scene_order_.isEmpty()) return QtFuture::makeReadyFuture();
  return [](Self self, QList<qint64> ids) -> AsyncTask<void> {
    try {
      co_await self->scenes_->deleteSceneClusters(ids);
      co_await self->projects_->updateProjectStats(self->project_id_);
      self->emitChanged();
      const QList<FcSceneClusterRow> rows = co_await self->scenes_->listSceneClusterRows(self->project_id_);
      if (!self) co_return;
      self->scene_order_.clear();
      self->scene_anchor_.reset();
      self->rows_ = rows;
      if (rows.isEmpty()) {
        self->images_.clear();
        self->images_loading_ = false;
        self->redraw();
        bar(self, QStringLiteral("删除成功"), QStringLiteral("已删除全部场景"), InfoBarSeverity::success);
        co_return;
      }
      self->scene_order_ = {rows.first().cluster.id};
      self->scene_anchor_ = 0;
      co_await self->loadImages(rows.first().cluster.id);
      if (self) {
        bar(self, QStringLiteral("删除成功"), QStringLiteral("已删除 %1 个场景").arg(ids.size()), InfoBarSeverity::success);
      }
    } catch (const std::exception& e) {
      if (self) self->fail(QString(), e);
    }
  }(Self(this), scene_order_);
}

QFuture<void> FcEditScenesDialog::mergeSelectedScenes() {
  if (!rows_ || scene_order_.size() < 2) return QtFuture::makeReadyFuture();
  QList<FcSceneClusterRow> chosen;
  for (const FcSceneClusterRow& r : *rows_) {
    if (scene_order_.contains(r.cluster.id)) chosen << r;
  }
  std::stable_sort(chosen.begin(), chosen.end(),
                   [](const FcSceneClusterRow& a, const FcSceneClusterRow& b) { return a.imageCount > b.imageCount; });
  const qint64 target = chosen.first().cluster.id;
  QList<qint64> others;
  for (qsizetype i = 1; i < chosen.size(); ++i) others << chosen[i].cluster.id;
  return [](Self self, QList<qint64> others, qint64 target) -> AsyncTask<void> {
    try {
      co_await self->scenes_->mergeSceneClusters(others, target);
      co_await self->projects_->updateProjectStats(self->project_id_);
      self->emitChanged();
      const QList<FcSceneClusterRow> rows = co_await self->scenes_->listSceneClusterRows(self->project_id_);
      if (!self) co_return;
      self->scene_order_ = {target};
      for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].cluster.id == target) self->scene_anchor_ = i;
      }
      self->rows_ = rows;
      co_await self->loadImages(target);
      if (self) {
        bar(self, QStringLiteral("合并成功"), QStringLiteral("已合并 %1 个场景").arg(others.size()), InfoBarSeverity::success);
      }
    } catch (const std::exception& e) {
      if (self) self->fail(QString(), e);
    }
  }(Self(this), others, target);
}

QFuture<void> FcEditScenesDialog::createScene(std::optional<QString> name) {
  return [](Self self, std::optional<QString> name) -> AsyncTask<void> {
    try {
      const qint64 id = co_await self->scenes_->insertEmptySceneCluster(self->project_id_);
      if (name && !name->isEmpty()) co_await self->scenes_->updateSceneClusterName(id, *name);
      co_await self->projects_->updateProjectStats(self->project_id_);
      self->emitChanged();
      const QList<FcSceneClusterRow> rows = co_await self->scenes_->listSceneClusterRows(self->project_id_);
      if (!self) co_return;
      self->scene_order_ = {id};
      for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].cluster.id == id) self->scene_anchor_ = i;
      }
      self->rows_ = rows;
      co_await self->loadImages(id);
    } catch (const std::exception& e) {
      if (self) self->fail(QString(), e);
    }
  }(Self(this), std::move(name));
}

QFuture<void> FcEditScenesDialog::renameScene(qint64 sceneId, std::optional<QString> name) {
  if (!rows_) return QtFuture::makeReadyFuture();
  std::optional<QString> old;
  for (const FcSceneClusterRow& r : *rows_) {
    if (r.cluster.id == sceneId) old = r.cluster.name;
  }
  if (!old) return QtFuture::makeReadyFuture();
  const QString trimmed = name.value_or(QString()).trimmed();
  // An empty name puts the old one back into the field.
  if (trimmed.isEmpty()) {
    bus().emitEvent(events::kFcSceneClusterRenamed, QVariantMap{{"sceneClusterId", sceneId}, {"newName", *old}});
    return QtFuture::makeReadyFuture();
  }
  if (trimmed == *old) return QtFuture::makeReadyFuture();
  return [](Self self, qint64 id, QString name, QString old) -> AsyncTask<void> {
    try {
      co_await self->scenes_->updateSceneClusterName(id, name);
      if (!self) co_return;
      for (FcSceneClusterRow& r : *self->rows_) {
        if (r.cluster.id == id) {
          r.cluster.name = name;
          r.cluster.updatedAt = QDateTime::currentMSecsSinceEpoch();
        }
      }
      bus().emitEvent(events::kFcSceneClusterRenamed, QVariantMap{{"sceneClusterId", id}, {"newName", name}});
      self->redraw();
    } catch (const std::exception&) {
      bus().emitEvent(events::kFcSceneClusterRenamed, QVariantMap{{"sceneClusterId", id}, {"newName", old}});
    }
  }(Self(this), sceneId, trimmed, *old);
}

void FcEditScenesDialog::resplit() {
  const auto resplit = on_resplit_;
  if (close_) close_();
  if (resplit) resplit();
}

void FcEditScenesDialog::keyPressEvent(QKeyEvent* event) {
  // Ctrl (or Meta) and A select every photo of the active scene.
  if (event->key() == Qt::Key_A && ctrlOf(event->modifiers())) {
    selectAllImages();
    return;
  }
  QWidget::keyPressEvent(event);
}

void FcEditScenesDialog::redraw() {
  count_->setText(rows_ ? QStringLiteral("共 %1 个").arg(rows_->size()) : QString());
  QWidget* next = nullptr;
  if (error_) {
    next = hint(*error_, QStringLiteral("#FF6B6B"));
  } else if (!rows_) {
    next = new QWidget;
    auto* v = new QVBoxLayout(next);
    v->addWidget(new ProgressRing(36, 4, next), 0, Qt::AlignCenter);
  } else if (rows_->isEmpty()) {
    next = new QWidget;
    auto* v = new QVBoxLayout(next);
    v->addStretch();
    v->addWidget(hint(QStringLiteral("暂无场景数据")));
    auto* add = new QPushButton(QStringLiteral("+ 添加场景"));
    add->setObjectName(QStringLiteral("fcAddScene"));
    add->setFixedWidth(200);
    connect(add, &QPushButton::clicked, this, &FcEditScenesDialog::askCreateScene);
    v->addWidget(add, 0, Qt::AlignHCenter);
    v->addStretch();
  } else {
    next = new QWidget;
    auto* row = new QHBoxLayout(next);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildSceneList());
    auto* divider = new QFrame;
    divider->setFixedWidth(1);
    divider->setStyleSheet(QStringLiteral("background:rgba(255,255,255,0.08);"));
    row->addWidget(divider);
    row->addWidget(buildImagePanel(), 1);
  }
  if (content_) {
    body_->removeWidget(content_);
    content_->hide();
    content_->deleteLater();
  }
  content_ = next;
  body_->addWidget(content_);
  body_->setCurrentWidget(content_);
}

QWidget* FcEditScenesDialog::buildSceneList() {
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("fcSceneList"));
  panel->setFixedWidth(200);
  auto* v = new QVBoxLayout(panel);
  v->setContentsMargins(0, 0, 5, 0);
  auto* head = new QLabel(QStringLiteral("场景 (%1)").arg(rows_->size()));
  head->setFont(theme::font(16, 600));
  head->setStyleSheet(QStringLiteral("color:white;"));
  v->addWidget(head);
  auto* host = new QWidget;
  auto* grid = new QGridLayout(host);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(10);
  grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  const qint64 refused = activeSceneId().value_or(rows_->first().cluster.id);
  const QList<FcSceneClusterRow> rows = *rows_;
  for (int i = 0; i < rows.size(); ++i) {
    const qint64 id = rows[i].cluster.id;
    auto* name = new EditableNameWidget(
        EditableNameWidget::Kind::Scene, id, rows[i].cluster.name.isEmpty() ? std::nullopt : std::optional(rows[i].cluster.name),
        [this](qint64 sceneId, std::optional<QString> n) { renameScene(sceneId, n); }, 12);
    auto* tile = new SceneTile(rows[i], scene_order_.contains(id), activeSceneId() == id, name);
    tile->setObjectName(QStringLiteral("fcScene_%1").arg(id));
    tile->onClick = [this, i](Qt::KeyboardModifiers m) {
      QMetaObject::invokeMethod(this, [this, i, m] { toggleScene(i, m); }, Qt::QueuedConnection);
    };
    tile->onContext = [this, i](Qt::KeyboardModifiers m, QPoint at) {
      QMetaObject::invokeMethod(this, [this, i, m, at] { showSceneMenu(i, m, at); }, Qt::QueuedConnection);
    };
    tile->drop.accepts = [refused, id](const QList<qint64>& ids) { return !ids.isEmpty() && id != refused; };
    tile->drop.drop = [this, id](const QList<qint64>& ids) {
      QMetaObject::invokeMethod(this, [this, id, ids] { moveImagesToScene(ids, id); }, Qt::QueuedConnection);
    };
    grid->addWidget(tile, i / 2, i % 2);
  }
  auto* add = new QPushButton(QStringLiteral("+\n添加场景"));
  add->setObjectName(QStringLiteral("fcAddScene"));
  add->setFixedSize(90, 104);
  add->setCursor(Qt::PointingHandCursor);
  add->setStyleSheet(QStringLiteral("QPushButton{color:white;border:2px solid rgba(255,255,255,0.1);border-radius:8px;"
                                    "background:transparent;font-size:12px;}"));
  connect(add, &QPushButton::clicked, this, &FcEditScenesDialog::askCreateScene);
  grid->addWidget(add, int(rows.size()) / 2, int(rows.size()) % 2);
  v->addWidget(scrolled(host), 1);
  return panel;
}

QWidget* FcEditScenesDialog::buildImagePanel() {
  const std::optional<qint64> active = activeSceneId();
  std::optional<FcSceneClusterRow> row;
  for (const FcSceneClusterRow& r : *rows_) {
    if (active == r.cluster.id) row = r;
  }
  if (!row) return hint(QStringLiteral("请选择场景"));
  if (images_loading_) {
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->addWidget(new ProgressRing(36, 4, w), 0, Qt::AlignCenter);
    return w;
  }
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("fcScenePhotos"));
  auto* v = new QVBoxLayout(panel);
  v->setContentsMargins(12, 0, 0, 0);
  auto* head = new QHBoxLayout;
  head->setSpacing(12);
  auto* title = new QLabel(sceneName(*row));
  title->setFont(theme::font(16, 600));
  title->setStyleSheet(QStringLiteral("color:white;"));
  head->addWidget(title);
  head->addWidget(fcSectionLabel(QStringLiteral("共 %1 张照片").arg(images_.size())));
  auto chip = [](const QString& text) {
    auto* l = new QLabel(text);
    l->setStyleSheet(QStringLiteral("color:%1;font-size:11px;").arg(theme::kAccentGreen.name()));
    return l;
  };
  if (scene_order_.size() > 1) head->addWidget(chip(QStringLiteral("已选 %1 个场景").arg(scene_order_.size())));
  if (!selected_images_.isEmpty()) head->addWidget(chip(QStringLiteral("已选 %1 张").arg(selected_images_.size())));
  head->addStretch();
  v->addLayout(head);
  if (images_.isEmpty()) {
    v->addWidget(hint(QStringLiteral("该场景没有任何照片")), 1);
    return panel;
  }
  auto* host = new QWidget;
  auto* grid = new QGridLayout(host);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(5);
  grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  const int columns = std::max(1, (width() - 230) / 205);
  for (int i = 0; i < images_.size(); ++i) {
    const ImageModel image = images_[i];
    auto* tile = new FcFacePhotoTile(image, 200, std::nullopt, selected_images_.contains(image.id), database_,
                                     [this, id = image.id, i](Qt::KeyboardModifiers m) {
                                       setFocus();
                                       QMetaObject::invokeMethod(this, [this, id, i, m] { toggleImage(id, i, m); },
                                                                 Qt::QueuedConnection);
                                     });
    tile->setObjectName(QStringLiteral("scene_item_%1").arg(image.id));
    tile->setContextHandler([this, id = image.id, i](Qt::KeyboardModifiers m, QPoint at) {
      QMetaObject::invokeMethod(this, [this, id, i, m, at] { showImageMenu(id, i, m, at); }, Qt::QueuedConnection);
    });
    tile->setDragSource([this, id = image.id] { return startImageDrag(id); });
    grid->addWidget(tile, i / columns, i % columns);
  }
  v->addWidget(scrolled(host), 1);
  return panel;
}

void FcEditScenesDialog::showSceneMenu(int index, Qt::KeyboardModifiers mods, const QPoint& at) {
  if (!rows_ || index >= rows_->size()) return;
  const qint64 id = (*rows_)[index].cluster.id;
  QFuture<void> selected = QtFuture::makeReadyFuture();
  if (!scene_order_.contains(id)) {
    selected = (mods & (Qt::ControlModifier | Qt::MetaModifier | Qt::ShiftModifier)) ? toggleScene(index, mods)
                                                                                      : toggleScene(index, {});
  }
  Self self(this);
  selected.then(this, [self, at] {
    if (!self) return;
    auto* menu = new QMenu(self);
    menu->setObjectName(QStringLiteral("fcSceneMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const qsizetype n = self->scene_order_.size();
    QAction* merge = menu->addAction(QStringLiteral("合并"), self, [self, n] {
      ConfirmDialogOptions o;
      o.content = QStringLiteral("确定要合并选中的 %1 个场景吗？照片与场景的关联会合并到其中照片数最多的场景。").arg(n);
      showConfirmDialog(self, [self] { if (self) self->mergeSelectedScenes(); }, QStringLiteral("确认合并"), o);
    });
    merge->setEnabled(n > 1);
    menu->addAction(QStringLiteral("删除"), self, [self, n] {
      ConfirmDialogOptions o;
      o.content = QStringLiteral("将删除 %1 个场景及其与照片的关联，不会删除照片文件。删除后无法撤销。").arg(n);
      showConfirmDialog(self, [self] { if (self) self->deleteSelectedScenes(); }, QStringLiteral("确认删除"), o);
    });
    menu->popup(at);
  });
}

void FcEditScenesDialog::showImageMenu(qint64 imageId, int index, Qt::KeyboardModifiers mods, const QPoint& at) {
  if (!selected_images_.contains(imageId)) toggleImage(imageId, index, mods);
  const std::optional<qint64> active = activeSceneId();
  if (!active || !rows_) return;
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("fcSceneImageMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QMenu* move = menu->addMenu(QStringLiteral("移动到"));
  Self self(this);
  for (const FcSceneClusterRow& r : *rows_) {
    if (r.cluster.id == *active) continue;
    const qint64 target = r.cluster.id;
    move->addAction(sceneName(r), this, [self, target] {
      if (self) self->moveImagesToScene(self->selected_images_, target);
    });
  }
  if (move->actions().isEmpty()) move->addAction(QStringLiteral("无其他场景"));
  menu->addAction(QStringLiteral("复制到…"), this, [self] {
    if (self) self->showCopyToScenesDialog();
  });
  menu->addAction(QStringLiteral("删除"), this, [self] {
    if (!self) return;
    ConfirmDialogOptions o;
    o.content = fcDeletePhotosText(int(self->selected_images_.size()));
    showConfirmDialog(self, [self] { if (self) self->deleteSelectedImages(); }, QStringLiteral("确认删除"), o);
  });
  menu->popup(at);
}

void FcEditScenesDialog::showCopyToScenesDialog() {
  const std::optional<qint64> active = activeSceneId();
  if (!rows_ || !active) return;
  QList<CopyTarget> targets;
  for (const FcSceneClusterRow& r : *rows_) {
    if (r.cluster.id != *active) targets << CopyTarget{r.cluster.id, sceneName(r)};
  }
  if (targets.isEmpty()) {
    bar(this, QStringLiteral("提示"), QStringLiteral("没有其他场景可复制"), InfoBarSeverity::information);
    return;
  }
  CopyTargetsTexts texts;
  texts.title = QStringLiteral("复制到场景");
  texts.intro = QStringLiteral("勾选一个或多个场景，当前选中的照片将同时加入这些场景（已存在的关联不会重复添加）。");
  texts.header = QStringLiteral("目的场景");
  Self self(this);
  showCopyTargetsDialog(this, texts, targets, [self](QList<qint64> ids) {
    if (self) self->copyImagesToScenes(ids);
  });
}

QFuture<void> FcEditScenesDialog::copyImagesToScenes(QList<qint64> targetSceneIds) {
  if (selected_images_.isEmpty() || targetSceneIds.isEmpty()) return QtFuture::makeReadyFuture();
  return [](Self self, QList<qint64> ids, QList<qint64> targets, qint64 project, FcSceneRepository scenes,
            ProjectRepository projects) -> AsyncTask<void> {
    try {
      co_await copyImagesIntoScenes(scenes, projects, project, ids, targets);
      if (!self) co_return;
      co_await self->reloadAfterImageOps();
      if (self && self->rows_) {
        bar(self, QStringLiteral("复制成功"), copiedToScenesReport(*self->rows_, ids.size(), targets),
            InfoBarSeverity::success);
      }
    } catch (const std::exception& e) {
      if (self) self->fail(QString(), e);
    }
  }(Self(this), selected_images_, std::move(targetSceneIds), project_id_, *scenes_, *projects_);
}

void FcEditScenesDialog::askCreateScene() {
  Self self(this);
  showMyDialog(this, [self](DialogRoute* route) -> QWidget* {
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(20, 16, 20, 16);
    v->addWidget(fcSectionLabel(QStringLiteral("场景名称")));
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("fcNewSceneName"));
    field->setPlaceholderText(QStringLiteral("可选，留空使用默认名称"));
    field->setStyleSheet(QStringLiteral("QLineEdit{color:white;background:rgba(255,255,255,0.06);border-radius:4px;"
                                        "padding:6px;}"));
    v->addWidget(field);
    auto* actions = new QHBoxLayout;
    auto* cancel = makeStandardButton(QStringLiteral("取消"));
    auto* create = makeFilledButton(QStringLiteral("创建"));
    create->setObjectName(QStringLiteral("fcCreateScene"));
    actions->addWidget(cancel, 1);
    actions->addWidget(create, 1);
    v->addLayout(actions);
    const auto closer = fcRouteCloser(route);
    QObject::connect(cancel, &QPushButton::clicked, body, closer);
    QObject::connect(create, &QPushButton::clicked, body, [self, field, closer] {
      const QString name = field->text().trimmed();
      closer();
      if (self) self->createScene(name.isEmpty() ? std::nullopt : std::optional<QString>(name));
    });
    QMetaObject::invokeMethod(field, [field] { field->setFocus(); }, Qt::QueuedConnection);
    CommonDialogConfig config;
    config.title = QStringLiteral("创建新场景");
    config.maxWidth = 400;
    return new CommonDialog(config, body);
  });
}

QFuture<void> showEditScenesDialog(QWidget* context, qint64 projectId, AppDatabase* database,
                                   std::function<QFuture<void>()> onResplit) {
  QWidget* window = context ? context->window() : nullptr;
  const QSize size = window ? window->size() * 0.9 : QSize(1200, 800);
  return showMyDialog(context, [projectId, database, onResplit, size](DialogRoute* route) -> QWidget* {
           CommonDialogConfig config;
           config.maxWidth = size.width();
           config.maxHeight = size.height();
           config.showCloseButton = true;
           auto* body = new FcEditScenesDialog(projectId, database, onResplit, fcRouteCloser(route));
           body->setFixedSize(size.width(), size.height() - 20);
           return new CommonDialog(config, body);
         })
      .then([](const std::optional<QVariant>&) {});
}

}  // namespace zv::fc
