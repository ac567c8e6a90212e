#include "page/component/face_cluster/image_detail_sidebar.h"
#include "service/errors/error_format.h"

#include "constants/theme.h"
#include "controller/face_cluster/fc_clustered_controller.h"
#include "data/face_cluster/cluster_repository.h"
#include "data/face_cluster/face_repository.h"
#include "page/component/common/box_layouts.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/component/face_cluster/editable_name_widget.h"
#include "page/component/face_cluster/face_box_avatar.h"
#include "utils/future_chain.h"

#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QPromise>
#include <QVariantMap>

#include <memory>

namespace zv::fc {

namespace {

constexpr int kWidth = 300;
constexpr int kPad = 15;
constexpr int kOwnAvatar = 80;
constexpr int kGridAvatar = 60;
constexpr int kMinDecode = 400;
constexpr int kNavPollMs = 50;

QLabel* text(const QString& s, double size, const QString& colour, int weight = 400) {
  auto* label = new QLabel(s);
  label->setFont(theme::font(size, weight));
  label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(colour));
  return label;
}

QFrame* divider() {
  auto* line = new QFrame;
  line->setObjectName(QStringLiteral("fcSidebarDivider"));
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background:rgba(255,255,255,0.08);"));
  return line;
}

// A centred glyph above one line of text.
QWidget* placeholder(const QString& glyph, const QString& line) {
  auto* w = new QWidget;
  w->setObjectName(QStringLiteral("fcSidebarPlaceholder"));
  auto* v = new QVBoxLayout(w);
  v->addStretch();
  auto* icon = text(glyph, 60, QStringLiteral("rgba(255,255,255,0.3)"));
  icon->setAlignment(Qt::AlignCenter);
  v->addWidget(icon);
  auto* label = text(line, 14, QStringLiteral("#A1A7A8"));
  label->setObjectName(QStringLiteral("fcSidebarHint"));
  label->setAlignment(Qt::AlignCenter);
  v->addWidget(label);
  v->addStretch();
  return w;
}

QWidget* detailItem(const QString& label, const QString& value, bool selectable) {
  auto* w = new QWidget;
  auto* v = columnLayout(w, {0, 0, 0, 0}, 4);
  v->addWidget(text(label, 12, QStringLiteral("rgba(255,255,255,0.6)")));
  auto* shown = text(value, 13, QStringLiteral("white"), 500);
  shown->setObjectName(QStringLiteral("fcDetailValue"));
  shown->setWordWrap(true);
  shown->setMaximumHeight(shown->fontMetrics().lineSpacing() * 3 + 2);
  if (selectable) shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
  v->addWidget(shown);
  return w;
}

// A group title with an optional count on the right.
QWidget* groupTitle(const QString& title, const QString& right = {}) {
  auto* w = new QWidget;
  auto* h = rowLayout(w, {0, 0, 0, 0});
  h->addWidget(text(title, 12, QStringLiteral("white"), 500));
  h->addStretch();
  if (!right.isEmpty()) h->addWidget(text(right, 12, QStringLiteral("#A1A7A8")));
  return w;
}

// A face tile that reacts to clicks only when clickable.
class FaceCell : public QWidget {
 public:
  FaceCell(std::function<void()> onClick, QWidget* parent = nullptr) : QWidget(parent), on_click_(std::move(onClick)) {
    setCursor(on_click_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QWidget::mouseReleaseEvent(event);
    if (on_click_) on_click_();
  }

 private:
  std::function<void()> on_click_;
};

}  // namespace

QString formatFileSize(qint64 bytes) {
  if (bytes < 1024) return QStringLiteral("%1 B").arg(bytes);
  if (bytes < 1024 * 1024) return QStringLiteral("%1 KB").arg(double(bytes) / 1024, 0, 'f', 1);
  return QStringLiteral("%1 MB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
}

ImageDetailSidebar::ImageDetailSidebar(FcClusteredController* controller, AppDatabase* database,
                                       std::function<int()> targetPersonCount, QWidget* parent)
    : QWidget(parent), controller_(controller), database_(database), target_person_count_(std::move(targetPersonCount)) {
  setObjectName(QStringLiteral("fcImageDetailSidebar"));
  setFixedWidth(kWidth);
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#fcImageDetailSidebar{background:#101012;}"));
  column_ = columnLayout(this, {0, 12, 0, 0}, 12);
  auto* title = text(QStringLiteral("图片详情"), 16, QStringLiteral("white"), 600);
  title->setContentsMargins(kPad, 0, kPad, 0);
  column_->addWidget(title);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setStyleSheet(QStringLiteral("QScrollArea,QScrollArea>QWidget>QWidget{background:transparent;}"));
  column_->addWidget(scroll_, 1);
  listener_ = bus().on(QString::fromLatin1(events::kFcClusterRenamed),
                       [this](const std::any& payload) { onClusterRenamed(payload); });
  rebuildBody();
}

ImageDetailSidebar::~ImageDetailSidebar() { bus().off(QString::fromLatin1(events::kFcClusterRenamed), listener_); }

void ImageDetailSidebar::setInputs(const ImageDetailSidebarInputs& next) {
  const ImageDetailSidebarInputs previous = inputs_;
  inputs_ = next;
  const auto idOf = [](const auto& o) { return o ? std::optional<qint64>(o->id) : std::nullopt; };
  if (next.selectedImage) {
    if (idOf(next.selectedImage) != idOf(previous.selectedImage) ||
        idOf(next.currentCluster) != idOf(previous.currentCluster) || next.unclassified != previous.unclassified) {
      faces_.clear();
      names_.clear();
      error_.reset();
      loadImageFaces();
      return;
    }
  } else if (previous.selectedImage) {
    faces_.clear();
    names_.clear();
    loading_ = false;
    error_.reset();
    ++load_generation_;
  }
  if (next.selectedCount != previous.selectedCount || next.selectedImage != previous.selectedImage ||
      next.currentCluster != previous.currentCluster)
    rebuildBody();
}

void ImageDetailSidebar::loadImageFaces() {
  if (!inputs_.selectedImage) return;
  loading_ = true;
  error_.reset();
  rebuildBody();
  const quint64 generation = ++load_generation_;
  const qint64 imageId = inputs_.selectedImage->id;
  auto faces = database_ ? FaceRepository(*database_).getImageFaces(imageId) : FaceRepository().getImageFaces(imageId);
  auto fail = [this, generation](std::exception_ptr e) {
    if (generation != load_generation_) return;
    error_ = formatUserError(e);
    loading_ = false;
    rebuildBody();
  };
  whenFinished(this, faces, [this, generation, fail](const QList<FaceModel>& loaded) {
    if (generation != load_generation_) return;
    QList<qint64> missing;
    for (const FaceModel& face : loaded) {
      if (face.clusterId && !names_.contains(*face.clusterId) && !missing.contains(*face.clusterId))
        missing << *face.clusterId;
    }
    auto names = database_ ? ClusterRepository(*database_).getClusterNames(missing)
                           : ClusterRepository().getClusterNames(missing);
    whenFinished(this, names, [this, generation, loaded](const QHash<qint64, std::optional<QString>>& found) {
      if (generation != load_generation_) return;
      names_.insert(found);
      faces_ = loaded;
      loading_ = false;
      rebuildBody();
    }, fail);
  }, fail);
}

void ImageDetailSidebar::onClusterRenamed(const std::any& payload) {
  const QVariantMap* map = std::any_cast<QVariantMap>(&payload);
  if (!map) return;
  const qint64 id = map->value(QStringLiteral("clusterId")).toLongLong();
  if (!names_.contains(id)) return;
  const QVariant name = map->value(QStringLiteral("newName"));
  // The name editors follow the same event themselves.
  names_[id] = name.isNull() ? std::nullopt : std::optional<QString>(name.toString());
}

bool ImageDetailSidebar::isSelfFace(const FaceModel& face) const {
  if (inputs_.currentCluster) return face.clusterId == inputs_.currentCluster->id;
  return inputs_.unclassified && !face.clusterId;
}

bool ImageDetailSidebar::isFaceClickable(const FaceModel& face) const {
  return !isSelfFace(face) && face.clusterId.has_value();
}

void ImageDetailSidebar::rebuildBody() {
  // A name being typed survives a reload of the faces, uncommitted.
  if (auto draft = EditableNameWidget::takeDraft(body_)) name_draft_ = draft;
  QWidget* next = nullptr;
  const int count = inputs_.selectedCount;
  if (count > 1) {
    next = placeholder(QStringLiteral("▣"), QStringLiteral("已选中%1张照片").arg(count));
  } else if (!inputs_.selectedImage) {
    next = placeholder(QStringLiteral("▢"), QStringLiteral("选择一张照片查看"));
  } else {
    next = buildDetails();
  }
  body_ = next;
  scroll_->setWidget(next);  // deletes the previous body
  if (EditableNameWidget::restoreDraft(next, name_draft_) || !loading_) name_draft_.reset();
}

QWidget* ImageDetailSidebar::buildDetails() {
  const ImageModel& image = *inputs_.selectedImage;
  auto* w = new QWidget;
  w->setObjectName(QStringLiteral("fcSidebarDetails"));
  auto* v = columnLayout(w, {kPad, 0, kPad, kPad}, 15);
  v->addWidget(detailItem(QStringLiteral("文件名"), QFileInfo(image.path).fileName(), true));
  if (image.width && image.height)
    v->addWidget(detailItem(QStringLiteral("图片尺寸"), QStringLiteral("%1 × %2").arg(*image.width).arg(*image.height),
                            false));
  if (image.fileSize) v->addWidget(detailItem(QStringLiteral("文件大小"), formatFileSize(*image.fileSize), false));
  v->addWidget(divider());
  v->addWidget(buildFacesContent());
  v->addStretch();
  return w;
}

QWidget* ImageDetailSidebar::buildFacesContent() {
  if (loading_) {
    auto* empty = new QWidget;
    empty->setObjectName(QStringLiteral("fcSidebarFacesLoading"));
    empty->setFixedHeight(60);
    return empty;
  }
  if (error_) {
    auto* label = text(QStringLiteral("加载人脸信息失败"), 12, QStringLiteral("rgba(255,0,0,0.7)"));
    label->setObjectName(QStringLiteral("fcSidebarFacesError"));
    return label;
  }
  if (faces_.isEmpty()) {
    const bool targets = target_person_count_ && target_person_count_() > 0;
    auto* label = text(targets ? QStringLiteral("未检测到目标人物人脸") : QStringLiteral("未检测到人脸"), 12,
                       QStringLiteral("rgba(255,255,255,0.6)"));
    label->setObjectName(QStringLiteral("fcSidebarNoFaces"));
    return label;
  }
  const std::optional<ClusterModel>& person = inputs_.currentCluster;
  QList<FaceModel> own, unassigned, others;
  for (const FaceModel& face : faces_) {
    if (person) {
      (face.clusterId == person->id ? own : others) << face;
    } else if (inputs_.unclassified) {
      (face.clusterId ? others : unassigned) << face;
    } else {
      others << face;
    }
  }
  auto* w = new QWidget;
  auto* v = columnLayout(w, {0, 0, 0, 0}, 15);
  bool groupShown = false;
  if (person && (person->representativeFace || !own.isEmpty())) {
    auto* group = new QWidget;
    group->setObjectName(QStringLiteral("fcSidebarOwnGroup"));
    auto* gv = columnLayout(group, {0, 0, 0, 0}, 10);
    gv->addWidget(groupTitle(QStringLiteral("本人头像")));
    auto* row = new QHBoxLayout;
    row->setSpacing(20);
    if (person->representativeFace)
      row->addWidget(buildLabelledAvatar(*person->representativeFace, QStringLiteral("封面"), true));
    if (!own.isEmpty()) row->addWidget(buildLabelledAvatar(own.first(), QStringLiteral("当前"), false));
    row->addStretch();
    gv->addLayout(row);
    if (own.size() > 1) gv->addWidget(buildFaceGrid(own.mid(1)));
    v->addWidget(group);
    groupShown = true;
  }
  if (inputs_.unclassified && !unassigned.isEmpty()) {
    auto* group = new QWidget;
    group->setObjectName(QStringLiteral("fcSidebarUnclassifiedGroup"));
    auto* gv = columnLayout(group, {0, 0, 0, 0}, 10);
    gv->addWidget(groupTitle(QStringLiteral("未分类头像")));
    gv->addWidget(buildFaceGrid(unassigned));
    v->addWidget(group);
    groupShown = true;
  }
  if (!others.isEmpty()) {
    if (groupShown) v->addWidget(divider());
    auto* group = new QWidget;
    group->setObjectName(QStringLiteral("fcSidebarOtherGroup"));
    auto* gv = columnLayout(group, {0, 0, 0, 0}, 10);
    gv->addWidget(groupTitle(groupShown ? QStringLiteral("其他头像") : QStringLiteral("头像"),
                             QStringLiteral("共 %1 个头像").arg(faces_.size())));
    gv->addWidget(buildFaceGrid(others));
    v->addWidget(group);
  }
  return w;
}

QWidget* ImageDetailSidebar::buildLabelledAvatar(const FaceModel& face, const QString& tag, bool cover) {
  auto* w = new QWidget;
  w->setObjectName(cover ? QStringLiteral("fcSidebarCoverAvatar") : QStringLiteral("fcSidebarCurrentAvatar"));
  w->setFixedWidth(kOwnAvatar);
  auto* v = columnLayout(w, {0, 0, 0, 0}, 0);
  auto* avatar = new FaceBoxAvatarWidget(face, kOwnAvatar, kMinDecode);
  v->addWidget(avatar);
  auto* badge = new QLabel(tag, w);
  badge->setObjectName(QStringLiteral("fcSidebarAvatarTag"));
  badge->setAlignment(Qt::AlignCenter);
  badge->setFont(theme::font(10, 500));
  badge->setStyleSheet(cover ? QStringLiteral("color:black;background:#00E64B;border-radius:4px;padding:0 4px;")
                             : QStringLiteral("color:black;background:white;border-radius:4px;padding:0 4px;"));
  badge->adjustSize();
  // The tag overlaps the avatar's lower edge.
  badge->move((kOwnAvatar - badge->width()) / 2, kOwnAvatar - badge->height() / 2 - 2);
  badge->raise();
  v->addSpacing(8);
  v->addWidget(buildClusterNameText(face.clusterId.has_value() ? face.clusterId : inputs_.currentCluster
                                                                                       ? std::optional<qint64>(inputs_.currentCluster->id)
                                                                                       : std::nullopt,
                                    kOwnAvatar));
  return w;
}

QWidget* ImageDetailSidebar::buildFaceGrid(const QList<FaceModel>& faces) {
  auto* host = new QWidget;
  host->setObjectName(QStringLiteral("fcSidebarFaceGrid"));
  auto* grid = new QGridLayout(host);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(10);
  grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  const int cellWidth = (kWidth - 2 * kPad - 3 * 10) / 4;
  for (int i = 0; i < faces.size(); ++i) {
    const FaceModel face = faces[i];
    std::function<void()> onClick;
    if (isFaceClickable(face)) onClick = [this, face] { handleFaceTap(face); };
    auto* cell = new FaceCell(std::move(onClick));
    cell->setObjectName(QStringLiteral("fcSidebarFace_%1").arg(face.id));
    cell->setFixedSize(cellWidth, int(cellWidth / 0.65));
    auto* v = columnLayout(cell, {0, 0, 0, 0}, 10);
    auto* avatar = new FaceBoxAvatarWidget(face, kGridAvatar, kMinDecode);
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    v->addWidget(avatar, 0, Qt::AlignHCenter);
    v->addWidget(buildClusterNameText(face.clusterId, cellWidth));
    v->addStretch();
    grid->addWidget(cell, i / 4, i % 4);
  }
  return host;
}

QWidget* ImageDetailSidebar::buildClusterNameText(std::optional<qint64> personId, int width) {
  if (!personId) {
    auto* label = text(QStringLiteral("未分类"), 11, QStringLiteral("white"));
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(width, 20);
    return label;
  }
  std::optional<QString> name = names_.value(*personId);
  if (!name) {
    for (const ClusterModel& c : controller_->clusters()) {
      if (c.id == *personId && c.name) {
        name = c.name;
        names_[*personId] = name;
      }
    }
  }
  const bool current = inputs_.currentCluster && inputs_.currentCluster->id == *personId;
  QPointer<ImageDetailSidebar> self(this);
  QPointer<FcClusteredController> controller(controller_);
  auto* editor = new EditableNameWidget(
      EditableNameWidget::Kind::Person, *personId, name,
      [self, controller](qint64 id, std::optional<QString> newName) {
        if (!controller) return;
        whenFinished(
            controller.data(), controller->renameCluster(id, newName),
            [self, id, newName] {
              if (self) self->names_[id] = newName;
            },
            [](std::exception_ptr) {});  // the controller reports its own failures
      },
      current ? 11 : 10);
  editor->setObjectName(QStringLiteral("fcSidebarName_%1").arg(*personId));
  editor->setFixedWidth(width);
  return editor;
}

void ImageDetailSidebar::handleFaceTap(const FaceModel& face) {
  QPointer<ImageDetailSidebar> self(this);
  ConfirmDialogOptions options;
  options.content = QStringLiteral("前往查看该人物的图片");
  options.confirmText = QStringLiteral("是的");
  showConfirmDialog(
      this,
      [self, face] {
        if (self) self->switchToFaceCluster(face);
      },
      QStringLiteral("是否前往该人物"), options);
}

QFuture<void> ImageDetailSidebar::switchToFaceCluster(const FaceModel& face) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> done = promise->future();
  const QList<ClusterModel> all = controller_->allClusters();
  const auto it = std::find_if(all.begin(), all.end(), [&](const ClusterModel& c) { return c.id == face.clusterId; });
  if (it == all.end()) {
    promise->finish();
    return done;
  }
  const ClusterModel target = *it;
  std::optional<int> clusterIndex, isolatedIndex;
  const QList<ClusterModel> list = target.isIsolated ? controller_->isolatedClusters() : controller_->clusters();
  for (int i = 0; i < list.size(); ++i) {
    if (list[i].id == target.id) (target.isIsolated ? isolatedIndex : clusterIndex) = i;
  }
  QPointer<FcClusteredController> controller(controller_);
  const qint64 imageId = face.imageId;
  // Once the person's photos are loaded, the same photo is selected there.
  auto* poll = new QTimer(this);
  poll->setInterval(kNavPollMs);
  connect(poll, &QTimer::timeout, this, [poll, controller, imageId, promise] {
    if (controller && controller->isLoadingImages()) return;
    poll->stop();
    poll->deleteLater();
    if (controller) {
      controller->ensureClusterImageVisibleForFaceNav(imageId);
      const QList<ImageModel> shown = controller->displayedClusterImages();
      for (int i = 0; i < shown.size(); ++i) {
        if (shown[i].id == imageId) controller->toggleSelection(imageId, i, shown, false, false);
      }
    }
    promise->finish();
  });
  whenFinished(
      this, controller_->toggleClusterSelection(target, false, clusterIndex, isolatedIndex, false, true),
      [poll] { poll->start(); }, [poll, promise](std::exception_ptr) {
        poll->deleteLater();
        promise->finish();
      });
  return done;
}

}  // namespace zv::fc

#include "moc_image_detail_sidebar.cpp"
