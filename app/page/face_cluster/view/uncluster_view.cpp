#include "page/face_cluster/view/uncluster_view.h"

#include "constants/theme.h"
#include "controller/face_cluster/fc_project_detail_controller.h"
#include "controller/face_cluster/fc_uncluster_controller.h"
#include "page/component/controls/app_buttons.h"
#include "page/face_cluster/view/fc_photo_tile.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace zv::fc {

namespace {

constexpr int kColumns = 6;
// The start dialog's initial choices: lenient quality filter, passers-by kept.
constexpr double kDefaultQualityThreshold = 0.1;
constexpr bool kDefaultFilterPassersby = false;

}  // namespace

FcUnclusterView::FcUnclusterView(FcProjectDetailController* controller, FcUnclusterController* uncluster,
                                 QStringList importPaths, QWidget* parent)
    : QWidget(parent), controller_(controller), uncluster_(uncluster) {
  uncluster_->setParent(this);
  setObjectName(QStringLiteral("fcUnclusterView"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 12, 20, 0);
  auto* toolbar = new QHBoxLayout;
  count_ = new QLabel(this);
  count_->setFont(theme::font(12));
  count_->setStyleSheet(QStringLiteral("color:#A1A7A8;"));
  toolbar->addWidget(count_);
  toolbar->addStretch();
  start_ = makeFilledButton(QString(), this);
  start_->setObjectName(QStringLiteral("fcStartClusteringButton"));
  toolbar->addWidget(start_);
  column->addLayout(toolbar);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setStyleSheet(QStringLiteral("QScrollArea,QScrollArea>QWidget>QWidget{background:transparent;}"));
  auto* host = new QWidget;
  grid_ = new QGridLayout(host);
  grid_->setSpacing(5);
  grid_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  scroll->setWidget(host);
  column->addWidget(scroll, 1);
  connect(start_, &QPushButton::clicked, this, [this] {
    if (controller_->targetPersonCount() < 1) {
      controller_->startClustering(kDefaultFilterPassersby, kDefaultQualityThreshold);
    } else {
      controller_->startClusteringWithTargetPersons(kDefaultFilterPassersby, kDefaultQualityThreshold);
    }
  });
  connect(controller_, &FcProjectDetailController::changed, this, &FcUnclusterView::refresh);
  refresh();
  if (!importPaths.isEmpty()) {
    QTimer::singleShot(0, this, [this, importPaths] { initial_import_ = uncluster_->importFromDroppedImagePaths(importPaths); });
  }
}

FcUnclusterView::~FcUnclusterView() {
  // The import goes on touching its controller after each wait, so the
  // controller outlives the view until the import has ended.
  if (initial_import_.isFinished()) return;
  uncluster_->setParent(nullptr);
  QFuture<void>(initial_import_)
      .then(uncluster_, [c = uncluster_] { c->deleteLater(); })
      .onFailed(uncluster_, [c = uncluster_] { c->deleteLater(); });
}

void FcUnclusterView::refresh() {
  const QList<ImageModel>& images = controller_->images();
  count_->setText(images.isEmpty() ? QString() : QStringLiteral("共 %1张照片").arg(images.size()));
  const bool busy = controller_->isClustering();
  start_->setText(busy ? QStringLiteral("处理中...")
                       : controller_->targetPersonCount() < 1 ? QStringLiteral("开始分片")
                                                               : QStringLiteral("按目标人物分片"));
  start_->setEnabled(!busy && !images.isEmpty());
  QList<qint64> ids;
  for (const ImageModel& image : images) ids << image.id;
  if (ids == shown_ids_) return;
  shown_ids_ = ids;
  while (QLayoutItem* item = grid_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (int i = 0; i < images.size(); ++i)
    grid_->addWidget(new FcPhotoThumbnail(images[i].path, 160, grid_->parentWidget()), i / kColumns, i % kColumns);
}

}  // namespace zv::fc
