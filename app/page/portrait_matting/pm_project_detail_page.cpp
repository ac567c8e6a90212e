/*
 * Builds the matting project page and keeps its widgets in step with one controller, which holds
 * the photos, the selection and the running task. Input travels one way: a click, drag or drop
 * calls the controller, its changed signal runs sync(), and sync() writes the state back into the
 * widgets. Photos from the menu, the file and folder pickers and drops all enter through the
 * bundle made by intake(). The constructor connects the signals and syncs once before it starts
 * the controller, and the destructor closes the flyout before it releases the controller.
 * Callbacks handed to menus and dialogs hold QPointers, because they can run after the page has
 * gone.
 */
#include "page/portrait_matting/pm_project_detail_page.h"

#include "constants/theme.h"
#include "controller/portrait_matting/pm_project_detail_controller.h"
#include "page/component/common/box_layouts.h"
#include "page/component/common/guarded_model_area_actions.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/controls/app_flyout_controller.h"
#include "page/component/controls/menu_entry.h"
#include "page/component/controls/desktop_image_drop_target.h"
#include "page/component/controls/flyout_with_barrier.h"
#include "page/component/controls/hover_scroll_thumb.h"
#include "page/component/photo_tool/project_page_intake.h"
#include "page/component/photo_tool/photo_tool_page_frame.h"
#include "page/component/photo_tool/photo_tool_photo_column.h"
#include "page/component/feedback/view_util.h"
#include "page/component/model_download/feature_model_area.h"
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

// The list is built on the first call and then shared, so callers may keep the reference. Entries
// carry the leading dot and are lower case; handleDrop() hands them on as its filter.
const QStringList& pmImageExtensions() {
  static const QStringList ext{QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png")};
  return ext;
}

const QString& pmLineColor() {
  static const QString color = QStringLiteral("rgba(255,255,255,20)");
  return color;
}

QWidget* pmDivider(QWidget* parent, bool vertical) { return photoToolDivider(parent, vertical, pmLineColor()); }

}  // namespace

// Both by-value arguments are moved on, so the body must read services_ and not the emptied
// services parameter. The widgets are created before the first sync(), which dereferences nearly
// all of them without a null check.
PmProjectDetailPage::PmProjectDetailPage(PmProject project, PmScreenServices services, DialogRoute* route,
                                         QStringList initialImportPaths, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), route_(route) {
  setUpPhotoToolPage(this, QStringLiteral("pmProjectDetailPage"));

  // The controller is a child of the page, so Qt deletes it with the page's other children, after
  // the destructor body has run. It comes first here because the title bar already reads the
  // project name from it.
  controller_ = new PmProjectDetailController(std::move(project), photoToolDetailServices(services_, this),
                                              std::move(initialImportPaths), devicePixelRatioF(), this);

  const PhotoToolPageTop top = makePhotoToolPageTop(this, QStringLiteral("pm"), controller_->project().name,
                                                    QStringLiteral("pmPhotoCount"), false, pmLineColor());
  QVBoxLayout* column = top.column;
  QWidget* title = top.bar.bar;
  QPushButton* close = top.bar.closeButton;
  count_ = top.bar.count;
  export_ = top.bar.exportButton;
  layout_export_ = new QPushButton(QStringLiteral("拼版导出"), title);
  layout_export_->setObjectName(QStringLiteral("pmLayoutExportButton"));
  layout_export_->setFixedSize(88, 28);
  // Stays off until sync() finds photos and neither a running task nor a sheet export.
  layout_export_->setEnabled(false);
  top.bar.buttons->addWidget(layout_export_);
  top.bar.buttons->addSpacing(8);

  // Body: the content area and the settings panel.
  auto* body = new QWidget(this);
  auto* bodyRow = rowLayout(body, {0, 0, 0, 0}, 0);
  body_ = makePhotoToolBody(body);
  flyout_ = new AppFlyoutController(this);
  // The actions ask the controller at the moment they are used, so readiness isn't frozen at
  // construction. They capture the bare page pointer and get the page as their guard object.
  model_area_ = new FeatureModelArea(
      {QStringLiteral("pmEmptyAddArea"), QStringLiteral("pmDownloadPrompt"),
       QStringLiteral("点击导入需要抠图的照片（jpg,png）"), QStringLiteral("首次使用人像抠图需先下载模型文件"),
       QStringLiteral("下载完成后可导入照片（jpg,png）")},
      guardedModelAreaActions(this, {.findMissing = services_.findMissingModels,
                                     .downloaded = [this] { controller_->handleModelsDownloadComplete(); },
                                     .add = [this](const QPoint& at) { showUploadMenu(at); },
                                     .ready = [this] { return controller_->modelsReady(); }}),
      &ModelDownloadService::instance(), body_);
  body_->addWidget(model_area_);

  PhotoToolWorkPage work = addPhotoToolWorkPage(
      body_, {QStringLiteral("pmPhotoStrip"), QStringLiteral("pmAddButton"), pmLineColor()});
  // The strip's owner moves from the local struct into the page, so the add button has to be
  // fetched through photos_ from here on.
  photos_ = std::move(work.photos);
  add_ = photos_->addButton();
  preview_ = new PmPreviewPanel(controller_, work.page);
  work.row->addWidget(preview_, 1);
  // The drop target wraps the whole page stack, so it covers the loading, empty and work pages
  // alike; handleDrop() decides what becomes of the paths.
  bodyRow->addWidget(new DesktopImageDropTarget(body_, [this](const QStringList& paths) { return handleDrop(paths); }),
                     1);
  bodyRow->addWidget(pmDivider(body, true));

  auto* settings = new QWidget(body);
  settings->setObjectName(QStringLiteral("pmSettingsPanel"));
  settings->setFixedWidth(300);
  auto* settingsColumn = columnLayout(settings, {20, 20, 20, 20}, 0);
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
  // QLabel has no clicked signal, so eventFilter() turns a mouse release on the text into a
  // toggle.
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
  // Uses clicked and not toggled: setChecked() in sync() doesn't emit clicked, so refreshing the
  // box can't write back into the photo.
  connect(id_crop_, &QCheckBox::clicked, this, [this](bool on) { controller_->setIdPhotoCropEnabled(on); });
  connect(add_, &QPushButton::clicked, this, &PmProjectDetailPage::addFilesViaDialog);
  // Feeds the controller while the handle is dragged, turning the slider's 0 to 100 into 0 to 1:
  // position 37 is sent as 0.37.
  connect(edge_, &QSlider::valueChanged, this, [this](int v) {
    if (edge_->isSliderDown()) controller_->setEdgeAdjust(v / 100.0);
  });
  // By now the slider no longer counts as down. The final position is stored first, so that
  // applyEdgeAdjust() works from it.
  connect(edge_, &QSlider::sliderReleased, this, [this] {
    controller_->setEdgeAdjust(edge_->value() / 100.0);
    controller_->applyEdgeAdjust();
  });
  connect(controller_, &PmProjectDetailController::changed, this, &PmProjectDetailPage::sync);
  // Puts the widgets into a defined state before start(); changes signalled from then on arrive
  // through the connection above.
  sync();
  controller_->start();
}

// The controller is still alive here, since child objects are deleted only after this body.
// Releasing it later, from the base class destructor, would be too late for page callbacks that
// use the derived members.
PmProjectDetailPage::~PmProjectDetailPage() {
  flyout_->dismissIfOpen();
  controller_->closeAndRelease();
}

// The last argument is true only while the task status is idle, so any other status, not just
// running, passes false.
void PmProjectDetailPage::rebuildStrip() {
  photos_->showListPhotos<PmPhotoThumb>(controller_, QStringLiteral("pmThumb_"), controller_->selectedIndex(),
                                        controller_->taskStatus() == PmProjectDetailController::kIdle);
}

// Runs on every controller change, so it must be repeatable and must not trigger the edit
// handlers. It derives everything from the controller and keeps no state of its own.
void PmProjectDetailPage::sync() {
  const int n = int(controller_->images().size());
  const bool running = controller_->taskStatus() == PmProjectDetailController::kRunning;
  count_->setText(n > 0 ? QStringLiteral("共 %1 张照片").arg(n) : QString());
  export_->setVisible(n > 0);
  layout_export_->setVisible(n > 0);
  const bool sheets = controller_->layoutExporting();
  export_->setEnabled(n > 0 && !running && !sheets);
  layout_export_->setEnabled(n > 0 && !running && !sheets);
  // Syncing needs a second photo to copy to: with n = 1 there is no target.
  sync_->setEnabled(n >= 2 && !running);
  add_->setEnabled(!running);
  // Loading is tested before the count, since a list that is still being loaded may be empty and
  // would otherwise show the import prompt.
  if (controller_->loading()) {
    body_->setCurrentIndex(kPhotoToolLoadingPage);
  } else if (n == 0) {
    body_->setCurrentIndex(kPhotoToolEmptyPage);
  } else {
    body_->setCurrentIndex(kPhotoToolWorkPage);
  }
  // Followed with photos too: a download finished meanwhile readies the page.
  model_area_->showState(QStringLiteral("portrait_matting"), controller_->checkingModels(),
                         controller_->modelsReady());
  rebuildStrip();
  const PmImage* c = controller_->current();
  // Limits the index to 0 to 31, so a stored 40 selects 31 and -1 selects 0; with no current photo
  // the grid shows 0.
  grid_->setCurrent(c ? std::clamp(c->backgroundIndex, 0, 31) : 0);
  // True only with both a current photo and a loaded size configuration. The lines below rely on
  // it: they dereference c and the configuration only behind this flag.
  const bool cropUsable = c && controller_->idPhotoSpecsConfig().has_value();
  id_crop_->setEnabled(cropUsable);
  id_crop_->setChecked(cropUsable && c->idPhotoCropEnabled);
  id_crop_label_->setStyleSheet(cropUsable ? QStringLiteral("color: white;") : QStringLiteral("color: rgba(255,255,255,90);"));
  spec_field_->setVisible(cropUsable && c->idPhotoCropEnabled);
  if (cropUsable) {
    // A photo whose size can't be resolved shows the configuration's default in the picker; the
    // photo itself isn't changed here.
    const std::optional<IdPhotoSpec> resolved = controller_->resolvedIdPhotoSpec(*c);
    spec_field_->setConfig(controller_->idPhotoSpecsConfig(),
                           resolved ? resolved->id : controller_->idPhotoSpecsConfig()->defaultSpecId());
  }
  // A change arriving in mid-drag must not pull the handle from under the pointer, so the value is
  // left alone until release. The blocker keeps setValue() from emitting valueChanged. Rounding
  // matters: in double arithmetic 0.29 * 100 falls just below 29, and plain truncation would show
  // 28.
  if (!edge_->isSliderDown()) {
    const QSignalBlocker block(edge_);
    edge_->setValue(c ? int(std::lround(c->edgeAdjust * 100)) : 0);
  }
  preview_->sync();
}

// Each entry checks the guarded pointer, because the page may be destroyed between opening the
// menu and the chosen action.
void PmProjectDetailPage::showUploadMenu(QPoint globalPos) {
  QPointer<PmProjectDetailPage> self(this);
  // The shared flyout, as the other pages' "+": its presses run once it has
  // closed, so a picker's nested loop never runs under the menu's handler.
  QMenu* menu = buildMenuFlyout({MenuEntry::item(QStringLiteral("选择文件夹"),
                                                 [self] {
                                                   if (self) self->importFolder();
                                                 }),
                                 MenuEntry::item(QStringLiteral("选择照片"), [self] {
                                   if (self) addPickedPhotos(self->intake(), self->services_.pickImageFiles);
                                 })},
                                this);
  menu->setObjectName(QStringLiteral("pmUploadMenu"));
  showFlyoutAtWithBarrier(flyout_, menu, this, globalPos, QStringLiteral("pmUploadMenuBarrier"));
}

// Missing models get a warning that tells the user what to do, while a running task just returns,
// as sync() has already disabled the button.
void PmProjectDetailPage::addFilesViaDialog() {
  if (!controller_->modelsReady()) {
    ViewUtil::showInfoBar({.title = QStringLiteral("请先下载模型后再导入照片"),
                           .severity = InfoBarSeverity::warning,
                           .context = QPointer<QWidget>(this)});
    return;
  }
  if (controller_->taskStatus() == PmProjectDetailController::kRunning) return;
  addPickedPhotos(intake(), services_.pickImageFiles);
}

// Made afresh for each import. Its callback captures the bare page pointer, with the page itself
// passed alongside as the first field.
ProjectPageIntake PmProjectDetailPage::intake() {
  return {this, QStringLiteral("未找到任何相应的图片文件"),
          [this](const QStringList& paths) { return controller_->importPaths(paths); }};
}

void PmProjectDetailPage::importFolder() {
  importFolderIntoProjectPage(
      intake(), services_.pickFolder, [](const QString& folder) { return collectImagePathsUnderRootAsync(folder); },
      true);
}

// Passes the readiness as it is at the moment of the drop, together with the accepted extensions.
// The future is returned so that the drop target can follow the import.
QFuture<void> PmProjectDetailPage::handleDrop(const QStringList& paths) {
  return dropIntoProjectPage(intake(), controller_->modelsReady(), paths, pmImageExtensions());
}

// Repeats the conditions behind the button, then treats an empty folder as a cancelled choice. The
// results go into a named subfolder: choosing /home/out gives /home/out/抠图结果. filePath() only
// joins the names and creates nothing on disk.
void PmProjectDetailPage::startExport() {
  if (controller_->images().isEmpty() || controller_->taskStatus() == PmProjectDetailController::kRunning) return;
  if (!services_.pickFolder) return;
  const QString folder = services_.pickFolder(this, QStringLiteral("选择导出文件夹"));
  if (folder.isEmpty()) return;
  controller_->startExport(QDir(folder).filePath(QStringLiteral("抠图结果")));
}

// The new value is the opposite of what the photo stores, not of what the checkbox shows.
// Returning true consumes the release; while the crop is unusable the event goes on to the base
// class.
bool PmProjectDetailPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == id_crop_label_ && event->type() == QEvent::MouseButtonRelease && id_crop_->isEnabled()) {
    const PmImage* c = controller_->current();
    if (c) controller_->setIdPhotoCropEnabled(!c->idPhotoCropEnabled);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// The dialog is told how many photos would receive the settings, which leaves out the current one:
// five photos give 4, and a single photo gives 0 and the warning.
void PmProjectDetailPage::showSyncToAllDialog() {
  if (!controller_->current()) return;
  const int others = int(controller_->images().size()) - 1;
  if (others < 1) {
    ViewUtil::showInfoBar({.title = QStringLiteral("至少需要两张照片才能同步"),
                           .severity = InfoBarSeverity::warning,
                           .context = QPointer<QWidget>(this)});
    return;
  }
  // The callback needs only the controller, so it guards that rather than the page.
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
  // Passing the page as context runs the continuation in the page's thread and drops it if the
  // page is destroyed first. A result of false ends here without a message.
  controller_->prepareLayoutExport().then(this, [self](bool ready) {
    if (!self || !ready) return;
    PmProjectDetailController* c = self->controller_;
    const QList<IdPhotoLayoutPreviewItem> items = c->layoutExportableItems();
    // Opens the dialog on the current photo. The exportable items may not include it, so the
    // search goes by id: with items 4, 7, 9 and current photo 9 the index is 2, and with current
    // photo 5 it stays 0.
    int index = 0;
    for (int i = 0; i < items.size(); ++i) {
      if (c->current() && items[i].imageId == c->current()->id) index = i;
    }
    QPointer<PmProjectDetailController> list(c);
    IdPhotoLayoutDialogCallbacks callbacks;
    // If the controller has gone, the dialog still gets a finished future, holding empty bytes,
    // instead of one that never completes.
    callbacks.loadTile = [list](const IdPhotoLayoutPreviewItem& item) {
      if (!list) return QtFuture::makeReadyFuture(QByteArray());
      return list->renderIdPhotoTileJpegForLayout(item.imageId, item.spec);
    };
    // The state is checked again because it may have changed while the dialog was open. Each early
    // exit, a cancelled folder choice included, returns an already finished future, so the caller
    // isn't left waiting.
    callbacks.onExport = [self, list](const IdPhotoLayoutSettings& settings) {
      if (!self || !list || list->layoutExporting() || !self->services_.pickFolder) return QtFuture::makeReadyFuture();
      const QString folder = self->services_.pickFolder(self, QStringLiteral("选择导出文件夹"));
      if (folder.isEmpty()) return QtFuture::makeReadyFuture();
      return list->exportAllLayoutSheets(settings, folder);
    };
    // An exception leaving the continuation would be stored in the future returned by then(),
    // which is discarded here, so the user would see nothing. Catching it turns it into an info
    // bar.
    try {
      showIdPhotoLayoutExportDialog(self, index, items, std::move(callbacks));
    } catch (const std::exception& e) {
      ViewUtil::showInfoBar({.content = formatUserError(e),
                             .title = QStringLiteral("拼版导出失败"),
                             .context = QPointer<QWidget>(self.data())});
    }
  });
}

// Hands over the running state as it is now, plus two steps to call when needed: one cancels the
// task, the other returns a future for saving the current photo.
void PmProjectDetailPage::tryClose() {
  closePhotoToolPage(this, route_,
                     {.taskRunning = controller_->taskStatus() == PmProjectDetailController::kRunning,
                      .stopText = QStringLiteral("关闭后将停止抠图"),
                      .cancel = [this] { controller_->cancelTask(); },
                      .settle = [this] { return controller_->flushSaveCurrent(); }});
}

// The builder captures its arguments by value, so it doesn't depend on the caller's references
// once this function returns. The page receives the route it was built for, which tryClose() needs
// later.
void openPmProjectDetailPage(QWidget* context, const PmProject& project, const PmScreenServices& services,
                             const QStringList& importPaths) {
  showProjectPageRoute(context, [project, services, importPaths](DialogRoute* route) {
    return new PmProjectDetailPage(project, services, route, importPaths);
  });
}

}  // namespace zv

#include "moc_pm_project_detail_page.cpp"
