#include "page/portrait_matting/pm_project_detail_page.h"

#include "constants/theme.h"
#include "controller/portrait_matting/pm_project_detail_controller.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/controls/app_flyout_controller.h"
#include "page/component/controls/desktop_image_drop_target.h"
#include "page/component/controls/flyout_with_barrier.h"
#include "page/component/controls/hover_scroll_thumb.h"
#include "page/component/feedback/page_notice_bar.h"
#include "page/component/feedback/view_util.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/component/model_download/feature_model_area.h"
#include "page/component/window_chrome/project_page_title_bar.h"
#include "page/portrait_matting/id_photo/id_photo_layout_export_dialog.h"
#include "page/portrait_matting/id_photo/id_photo_size_picker.h"
#include "page/portrait_matting/pm_background_grid.h"
#include "page/portrait_matting/pm_background_grid_box.h"
#include "page/portrait_matting/pm_photo_thumb.h"
#include "page/portrait_matting/pm_sync_settings_dialog.h"
#include "service/errors/error_format.h"
#include "page/portrait_matting/pm_preview_panel.h"
#include "service/model/model_download_service.h"
#include "utils/drop_import_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zv {

namespace {

enum PmBodyPage { kPmLoadingPage, kPmEmptyPage, kPmWorkPage };

const QStringList& pmImageExtensions() {
  static const QStringList ext{QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png")};
  return ext;
}

QWidget* pmDivider(QWidget* parent, bool vertical) {
  auto* line = new QWidget(parent);
  if (vertical) {
    line->setFixedWidth(1);
  } else {
    line->setFixedHeight(1);
  }
  line->setStyleSheet(QStringLiteral("background: rgba(255,255,255,20);"));
  return line;
}

}  // namespace

PmProjectDetailPage::PmProjectDetailPage(PmProject project, PmScreenServices services, DialogRoute* route,
                                         QStringList initialImportPaths, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), route_(route) {
  setObjectName(QStringLiteral("pmProjectDetailPage"));
  setProperty("zvPlacesItself", true);  // the whole window
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#pmProjectDetailPage { background: #18181A; } QLabel { color: white; }"));

  PmDetailServices engine = services_.detailServices ? services_.detailServices() : PmDetailServices{};
  engine.database = services_.database;
  QPointer<PmProjectDetailPage> self(this);
  engine.notify = [self](const PmNotice& n) { showPageNotice(self.data(), n); };
  const PageLoadingHooks loadingHooks = pageLoadingHooks();
  engine.showLoading = loadingHooks.show;
  engine.setProgress = loadingHooks.progress;
  engine.releaseLoading = loadingHooks.release;
  // A page closed meanwhile shows no outcome: no bar, and no folder opens.
  engine.openFolder = [self](const QString& folder) {
    if (self) ViewUtil::openFolder(folder);
  };
  controller_ = new PmProjectDetailController(std::move(project), std::move(engine), std::move(initialImportPaths),
                                              devicePixelRatioF(), this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // Title bar.
  const ProjectPageTitleBar bar = makeProjectPageTitleBar(this, QStringLiteral("pm"), controller_->project().name,
                                                          QStringLiteral("pmPhotoCount"), false);
  QWidget* title = bar.bar;
  QPushButton* close = bar.closeButton;
  count_ = bar.count;
  export_ = bar.exportButton;
  layout_export_ = new QPushButton(QStringLiteral("拼版导出"), title);
  layout_export_->setObjectName(QStringLiteral("pmLayoutExportButton"));
  layout_export_->setFixedSize(88, 28);
  layout_export_->setEnabled(false);
  bar.buttons->addWidget(layout_export_);
  bar.buttons->addSpacing(8);
  column->addWidget(title);
  column->addWidget(pmDivider(this, false));

  // Body: the content area and the settings panel.
  auto* body = new QWidget(this);
  auto* bodyRow = new QHBoxLayout(body);
  bodyRow->setContentsMargins(0, 0, 0, 0);
  bodyRow->setSpacing(0);
  body_ = new QStackedWidget(body);
  auto* loading = new QLabel(QStringLiteral("加载中..."), body_);
  loading->setAlignment(Qt::AlignCenter);
  body_->addWidget(loading);
  flyout_ = new AppFlyoutController(this);
  model_area_ = new FeatureModelArea(
      {QStringLiteral("pmEmptyAddArea"), QStringLiteral("pmDownloadPrompt"),
       QStringLiteral("点击导入需要抠图的照片（jpg,png）"), QStringLiteral("首次使用人像抠图需先下载模型文件"),
       QStringLiteral("下载完成后可导入照片（jpg,png）")},
      {.findMissing = services_.findMissingModels,
       .downloaded =
           [self] {
             if (self) self->controller_->handleModelsDownloadComplete();
           },
       .add =
           [self](const QPoint& at) {
             if (self) self->showUploadMenu(at);
           },
       .ready = [self] { return self && self->controller_->modelsReady(); }},
      &ModelDownloadService::instance(), body_);
  body_->addWidget(model_area_);

  auto* work = new QWidget(body_);
  auto* workRow = new QHBoxLayout(work);
  workRow->setContentsMargins(0, 0, 0, 0);
  workRow->setSpacing(0);
  auto* stripColumn = new QWidget(work);
  stripColumn->setFixedWidth(100);
  auto* stripLayout = new QVBoxLayout(stripColumn);
  stripLayout->setContentsMargins(0, 0, 0, 0);
  stripLayout->setSpacing(0);
  strip_ = new QScrollArea(stripColumn);
  strip_->setObjectName(QStringLiteral("pmPhotoStrip"));
  strip_->setWidgetResizable(true);
  strip_->setFrameShape(QFrame::NoFrame);
  strip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* stripInner = new QWidget(strip_);
  strip_items_ = new QVBoxLayout(stripInner);
  strip_items_->setContentsMargins(10, 10, 10, 10);
  strip_items_->setSpacing(10);
  strip_items_->addStretch(1);
  strip_->setWidget(stripInner);
  showScrollThumbOnlyOnHover(strip_);
  stripLayout->addWidget(strip_, 1);
  stripLayout->addWidget(pmDivider(stripColumn, false));
  add_ = new QPushButton(QStringLiteral("＋"), stripColumn);
  add_->setObjectName(QStringLiteral("pmAddButton"));
  add_->setFixedSize(80, 30);
  stripLayout->addWidget(add_, 0, Qt::AlignHCenter);
  stripLayout->addSpacing(10);
  workRow->addWidget(stripColumn);
  workRow->addWidget(pmDivider(work, true));
  preview_ = new PmPreviewPanel(controller_, work);
  workRow->addWidget(preview_, 1);
  body_->addWidget(work);
  bodyRow->addWidget(new DesktopImageDropTarget(body_, [this](const QStringList& paths) { return handleDrop(paths); }),
                     1);
  bodyRow->addWidget(pmDivider(body, true));

  auto* settings = new QWidget(body);
  settings->setObjectName(QStringLiteral("pmSettingsPanel"));
  settings->setFixedWidth(300);
  auto* settingsColumn = new QVBoxLayout(settings);
  settingsColumn->setContentsMargins(20, 20, 20, 20);
  settingsColumn->setSpacing(0);
  auto* heading = new QLabel(QStringLiteral("背景"), settings);
  heading->setFont(theme::font(14, 600));
  settingsColumn->addWidget(heading);
  settingsColumn->addSpacing(10);
  grid_ = new PmBackgroundGrid([this](int index) { controller_->setBackgroundIndex(index); }, settings);
  auto* gridScroll = new QScrollArea(settings);
  gridScroll->setObjectName(QStringLiteral("pmBackgroundScroll"));
  gridScroll->setWidgetResizable(true);
  gridScroll->setFrameShape(QFrame::NoFrame);
  gridScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  gridScroll->setWidget(grid_);
  showScrollThumbOnlyOnHover(gridScroll);
  auto* gridBox = new PmBackgroundGridBox(gridScroll, settings);
  gridBox->setMaximumHeight(600);
  settingsColumn->addWidget(gridBox, 1);
  settingsColumn->addSpacing(28);
  auto* edgeLabel = new QLabel(QStringLiteral("边缘调整"), settings);
  settingsColumn->addWidget(edgeLabel);
  edge_ = new QSlider(Qt::Horizontal, settings);
  edge_->setObjectName(QStringLiteral("pmEdgeSlider"));
  edge_->setRange(0, 100);
  settingsColumn->addWidget(edge_);
  settingsColumn->addSpacing(28);
  // The ID-photo crop: a switch, and the photo size while it is on.
  auto* cropRow = new QHBoxLayout;
  cropRow->setSpacing(8);
  id_crop_ = new QCheckBox(settings);
  id_crop_->setObjectName(QStringLiteral("pmIdPhotoCrop"));
  id_crop_label_ = new QLabel(QStringLiteral("证件照裁切"), settings);
  id_crop_label_->setObjectName(QStringLiteral("pmIdPhotoCropLabel"));
  id_crop_label_->setCursor(Qt::PointingHandCursor);
  id_crop_label_->installEventFilter(this);
  cropRow->addWidget(id_crop_);
  cropRow->addWidget(id_crop_label_, 1);
  settingsColumn->addLayout(cropRow);
  settingsColumn->addSpacing(10);
  spec_field_ = new IdPhotoSpecPickerField([this](const QString& id) { controller_->setIdPhotoSpecId(id); }, settings);
  settingsColumn->addWidget(spec_field_);
  settingsColumn->addSpacing(28);
  sync_ = new QPushButton(QStringLiteral("同步到全部照片"), settings);
  sync_->setObjectName(QStringLiteral("pmSyncButton"));
  sync_->setFixedHeight(40);
  settingsColumn->addWidget(sync_);
  bodyRow->addWidget(settings);
  column->addWidget(body, 1);

  connect(close, &QPushButton::clicked, this, &PmProjectDetailPage::tryClose);
  connect(export_, &QPushButton::clicked, this, &PmProjectDetailPage::startExport);
  connect(layout_export_, &QPushButton::clicked, this, &PmProjectDetailPage::showLayoutExportDialog);
  connect(sync_, &QPushButton::clicked, this, &PmProjectDetailPage::showSyncToAllDialog);
  connect(id_crop_, &QCheckBox::clicked, this, [this](bool on) { controller_->setIdPhotoCropEnabled(on); });
  connect(add_, &QPushButton::clicked, this, &PmProjectDetailPage::addFilesViaDialog);
  connect(edge_, &QSlider::valueChanged, this, [this](int v) {
    if (edge_->isSliderDown()) controller_->setEdgeAdjust(v / 100.0);
  });
  connect(edge_, &QSlider::sliderReleased, this, [this] {
    controller_->setEdgeAdjust(edge_->value() / 100.0);
    controller_->applyEdgeAdjust();
  });
  connect(controller_, &PmProjectDetailController::changed, this, &PmProjectDetailPage::sync);
  sync();
  controller_->start();
}

PmProjectDetailPage::~PmProjectDetailPage() {
  flyout_->dismissIfOpen();
  controller_->closeAndRelease();
}

void PmProjectDetailPage::rebuildStrip() {
  QList<qint64> ids;
  for (const PmImage& m : controller_->images()) ids << m.id;
  if (ids != strip_ids_) {
    qDeleteAll(thumbs_);
    thumbs_.clear();
    for (int i = 0; i < controller_->images().size(); ++i) {
      const PmImage& m = controller_->images()[i];
      auto* thumb = new PmPhotoThumb(
          m.path, [this, i] { controller_->selectImage(i); }, [this, i] { controller_->removeImage(i); },
          strip_->widget());
      thumb->setObjectName(QStringLiteral("pmThumb_%1").arg(m.id));
      strip_items_->insertWidget(i, thumb);
      thumbs_ << thumb;
    }
    strip_ids_ = ids;
  }
  for (int i = 0; i < thumbs_.size(); ++i) {
    auto* thumb = static_cast<PmPhotoThumb*>(thumbs_[i]);
    thumb->setCurrent(i == controller_->selectedIndex());
    thumb->setRemovable(controller_->taskStatus() == PmProjectDetailController::kIdle);
  }
}

void PmProjectDetailPage::sync() {
  const int n = int(controller_->images().size());
  const bool running = controller_->taskStatus() == PmProjectDetailController::kRunning;
  count_->setText(n > 0 ? QStringLiteral("共 %1 张照片").arg(n) : QString());
  export_->setVisible(n > 0);
  layout_export_->setVisible(n > 0);
  const bool sheets = controller_->layoutExporting();
  export_->setEnabled(n > 0 && !running && !sheets);
  layout_export_->setEnabled(n > 0 && !running && !sheets);
  sync_->setEnabled(n >= 2 && !running);
  add_->setEnabled(!running);
  if (controller_->loading()) {
    body_->setCurrentIndex(kPmLoadingPage);
  } else if (n == 0) {
    body_->setCurrentIndex(kPmEmptyPage);
  } else {
    body_->setCurrentIndex(kPmWorkPage);
  }
  // Followed with photos too: a download finished meanwhile readies the page.
  model_area_->showState(QStringLiteral("portrait_matting"), controller_->checkingModels(),
                         controller_->modelsReady());
  rebuildStrip();
  const PmImage* c = controller_->current();
  grid_->setCurrent(c ? std::clamp(c->backgroundIndex, 0, 31) : 0);
  const bool cropUsable = c && controller_->idPhotoSpecsConfig().has_value();
  id_crop_->setEnabled(cropUsable);
  id_crop_->setChecked(cropUsable && c->idPhotoCropEnabled);
  id_crop_label_->setStyleSheet(cropUsable ? QStringLiteral("color: white;") : QStringLiteral("color: rgba(255,255,255,90);"));
  spec_field_->setVisible(cropUsable && c->idPhotoCropEnabled);
  if (cropUsable) {
    const std::optional<IdPhotoSpec> resolved = controller_->resolvedIdPhotoSpec(*c);
    spec_field_->setConfig(controller_->idPhotoSpecsConfig(),
                           resolved ? resolved->id : controller_->idPhotoSpecsConfig()->defaultSpecId());
  }
  if (!edge_->isSliderDown()) {
    const QSignalBlocker block(edge_);
    edge_->setValue(c ? int(std::lround(c->edgeAdjust * 100)) : 0);
  }
  preview_->sync();
}

void PmProjectDetailPage::showUploadMenu(QPoint globalPos) {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("pmUploadMenu"));
  QPointer<PmProjectDetailPage> self(this);
  // Queued: each opens a picker, whose nested loop must not run under the menu's handler.
  menu->addAction(QStringLiteral("选择文件夹"), this, [self] {
    if (self) self->importFolder();
  }, Qt::QueuedConnection);
  menu->addAction(QStringLiteral("选择照片"), this, [self] {
    if (!self || !self->services_.pickImageFiles) return;
    const QStringList files = self->services_.pickImageFiles(self);
    if (!files.isEmpty()) self->controller_->importPaths(files);
  }, Qt::QueuedConnection);
  showFlyoutAtWithBarrier(flyout_, menu, this, globalPos, QStringLiteral("pmUploadMenuBarrier"));
}

void PmProjectDetailPage::addFilesViaDialog() {
  if (!controller_->modelsReady()) {
    ViewUtil::showInfoBar({.title = QStringLiteral("请先下载模型后再导入照片"),
                           .severity = InfoBarSeverity::warning,
                           .context = QPointer<QWidget>(this)});
    return;
  }
  if (controller_->taskStatus() == PmProjectDetailController::kRunning || !services_.pickImageFiles) return;
  const QStringList files = services_.pickImageFiles(this);
  if (!files.isEmpty()) controller_->importPaths(files);
}

void PmProjectDetailPage::importFolder() {
  if (!services_.pickFolder) return;
  const QString folder = services_.pickFolder(this, QStringLiteral("选择文件夹"));
  if (folder.isEmpty()) return;
  if (!QFileInfo(folder).isDir()) {
    ViewUtil::showInfoBar({.content = folder, .title = QStringLiteral("目录不存在："), .context = QPointer<QWidget>(this)});
    return;
  }
  ViewUtilLoading::acquire(QStringLiteral("正在从 ") + folder + QStringLiteral(" 中加载图片..."));
  QPointer<PmProjectDetailPage> self(this);
  collectImagePathsUnderRootAsync(folder)
      .then(this,
            [self](const QStringList& files) {
              if (!self) return QtFuture::makeReadyFuture();
              if (files.isEmpty()) {
                ViewUtil::showInfoBar({.title = QStringLiteral("未找到任何相应的图片文件"),
                                       .severity = InfoBarSeverity::warning,
                                       .context = QPointer<QWidget>(self.data())});
                return QtFuture::makeReadyFuture();
              }
              return self->controller_->importPaths(files);
            })
      .unwrap()
      .onFailed([](const std::exception&) {})
      .then([] { ViewUtilLoading::release(); });
}

QFuture<void> PmProjectDetailPage::handleDrop(const QStringList& paths) {
  if (!controller_->modelsReady()) {
    ViewUtil::showInfoBar({.title = QStringLiteral("请先下载模型后再导入照片"),
                           .severity = InfoBarSeverity::warning,
                           .context = QPointer<QWidget>(this)});
    return QtFuture::makeReadyFuture();
  }
  QList<DroppedItem> items;
  for (const QString& p : paths) items << DroppedItem{p};
  QPointer<PmProjectDetailPage> self(this);
  return expandDropItemsToImagePathsAsync(items, pmImageExtensions())
      .then(this,
            [self](const QStringList& found) {
              if (!self) return QtFuture::makeReadyFuture();
              if (found.isEmpty()) {
                ViewUtil::showInfoBar({.title = QStringLiteral("未找到任何相应的图片文件"),
                                       .severity = InfoBarSeverity::warning,
                                       .context = QPointer<QWidget>(self.data())});
                return QtFuture::makeReadyFuture();
              }
              return self->controller_->importPaths(found);
            })
      .unwrap();
}

void PmProjectDetailPage::startExport() {
  if (controller_->images().isEmpty() || controller_->taskStatus() == PmProjectDetailController::kRunning) return;
  if (!services_.pickFolder) return;
  const QString folder = services_.pickFolder(this, QStringLiteral("选择导出文件夹"));
  if (folder.isEmpty()) return;
  controller_->startExport(QDir(folder).filePath(QStringLiteral("抠图结果")));
}

bool PmProjectDetailPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == id_crop_label_ && event->type() == QEvent::MouseButtonRelease && id_crop_->isEnabled()) {
    const PmImage* c = controller_->current();
    if (c) controller_->setIdPhotoCropEnabled(!c->idPhotoCropEnabled);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void PmProjectDetailPage::showSyncToAllDialog() {
  if (!controller_->current()) return;
  const int others = int(controller_->images().size()) - 1;
  if (others < 1) {
    ViewUtil::showInfoBar({.title = QStringLiteral("至少需要两张照片才能同步"),
                           .severity = InfoBarSeverity::warning,
                           .context = QPointer<QWidget>(this)});
    return;
  }
  QPointer<PmProjectDetailController> list(controller_);
  showPmSyncSettingsDialog(this, others, [list](PmSyncMattingSettings settings) {
    if (list) list->syncSettingsToAllPhotos(settings);
  });
}

void PmProjectDetailPage::showLayoutExportDialog() {
  if (controller_->images().isEmpty() || controller_->taskStatus() == PmProjectDetailController::kRunning ||
      controller_->layoutExporting()) {
    return;
  }
  QPointer<PmProjectDetailPage> self(this);
  controller_->prepareLayoutExport().then(this, [self](bool ready) {
    if (!self || !ready) return;
    PmProjectDetailController* c = self->controller_;
    const QList<IdPhotoLayoutPreviewItem> items = c->layoutExportableItems();
    int index = 0;
    for (int i = 0; i < items.size(); ++i) {
      if (c->current() && items[i].imageId == c->current()->id) index = i;
    }
    QPointer<PmProjectDetailController> list(c);
    IdPhotoLayoutDialogCallbacks callbacks;
    callbacks.loadTile = [list](const IdPhotoLayoutPreviewItem& item) {
      if (!list) return QtFuture::makeReadyFuture(QByteArray());
      return list->renderIdPhotoTileJpegForLayout(item.imageId, item.spec);
    };
    callbacks.onExport = [self, list](const IdPhotoLayoutSettings& settings) {
      if (!self || !list || list->layoutExporting() || !self->services_.pickFolder) return QtFuture::makeReadyFuture();
      const QString folder = self->services_.pickFolder(self, QStringLiteral("选择导出文件夹"));
      if (folder.isEmpty()) return QtFuture::makeReadyFuture();
      return list->exportAllLayoutSheets(settings, folder);
    };
    try {
      showIdPhotoLayoutExportDialog(self, index, items, std::move(callbacks));
    } catch (const std::exception& e) {
      ViewUtil::showInfoBar({.content = formatUserError(e),
                             .title = QStringLiteral("拼版导出失败"),
                             .context = QPointer<QWidget>(self.data())});
    }
  });
}

void PmProjectDetailPage::tryClose() {
  QPointer<PmProjectDetailPage> self(this);
  if (controller_->taskStatus() == PmProjectDetailController::kRunning) {
    ConfirmDialogOptions options;
    options.content = QStringLiteral("关闭后将停止抠图");
    showConfirmDialog(
        this,
        [self] {
          if (!self) return;
          self->controller_->cancelTask();
          if (self->route_) self->route_->pop();
        },
        QStringLiteral("确定关闭吗？"), options);
    return;
  }
  controller_->flushSaveCurrent().then(this, [self] {
    if (self && self->route_) self->route_->pop();
  });
}

void openPmProjectDetailPage(QWidget* context, const PmProject& project, const PmScreenServices& services,
                             const QStringList& importPaths) {
  showProjectPageRoute(context, [project, services, importPaths](DialogRoute* route) {
    return new PmProjectDetailPage(project, services, route, importPaths);
  });
}

}  // namespace zv

#include "moc_pm_project_detail_page.cpp"
