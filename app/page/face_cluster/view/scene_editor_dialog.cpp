#include "page/face_cluster/view/scene_editor_dialog.h"
#include "service/errors/error_format.h"

#include "controller/face_cluster/fc_scene_editor_controller.h"

#include "constants/theme.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/face_cluster/editable_name_widget.h"
#include "page/component/face_cluster/copy_targets_dialog.h"
#include "page/component/face_cluster/fc_dialog_parts.h"
#include "page/component/feedback/view_util.h"
#include "page/component/progress/progress_ring.h"
#include "page/face_cluster/fc_screen_services.h"
#include "page/face_cluster/view/fc_person_actions.h"
#include "page/face_cluster/view/fc_photo_tile.h"
#include "page/face_cluster/view/scene_tile.h"
#include "utils/data_errors.h"
#include "page/face_cluster/view/fc_view_helpers.h"
#include "page/component/controls/menu_entry.h"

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
#include <QSet>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace zv::fc {

namespace {

using Self = QPointer<FcEditScenesDialog>;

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

QLabel* sceneHint(const QString& text, const QString& colour = theme::kValueText.name()) {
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
    : QWidget(parent), database_(database), on_resplit_(std::move(onResplit)), close_(std::move(close)) {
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
  // The controller outlives the editor until its running operations end.
  controller_ = new FcSceneEditorController(projectId, database, {}, this);
  connect(controller_, &FcSceneEditorController::changed, this, &FcEditScenesDialog::redraw);
  connect(controller_, &FcSceneEditorController::notice, this, [this](const FcNotice& n) { showFcNotice(this, n); });
  redraw();
  loaded_ = controller_->load();
}

FcEditScenesDialog::~FcEditScenesDialog() {
  disconnect(controller_, nullptr, this, nullptr);
  controller_->release();
}

QFuture<void> FcEditScenesDialog::toggleScene(int index, Qt::KeyboardModifiers mods) {
  return controller_->toggleSceneClusterSelection(index, mods & Qt::ShiftModifier, ctrlOf(mods));
}

void FcEditScenesDialog::toggleImage(qint64 imageId, int index, Qt::KeyboardModifiers mods) {
  controller_->toggleImageSelection(imageId, index, mods & Qt::ShiftModifier, ctrlOf(mods));
}

void FcEditScenesDialog::resplit() {
  const auto resplit = on_resplit_;
  if (close_) close_();
  if (resplit) resplit();
}

void FcEditScenesDialog::keyPressEvent(QKeyEvent* event) {
  // Ctrl (or Meta) and A select every photo of the active scene.
  if (event->key() == Qt::Key_A && ctrlOf(event->modifiers())) {
    controller_->selectAllSceneImages();
    return;
  }
  QWidget::keyPressEvent(event);
}

void FcEditScenesDialog::redraw() {
  const std::optional<QList<FcSceneClusterRow>>& rows = controller_->scenes();
  count_->setText(rows ? QStringLiteral("共 %1 个").arg(rows->size()) : QString());
  // A scene name being typed survives the redraw, uncommitted.
  const std::optional<EditableNameWidget::Draft> draft = EditableNameWidget::takeDraft(content_);
  QWidget* next = nullptr;
  if (const std::optional<QString>& error = controller_->loadError()) {
    next = sceneHint(*error, QStringLiteral("#FF6B6B"));
  } else if (!rows) {
    next = new QWidget;
    auto* v = new QVBoxLayout(next);
    v->addWidget(new ProgressRing(36, 4, next), 0, Qt::AlignCenter);
  } else if (rows->isEmpty()) {
    next = new QWidget;
    auto* v = new QVBoxLayout(next);
    v->addStretch();
    v->addWidget(sceneHint(QStringLiteral("暂无场景数据")));
    v->addWidget(buildAddSceneTile(), 0, Qt::AlignHCenter);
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
  EditableNameWidget::restoreDraft(content_, draft);
}

QWidget* FcEditScenesDialog::buildSceneList() {
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("fcSceneList"));
  panel->setFixedWidth(200);
  auto* v = new QVBoxLayout(panel);
  v->setContentsMargins(0, 0, 5, 0);
  const QList<FcSceneClusterRow> rows = *controller_->scenes();
  const std::optional<qint64> active = controller_->activeSceneClusterId();
  auto* head = new QLabel(QStringLiteral("场景 (%1)").arg(rows.size()));
  head->setFont(theme::font(16, 600));
  head->setStyleSheet(QStringLiteral("color:white;"));
  v->addWidget(head);
  auto* host = new QWidget;
  auto* grid = new QGridLayout(host);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(10);
  grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  const qint64 refused = active.value_or(rows.first().cluster.id);
  const QSet<qint64>& selected = controller_->selectedSceneIds();
  for (int i = 0; i < rows.size(); ++i) {
    const qint64 id = rows[i].cluster.id;
    auto* name = new EditableNameWidget(
        EditableNameWidget::Kind::Scene, id, rows[i].cluster.name.isEmpty() ? std::nullopt : std::optional(rows[i].cluster.name),
        [this](qint64 sceneId, std::optional<QString> n) { controller_->handleSceneRename(sceneId, n); }, 12);
    auto* tile = new SceneTile(rows[i], selected.contains(id), active == id, name);
    tile->setObjectName(QStringLiteral("fcScene_%1").arg(id));
    tile->onClick = [this, i](Qt::KeyboardModifiers m) {
      QMetaObject::invokeMethod(this, [this, i, m] { toggleScene(i, m); }, Qt::QueuedConnection);
    };
    tile->onContext = [this, i](Qt::KeyboardModifiers m, QPoint at) {
      QMetaObject::invokeMethod(this, [this, i, m, at] { showSceneMenu(i, m, at); }, Qt::QueuedConnection);
    };
    tile->drop.accepts = [refused, id](const QList<qint64>& ids) { return !ids.isEmpty() && id != refused; };
    tile->drop.drop = [this, id](const QList<qint64>& ids) {
      QMetaObject::invokeMethod(this, [this, id, ids] { controller_->moveImagesToScene(ids, id); }, Qt::QueuedConnection);
    };
    grid->addWidget(tile, i / 2, i % 2);
  }
  grid->addWidget(buildAddSceneTile(), int(rows.size()) / 2, int(rows.size()) % 2);
  v->addWidget(fcScrolled(host), 1);
  return panel;
}

QWidget* FcEditScenesDialog::buildAddSceneTile() {
  // A circle with a plus above "添加场景", as the person list's add tile.
  auto* add = new FcRoundTile(QStringLiteral("添加场景"), QString(), false, [this](Qt::KeyboardModifiers) {
    QMetaObject::invokeMethod(this, &FcEditScenesDialog::askCreateScene, Qt::QueuedConnection);
  });
  add->setPlus(true);
  add->setObjectName(QStringLiteral("fcAddScene"));
  add->setFixedSize(90, 104);
  return add;
}

QWidget* FcEditScenesDialog::buildImagePanel() {
  const std::optional<qint64> active = controller_->activeSceneClusterId();
  const QList<ImageModel>& images = controller_->sceneImages();
  const QList<qint64>& chosen = controller_->selectedImageIds();
  std::optional<FcSceneClusterRow> row;
  for (const FcSceneClusterRow& r : *controller_->scenes()) {
    if (active == r.cluster.id) row = r;
  }
  if (!row) return sceneHint(QStringLiteral("请选择场景"));
  if (controller_->isLoadingImages()) {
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
  head->addWidget(fcSectionLabel(QStringLiteral("共 %1 张照片").arg(images.size())));
  auto chip = [](const QString& text) {
    auto* l = new QLabel(text);
    l->setStyleSheet(QStringLiteral("color:%1;font-size:11px;").arg(theme::kAccentGreen.name()));
    return l;
  };
  const qsizetype scenesChosen = controller_->sceneSelectionOrder().size();
  if (scenesChosen > 1) head->addWidget(chip(QStringLiteral("已选 %1 个场景").arg(scenesChosen)));
  if (!chosen.isEmpty()) head->addWidget(chip(QStringLiteral("已选 %1 张").arg(chosen.size())));
  head->addStretch();
  v->addLayout(head);
  if (images.isEmpty()) {
    v->addWidget(sceneHint(QStringLiteral("该场景没有任何照片")), 1);
    return panel;
  }
  auto* host = new QWidget;
  auto* grid = new QGridLayout(host);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(5);
  grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  const int columns = std::max(1, (width() - 230) / 205);
  for (int i = 0; i < images.size(); ++i) {
    const ImageModel image = images[i];
    auto* tile = new FcFacePhotoTile(image, 200, std::nullopt, chosen.contains(image.id), database_,
                                     [this, id = image.id, i](Qt::KeyboardModifiers m) {
                                       setFocus();
                                       QMetaObject::invokeMethod(this, [this, id, i, m] { toggleImage(id, i, m); },
                                                                 Qt::QueuedConnection);
                                     });
    tile->setObjectName(QStringLiteral("scene_item_%1").arg(image.id));
    tile->setContextHandler([this, id = image.id, i](Qt::KeyboardModifiers m, QPoint at) {
      QMetaObject::invokeMethod(this, [this, id, i, m, at] { showImageMenu(id, i, m, at); }, Qt::QueuedConnection);
    });
    tile->setDragSource([this, id = image.id] {
      const QList<qint64> payload = controller_->dragPayloadFor(id);
      controller_->onImageDragStarted(id);
      return payload;
    });
    grid->addWidget(tile, i / columns, i % columns);
  }
  v->addWidget(fcScrolled(host), 1);
  return panel;
}

void FcEditScenesDialog::showSceneMenu(int index, Qt::KeyboardModifiers mods, const QPoint& at) {
  const std::optional<QList<FcSceneClusterRow>>& rows = controller_->scenes();
  if (!rows || index >= rows->size()) return;
  const qint64 id = (*rows)[index].cluster.id;
  QFuture<void> selected = QtFuture::makeReadyFuture();
  if (!controller_->selectedSceneIds().contains(id)) {
    selected = (mods & (Qt::ControlModifier | Qt::MetaModifier | Qt::ShiftModifier)) ? toggleScene(index, mods)
                                                                                      : toggleScene(index, {});
  }
  Self self(this);
  selected.then(this, [self, at] {
    if (!self) return;
    auto* menu = new QMenu(self);
    styleMenuFlyout(menu);
    menu->setObjectName(QStringLiteral("fcSceneMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const qsizetype n = self->controller_->sceneSelectionOrder().size();
    // Queued: each opens a dialog, and the menu is still in its handler.
    QAction* merge = menu->addAction(QStringLiteral("合并"), self, [self, n] {
      ConfirmDialogOptions o;
      o.content = QStringLiteral("确定要合并选中的 %1 个场景吗？照片与场景的关联会合并到其中照片数最多的场景。").arg(n);
      showConfirmDialog(
          self,
          [self] {
            if (!self) return;
            // A failed merge is shown here, while the editor is.
            self->controller_->mergeSelectedScenes().onFailed(self, [self](const std::exception& e) {
              if (self) bar(self, QStringLiteral("错误"), formatUserError(e), InfoBarSeverity::error);
            });
          },
          QStringLiteral("确认合并"), o);
    }, Qt::QueuedConnection);
    merge->setEnabled(n > 1);
    menu->addAction(QStringLiteral("删除"), self, [self, n] {
      ConfirmDialogOptions o;
      o.content = QStringLiteral("将删除 %1 个场景及其与照片的关联，不会删除照片文件。删除后无法撤销。").arg(n);
      showConfirmDialog(self, [self] { if (self) self->controller_->deleteSelectedSceneClusters(); },
                        QStringLiteral("确认删除"), o);
    }, Qt::QueuedConnection);
    menu->popup(at);
  });
}

void FcEditScenesDialog::showImageMenu(qint64 imageId, int index, Qt::KeyboardModifiers mods, const QPoint& at) {
  if (!controller_->selectedImageIds().contains(imageId)) toggleImage(imageId, index, mods);
  const std::optional<qint64> active = controller_->activeSceneClusterId();
  if (!active || !controller_->scenes()) return;
  auto* menu = new QMenu(this);
  styleMenuFlyout(menu);
  menu->setObjectName(QStringLiteral("fcSceneImageMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QMenu* move = menu->addMenu(QStringLiteral("移动到"));
  Self self(this);
  for (const FcSceneClusterRow& r : *controller_->scenes()) {
    if (r.cluster.id == *active) continue;
    const qint64 target = r.cluster.id;
    move->addAction(sceneName(r), this, [self, target] {
      if (self) self->controller_->moveImagesToScene(self->controller_->selectedImageIds(), target);
    });
  }
  if (move->actions().isEmpty()) move->addAction(QStringLiteral("无其他场景"));
  // Queued: each opens a dialog, and the menu is still in its handler.
  menu->addAction(QStringLiteral("复制到…"), this, [self] {
    if (self) self->showCopyToScenesDialog();
  }, Qt::QueuedConnection);
  menu->addAction(QStringLiteral("删除"), this, [self] {
    if (!self) return;
    ConfirmDialogOptions o;
    o.content = fcDeletePhotosText(int(self->controller_->selectedImageIds().size()));
    showConfirmDialog(self, [self] { if (self) self->controller_->deleteSelectedSceneImages(); },
                      QStringLiteral("确认删除"), o);
  }, Qt::QueuedConnection);
  menu->popup(at);
}

void FcEditScenesDialog::showCopyToScenesDialog() {
  const std::optional<QList<FcSceneClusterRow>> rows = controller_->scenes();
  if (!rows) return;
  const std::optional<QList<FcSceneClusterRow>> candidates = controller_->copyTargets(*rows);
  if (!candidates || candidates->isEmpty()) return;
  QList<CopyTarget> targets;
  for (const FcSceneClusterRow& r : *candidates) targets << CopyTarget{r.cluster.id, sceneName(r)};
  CopyTargetsTexts texts;
  texts.title = QStringLiteral("复制到场景");
  texts.intro = QStringLiteral("勾选一个或多个场景，当前选中的照片将同时加入这些场景（已存在的关联不会重复添加）。");
  texts.header = QStringLiteral("目的场景");
  Self self(this);
  showCopyTargetsDialog(this, texts, targets, [self](QList<qint64> ids) {
    if (self) self->controller_->copyImagesToScenes(ids);
  });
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
      if (self) self->controller_->createSceneClusterWithOptionalName(name.isEmpty() ? std::nullopt : std::optional<QString>(name));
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

#include "moc_scene_editor_dialog.cpp"
