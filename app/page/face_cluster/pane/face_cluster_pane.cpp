#include "page/face_cluster/pane/face_cluster_pane.h"

#include "constants/theme.h"
#include "controller/face_cluster/fc_project_controller.h"
#include "page/component/controls/desktop_image_drop_target.h"
#include "page/component/feedback/view_util.h"
#include "page/component/progress/progress_ring.h"
#include "page/face_cluster/fc_project_detail_page.h"
#include "page/face_cluster/pane/create_project_dialog.h"
#include "page/face_cluster/pane/fc_project_card.h"
#include "utils/project_list_pane_drop.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace zv::fc {

namespace {

constexpr int kCardWidth = 200;
constexpr int kCardHeight = 260;
constexpr int kGap = 20;

// The single tile shown while there is no project.
class EmptyCreateTile : public QWidget {
 public:
  EmptyCreateTile(std::function<void()> onClick, QWidget* parent) : QWidget(parent), on_click_(std::move(onClick)) {
    setObjectName(QStringLiteral("fcEmptyCreateTile"));
    setFixedSize(200, 200);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::white(underMouse() ? 0.5 : 0.25), 1.5, Qt::DashLine));
    p.setBrush(theme::white(underMouse() ? 0.08 : 0.03));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    const QPointF c = QRectF(rect()).center();
    p.setPen(QPen(theme::white(0.7), 2));
    p.drawLine(c - QPointF(16, 0), c + QPointF(16, 0));
    p.drawLine(c - QPointF(0, 16), c + QPointF(0, 16));
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && on_click_) on_click_();
  }

 private:
  std::function<void()> on_click_;
};

}  // namespace

FaceClusterPane::FaceClusterPane(FcScreenServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), controller_(new FcProjectController(services_.listServices(), this)) {
  setObjectName(QStringLiteral("faceClusterPane"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QWidget(this);
  auto* hh = new QHBoxLayout(header);
  hh->setContentsMargins(20, 20, 20, 16);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(4);
  auto* title = new QLabel(QStringLiteral("人脸分片"), header);
  title->setFont(theme::font(18, 700));
  title->setStyleSheet(QStringLiteral("color:white;"));
  auto* subtitle = new QLabel(QStringLiteral("通过AI对照片中的人脸进行归类，按人物拆分文件夹"), header);
  subtitle->setFont(theme::font(12));
  subtitle->setStyleSheet(QStringLiteral("color:#A1A7A8;"));
  titles->addWidget(title);
  titles->addWidget(subtitle);
  hh->addLayout(titles, 1);
  auto* help = new QPushButton(QStringLiteral("？ 使用教程"), header);
  help->setToolTip(QStringLiteral("查看教程"));
  help->setFixedHeight(32);
  help->setCursor(Qt::PointingHandCursor);
  help->setStyleSheet(QStringLiteral("QPushButton{color:white;background:rgba(255,255,255,0.06);border:none;"
                                     "border-radius:4px;padding:0 12px;}QPushButton:hover{background:rgba(255,255,255,0.12);}"));
  connect(help, &QPushButton::clicked, this, [this] { ViewUtil::openHelperDocById(this, QStringLiteral("0003")); });
  hh->addWidget(help, 0, Qt::AlignTop);
  column->addWidget(header);

  body_ = new QStackedWidget(this);
  auto* loading = new QWidget;
  auto* lv = new QVBoxLayout(loading);
  lv->addWidget(new ProgressRing(36, 3, loading), 0, Qt::AlignCenter);
  body_->addWidget(loading);

  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("fcProjectGrid"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea,QScrollArea>QWidget>QWidget{background:transparent;}"));
  grid_host_ = new QWidget;
  grid_ = new QGridLayout(grid_host_);
  grid_->setContentsMargins(kGap, 0, kGap, kGap);
  grid_->setSpacing(kGap);
  grid_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  scroll->setWidget(grid_host_);
  body_->addWidget(scroll);

  auto* empty = new QWidget;
  auto* ev = new QVBoxLayout(empty);
  ev->addStretch();
  ev->addWidget(new EmptyCreateTile([this] { openCreateDialog(); }, empty), 0, Qt::AlignHCenter);
  auto* emptyText = new QLabel(QStringLiteral("点击创建项目"), empty);
  emptyText->setFont(theme::font(12));
  emptyText->setStyleSheet(QStringLiteral("color:white;"));
  ev->addWidget(emptyText, 0, Qt::AlignHCenter);
  ev->addStretch();
  body_->addWidget(empty);
  // The whole body takes photos and folders dragged from the desktop.
  column->addWidget(new DesktopImageDropTarget(body_, [this](const QStringList& paths) {
    return onFaceClusterListDrop(paths);
  }), 1);

  connect(controller_, &FcProjectController::changed, this, &FaceClusterPane::rebuild);
  controller_->onInit();
  rebuild();
}

FaceClusterPane::~FaceClusterPane() { controller_->release(); }

int FaceClusterPane::columnCount() const {
  const int usable = std::max(kCardWidth, width() - 2 * kGap);
  return std::max(1, (usable + kGap) / (kCardWidth + kGap));
}

void FaceClusterPane::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (columnCount() != laid_columns_ && body_->currentIndex() == 1) rebuild();
}

void FaceClusterPane::rebuild() {
  if (controller_->isLoading()) {
    body_->setCurrentIndex(0);
    return;
  }
  const QList<Project>& projects = controller_->projects();
  if (projects.isEmpty()) {
    body_->setCurrentIndex(2);
    return;
  }
  while (QLayoutItem* item = grid_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  laid_columns_ = columnCount();
  const QSize card(kCardWidth, kCardHeight);
  grid_->addWidget(new FcCreateProjectCard(card, [this] { openCreateDialog(); }, grid_host_), 0, 0);
  for (int i = 0; i < projects.size(); ++i) {
    const Project& project = projects[i];
    FcProjectCardCover cover;
    cover.loaded = project.isClustered ? controller_->projectFaces().contains(project.id)
                                       : controller_->projectImages().contains(project.id);
    cover.faceCount = int(controller_->projectFaces().value(project.id).size());
    cover.avatarPaths = controller_->projectAvatars().value(project.id);
    for (const ImageModel& image : controller_->projectImages().value(project.id)) cover.photoPaths << image.path;
    FcProjectCard::Actions actions;
    actions.open = [this, project] { openProject(project); };
    QPointer<FaceClusterPane> self(this);
    actions.rename = [self, project] {
      if (self) showRenameProjectDialog(self, self->controller_, project);
    };
    actions.remove = [self, id = project.id] {
      if (self) self->controller_->deleteProject(id);
    };
    auto* widget = new FcProjectCard(card, project, cover, std::move(actions), grid_host_);
    grid_->addWidget(widget, (i + 1) / laid_columns_, (i + 1) % laid_columns_);
  }
  body_->setCurrentIndex(1);
}

void FaceClusterPane::openCreateDialog(const QString& initialName, const QStringList& importPaths) {
  QPointer<FaceClusterPane> self(this);
  showCreateProjectDialog(
      this, controller_,
      [self, importPaths](const Project& project) {
        if (self) self->openProject(project, importPaths);
      },
      initialName);
}

void FaceClusterPane::openProject(const Project& project, const QStringList& importPaths) {
  openFcProjectDetailPage(this, project, services_, importPaths);
}

QFuture<void> FaceClusterPane::onFaceClusterListDrop(const QStringList& paths) {
  QList<DroppedItem> items;
  for (const QString& path : paths) items << DroppedItem{path, false};
  const QStringList extensions{QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png")};
  QPointer<FaceClusterPane> self(this);
  return QtConcurrent::run([items, extensions] { return parseNamedImagePathsDrop(items, extensions); })
      .then(this, [self](const std::optional<NamedImagePathsDropParse>& found) {
        if (!self) return;
        if (!found) {
          InfoBarOptions bar;
          bar.title = QStringLiteral("提示");
          bar.content = QStringLiteral("未识别到支持的图片");
          bar.severity = InfoBarSeverity::warning;
          bar.context = QPointer<QWidget>(self.data());
          ViewUtil::showInfoBar(bar);
          return;
        }
        self->openCreateDialog(found->proposedName, found->imagePaths);
      });
}

}  // namespace zv::fc

#include "moc_face_cluster_pane.cpp"
