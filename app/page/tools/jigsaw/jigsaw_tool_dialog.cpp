/*
 * Builds the jigsaw tool's dialog around one controller: widgets send user actions to it, its
 * changed signal triggers sync(), and sync() copies the controller's state back into the widgets.
 * Photos picked or dropped are screened on a worker first and reach the controller only while no
 * export blocks them. The controller's exportStatus is the shared gate: 1 means a run is under
 * way, 2 a finished one, and values below 1 let photos in. runExport() shows a busy indicator,
 * reports the result, reveals the file and then sets the status back to 0. Callbacks that may fire
 * late hold the dialog or controller through a QPointer and check it first.
 */
#include "page/tools/jigsaw/jigsaw_tool_dialog.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

#include "controller/tools/tool_run_events.h"
#include "controller/tools/tool_run_hooks.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/desktop_image_drop_target.h"
#include "page/component/controls/file_pickers.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/view_util.h"
#include "page/tools/jigsaw/jigsaw_icons.h"
#include "page/tools/jigsaw/jigsaw_photo_list.h"
#include "page/tools/jigsaw/jigsaw_picture_cache.h"
#include "page/tools/jigsaw/jigsaw_preview.h"
#include "page/tools/jigsaw/jigsaw_size_dialog.h"
#include "page/tools/jigsaw/jigsaw_template_panels.h"
#include "page/tools/tool_run_controls.h"
#include "page/tools/tool_settings_widgets.h"
#include "service/jigsaw/jigsaw_work_pool.h"
#include "service/jigsaw/svg_document_fetch.h"
#include "utils/import_path_filter.h"
#include "utils/small/common_util.h"

namespace zv::jigsaw {

namespace {

// The order is tied to the first three swatch buttons: a click on swatch i sends entry i to the
// controller, and sync() marks swatch i by comparing with the same entry.
const QList<QColor> kJigsawBackgrounds{QColor(0xFF, 0xFF, 0xFF), QColor(0x00, 0x78, 0xD4), QColor(0xE8, 0x11, 0x23)};

QString jigsawPhotoFilter() {
  return photoPickerFilter({QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png")});
}

QPushButton* jigsawToolbarButton(const QString& name, const QString& tip, QWidget* parent) {
  auto* b = new QPushButton(parent);
  b->setObjectName(name);
  b->setToolTip(tip);
  b->setFixedSize(32, 32);
  b->setCursor(Qt::PointingHandCursor);
  b->setIconSize(QSize(20, 20));
  b->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"
                                  "QPushButton:hover { background: rgba(255,255,255,20); border-radius: 4px; }"));
  return b;
}

// With custom set the colour argument is ignored and a rainbow gradient is used, which is why
// sync() can pass an empty colour for the last swatch. The mark changes the border colour alone,
// so the button keeps its size.
QString swatchStyle(const QColor& color, bool custom, bool marked) {
  const QString fill = custom ? QStringLiteral("qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #FF3B30, stop:0.2 #FF9500, "
                                               "stop:0.4 #FFCC00, stop:0.6 #30B0C7, stop:0.8 #007AFF, stop:1 #AF52DE)")
                              : color.name();
  return QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 3px; }")
      .arg(fill, marked ? QStringLiteral("#00E64B") : QStringLiteral("rgba(255,255,255,40)"));
}

// Each style sheet set polishes the widget again: only changes are set.
void restyleJigsawWidget(QWidget* w, const QString& css) {
  if (w->styleSheet() != css) w->setStyleSheet(css);
}

}  // namespace

ToolPhotoIntake jigsawDroppedPhotos(const QStringList& dropped) {
  const std::optional<QStringList> files = toolDroppedPhotoPathsOrNone(dropped);
  // A folder that cannot be listed arrives here as nullopt and becomes an empty intake, so the
  // drop handler has no photos to add from it.
  return files ? toolScreenPhotoFiles(*files) : ToolPhotoIntake{};
}

// Fills in the real pickers and file manager. The constructor later replaces three callbacks in a
// copy of deps, so that the pickers open over the dialog and errors appear in it.
JigsawDialogServices defaultJigsawDialogServices() {
  JigsawDialogServices s;
  s.deps = JigsawToolDeps::standard();
  s.pickImages = [](QWidget* parent) {
    return pickOpenFiles(parent, PickerPurpose::photos, jigsawPhotoFilter(), QStringLiteral("选择照片"));
  };
  s.pickImage = [](QWidget* parent) {
    return pickOpenFile(parent, PickerPurpose::photos, jigsawPhotoFilter(), QStringLiteral("选择照片"));
  };
  s.pickPsd = [](QWidget* parent) {
    return pickOpenFile(parent, PickerPurpose::photos, QStringLiteral("PSD (*.psd)"), QStringLiteral("导入模板"));
  };
  s.pickSave = [](QWidget* parent, const QString& suggested) {
    // The filter follows the suggested name: "a.jpg" offers JPG, and a name with another ending
    // offers PNG.
    const QString filter = suggested.endsWith(QLatin1String(".jpg")) ? QStringLiteral("JPG (*.jpg)") : QStringLiteral("PNG (*.png)");
    return pickSaveFile(parent, PickerPurpose::exportFolder, suggested, filter, QStringLiteral("保存拼图"));
  };
  s.revealFile = [](const QString& path) { ViewUtil::revealFile(path); };
  return s;
}

// The order of construction matters: the controller and picture cache come first because the photo
// list, preview and template panels take them as arguments, and the first sync() comes last
// because it touches nearly every widget made here.
JigsawToolDialog::JigsawToolDialog(QSize window, JigsawDialogServices services, QWidget* parent)
    : ToolDialogFrame(QStringLiteral("拼图"), parent), services_(std::move(services)), hooks_(toolRunHooks(this)) {
  setObjectName(QStringLiteral("jigsawToolDialog"));
  setWindowShare(window, 0.9);
  // Lets the dialog itself take keyboard focus, which the Space handling and the setFocus() in
  // mousePressEvent() depend on.
  setFocusPolicy(Qt::StrongFocus);
  // The lambdas below are kept by other objects and may run after the dialog is gone, so they
  // capture this guarded pointer and test it.
  QPointer<JigsawToolDialog> self(this);
  // A copy is altered for the controller; services_.deps keeps its own callbacks and still
  // supplies fetchSvg and readImageSize further down.
  JigsawToolDeps deps = services_.deps;
  // The controller expects a future, but the picker hands back its path directly, so the result is
  // wrapped as already finished. A missing dialog or picker gives an empty path.
  deps.pickPsdFile = [self] {
    const QString path = self && self->services_.pickPsd ? self->services_.pickPsd(self) : QString();
    return QtFuture::makeReadyFuture(path);
  };
  deps.pickSavePath = [self](const QString& suggested) {
    const QString path = self && self->services_.pickSave ? self->services_.pickSave(self, suggested) : QString();
    return QtFuture::makeReadyFuture(path);
  };
  deps.showError = [self](const QString& title, const QString& content) {
    InfoBarOptions bar;
    bar.title = title;
    bar.content = content;
    bar.severity = InfoBarSeverity::error;
    // A failed export names what failed: it stays until closed.
    bar.seconds = -1;
    // Without a living dialog the bar is still shown, just with no context widget.
    if (self) bar.context = QPointer<QWidget>(self.data());
    ViewUtil::showInfoBar(bar);
  };
  controller_ = new JigsawToolController(deps, this);
  pictures_ = new JigsawPictureCache(this);
  JigsawPreviewServices previewServices;
  previewServices.pickImage = services_.pickImage;
  previewServices.screen = [self](const QStringList& picked, std::function<void(const QStringList&)> use) {
    if (self) self->screenPhotos(picked, std::move(use));
  };
  previewServices.fetchSvg = services_.deps.fetchSvg;
  previewServices.readImageSize = services_.deps.readImageSize;
  // The count in the text covers every name, while the text lists no more than kToolNamedFailures
  // of them. One name beyond that limit adds " 等" and puts the full list in the details.
  previewServices.leftOut = [self](const QStringList& named) {
    if (!self || !self->hooks_.notify) return;
    // It names failures, so it stays until closed.
    InfoBarNotice told{InfoBarNotice::Severity::Warning, {},
                       QStringLiteral("长图未放入 %1 张无法读取的照片：").arg(named.size()) +
                           named.mid(0, kToolNamedFailures).join(QStringLiteral("、")),
                       true};
    if (named.size() > kToolNamedFailures) {
      told.content += QStringLiteral(" 等");
      told.details = named;
    }
    self->hooks_.notify(told);
  };

  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  body()->addLayout(row, 1);

  // Left: the empty view, or the photo list beside the middle panel.
  leftStack_ = new QStackedWidget(this);
  leftStack_->setObjectName(QStringLiteral("jigsawLeftArea"));
  leftStack_->setAttribute(Qt::WA_StyledBackground);
  leftStack_->setStyleSheet(QStringLiteral("#jigsawLeftArea { background: #18181A; }"));
  // This page must be added first: sync() selects page 0 when there are no photos and page 1, the
  // filled view, otherwise.
  leftStack_->addWidget(toolEmptyDropSquare(QStringLiteral("点击导入照片（JPG，PNG）"), 220, [this] { pickPhotos(); }, leftStack_));
  auto* filled = new QWidget(leftStack_);
  auto* filledRow = rowLayout(filled, {0, 0, 0, 0}, 0);
  photoList_ = new JigsawPhotoList(controller_, pictures_, services_.pickImages, services_.pickImage, filled);
  photoList_->screen = [self](const QStringList& picked, std::function<void(const QStringList&)> use) {
    if (self) self->screenPhotos(picked, std::move(use));
  };
  filledRow->addWidget(photoList_);
  filledRow->addWidget(toolDivider(true, filled));
  auto* middle = new QWidget(filled);
  auto* middleColumn = columnLayout(middle, {0, 8, 0, 8}, 8);
  auto* toolbar = new QHBoxLayout;
  toolbar->setSpacing(10);
  toolbar->addStretch(1);
  hand_ = jigsawToolbarButton(QStringLiteral("jigsawHandMode"), QStringLiteral("抓手"), middle);
  fullView_ = jigsawToolbarButton(QStringLiteral("jigsawFullView"), QStringLiteral("全览"), middle);
  fullView_->setIcon(jigsawIcon(JigsawGlyph::fullView, Qt::white, 20));
  QStringList steps;
  // The percent sign is part of the item text, and that text is what changeScale() receives when a
  // step is chosen.
  for (int step : kJigsawZoomSteps) steps << QString::number(step) + QLatin1Char('%');
  zoom_ = toolComboBox(steps, middle);
  zoom_->setObjectName(QStringLiteral("jigsawZoom"));
  zoom_->setEditable(true);
  zoom_->setFixedSize(85, 32);
  // The pattern also accepts an empty field and a lone "%", so editingFinished can fire with no
  // number in it; the handler below restores the current zoom then.
  zoom_->lineEdit()->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*%?")), zoom_));
  // Pressing Enter on a typed value must not add it to the list of steps.
  zoom_->setInsertPolicy(QComboBox::NoInsert);
  // Typed digits stand as typed: no completion to a listed step.
  zoom_->setCompleter(nullptr);
  toolbar->addWidget(hand_);
  toolbar->addWidget(fullView_);
  toolbar->addWidget(zoom_);
  toolbar->addStretch(1);
  middleColumn->addLayout(toolbar);
  preview_ = new JigsawPreview(controller_, pictures_, previewServices, middle);
  middleColumn->addWidget(preview_, 1);
  auto* sizeRow = new QHBoxLayout;
  sizeRow->addStretch(1);
  auto* sizeCaption = new QLabel(QStringLiteral("当前尺寸"), middle);
  sizeCaption->setStyleSheet(QStringLiteral("color: rgba(255,255,255,150); font-size: 12px;"));
  sizeText_ = new QLabel(middle);
  sizeText_->setObjectName(QStringLiteral("jigsawSizeText"));
  // A QLabel has no clicked signal, so the click is caught in eventFilter().
  sizeText_->installEventFilter(this);
  sizeRow->addWidget(sizeCaption);
  sizeRow->addWidget(sizeText_);
  sizeRow->addStretch(1);
  middleColumn->addLayout(sizeRow);
  filledRow->addWidget(middle, 1);
  leftStack_->addWidget(filled);
  drop_ = new DesktopImageDropTarget(
      leftStack_,
      [self](const QStringList& paths) -> QFuture<void> {
        // Drops are refused from status 1 upwards, which also covers the time after a finished
        // export until its file has been revealed.
        if (!self || self->controller_->exportStatus >= 1) return QtFuture::makeReadyFuture();
        // Listing folders and screening files may be slow, so they run in the work pool; the
        // continuation takes the dialog as its context and so runs on the dialog's thread, where
        // the controller may be touched.
        return QtConcurrent::run(jigsawWorkPool(), [paths] { return jigsawDroppedPhotos(paths); })
            .then(self.data(),
                  [self](const ToolPhotoIntake& intake) {
                    // The status is tested again because an export may have started while the
                    // worker was reading.
                    if (!self || self->controller_->exportStatus >= 1) return;
                    if (!intake.taken.isEmpty()) self->controller_->addPhotos(intake.taken);
                    if (const auto told = toolSkippedNotice(intake.skipped); told && self->hooks_.notify) {
                      self->hooks_.notify(*told);
                    }
                  })
            .onFailed(self.data(), [] {});
      },
      true, this);
  row->addWidget(drop_, 1);
  row->addWidget(toolDivider(true, this));

  // handsFreeMode is a plain field, so notifyChanged() must follow the assignment for sync() to
  // recolour the icon.
  connect(hand_, &QPushButton::clicked, this, [this] {
    controller_->changeIndex(-1);
    controller_->handsFreeMode = !controller_->handsFreeMode;
    controller_->notifyChanged();
  });
  connect(fullView_, &QPushButton::clicked, this, [this] {
    controller_->changeIndex(-1);
    controller_->resetDragOffset();
    // The flag asks for a new automatic scale and is set before notifyChanged(), so that listeners
    // already find it when they refresh.
    controller_->needsAutoScale = true;
    controller_->notifyChanged();
  });
  // activated fires for a choice by the user and not for text set by code, so sync() writing the
  // zoom text does not come back here.
  connect(zoom_, &QComboBox::activated, this, [this](int i) {
    controller_->changeIndex(-1);
    controller_->changeScale(zoom_->itemText(i));
  });
  // A typed number is applied as the zoom, kept within the steps' range.
  connect(zoom_->lineEdit(), &QLineEdit::editingFinished, this, [this] {
    // Typing "75" turns the field into "75%", and the sign is then stripped from the local copy to
    // parse 75. An empty field, a zero or a number too large for int fails the check below, and
    // the field goes back to the current scale.
    QString t = zoom_->lineEdit()->text();
    if (!t.isEmpty() && !t.endsWith(QLatin1Char('%'))) zoom_->lineEdit()->setText(t + QLatin1Char('%'));
    bool ok = false;
    const int typed = t.remove(QLatin1Char('%')).toInt(&ok);
    if (!ok || typed < 1) {
      zoom_->lineEdit()->setText(QString::number(qint64(controller_->scale)) + QLatin1Char('%'));
      return;
    }
    // The first step serves as the lower bound and the last as the upper one, so the list of steps
    // must stay in ascending order.
    const int zoom = std::clamp(typed, kJigsawZoomSteps.front(), kJigsawZoomSteps.back());
    zoom_->lineEdit()->setText(QString::number(zoom) + QLatin1Char('%'));
    // The field shows the scale cut to a whole number, so 66.7 reads "66%". Leaving the field
    // untouched then parses 66, and this comparison keeps the exact scale instead of replacing it
    // with 66, as long as the scale lies within the steps' range.
    if (zoom == qint64(controller_->scale)) return;
    controller_->changeIndex(-1);
    controller_->changeScale(QString::number(zoom) + QLatin1Char('%'));
  });

  // Right: the settings.
  auto* settings = new QWidget(this);
  settings->setObjectName(QStringLiteral("jigsawSettings"));
  settings->setFixedWidth(300);
  auto* column = columnLayout(settings, {16, 14, 16, 16}, 25);
  auto* kindRow = new QHBoxLayout;
  kindRow->setSpacing(0);
  const QStringList kindNames{QStringLiteral("合成长图"), QStringLiteral("模板"), QStringLiteral("PSD模板")};
  for (int i = 0; i < 3; ++i) {
    QPushButton* segment = toolSegmentButton(kindNames[i], settings);
    segment->setObjectName(QStringLiteral("jigsawKind%1").arg(i + 1));
    kindRow->addWidget(segment, 1);
    // Controller kinds count from 1 while the buttons count from 0: 1 is the long image, 2 the
    // templates, 3 the PSD templates. sync() uses the same offset to mark the active one.
    connect(segment, &QPushButton::clicked, this, [this, i] { controller_->changeJigsawType(i + 1); });
    kinds_ << segment;
  }
  column->addLayout(kindRow);
  psdHint_ = new QLabel(QStringLiteral("ⓘ PSD中占位图层名称需含有<span style=\"color:#00E64B; font-weight:600;\">\"照片\"</span>二字"),
                        settings);
  psdHint_->setObjectName(QStringLiteral("jigsawPsdHint"));
  psdHint_->setTextFormat(Qt::RichText);
  psdHint_->setWordWrap(true);
  psdHint_->setStyleSheet(QStringLiteral("color: white; font-size: 12px; background: rgba(0,230,75,30); border-radius: 4px; padding: 8px;"));
  column->addWidget(psdHint_);
  selector_ = new JigsawTemplateSelector(controller_, pictures_, services_.deps.fetchSvg, settings);
  // The selector, the PSD panel and the filler further down share the stretch in this column.
  // sync() shows exactly one of them for kinds 2, 3 and 1, which keeps the export button at the
  // bottom.
  column->addWidget(selector_, 1);
  psdPanel_ = new JigsawPsdPanel(controller_, pictures_, settings);
  column->addWidget(psdPanel_, 1);

  longGroup_ = new QWidget(settings);
  auto* longColumn = columnLayout(longGroup_, {0, 0, 0, 0});
  longColumn->addWidget(toolHeading(QStringLiteral("版式"), longGroup_));
  auto* radios = new QHBoxLayout;
  vertical_ = new QRadioButton(QStringLiteral("竖版"), longGroup_);
  horizontal_ = new QRadioButton(QStringLiteral("横版"), longGroup_);
  vertical_->setObjectName(QStringLiteral("jigsawVertical"));
  horizontal_->setObjectName(QStringLiteral("jigsawHorizontal"));
  for (QRadioButton* r : {vertical_, horizontal_}) {
    r->setStyleSheet(QStringLiteral("color: white;"));
    radios->addWidget(r);
  }
  radios->addStretch(1);
  longColumn->addLayout(radios);
  // clicked reports user clicks and not setChecked(), so sync() can set the radios without calling
  // the controller. Type 1 is vertical and 2 is horizontal.
  connect(vertical_, &QRadioButton::clicked, this, [this] { controller_->changeLongImageType(1); });
  connect(horizontal_, &QRadioButton::clicked, this, [this] { controller_->changeLongImageType(2); });
  column->addWidget(longGroup_);

  sliders_ = new QWidget(settings);
  auto* sliderColumn = columnLayout(sliders_, {0, 0, 0, 0});
  layoutHeading_ = toolHeading(QStringLiteral("布局"), sliders_);
  sliderColumn->addWidget(layoutHeading_);
  const QStringList sliderNames{QStringLiteral("边框"), QStringLiteral("间距"), QStringLiteral("阴影")};
  const QStringList sliderIds{QStringLiteral("jigsawBorder"), QStringLiteral("jigsawSpacing"), QStringLiteral("jigsawShadow")};
  // The index links four places: the names, the object ids, the branches of the handler below and
  // the values array in sync(). Reordering one means reordering them all.
  for (int i = 0; i < 3; ++i) {
    auto* line = new QHBoxLayout;
    line->addWidget(toolFieldLabel(sliderNames[i], sliders_));
    auto* slider = new QSlider(Qt::Horizontal, sliders_);
    slider->setObjectName(sliderIds[i]);
    slider->setRange(0, 100);
    line->addWidget(slider, 1);
    auto* value = toolFieldLabel(QString(), sliders_);
    value->setFixedWidth(40);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(value);
    sliderColumn->addLayout(line);
    sliderList_ << slider;
    sliderValues_ << value;
    connect(slider, &QSlider::valueChanged, this, [this, i](int v) {
      if (i == 0) controller_->changeBorderWidth(v);
      else if (i == 1) controller_->changeSpacing(v);
      else controller_->changeShadowBlur(v);
    });
  }
  column->addWidget(sliders_);

  auto* background = new QWidget(settings);
  auto* bgColumn = columnLayout(background, {0, 0, 0, 0});
  bgColumn->addWidget(toolHeading(QStringLiteral("背景"), background));
  auto* swatchRow = new QHBoxLayout;
  swatchRow->setSpacing(10);
  for (int i = 0; i < 4; ++i) {
    auto* swatch = new QPushButton(background);
    swatch->setObjectName(QStringLiteral("jigsawSwatch%1").arg(i));
    swatch->setFixedSize(24, 24);
    swatch->setCursor(Qt::PointingHandCursor);
    swatchRow->addWidget(swatch);
    swatches_ << swatch;
    connect(swatch, &QPushButton::clicked, this, [this, i] {
      // Swatches 0 to 2 apply a preset directly; the fourth opens the colour picker.
      if (i < 3) controller_->changeBgColor(kJigsawBackgrounds[i]);
      else openColorDialog();
    });
  }
  swatchRow->addStretch(1);
  bgColumn->addLayout(swatchRow);
  column->addWidget(background);
  filler_ = new QWidget(settings);
  column->addWidget(filler_, 1);
  export_ = toolRunButton(QStringLiteral("导出"), QStringLiteral("jigsawExport"), 38, settings);
  column->addWidget(export_);
  connect(export_, &QPushButton::clicked, this, [this] { runExport(); });
  row->addWidget(settings);

  // Returning true lets the dialog close at once. Otherwise the question is shown without waiting
  // for an answer, the close is refused for now, and the confirm callback closes the dialog later.
  setCloseGuard([this] {
    const auto question = closeQuestion();
    if (!question) return true;
    ConfirmDialogOptions options;
    const bool exporting = controller_->exportStatus == 1;
    options.content = exporting ? QStringLiteral("关闭后，任务将中断") : QStringLiteral("您尚未导出拼图，关闭后当前编辑将丢失");
    QPointer<JigsawToolDialog> guard(this);
    showConfirmDialog(this, [guard, exporting] {
      if (!guard) return;
      // The value -1 is neither running nor finished, so while it stands the continuation in
      // runExport() shows no success notice.
      if (exporting) guard->controller_->exportStatus = -1;
      guard->closeDialog();
    }, *question, options);
    return false;
  });
  // Connected before onInit() so that changes raised during initialisation already reach the
  // widgets; the sync() after it fills them even when none is raised.
  connect(controller_, &JigsawToolController::changed, this, &JigsawToolDialog::sync);
  controller_->onInit();
  sync();
}

JigsawToolDialog::~JigsawToolDialog() = default;

std::optional<QString> JigsawToolDialog::closeQuestion() const {
  // The running export is tested first because its photos may also count as not yet exported, and
  // the loss of the task is the question to ask then.
  if (controller_->exportStatus == 1) return QStringLiteral("任务尚未完成，确定关闭吗？");
  if (!controller_->photos.isEmpty() && !controller_->hasExported) return QStringLiteral("确定关闭吗？");
  return std::nullopt;
}

void JigsawToolDialog::pickPhotos() {
  if (controller_->exportStatus >= 1 || !services_.pickImages) return;
  const QStringList files = services_.pickImages(this);
  if (files.isEmpty()) return;
  // Screening ends later, possibly after the dialog has closed, so the callback holds the
  // controller through a guarded pointer.
  QPointer<JigsawToolController> c(controller_);
  screenPhotos(files, [c](const QStringList& taken) {
    if (c) c->addPhotos(taken);
  });
}

QFuture<void> JigsawToolDialog::screenPhotos(const QStringList& picked, std::function<void(const QStringList&)> use) {
  QPointer<JigsawToolDialog> self(this);
  return toolScreenPhotoFilesThen(this, picked, hooks_.notify, [self, use = std::move(use)](const QStringList& taken) {
    // The files passed an earlier check, but an export may have begun during the screening. The
    // photos are then dropped, because the set must not change under a run.
    if (self && self->controller_->exportStatus < 1) use(taken);
  });
}

// Long images can always be resized. In template mode a grid or SVG template must be selected, so
// no selection means false, and PSD mode is never editable.
bool JigsawToolDialog::sizeEditable() const {
  const auto& t = controller_->selectedTemplate;
  if (controller_->jigsawType == 1) return true;
  return controller_->jigsawType == 2 && t && (t->type == TemplateType::Grid || t->type == TemplateType::Svg);
}

DialogRoute* JigsawToolDialog::openSizeDialog() {
  // The label's event filter forwards each release without checking, so this test is what makes a
  // click on a fixed size do nothing.
  if (!sizeEditable()) return nullptr;
  return showJigsawSizeDialog(this, controller_);
}

void JigsawToolDialog::openColorDialog() {
  QPointer<JigsawToolController> c(controller_);
  showMyDialog(this, [c](DialogRoute* route) -> QWidget* {
    // The initial colour is passed in before the signal is connected, so opening the picker does
    // not itself write a colour to the controller.
    auto* picker = new QColorDialog(c ? c->bgColor : QColor(Qt::white), route);
    picker->setObjectName(QStringLiteral("jigsawColorPicker"));
    // QColorDialog is a window by default; this flag turns it into a plain child widget that the
    // CommonDialog can hold.
    picker->setWindowFlags(Qt::Widget);
    // There are no OK or Cancel buttons: each change is applied to the jigsaw immediately, and
    // closing the picker keeps the last colour.
    picker->setOptions(QColorDialog::DontUseNativeDialog | QColorDialog::NoButtons);
    QObject::connect(picker, &QColorDialog::currentColorChanged, picker, [c](const QColor& color) {
      if (c) c->changeBgColor(color);
    });
    CommonDialogConfig frame;
    frame.title = QStringLiteral("选择颜色");
    frame.maxWidth = 360;
    frame.maxHeight = 600;
    frame.showCloseButton = true;
    return new CommonDialog(frame, picker, route);
  });
}

// Returns the route so that runExport() can close the dialog when the export ends. The builder
// writes to the local variable by reference, so it has to run before showMyDialog() returns.
DialogRoute* JigsawToolDialog::openProgressDialog() {
  DialogRoute* opened = nullptr;
  QPointer<JigsawToolController> c(controller_);
  DialogOptions options;
  options.barrierDismissible = false;
  // Esc may close the progress view while the export goes on, hence the isPopped() check in
  // runExport().
  options.dismissWithEsc = true;
  showMyDialog(
      this,
      [&opened, c](DialogRoute* route) -> QWidget* {
        opened = route;
        auto* body = new QWidget(route);
        body->setObjectName(QStringLiteral("jigsawLongProgress"));
        auto* column = columnLayout(body, {20, 16, 20, 20});
        auto* line = toolFieldLabel(QString(), body);
        auto* bar = toolProgressBar(body);
        auto* percent = toolFieldLabel(QString(), body);
        column->addWidget(line);
        column->addWidget(bar);
        column->addWidget(percent);
        auto refresh = [c, line, bar, percent] {
          if (!c) return;
          line->setText(c->exportProgressText.isEmpty() ? QStringLiteral("准备中...") : c->exportProgressText);
          // The fraction is cut off, so 99.9 still shows as 99% and the bar reaches 100 only when
          // the progress does.
          bar->setValue(int(c->exportProgress));
          percent->setText(QString::number(int(c->exportProgress)) + QLatin1Char('%'));
        };
        refresh();
        // The body is the connection's context: once it is deleted the connection ends, and
        // refresh can no longer reach its labels and bar.
        if (c) QObject::connect(c, &JigsawToolController::changed, body, refresh);
        CommonDialogConfig frame;
        frame.title = QStringLiteral("正在导出长图");
        frame.maxWidth = 300;
        return new CommonDialog(frame, body, route);
      },
      options);
  return opened;
}

QFuture<void> JigsawToolDialog::runExport() {
  // The button is disabled in these cases, but the method is public, so it makes the same test and
  // returns a finished future.
  if (controller_->photos.isEmpty() || controller_->exportStatus == 1) return QtFuture::makeReadyFuture();
  QPointer<JigsawToolDialog> self(this);
  QPointer<DialogRoute> progress;
  // Remembered from the start, so that the end of the run takes down the same indicator that was
  // put up, even if the kind has changed meanwhile.
  const bool longImage = controller_->jigsawType == 1;
  if (longImage) progress = openProgressDialog();
  else ViewUtil::showLoading(QStringLiteral("正在拼接..."));
  // The continuation itself returns a future for the reveal step; unwrap() at the end joins the
  // two, so the caller's future finishes after the reveal and the status reset.
  return controller_->exportJigsaw().then(this, [self, progress, longImage]() -> QFuture<void> {
    if (longImage) {
      if (self && progress && !progress->isPopped()) progress->pop();
    } else {
      ViewUtil::hideLoading();
    }
    if (!self) return QtFuture::makeReadyFuture();
    // A cancelled save location ends without a notice of its own.
    if (self->controller_->exportStatus != 2) {
      // Refreshes the widgets after a failed or cancelled run, so that the export button leaves
      // its busy text.
      self->controller_->notifyChanged();
      return QtFuture::makeReadyFuture();
    }
    // The notice comes with the barrier's removal, so that one repaint
    // shows both.
    InfoBarOptions bar;
    bar.title = QStringLiteral("导出成功");
    bar.severity = InfoBarSeverity::success;
    bar.context = QPointer<QWidget>(self.data());
    // Photos left out of the strip are named until the notice is closed.
    if (const QList<ToolFileFailure>& left = self->controller_->exportSkipped; !left.isEmpty()) {
      bar.title = QStringLiteral("导出成功：%1 张照片未能放入").arg(left.size());
      bar.content = QStringLiteral("失败的照片：") + toolFailuresText(left);
      // Five or fewer left-out photos give no details list; with six, all six lines are attached.
      bar.details = left.size() > 5 ? toolFailureLines(left) : QStringList{};
      bar.severity = InfoBarSeverity::warning;
      bar.seconds = -1;
    }
    ViewUtil::showInfoBar(bar);
    const QString path = self->controller_->exportedPath.value_or(QString());
    // Starting the file manager starts a process: a worker waits for it.
    const auto reveal = self->services_.revealFile;
    QFuture<void> shown = !path.isEmpty() && reveal ? QtConcurrent::run(jigsawWorkPool(), [reveal, path] { reveal(path); })
                                                         : QtFuture::makeReadyFuture();
    // The status leaves 2 only after the reveal has finished, so new photos stay refused until
    // then. The dialog may close in between, hence the check on self.
    return shown.then(self.data(), [self] {
      if (!self) return;
      self->controller_->exportStatus = 0;
      self->controller_->resetExportProgress();
    });
  }).unwrap();
}

// Runs on each controller change and must be repeatable: it derives every widget's state from the
// controller, skips costly updates when nothing differs, and blocks the signals of controls that
// would write back.
void JigsawToolDialog::sync() {
  const JigsawToolController& c = *controller_;
  const bool hasPhotos = !c.photos.isEmpty();
  leftStack_->setCurrentIndex(hasPhotos ? 1 : 0);
  drop_->setEnabledForDrops(c.exportStatus < 1);
  photoList_->sync();
  // On the first run the unset property reads as false and equals the mode when that is off, so
  // the missing icon is what forces the first drawing.
  if (hand_->property("handOn").toBool() != c.handsFreeMode || hand_->icon().isNull()) {
    hand_->setProperty("handOn", c.handsFreeMode);
    hand_->setIcon(jigsawIcon(JigsawGlyph::hand, c.handsFreeMode ? QColor(0x00, 0xE6, 0x4B) : QColor(Qt::white), 20));
  }
  // A refresh while the user is typing must not replace the unfinished number.
  if (!zoom_->lineEdit()->hasFocus()) zoom_->lineEdit()->setText(QString::number(qint64(c.scale)) + QLatin1Char('%'));
  // Before a size is known, the label shows "--*--"; 800 by 600 reads "800*600".
  const bool unset = c.jigsawWidth < 1 || c.jigsawHeight < 1;
  const QString size = unset ? QStringLiteral("--*--") : QStringLiteral("%1*%2").arg(c.jigsawWidth).arg(c.jigsawHeight);
  const bool editable = sizeEditable();
  if (sizeText_->text() != size) sizeText_->setText(size);
  sizeText_->setCursor(editable ? Qt::PointingHandCursor : Qt::ArrowCursor);
  restyleJigsawWidget(sizeText_, QStringLiteral("color: white; font-size: 12px; text-decoration: %1;")
                                     .arg(editable ? QStringLiteral("underline") : QStringLiteral("none")));
  for (int i = 0; i < kinds_.size(); ++i) {
    const bool on = c.jigsawType == i + 1;
    // An unset property is an invalid QVariant and differs from false, so the first pass styles
    // all three segments. Comparing with toBool() would leave the inactive ones unstyled.
    if (kinds_[i]->property("segmentOn") == QVariant(on)) continue;
    kinds_[i]->setProperty("segmentOn", on);
    setToolSegmentSelected(kinds_[i], on);
  }
  const bool longMode = c.jigsawType == 1, templateMode = c.jigsawType == 2, psdMode = c.jigsawType == 3;
  psdHint_->setVisible(psdMode);
  selector_->setVisible(templateMode);
  // The hidden picker is not rebuilt; it catches up when its kind is chosen, because that change
  // runs sync() again.
  if (templateMode) selector_->sync();
  psdPanel_->setVisible(psdMode);
  if (psdMode) psdPanel_->sync();
  longGroup_->setVisible(longMode);
  {
    const QSignalBlocker a(vertical_), b(horizontal_);
    vertical_->setChecked(c.longImageType == 1);
    horizontal_->setChecked(c.longImageType == 2);
  }
  const bool svg = c.selectedTemplate && c.selectedTemplate->type == TemplateType::Svg;
  // Template mode without a selection still shows the sliders; an SVG template hides them.
  sliders_->setVisible(longMode || (templateMode && !svg));
  layoutHeading_->setVisible(longMode);
  const double values[3] = {c.borderWidth, c.spacing, c.shadowBlur};
  for (int i = 0; i < 3; ++i) {
    // Without the blocker setValue() would emit valueChanged and send the truncated value to the
    // controller, turning a border of 12.7 into 12.
    const QSignalBlocker block(sliderList_[i]);
    sliderList_[i]->setValue(int(values[i]));
    const QString shown = QString::number(int(values[i])) + QLatin1Char('%');
    if (sliderValues_[i]->text() != shown) sliderValues_[i]->setText(shown);
  }
  // The swatch's parent is the whole background section, so its heading disappears with the
  // buttons in PSD mode.
  swatches_[3]->parentWidget()->setVisible(!psdMode);
  bool preset = false;
  for (int i = 0; i < 3; ++i) {
    // rgb() leaves the alpha out of the comparison. #0078D4 marks the second swatch; a colour such
    // as #123456 matches none, so the custom swatch gets the mark.
    const bool marked = c.bgColor.rgb() == kJigsawBackgrounds[i].rgb();
    preset = preset || marked;
    restyleJigsawWidget(swatches_[i], swatchStyle(kJigsawBackgrounds[i], false, marked));
  }
  restyleJigsawWidget(swatches_[3], swatchStyle({}, true, !preset));
  filler_->setVisible(longMode);
  const QString exportText = c.exportStatus == 1 ? QStringLiteral("导出中...") : QStringLiteral("导出");
  if (export_->text() != exportText) export_->setText(exportText);
  export_->setEnabled(hasPhotos && c.exportStatus != 1);
}

void JigsawToolDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space) {
    // A held key keeps sending repeated presses. They are ignored here but still accepted below,
    // so they do not reach the base class.
    if (!event->isAutoRepeat() && !controller_->handsFreeMode) {
      controller_->changeIndex(-1);
      controller_->handsFreeMode = true;
      controller_->notifyChanged();
    }
    event->accept();
    return;
  }
  ToolDialogFrame::keyPressEvent(event);
}

void JigsawToolDialog::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space) {
    // Some platforms send a release with each repeat; ignoring those keeps hand mode on until the
    // key is really let go.
    if (!event->isAutoRepeat() && controller_->handsFreeMode) {
      controller_->handsFreeMode = false;
      controller_->notifyChanged();
    }
    event->accept();
    return;
  }
  ToolDialogFrame::keyReleaseEvent(event);
}

void JigsawToolDialog::mousePressEvent(QMouseEvent* event) {
  if (controller_->currentIndex != -1) controller_->changeIndex(-1);
  // Takes focus away from the zoom field, which makes it apply a typed number, and brings the
  // Space key to this dialog.
  setFocus();
  ToolDialogFrame::mousePressEvent(event);
}

bool JigsawToolDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == sizeText_ && event->type() == QEvent::MouseButtonRelease) {
    openSizeDialog();
    // The release is consumed even when the size cannot be edited and no dialog opens.
    return true;
  }
  return ToolDialogFrame::eventFilter(watched, event);
}

}  // namespace zv::jigsaw

#include "moc_jigsaw_tool_dialog.cpp"
