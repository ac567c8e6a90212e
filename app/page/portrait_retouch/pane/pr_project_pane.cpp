#include "page/portrait_retouch/pane/pr_project_pane.h"

#include "constants/theme.h"
#include "controller/portrait_retouch/pr_project_controller.h"
#include "iconfont/icon_font.h"
#include "page/component/controls/dashed_add_tile.h"
#include "page/component/controls/desktop_image_drop_target.h"
#include "page/component/feedback/view_util.h"
#include "page/component/progress/progress_ring.h"
#include "page/portrait_retouch/pane/pr_project_card.h"
#include "page/portrait_retouch/pane/pr_project_dialogs.h"
#include "utils/project_list_pane_drop.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zv {

namespace {

constexpr int kCardGap = 20;

}  // namespace

PrProjectPane::PrProjectPane(PrScreenServices services, PrProjectController* controller, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), controller_(controller) {
  setObjectName(QStringLiteral("prProjectPane"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QWidget(this);
  auto* hv = new QVBoxLayout(header);
  hv->setContentsMargins(20, 20, 20, 16);
  hv->setSpacing(4);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(6);
  auto* title = new QLabel(QStringLiteral("人像初修"), header);
  title->setObjectName(QStringLiteral("prPaneTitle"));
  title->setFont(theme::font(18, 700));
  title->setStyleSheet(QStringLiteral("color: white;"));
  auto* beta = new QLabel(header);
  beta->setObjectName(QStringLiteral("prPaneBeta"));
  beta->setPixmap(IconFont::pixmap(IconNames::beta, QString(), 28, devicePixelRatioF()));
  titleRow->addWidget(title);
  titleRow->addWidget(beta);
  titleRow->addStretch();
  auto* subtitle = new QLabel(QStringLiteral("通过磨皮、美白、面部重塑、瘦身等，达到初修效果"), header);
  subtitle->setFont(theme::font(12));
  subtitle->setStyleSheet(QStringLiteral("color: #A1A7A8;"));
  hv->addLayout(titleRow);
  hv->addWidget(subtitle);
  column->addWidget(header);

  body_ = new QStackedWidget;
  auto* loading = new QWidget;
  auto* lv = new QVBoxLayout(loading);
  lv->addWidget(new ProgressRing(36, 3, loading), 0, Qt::AlignCenter);
  body_->addWidget(loading);

  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("prProjectGrid"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea,QScrollArea>QWidget>QWidget{background:transparent;}"));
  grid_host_ = new QWidget;
  grid_ = new QGridLayout(grid_host_);
  grid_->setContentsMargins(kCardGap, 0, kCardGap, kCardGap);
  grid_->setSpacing(kCardGap);
  grid_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  scroll->setWidget(grid_host_);
  body_->addWidget(scroll);

  auto* empty = new QWidget;
  auto* ev = new QVBoxLayout(empty);
  ev->addStretch();
  auto* tile = new DashedAddTile([this](const QPoint&) { openCreateDialog(); }, empty);
  tile->setObjectName(QStringLiteral("prEmptyCreateTile"));
  ev->addWidget(tile, 0, Qt::AlignHCenter);
  auto* emptyText = new QLabel(QStringLiteral("点击创建项目"), empty);
  emptyText->setFont(theme::font(12));
  emptyText->setStyleSheet(QStringLiteral("color: white;"));
  ev->addWidget(emptyText, 0, Qt::AlignHCenter);
  ev->addStretch();
  body_->addWidget(empty);

  QPointer<PrProjectPane> self(this);
  drop_target_ = new DesktopImageDropTarget(body_, [self](const QStringList& paths) {
    if (self) self->onDrop(paths);
    return QtFuture::makeReadyFuture();
  });
  column->addWidget(drop_target_, 1);

  connect(controller_, &PrProjectController::changed, this, &PrProjectPane::rebuild);
  rebuild();
}

int PrProjectPane::columnCount() const {
  const int usable = std::max(kProjectCardSize, width() - 2 * kCardGap);
  return std::max(1, (usable + kCardGap) / (kProjectCardSize + kCardGap));
}

void PrProjectPane::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (columnCount() != laid_columns_ && body_->currentIndex() == 1) rebuild();
}

void PrProjectPane::rebuild() {
  if (controller_->isLoading()) {
    body_->setCurrentIndex(0);
    return;
  }
  const QList<PrProject>& projects = controller_->projects();
  if (projects.isEmpty()) {
    body_->setCurrentIndex(2);
    return;
  }
  while (QLayoutItem* item = grid_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  laid_columns_ = columnCount();
  grid_->addWidget(new PrCreateProjectCard([this] { openCreateDialog(); }, grid_host_), 0, 0);
  QPointer<PrProjectPane> self(this);
  for (int i = 0; i < projects.size(); ++i) {
    const PrProject& project = projects[i];
    PrProjectCard::Actions actions;
    actions.open = [self, project] {
      if (self) self->openProject(project);
    };
    actions.rename = [self, project] {
      if (self) showPrRenameProjectDialog(self, self->controller_, project);
    };
    actions.remove = [self, id = project.id] {
      if (self) self->controller_->deleteProject(id);
    };
    std::optional<QList<PrImage>> photos;
    if (controller_->projectImages().contains(project.id)) photos = controller_->projectImages().value(project.id);
    auto* card = new PrProjectCard(project, photos, std::move(actions), grid_host_);
    grid_->addWidget(card, (i + 1) / laid_columns_, (i + 1) % laid_columns_);
  }
  body_->setCurrentIndex(1);
}

void PrProjectPane::openCreateDialog(const QString& initialName, const QStringList& importPaths) {
  QPointer<PrProjectPane> self(this);
  showPrCreateProjectDialog(this, controller_, initialName, importPaths,
                            [self](const PrProject& project, const QStringList& paths) {
                              if (self) self->openProject(project, paths);
                            });
}

void PrProjectPane::openProject(const PrProject& project, const QStringList& importPaths) {
  openPrProjectDetailPage(this, project, importPaths, services_);
}

void PrProjectPane::onDrop(const QStringList& paths) {
  QList<DroppedItem> items;
  for (const QString& path : paths) items << DroppedItem{path};
  const std::optional<NamedImagePathsDropParse> parsed = parsePortraitRetouchListDrop(items);
  if (!isVisible()) return;
  if (!parsed) {
    InfoBarOptions bar;
    bar.title = QStringLiteral("未识别到支持的图片");
    bar.severity = InfoBarSeverity::warning;
    bar.context = QPointer<QWidget>(this);
    ViewUtil::showInfoBar(bar);
    return;
  }
  openCreateDialog(parsed->proposedName, parsed->imagePaths);
}

}  // namespace zv

#include "moc_pr_project_pane.cpp"
