/*
 * Builds the page's widgets once, wires them to the controller and afterwards redraws them from
 * the controller's state. User actions go to the controller, its changed signal runs sync(), and
 * sync() sets the counters, buttons, slider, list and canvas from what the controller reports.
 * Photos come in by dialog, folder or drop through one intake. Work that finishes later holds a
 * QPointer or uses the page as its context, since the page can be closed in the meantime.
 */
#include "page/inpaint/ip_project_detail_page.h"

#include "constants/theme.h"
#include "controller/inpaint/ip_project_detail_controller.h"
#include "controller/photo_import/photo_import_entry.h"
#include "iconfont/icon_font.h"
#include "page/component/common/box_layouts.h"
#include "page/component/common/guarded_model_area_actions.h"
#include "page/component/controls/app_flyout_controller.h"
#include "page/component/controls/desktop_image_drop_target.h"
#include "page/component/controls/flyout_with_barrier.h"
#include "page/component/controls/menu_entry.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/component/feedback/view_util.h"
#include "page/component/face_cluster/model_download_dialog.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/component/model_download/feature_model_area.h"
#include "page/component/photo_tool/project_page_intake.h"
#include "page/component/photo_tool/photo_tool_page_frame.h"
#include "page/component/photo_tool/photo_tool_photo_column.h"
#include "page/component/screen_util/ime_util.h"
#include "page/component/screen_util/page_keys.h"
#include "page/component/slider/custom_slider.h"
#include "page/inpaint/ip_canvas.h"
#include "page/inpaint/ip_photo_thumb.h"
#include "service/model/model_download_service.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace zv {

namespace {

// Shared by folder import and drops, so both accept the same types. The entries carry their
// leading dot.
const QStringList& ipImageExtensions() {
  static const QStringList ext{QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png")};
  return ext;
}

QWidget* ipDivider(QWidget* parent, bool vertical) {
  return photoToolDivider(parent, vertical, QStringLiteral("black"));
}

// Maps a brush ratio of 0.005 to 0.25 onto the slider's 0 to 1: 0.1275 gives (0.1275 - 0.005) /
// 0.245 = 0.5. Ratios outside the range stop at the ends. The slider's onChanged holds the
// inverse, so the two constants must change together.
double ipSliderPosition(double brushRatio) { return std::clamp((brushRatio - 0.005) / 0.245, 0.0, 1.0); }

}  // namespace

// The order matters here. The controller exists before the title bar, canvas and brush panel,
// which read from it or keep it. The widgets all exist before the first sync(), which touches them
// without null checks.
IpProjectDetailPage::IpProjectDetailPage(IpProject project, IpScreenServices services, DialogRoute* route,
                                         QStringList initialImportPaths, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      route_(route),
      list_scroll_(new QVariantAnimation(this)),
      upload_flyout_(new AppFlyoutController(this)) {
  setUpPhotoToolPage(this, QStringLiteral("ipProjectDetailPage"));

  QPointer<IpProjectDetailPage> self(this);
  // The project is moved into the controller, so from here on its name is read back through
  // controller_->project().
  controller_ = new IpProjectDetailController(std::move(project), photoToolDetailServices(services_, this),
                                              std::move(initialImportPaths), devicePixelRatioF(), this);

  const PhotoToolPageTop top = makePhotoToolPageTop(this, QStringLiteral("ip"), controller_->project().name,
                                                    QStringLiteral("ipRepairedCount"), true, QStringLiteral("black"));
  QVBoxLayout* column = top.column;
  QPushButton* close = top.bar.closeButton;
  count_ = top.bar.count;
  export_ = top.bar.exportButton;

  body_ = makePhotoToolBody(this);
  // The model area goes into the stack before the work page. sync() picks stack pages by fixed
  // index, so adding them in another order would show the wrong one.
  model_area_ = new FeatureModelArea(
      {QStringLiteral("ipEmptyAddArea"), QStringLiteral("ipDownloadPrompt"),
       QStringLiteral("点击导入需要修复的照片（jpg,png）"), QStringLiteral("首次使用穿帮修复需下载模型文件"),
       QStringLiteral("下载完成后可导入照片（jpg,png）")},
      guardedModelAreaActions(this, {.findMissing = services_.findMissingModels,
                                     .downloaded = [this] { controller_->handleModelsDownloaded(true); },
                                     .add = [this](const QPoint& at) { showUploadMenu(at); },
                                     .download = [this] { onDownloadModelPressed(); },
                                     .ready = [this] { return controller_->modelsReady(); }}),
      &ModelDownloadService::instance(), body_);
  body_->addWidget(model_area_);

  PhotoToolWorkPage workPage = addPhotoToolWorkPage(
      body_, {QStringLiteral("ipPhotoList"), QStringLiteral("ipAddButton"), QStringLiteral("black"), true});
  QWidget* work = workPage.page;
  QHBoxLayout* workRow = workPage.row;
  // The page keeps the column object alive through photos_; list_ and add_ are plain pointers
  // taken from it for shorter access.
  photos_ = std::move(workPage.photos);
  list_ = photos_->list();
  add_ = photos_->addButton();
  list_scroll_->setObjectName(QStringLiteral("ipListScroll"));
  list_scroll_->setDuration(200);
  list_scroll_->setEasingCurve(QEasingCurve::OutCubic);
  // The animation only produces numbers; this connection turns each into a scroll position.
  // scrollListToIndex() sets the start and end.
  connect(list_scroll_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& v) { list_->verticalScrollBar()->setValue(qRound(v.toDouble())); });

  // Canvas column: toolbar, line, canvas.
  auto* canvasColumn = new QWidget(work);
  auto* canvasLayout = columnLayout(canvasColumn, {0, 0, 0, 0}, 0);
  auto* toolbar = new QWidget(canvasColumn);
  toolbar->setFixedHeight(46);
  auto* toolRow = rowLayout(toolbar, {16, 0, 16, 0});
  zoom_ = new QLabel(QStringLiteral("100%"), toolbar);
  zoom_->setObjectName(QStringLiteral("ipZoomLabel"));
  auto* fit = new QPushButton(QStringLiteral("适应"), toolbar);
  fit->setObjectName(QStringLiteral("ipFitButton"));
  auto* clear = new QPushButton(QStringLiteral("清空"), toolbar);
  clear->setObjectName(QStringLiteral("ipClearMaskButton"));
  clear->setToolTip(QStringLiteral("清空蒙版"));
  compare_ = new QPushButton(toolbar);
  compare_->setObjectName(QStringLiteral("ipCompareButton"));
  compare_->setToolTip(QStringLiteral("按住查看原图"));
  compare_->setFixedSize(26, 26);
  // Without focus on click, the keyboard focus stays on the canvas while the button is held.
  compare_->setFocusPolicy(Qt::NoFocus);
  compare_->setIcon(QIcon(IconFont::pixmap(IconNames::qiehuanyuantu, QStringLiteral("#BBBBBB"), 16, devicePixelRatioF())));
  compare_->setStyleSheet(QStringLiteral("QPushButton { background: rgba(255,255,255,26); border: none; border-radius: 4px; }"
                                         "QPushButton:hover { background: rgba(255,255,255,38); }"
                                         "QPushButton:pressed { background: transparent; }"));
  toolRow->addWidget(zoom_);
  toolRow->addWidget(fit);
  toolRow->addStretch(1);
  toolRow->addWidget(clear);
  toolRow->addWidget(compare_);
  canvasLayout->addWidget(toolbar);
  canvasLayout->addWidget(ipDivider(canvasColumn, false));
  canvas_ = new IpCanvas(controller_, canvasColumn);
  canvasLayout->addWidget(canvas_, 1);
  workRow->addWidget(canvasColumn, 1);
  workRow->addWidget(ipDivider(work, true));
  workRow->addWidget(buildRightPanel());
  // The drop target wraps the whole stack, so photos can be dropped on the empty area as well as
  // on the list or canvas.
  column->addWidget(new DesktopImageDropTarget(body_, [this](const QStringList& paths) { return handleDrop(paths); }), 1);

  connect(close, &QPushButton::clicked, this, &IpProjectDetailPage::tryClose);
  connect(export_, &QPushButton::clicked, this, &IpProjectDetailPage::startExport);
  connect(add_, &QPushButton::clicked, this, &IpProjectDetailPage::addFilesViaDialog);
  connect(fit, &QPushButton::clicked, canvas_, &IpCanvas::requestFit);
  connect(clear, &QPushButton::clicked, this, [this] { controller_->clearMask(); });
  // Uses pressed and released instead of clicked, because the comparison lasts just as long as the
  // button is held down.
  connect(compare_, &QPushButton::pressed, this, [this] { canvas_->setComparePressed(true); });
  connect(compare_, &QPushButton::released, this, [this] { canvas_->setComparePressed(false); });
  connect(canvas_, &IpCanvas::scaleChanged, this,
          [this](double s) { zoom_->setText(QString::number(qRound(s * 100)) + QLatin1Char('%')); });
  connect(canvas_, &IpCanvas::batchRequested, this, &IpProjectDetailPage::onBatchRepairPressed);
  connect(canvas_, &IpCanvas::addFilesRequested, this, &IpProjectDetailPage::addFilesViaDialog);
  // The one path by which controller changes reach the widgets; handlers elsewhere on the page
  // need not refresh anything themselves.
  connect(controller_, &IpProjectDetailController::changed, this, &IpProjectDetailPage::sync);
  // The shortcut list's keys act wherever the focus sits on the page, also
  // before it has photos (Ctrl+O) and after a click on the list or panel.
  new PageKeys(this, [this](QKeyEvent* event) { return canvas_->handleKey(event); });
  // Fills the widgets from the initial state. Both this and the connection above come before
  // start(), so a change signalled during start() already finds a listener and a complete page.
  sync();
  controller_->start();
  // Single-key shortcuts reach the page once it is up.
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    ImeUtil::disable();
    self->canvas_->setFocus(Qt::OtherFocusReason);
  });
}

// The controller is a child of the page and is deleted only after this body, so it can still be
// told to stop its tasks and the repeating brush change.
IpProjectDetailPage::~IpProjectDetailPage() {
  controller_->cancelTasks();
  controller_->cancelBrushRepeat();
  // Undoes the disable() made when the page came up, so input methods work again after it closes.
  ImeUtil::enable();
}

// Also sets brush_section_, brush_, single_ and batch_, which sync() uses, so it has to run before
// the first sync().
QWidget* IpProjectDetailPage::buildRightPanel() {
  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("ipRightPanel"));
  panel->setFixedWidth(300);
  auto* column = columnLayout(panel, {20, 20, 20, 20}, 0);
  // The slider and the shortcut list sit in a widget of their own so they can be dimmed during a
  // repair without dimming the repair buttons below.
  brush_section_ = new QWidget(panel);
  auto* brush = columnLayout(brush_section_, {0, 0, 0, 0}, 8);
  CustomSliderConfig slider;
  slider.value = ipSliderPosition(controller_->brushRatio());
  slider.label = QStringLiteral("笔刷大小 (%1px)").arg(controller_->brushLabelValue());
  slider.thumbFillColor = QColor(0x18, 0x18, 0x1A);
  // Inverse of ipSliderPosition(): position 0 gives 0.005, 0.5 gives 0.1275 and 1 gives 0.25.
  slider.onChanged = [this](double v) { controller_->setBrushRatio(v * 0.245 + 0.005); };
  brush_ = new CustomSlider(slider, brush_section_);
  brush_->setObjectName(QStringLiteral("ipBrushSlider"));
  brush->addWidget(brush_);
  brush->addSpacing(16);
  auto* heading = new QLabel(QStringLiteral("快捷键："), brush_section_);
  heading->setFont(theme::font(14, 600));
  brush->addWidget(heading);
  // These lines are display text only. The keys themselves are handled in IpCanvas::handleKey(),
  // so a changed shortcut has to be changed here too.
  for (const char* line : {"减小笔刷半径：[", "增大笔刷半径：]", "涂抹：鼠标左键", "擦除：鼠标右键", "撤销：Ctrl+Z",
                           "重做：Ctrl+Shift+Z / Ctrl+Y", "平移：Ctrl+左键拖动", "清空蒙版：Ctrl+R",
                           "添加图片：Ctrl+O", "切换照片：↑ / ↓", "单张修复：Enter", "批量修复：Ctrl+Enter"}) {
    auto* text = new QLabel(QString::fromUtf8(line), brush_section_);
    text->setStyleSheet(QStringLiteral("color: rgba(255,255,255,150);"));
    brush->addWidget(text);
  }
  column->addWidget(brush_section_);
  column->addStretch(1);
  single_ = new QPushButton(QStringLiteral("单张修复"), panel);
  single_->setObjectName(QStringLiteral("ipSingleRepairButton"));
  single_->setFixedHeight(40);
  // Both repair buttons refuse focus, as the compare button does, so the shortcuts keep going to
  // the canvas after a click.
  single_->setFocusPolicy(Qt::NoFocus);
  single_->setStyleSheet(QStringLiteral("QPushButton { background: #00E64B; color: black; border-radius: 4px; }"
                                        "QPushButton:disabled { background: #323130; color: gray; }"));
  batch_ = new QPushButton(QStringLiteral("批量修复"), panel);
  batch_->setObjectName(QStringLiteral("ipBatchRepairButton"));
  batch_->setFixedHeight(40);
  batch_->setFocusPolicy(Qt::NoFocus);
  column->addWidget(single_);
  column->addSpacing(10);
  column->addWidget(batch_);
  connect(single_, &QPushButton::clicked, this, [this] { controller_->runInpaint(); });
  connect(batch_, &QPushButton::clicked, this, &IpProjectDetailPage::onBatchRepairPressed);
  return panel;
}

void IpProjectDetailPage::rebuildList() {
  const QList<IpPhotoThumb*> thumbs = photos_->showListPhotos<IpPhotoThumb>(
      controller_, QStringLiteral("ipThumb_"), controller_->currentIndex(), !controller_->taskRunning());
  // Thumbnails and images() are matched by index, so the list must be shown from the same
  // controller state that is read here.
  for (int i = 0; i < thumbs.size(); ++i) thumbs[i]->setRepaired(controller_->images()[i].hasEdits);
  const int current = controller_->currentIndex();
  // Scrolls only when the current photo has changed. sync() runs on every controller change, and
  // without this check each one would pull the list back from where the user scrolled it. With no
  // photos the size test fails and the remembered index stays.
  if (current != scrolled_index_ && current < thumbs.size()) {
    // Remembered before the delayed scroll runs, so further syncs in between do not queue the same
    // scroll again.
    scrolled_index_ = current;
    // After the next frame, once the list has laid the new rows out.
    QPointer<IpProjectDetailPage> self(this);
    QTimer::singleShot(0, this, [self, current] {
      if (self) self->scrollListToIndex(current);
    });
  }
}

// Moves the list by the least amount that shows the whole row, and not at all if it is already
// visible. With the bar at 100 and 400 pixels shown, a row spanning 480 to 560 gives 560 - 400 =
// 160, while a row starting at 60 gives 60.
void IpProjectDetailPage::scrollListToIndex(int index) {
  const QList<QWidget*>& thumbs = photos_->thumbs();
  // The call arrives through a timer, so the list may have become shorter since the index was
  // taken.
  if (index < 0 || index >= thumbs.size()) return;
  QScrollBar* bar = list_->verticalScrollBar();
  if (bar->maximum() <= bar->minimum()) return;
  const QRect row = thumbs[index]->geometry();
  const int shown = list_->viewport()->height();
  int target = bar->value();
  if (row.top() < bar->value()) {
    target = row.top();
  } else if (row.bottom() + 1 > bar->value() + shown) {
    // QRect::bottom() is the last pixel inside the row, one less than top plus height, hence the +
    // 1.
    target = row.bottom() + 1 - shown;
  }
  target = std::clamp(target, bar->minimum(), bar->maximum());
  // Stopped before the early return as well, or a scroll still running towards an earlier photo
  // would carry on past this one.
  list_scroll_->stop();
  if (target == bar->value()) return;
  list_scroll_->setStartValue(double(bar->value()));
  list_scroll_->setEndValue(double(target));
  list_scroll_->start();
}

void IpProjectDetailPage::setBrushSectionInert(bool inert) {
  // sync() calls this on every change; the check avoids building a new effect each time. It also
  // means a widget added to the section while it is inert would not be covered.
  if (inert == brush_inert_) return;
  brush_inert_ = inert;
  if (inert) {
    auto* dim = new QGraphicsOpacityEffect(brush_section_);
    dim->setOpacity(0.5);
    brush_section_->setGraphicsEffect(dim);
  } else {
    // The widget owns its effect, so setting null deletes the dimming one.
    brush_section_->setGraphicsEffect(nullptr);
  }
  // Each widget of the section lets the pointer through, not only the section.
  brush_section_->setAttribute(Qt::WA_TransparentForMouseEvents, inert);
  for (QWidget* w : brush_section_->findChildren<QWidget*>()) w->setAttribute(Qt::WA_TransparentForMouseEvents, inert);
}

// Can run any number of times: it derives everything from the controller and keeps no state of its
// own beyond what setBrushSectionInert() and rebuildList() remember.
void IpProjectDetailPage::sync() {
  const int n = int(controller_->images().size());
  count_->setText(n > 0 ? QStringLiteral("已修复 %1/%2").arg(controller_->repairedCount()).arg(n) : QString());
  count_->setVisible(n > 0);
  export_->setVisible(n > 0);
  // Export needs at least one repaired photo and no running task; startExport() repeats both
  // checks.
  export_->setEnabled(controller_->repairedCount() > 0 && !controller_->taskRunning());
  add_->setEnabled(!controller_->taskRunning());
  // Loading is tested before the empty case, because the photo count can still be 0 while photos
  // load and the add area would then appear too early.
  if (controller_->loadingPhotos()) {
    body_->setCurrentIndex(kPhotoToolLoadingPage);
  } else if (n == 0) {
    body_->setCurrentIndex(kPhotoToolEmptyPage);
    model_area_->showState(QStringLiteral("inpaint"), controller_->checkingModels(), controller_->modelsReady());
  } else {
    body_->setCurrentIndex(kPhotoToolWorkPage);
  }
  rebuildList();
  // Asks for the two repairs by name instead of taskRunning(), so a task of another kind leaves
  // the brush section usable.
  const bool busy = controller_->singleRunning() || controller_->batchRunning();
  setBrushSectionInert(busy);
  // Starts from the slider's present config so the thumb colour and onChanged set in
  // buildRightPanel() survive; only value and label are replaced. This also moves the slider when
  // the brush size was changed by other means than dragging it.
  CustomSliderConfig slider = brush_->config();
  slider.value = ipSliderPosition(controller_->brushRatio());
  slider.label = QStringLiteral("笔刷大小 (%1px)").arg(controller_->brushLabelValue());
  brush_->setConfig(slider);
  single_->setEnabled(controller_->canRunSingleInpaint());
  single_->setText(controller_->singleRunning() ? QStringLiteral("修复中...") : QStringLiteral("单张修复"));
  batch_->setEnabled(controller_->canRunBatchInpaint());
  compare_->setVisible(controller_->shownPreview() && !controller_->singleRunning());
  canvas_->sync();
}

// Reached from the canvas signal as well as the button, so it cannot rely on the button being
// disabled and checks the state itself. With nothing pending it shows a warning and opens no
// dialog.
void IpProjectDetailPage::onBatchRepairPressed() {
  if (!controller_->modelsReady() || controller_->taskRunning()) return;
  const int pending = controller_->pendingInpaintCount();
  if (pending == 0) {
    ViewUtil::showInfoBar({.title = QStringLiteral("暂无待批量修复的照片，请先涂抹新区域"),
                           .severity = InfoBarSeverity::warning,
                           .context = QPointer<QWidget>(this)});
    return;
  }
  ConfirmDialogOptions options;
  options.content = QStringLiteral("当前有 %1 张照片存在待修复的涂抹，确认后将依次修复。").arg(pending);
  // The dialog's answer comes later; the QPointer turns it into a no-op if the controller is gone
  // by then.
  QPointer<IpProjectDetailController> list(controller_);
  showConfirmDialog(
      this,
      [list] {
        if (list) list->runBatchInpaint();
      },
      QStringLiteral("批量修复"), options);
}

void IpProjectDetailPage::startExport() {
  // pickFolder is a std::function that may be unset, and calling an empty one would throw.
  if (controller_->repairedCount() == 0 || controller_->taskRunning() || !services_.pickFolder) return;
  const QString folder = services_.pickFolder(this, QStringLiteral("选择导出文件夹"));
  if (folder.isEmpty()) return;
  controller_->exportTo(folder);
}

void IpProjectDetailPage::addFilesViaDialog() { addPickedPhotos(intake(), services_.pickImageFiles); }

// Bundles the page, the message for finding no images and the import call, so that dialog, folder
// and drop all end in controller_->importPaths().
ProjectPageIntake IpProjectDetailPage::intake() {
  return {this, QStringLiteral("未找到任何图片文件"),
          [this](const QStringList& paths) { return controller_->importPaths(paths); }};
}

void IpProjectDetailPage::importFolder() {
  importFolderIntoProjectPage(
      intake(), services_.pickFolder,
      [](const QString& folder) { return collectFolderImportFiles(folder, ipImageExtensions()); }, false);
}

// Each entry closes the flyout before it opens its picker, so the menu and its barrier are not
// left up behind the dialog. The entries hold a QPointer because they run after this method has
// returned.
void IpProjectDetailPage::showUploadMenu(QPoint globalPos) {
  QPointer<IpProjectDetailPage> self(this);
  QMenu* menu = buildMenuFlyout({MenuEntry::item(QStringLiteral("选择文件夹"),
                                                 [self] {
                                                   if (!self) return;
                                                   self->upload_flyout_->dismissIfOpen();
                                                   self->importFolder();
                                                 }),
                                 MenuEntry::item(QStringLiteral("选择照片"), [self] {
                                   if (!self) return;
                                   self->upload_flyout_->dismissIfOpen();
                                   self->addFilesViaDialog();
                                 })});
  menu->setObjectName(QStringLiteral("ipUploadMenu"));
  showFlyoutAtWithBarrier(upload_flyout_, menu, this, globalPos, QStringLiteral("ipUploadMenuBarrier"));
}

void IpProjectDetailPage::onDownloadModelPressed() {
  if (!services_.findMissingModels) return;
  QPointer<IpProjectDetailPage> self(this);
  // The first step returns a future itself, either a ready one or the dialog's, and unwrap()
  // flattens it so the next step receives the plain bool. Passing the page as context runs the
  // steps in its thread. An exception ends in the empty handler, which leaves the page as it was.
  services_.findMissingModels()
      .then(this,
            [self](const ModelFileMap& missing) {
              if (!self) return QtFuture::makeReadyFuture(false);
              // Nothing missing counts as success, so the controller still checks again and the
              // page can leave the download prompt.
              if (missing.isEmpty()) return QtFuture::makeReadyFuture(true);
              return showModelDownloadDialog(self, QStringLiteral("穿帮修复"), missing, self->services_.modelDownloader);
            })
      .unwrap()
      .then(this,
            [self](bool ok) {
              // A fresh check decides, then the paths that waited are imported.
              if (self && ok) self->controller_->handleModelsDownloaded(true);
            })
      .onFailed(this, [](const std::exception&) {});
}

QFuture<void> IpProjectDetailPage::handleDrop(const QStringList& paths) {
  return dropIntoProjectPage(intake(), controller_->modelsReady(), paths, ipImageExtensions());
}

// Hands the shared close routine the task state at this moment and two callbacks: cancel stops the
// tasks and releases the loading view, settle returns the result of closeQuietly(). The destructor
// cancels tasks too, which covers a page destroyed without coming through here.
void IpProjectDetailPage::tryClose() {
  closePhotoToolPage(this, route_,
                     {.taskRunning = controller_->taskRunning(),
                      .stopText = QStringLiteral("关闭后将停止当前任务"),
                      .cancel =
                          [this] {
                            controller_->cancelTasks();
                            ViewUtilLoading::release();
                          },
                      .settle = [this] { return controller_->closeQuietly(); }});
}

}  // namespace zv

#include "moc_ip_project_detail_page.cpp"
