/*
 * Builds a dialog page with a photo area on the left and options on the right, and sends the
 * gathered photos one at a time through an enlarging service. Clicks, drops and run events change
 * plain fields such as the photo list, scale, folder, status and progress; rebuild() or
 * rebuildPanel() then copies those fields into the widgets, so the fields hold the state. A run is
 * a coroutine on the page's own data: it checks the models, loads the network for the scale,
 * prepares the output folder and awaits each photo in turn. Cancelling and closing only raise
 * flags, which the coroutine reads when a wait returns.
 */
#include "page/super_resolution/super_resolution_page.h"

#include "constants/theme.h"
#include "controller/tools/tool_run_events.h"
#include "iconfont/icon_font.h"
#include "page/component/common/box_layouts.h"
#include "page/component/common/intake_model_area.h"
#include "page/component/common/tinted_label.h"
#include "page/component/controls/desktop_image_drop_target.h"
#include "page/component/controls/file_pickers.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/view_util.h"
#include "page/component/model_download/feature_model_area.h"
#include "page/component/model_download/photo_tool_intake.h"
#include "page/face_restoration/face_restoration_outputs.h"
#include "page/super_resolution/super_resolution_grid.h"
#include "service/errors/error_format.h"
#include "service/model/model_download_service.h"
#include "service/model/native_model_engine.h"
#include "service/native/super_resolution_service.h"
#include "service/tracking/tracking_service.h"

#include <QButtonGroup>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace zv {

namespace {

// Same text, two uses: this one labels the tracking events, kSrTask below tells the model area
// which task's models to show.
const QString kSrModule = QStringLiteral("super_resolution");
const QString kSrTask = QStringLiteral("super_resolution");
constexpr int kSrPanelWidth = 300;

// Both indicator states come out 14 pixels wide, so the text beside them does not jump: unchecked
// is 12 plus two 1-pixel borders, checked is 6 plus two 4-pixel borders. The radius of 7 is half
// of that, which makes the circle.
QString srRadioSheet() {
  return QStringLiteral("QRadioButton{color:#a1a7a8;background:transparent;font-size:14px;spacing:6px;}"
                        "QRadioButton:checked{color:white;}QRadioButton:disabled{color:#555;}"
                        "QRadioButton::indicator{width:12px;height:12px;border-radius:7px;border:1px solid #6b6f70;"
                        "background:transparent;}"
                        "QRadioButton::indicator:checked{border:4px solid #00e64b;width:6px;height:6px;"
                        "background:#1c1c1e;}"
                        "QRadioButton::indicator:disabled{border-color:#444;}");
}

}  // namespace

// Null arguments fall back to a service of the page's own and to the shared engine and download
// instances. The engine and download pointers are kept raw and not owned, so whatever is passed in
// must outlive the page.
SuperResolutionPage::SuperResolutionPage(DialogRoute* route, std::shared_ptr<SuperResolutionService> service,
                                         ModelEngine* modelEngine, ModelDownloadService* downloads)
    : route_(route),
      service_(service ? std::move(service) : std::make_shared<SuperResolutionService>()),
      model_engine_(modelEngine ? modelEngine : &NativeModelEngine::instance()),
      downloads_(downloads ? downloads : &ModelDownloadService::instance()) {
  // Must exist before buildWorkArea(), which hands it to the model area, and before rebuild(),
  // which asks it about the models. Its callbacks run against the page's current fields, so the
  // load callback uses the scale chosen at that moment.
  intake_ = new PhotoToolIntake(this, {[this] { return service_->checkRealEsrGanModels(*model_engine_); },
                                       // The two-times network; the run loads the one it needs.
                                       [this] { return service_->ensureModelLoaded(scale_); }, [this] { rebuild(); },
                                       [this](const QStringList& found) {
                                         // This callback replaces the whole list, while the next
                                         // one appends to it.
                                         photos_ = found;
                                         rebuild();
                                       },
                                       [this](const QStringList& files, bool onlyNew) {
                                         // The list grows inside the loop, so with onlyNew a path
                                         // repeated within one batch is dropped too: {a} plus {a,
                                         // b, b} becomes {a, b}. Paths are compared as plain text.
                                         for (const QString& f : files) {
                                           if (!onlyNew || !photos_.contains(f)) photos_ << f;
                                         }
                                         rebuild();
                                       }});
  setObjectName(QStringLiteral("superResolutionPage"));
  setProperty("zvPlacesItself", true);
  setAttribute(Qt::WA_TranslucentBackground);
  card_ = new QWidget(this);
  card_->setObjectName(QStringLiteral("superResolutionCard"));
  card_->setAttribute(Qt::WA_StyledBackground);
  card_->setStyleSheet(QStringLiteral("#superResolutionCard{background:#1c1c1e;border:1px solid #3b3b3b;"
                                      "border-radius:8px;}"));
  auto* row = rowLayout(card_, {0, 0, 0, 0}, 0);
  row->addWidget(buildWorkArea(), 1);
  row->addWidget(buildPanel());
  // Both halves have to be built by now, since rebuild() writes to widgets of each without null
  // checks.
  rebuild();
  intake_->runModelCheck(true);
}

SuperResolutionPage::~SuperResolutionPage() {
  // Set before cancelTask(), which then only raises the cancel flag and returns. Otherwise it
  // would go on to setStatus() and refresh widgets of a page that is being destroyed.
  closed_ = true;
  if (status_ == Status::running) cancelTask();
  // Not awaited; without a bound engine there is nothing to release.
  try {
    // An exception leaving a destructor ends the program, hence the catch around a call whose
    // outcome does not matter here.
    service_->releaseEngine();
  } catch (const std::exception&) {
  }
}

// Centres the card at 80 % of the page: 1400 x 900 gives a card of 1120 x 720 at (140, 90).
// Multiplying before dividing keeps the rounding loss under one pixel; 1403 / 10 * 8 would give
// 1120 instead of 1122.
void SuperResolutionPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const QSize s = event->size();
  const QSize inner(s.width() * 8 / 10, s.height() * 8 / 10);
  card_->setGeometry(QRect(QPoint((s.width() - inner.width()) / 2, (s.height() - inner.height()) / 2), inner));
}

// The stack holds the model area and the grid, and rebuild() picks between them by whether there
// are photos. The drop target wraps the stack and not one of its pages, so files can be dropped in
// either state.
QWidget* SuperResolutionPage::buildWorkArea() {
  auto* area = new QWidget;
  auto* column = columnLayout(area, {20, 16, 20, 20}, 12);
  auto* header = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->setSpacing(4);
  titles->addWidget(tintedLabel(QStringLiteral("图像超分"), 18, theme::kText));
  titles->addWidget(tintedLabel(QStringLiteral("用AI提升照片分辨率，支持2倍、4倍放大"), 13, theme::kValueText));
  header->addLayout(titles);
  header->addStretch(1);
  count_label_ = tintedLabel(QString(), 13, theme::kValueText);
  header->addWidget(count_label_, 0, Qt::AlignBottom);
  column->addLayout(header);
  main_ = new QStackedWidget;
  model_area_ = newIntakeModelArea(
      {QStringLiteral("superResolutionAddTile"), QStringLiteral("superResolutionDownloadPrompt"),
       QStringLiteral("点击导入需要超分的照片（jpg,png）"), QStringLiteral("首次使用图像超分需下载模型文件"),
       QStringLiteral("下载完成后可导入照片（jpg,png）")},
      [this] { return service_->checkRealEsrGanModels(*model_engine_); }, intake_, downloads_);
  // The index is used as a position in photos_, so the grid's order has to match that list;
  // removePhoto() checks its range.
  grid_ = new SuperResolutionGrid([this](int i) { removePhoto(i); });
  main_->addWidget(model_area_);
  main_->addWidget(grid_);
  auto* drop = new DesktopImageDropTarget(main_, [this](const QStringList& paths) { return handleDrop(paths); });
  column->addWidget(drop, 1);
  return area;
}

QWidget* SuperResolutionPage::buildPanel() {
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("superResolutionPanel"));
  panel->setFixedWidth(kSrPanelWidth);
  panel->setAttribute(Qt::WA_StyledBackground);
  panel->setStyleSheet(QStringLiteral("#superResolutionPanel{background:#232326;border-top-right-radius:8px;"
                                      "border-bottom-right-radius:8px;}"));
  auto* column = columnLayout(panel, {20, 10, 20, 20}, 12);
  auto* close = new QPushButton(QStringLiteral("✕"), panel);
  close->setObjectName(QStringLiteral("superResolutionClose"));
  close->setFixedSize(28, 28);
  close->setCursor(Qt::PointingHandCursor);
  close->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:#c8c8c8;border:none;border-radius:4px;"
                                      "font-size:14px;}QPushButton:hover{background:#3a3a3d;color:white;}"));
  connect(close, &QPushButton::clicked, this, [this] { requestClose(); });
  column->addWidget(close, 0, Qt::AlignRight);

  auto* scaleRow = new QHBoxLayout;
  scaleRow->addWidget(tintedLabel(QStringLiteral("放大倍数"), 14, theme::kText));
  scaleRow->addStretch(1);
  x2_ = new QRadioButton(QStringLiteral("2倍"));
  x4_ = new QRadioButton(QStringLiteral("4倍"));
  // Buttons in a QButtonGroup exclude each other by default, so one click moves the mark.
  // rebuildPanel() relies on this too.
  auto* group = new QButtonGroup(panel);
  for (QRadioButton* b : {x2_, x4_}) {
    b->setStyleSheet(srRadioSheet());
    b->setCursor(Qt::PointingHandCursor);
    group->addButton(b);
    scaleRow->addWidget(b);
  }
  x2_->setChecked(true);
  // clicked fires for the user's action but not for setChecked(), so rebuildPanel() can set the
  // marks without calling back into setScale().
  connect(x2_, &QRadioButton::clicked, this, [this] { setScale(2); });
  connect(x4_, &QRadioButton::clicked, this, [this] { setScale(4); });
  column->addLayout(scaleRow);
  auto* line = new QWidget;
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background:#3b3b3b;"));
  column->addWidget(line);

  column->addWidget(tintedLabel(QStringLiteral("导出位置"), 14, theme::kText));
  auto* folderRow = new QHBoxLayout;
  folderRow->setSpacing(8);
  auto* box = folder_box_ = new QPushButton;
  box->setObjectName(QStringLiteral("superResolutionFolderBox"));
  box->setFixedHeight(30);
  box->setCursor(Qt::PointingHandCursor);
  box->setStyleSheet(QStringLiteral("QPushButton{background:#18181a;border:1px solid #3b3b3b;border-radius:4px;"
                                    "text-align:left;padding-left:8px;}"));
  auto* boxRow = rowLayout(box, {8, 0, 8, 0});
  folder_label_ = tintedLabel(QString(), 12, theme::kValueText);
  boxRow->addWidget(folder_label_);
  // The box and the folder button beside it open the same picker, and rebuildPanel() enables and
  // disables them together.
  connect(box, &QPushButton::clicked, this, [this] { selectDesPath(); });
  folderRow->addWidget(box, 1);
  folder_button_ = new QPushButton;
  folder_button_->setFixedSize(30, 30);
  folder_button_->setCursor(Qt::PointingHandCursor);
  folder_button_->setIcon(
      QIcon(IconFont::pixmap(IconNames::xuanwenjianjia, QStringLiteral("#FFFFFF"), 16, devicePixelRatioF())));
  folder_button_->setStyleSheet(QStringLiteral("QPushButton{background:#2c2c2f;border:1px solid #3b3b3b;"
                                               "border-radius:4px;}QPushButton:hover{background:#3a3a3d;}"));
  connect(folder_button_, &QPushButton::clicked, this, [this] { selectDesPath(); });
  folderRow->addWidget(folder_button_);
  column->addLayout(folderRow);
  column->addStretch(1);

  action_ = new QStackedWidget;
  action_->setFixedHeight(56);
  start_button_ = new QPushButton(QStringLiteral("开始超分"));
  start_button_->setObjectName(QStringLiteral("superResolutionStart"));
  start_button_->setFixedHeight(40);
  start_button_->setCursor(Qt::PointingHandCursor);
  start_button_->setStyleSheet(QStringLiteral("QPushButton{background:#00e64b;color:black;border:none;border-radius:4px;"
                                              "font-size:14px;}QPushButton:disabled{background:#2c2c2f;color:#666;}"));
  connect(start_button_, &QPushButton::clicked, this, [this] { start(); });
  auto* running = new QWidget;
  auto* runningColumn = columnLayout(running, {0, 0, 0, 0}, 6);
  bar_ = new QProgressBar;
  // Whole percent; rebuildPanel() turns the 0 to 1 progress into this range.
  bar_->setRange(0, 100);
  bar_->setTextVisible(false);
  bar_->setFixedHeight(6);
  bar_->setStyleSheet(QStringLiteral("QProgressBar{background:#3b3b3b;border:none;border-radius:3px;}"
                                     "QProgressBar::chunk{background:#00e64b;border-radius:3px;}"));
  bar_text_ = tintedLabel(QString(), 12, theme::kValueText);
  runningColumn->addWidget(bar_);
  runningColumn->addWidget(bar_text_);
  result_button_ = new QPushButton(QStringLiteral("查看结果"));
  result_button_->setObjectName(QStringLiteral("superResolutionResult"));
  result_button_->setFixedHeight(40);
  result_button_->setCursor(Qt::PointingHandCursor);
  // Copied from the start button, so that button's sheet has to be set first.
  result_button_->setStyleSheet(start_button_->styleSheet());
  connect(result_button_, &QPushButton::clicked, this, [this] {
    if (output_folder_) ViewUtil::openFolder(*output_folder_, this);
  });
  // The order is a contract with rebuildPanel(), which selects by number: 0 start, 1 running, 2
  // result.
  action_->addWidget(start_button_);
  action_->addWidget(running);
  action_->addWidget(result_button_);
  column->addWidget(action_);
  return panel;
}

// Any value other than 4 gives the two-times button, so the result is not null for an unknown
// scale.
QRadioButton* SuperResolutionPage::scaleButton(int scale) const { return scale == 4 ? x4_ : x2_; }

// Full refresh after the photo list or the status changed. Outside idle the grid is told that
// nothing can be removed, which is why a status change has to come through here and not just
// through rebuildPanel().
void SuperResolutionPage::rebuild() {
  count_label_->setText(photos_.isEmpty() ? QString() : QStringLiteral("共 ") + QString::number(photos_.size()) +
                                                            QStringLiteral(" 张照片"));
  if (photos_.isEmpty()) {
    main_->setCurrentWidget(model_area_);
    model_area_->showState(kSrTask, modelCheckRunning(), modelsReady());
  } else {
    main_->setCurrentWidget(grid_);
    grid_->setPhotos(photos_, status_ == Status::idle);
  }
  rebuildPanel();
}

// Refreshes the right side only. Progress reports call it many times during a photo, so it leaves
// the grid alone.
void SuperResolutionPage::rebuildPanel() {
  const bool idle = status_ == Status::idle;
  x2_->setEnabled(idle);
  x4_->setEnabled(idle);
  // An exclusive group ignores setChecked(false) on its checked button. Going from 2 to 4, the
  // first line therefore does nothing and the second moves the mark, which also clears the
  // two-times button.
  x2_->setChecked(scale_ == 2);
  x4_->setChecked(scale_ == 4);
  folder_button_->setEnabled(idle);
  folder_box_->setEnabled(idle);
  folder_label_->setText(output_folder_ ? *output_folder_ : QStringLiteral("超分后图片存放在哪"));
  folder_label_->setStyleSheet(QStringLiteral("color:%1;background:transparent;")
                                   .arg(output_folder_ ? QStringLiteral("#ffffff") : QStringLiteral("#6b6f70")));
  start_button_->setEnabled(!photos_.isEmpty());
  // The clamp keeps the bar in range whatever fraction the engine reports. The cast cuts off
  // decimals: 0.625 shows as 62.
  bar_->setValue(int(std::clamp(progress_ * 100.0, 0.0, 100.0)));
  bar_text_->setText(progress_text_.isEmpty() ? QStringLiteral("正在处理...") : progress_text_);
  action_->setCurrentIndex(status_ == Status::idle ? 0 : status_ == Status::running ? 1 : 2);
}

QFuture<void> SuperResolutionPage::importFolderAsync(const QString& folder) { return intake_->importFolder(folder); }

// Appends as given, without the test for known paths that the intake's callback can apply; a path
// passed twice is listed and enlarged twice.
void SuperResolutionPage::addFiles(const QStringList& files) {
  if (files.isEmpty()) return;
  photos_ << files;
  rebuild();
}

QFuture<void> SuperResolutionPage::handleDrop(const QStringList& paths) { return intake_->handleDrop(paths); }

// Refused outside idle because a run walks photos_ by position: taking out an earlier entry would
// shift the rest and make it skip one.
void SuperResolutionPage::removePhoto(int index) {
  if (index < 0 || index >= photos_.size() || status_ != Status::idle) return;
  photos_.removeAt(index);
  rebuild();
}

void SuperResolutionPage::setScale(int scale) {
  if (status_ != Status::idle || (scale != 2 && scale != 4)) return;
  scale_ = scale;
  rebuildPanel();
}

// An empty answer from the picker leaves the earlier folder in place.
void SuperResolutionPage::selectDesPath() {
  if (status_ != Status::idle) return;
  const QString folder = pickFolder(this, PickerPurpose::exportFolder);
  if (!folder.isEmpty()) selectDesPathInto(folder);
}

// Only records the path; the run hands it to prepareRestorationOutputFolder() later. The status is
// tested again because callers also come here without the picker.
void SuperResolutionPage::selectDesPathInto(const QString& chosen) {
  if (status_ != Status::idle) return;
  output_folder_ = QDir(chosen).filePath(QStringLiteral("超分结果"));
  rebuildPanel();
}

bool SuperResolutionPage::modelsReady() const { return intake_->modelsReady(); }

bool SuperResolutionPage::modelCheckRunning() const { return intake_->checkRunning(); }

// Settles what needs no waiting, then leaves the rest to the coroutine. Only a running status
// blocks it, so a call after a finished run starts over with the same list.
void SuperResolutionPage::start() {
  if (status_ == Status::running || photos_.isEmpty()) return;
  if (!output_folder_) {
    showMessage({}, QStringLiteral("您还未选择导出位置"), int(InfoBarSeverity::warning));
    return;
  }
  runStart();
}

// Expects output_folder_ to be set, which start() has made sure of. The status stays idle until
// the models are known to be present, so that refusal has nothing to undo. Each co_await gives
// control back to the event loop, where the user may cancel or close, hence the flag tests after
// the waits.
AsyncTask<void> SuperResolutionPage::runStart() {
  cancel_ = false;
  // Numbers this run. Progress callbacks carry the number and are dropped once a later run has
  // raised the counter.
  const int generation = ++run_generation_;
  {
    QFuture<ModelCheckResult> checking = service_->checkRealEsrGanModels(*model_engine_);
    ModelCheckResult r;
    try {
      r = co_await checking;
    } catch (const std::exception&) {
      // A check that fails is treated like missing models: the user is asked to download them.
      r.allPresent = false;
    }
    if (closed_) co_return;
    if (!r.allPresent) {
      showMessage(QStringLiteral("提示"), QStringLiteral("请先下载图像超分模型"), int(InfoBarSeverity::warning));
      co_return;
    }
  }
  // Started after the model check, so the tracked duration leaves that out. It must come before
  // anything that can reach failRun(), which reads it.
  clock_.start();
  TrackingService::instance().track(QStringLiteral("super_resolution_task_start"), kSrModule);
  setStatus(Status::running);
  // Copies, so the whole run uses one folder and one scale, and the worker below gets its own
  // string instead of touching the page from another thread.
  const QString folder = *output_folder_;
  const int scale = scale_;
  QStringList taken;
  try {
    QFuture<void> loading = service_->ensureModelLoaded(scale);
    co_await loading;
    if (cancel_ || closed_) co_return;
    // Folder access can be slow, so it runs on a worker. The pair carries the names already in the
    // folder and an error text; an empty text means the folder is ready.
    QFuture<std::pair<QStringList, QString>> preparing = QtConcurrent::run([folder] {
      QString error;
      QStringList existing = prepareRestorationOutputFolder(folder, &error);
      return std::pair<QStringList, QString>(std::move(existing), error);
    });
    const std::pair<QStringList, QString> prepared = co_await preparing;
    if (closed_) co_return;
    if (!prepared.second.isEmpty()) {
      failRun(prepared.second);
      co_return;
    }
    taken = prepared.first;
  } catch (const std::exception& e) {
    failRun(formatUserError(e));
    co_return;
  }
  const int total = int(photos_.size());
  int succeeded = 0, failed = 0;
  QList<ToolFileFailure> failures;
  for (int i = 0; i < photos_.size() && !cancel_; ++i) {
    const QString input = photos_[i];
    // A free name: an earlier file or an earlier photo of this run keeps its own.
    const QString output = restorationOutputPaths(folder, taken, {input}).constFirst();
    // Reserves the name before the file exists, even if this photo then fails. Two inputs called
    // a.jpg from different folders thus get different outputs.
    taken << QFileInfo(output).fileName();
    // Share of photos already behind: the third of four starts at 2 / 4 = 0.5. The cast avoids
    // integer division, which would give 0 throughout.
    progress_ = double(i) / total;
    progress_text_ = QStringLiteral("正在处理 (%1/%2)").arg(i + 1).arg(total);
    rebuildPanel();
    // The service holds the callback and may call it after the page is gone, so it captures a
    // QPointer instead of this.
    QPointer<SuperResolutionPage> self(this);
    auto onProgress = [self, generation, i, total](double fraction, const QString& message) {
      // self has to be tested first, since the other conditions read through it. A late report
      // must not write over the state that a cancel or a newer run has set.
      if (!self || self->closed_ || self->cancel_ || self->run_generation_ != generation) return;
      // Each photo owns an equal slice of the bar: half of the third of four is (2 + 0.5) / 4 =
      // 0.625. An empty message moves the bar and keeps the last text.
      self->progress_ = (i + fraction) / total;
      if (!message.isEmpty()) self->progress_text_ = QStringLiteral("(%1/%2) · ").arg(i + 1).arg(total) + message;
      self->rebuildPanel();
    };
    try {
      QFuture<QString> enlarging = service_->superResolveImage(input, onProgress, output, scale);
      co_await enlarging;
      ++succeeded;
    } catch (const std::exception&) {
      const QString error = formatUserFailure(QStringLiteral("处理失败"), std::current_exception());
      qWarning().noquote() << QStringLiteral("处理图片失败: ") + input + QStringLiteral(", 错误: ") + error;
      failures << toolFileFailure(input, error);
      ++failed;
    }
    if (closed_) co_return;
  }
  // cancelTask() has already put the panel back to idle, so a cancelled run leaves without a
  // message or a finish event.
  if (cancel_) co_return;
  // Progress and text are set before setStatus(), whose rebuild() is what puts them on screen.
  progress_ = 1;
  progress_text_ = QStringLiteral("处理完成");
  setStatus(Status::done);
  TrackOptions finish;
  // 1 means the run got through the list, even if photos failed on the way; failRun() sends 0.
  finish.result = 1;
  finish.durationMs = clock_.elapsed();
  TrackingService::instance().track(QStringLiteral("super_resolution_task_finish"), kSrModule, finish);
  if (failed == 0) {
    showMessage(QStringLiteral("成功"), summary(succeeded, failed), int(InfoBarSeverity::success));
  } else {
    // Each photo that failed is named with why.
    showMessage(QStringLiteral("完成"), summary(succeeded, failed) + QStringLiteral("\n失败的照片：") + toolFailuresText(failures),
                int(InfoBarSeverity::warning), true,
                failures.size() > kToolNamedFailures ? toolFailureLines(failures) : QStringList{});
  }
}

// Ends a run that broke before its first photo, while loading the model or preparing the folder.
// The tracked text is cut to 200 characters, the message shows it whole. Progress is cleared
// before setStatus() so that the rebuild shows the reset values, and idle lets the user start
// again.
void SuperResolutionPage::failRun(const QString& error) {
  TrackOptions finish;
  finish.result = 0;
  finish.durationMs = clock_.elapsed();
  finish.errorMsg = error.left(200);
  TrackingService::instance().track(QStringLiteral("super_resolution_task_finish"), kSrModule, finish);
  if (closed_) return;
  showMessage(QStringLiteral("错误"), QStringLiteral("超分失败: ") + error, int(InfoBarSeverity::error));
  progress_ = 0;
  progress_text_.clear();
  setStatus(Status::idle);
}

// Raises the flag that the run tests between photos and returns the panel to idle at once. Nothing
// is sent to the service from here, so the photo in hand is not interrupted by this call.
void SuperResolutionPage::cancelTask() {
  if (status_ != Status::running) return;
  cancel_ = true;
  if (closed_) return;
  progress_ = 0;
  progress_text_.clear();
  setStatus(Status::idle);
}

// The one place that assigns status_ after construction; going through it keeps the grid, the
// controls and the action stack in step with the status.
void SuperResolutionPage::setStatus(Status status) {
  status_ = status;
  rebuild();
}

// The second argument is true only during a run and goes with the question to ask. The answer may
// come when the page no longer exists, so the callback tests a QPointer before it cancels.
void SuperResolutionPage::requestClose() {
  QPointer<SuperResolutionPage> self(this);
  intake_->requestClose(route_, !photos_.isEmpty() && status_ == Status::running, QStringLiteral("关闭后将停止超分"),
                        [self] {
                          if (self) self->cancelTask();
                        });
}

QString SuperResolutionPage::summary(int succeeded, int failed) {
  if (failed == 0) return QStringLiteral("超分完成：成功处理 %1 张图片").arg(succeeded);
  return QStringLiteral("超分完成：成功 %1 张，失败 %2 张").arg(succeeded).arg(failed);
}

// The severity travels as an int because the page's header does not declare InfoBarSeverity; it
// has to be one of that enum's values. An empty title leaves the option's own default.
void SuperResolutionPage::showMessage(const QString& title, const QString& content, int severity, bool stays,
                                      const QStringList& details) {
  InfoBarOptions o;
  o.details = details;
  if (stays) o.seconds = -1;
  o.context = QPointer<QWidget>(this);
  o.content = content;
  if (!title.isEmpty()) o.title = title;
  o.severity = InfoBarSeverity(severity);
  ViewUtil::showInfoBar(o);
}

}  // namespace zv
