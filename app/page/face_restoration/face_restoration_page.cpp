/*
 * Runs a page that sharpens faces in a list of photos, with a preview of the selected one and an
 * export of them all. Changes to the photos or the status end in rebuild, which brings the widgets
 * in line and calls syncPreview when there are photos. That in turn probes the photo's size,
 * starts a preview load where the settings differ from the last ones, and updates the viewport.
 * Loads overlap, so each takes a generation number and gives up when a newer one exists. An export
 * works on a copy of the list and looks at a cancel flag between photos.
 */
#include "page/face_restoration/face_restoration_page.h"

#include "constants/theme.h"
#include "iconfont/icon_font.h"
#include "page/component/common/box_layouts.h"
#include "controller/tools/tool_run_events.h"
#include "page/component/common/intake_model_area.h"
#include "page/component/common/tinted_label.h"
#include "page/component/controls/desktop_image_drop_target.h"
#include "page/component/controls/file_pickers.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/view_util.h"
#include "page/component/model_download/feature_model_area.h"
#include "page/component/model_download/photo_tool_intake.h"
#include "page/component/progress/progress_ring.h"
#include "page/component/slider/custom_slider.h"
#include "page/component/viewport/image_pyramid.h"
#include "page/component/viewport/zoomable_viewport.h"
#include "page/component/window_chrome/title_bar.h"
#include "page/face_restoration/face_restoration_outputs.h"
#include "page/face_restoration/face_restoration_strip.h"
#include "service/errors/error_format.h"
#include "service/model/model_download_service.h"
#include "service/model/native_model_engine.h"
#include "service/native/face_restoration_service.h"
#include "service/native/image_operations.h"
#include "service/tracking/tracking_service.h"
#include "utils/photo_file_check.h"
#include "utils/scaled_image_read.h"

#include <QCheckBox>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <QtEndian>

namespace zv {

namespace {

const QString kModule = QStringLiteral("face_restoration");

// PackedRgba to an image of its own, on a worker; null when the bytes do
// not hold what their header says.
QImage packedRgbaToImage(const QByteArray& bytes) {
  if (bytes.size() < 16) return {};
  const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
  const quint32 w = qFromLittleEndian<quint32>(p), h = qFromLittleEndian<quint32>(p + 4);
  // Two little-endian 32-bit sizes come first, then 4 bytes per pixel: 100 by 50 needs 8 + 4 *
  // 5000 = 20008 bytes, and any other length is refused. The sum is done in 64 bits, since 40000
  // by 40000 already takes 6.4 billion bytes.
  if (w == 0 || h == 0 || qint64(bytes.size()) != 8 + 4 * qint64(w) * qint64(h)) return {};
  // An image built over foreign memory does not own it. The copy gives it pixels of its own, which
  // stay valid after `bytes` is gone.
  return QImage(p + 8, int(w), int(h), int(w) * 4, QImage::Format_RGBA8888).copy();
}

// The source photo scaled to fit `box`, on a worker; none for a file cut
// short, which the lenient reader would fill out with grey.
QImage decodeSourceFitting(const QString& path, QSize box) {
  if (!isReadablePhotoFile(path)) return {};
  QImageReader reader(path);
  reader.setAutoTransform(true);
  QSize size = reader.size();
  // The reader reports the size as stored, before its rotation. The flag is set for all quarter
  // turns, 270 degrees and the mirrored ones included: a stored 4000 by 3000 becomes 3000 by 4000,
  // which fits a 1000 by 1000 box as 750 by 1000.
  if (reader.transformation() & QImageIOHandler::TransformationRotate90) size.transpose();
  const QSize target = size.isValid() ? size.scaled(box, Qt::KeepAspectRatio) : box;
  return readImageScaled(reader, target);
}

// A picture with the pyramid it is drawn from, both made on a worker.
struct FrPicture {
  QImage image;
  std::shared_ptr<const ImagePyramid> pyramid;
};

FrPicture frPictureOf(QImage image) {
  // A null image gives a null pyramid as well, so callers need to test the image alone.
  if (image.isNull()) return {};
  // Built before the return below moves the image away.
  auto pyramid = std::make_shared<const ImagePyramid>(image);
  return {std::move(image), std::move(pyramid)};
}

}  // namespace

FaceRestorationPage::FaceRestorationPage(DialogRoute* route, std::shared_ptr<FaceRestorationService> service,
                                         ModelEngine* modelEngine, ModelDownloadService* downloads)
    : route_(route),
      service_(service ? std::move(service) : std::make_shared<FaceRestorationService>()),
      model_engine_(modelEngine ? modelEngine : &NativeModelEngine::instance()),
      downloads_(downloads ? downloads : &ModelDownloadService::instance()) {
  // Created first, since the model area is handed this object and rebuild asks it about the
  // models. The callbacks read `face_shape_` when they run, so a check or a load follows the
  // option as it stands then.
  intake_ = new PhotoToolIntake(
      this, {[this] { return service_->checkFaceRestorationModels(face_shape_, *model_engine_); },
             [this] { return service_->ensureModelLoaded(face_shape_); }, [this] { rebuild(); },
             [this](const QStringList& found) { setPhotos(found); },
             [this](const QStringList& files, bool onlyNew) { addFiles(files, onlyNew); }});
  setObjectName(QStringLiteral("faceRestorationPage"));
  setProperty("zvPlacesItself", true);
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#faceRestorationPage{background:#101012;}"));
  auto* column = columnLayout(this, {0, 0, 0, 0}, 0);
  column->addWidget(buildTitleBar());
  auto* body = new QHBoxLayout;
  body->setSpacing(0);
  main_ = new QStackedWidget;
  model_area_ = newIntakeModelArea(
      {QStringLiteral("faceRestorationAddTile"), QStringLiteral("faceRestorationDownloadPrompt"),
       QStringLiteral("点击导入需要超清的照片（jpg,png）"), QStringLiteral("首次使用人脸超清需下载模型文件"),
       QStringLiteral("下载完成后可导入照片（jpg,png）")},
      [this] { return service_->checkFaceRestorationModels(face_shape_, *model_engine_); }, intake_, downloads_);
  photo_area_ = new QWidget;
  auto* photos = rowLayout(photo_area_, {0, 0, 0, 0}, 0);
  strip_ = new FaceRestorationStrip({[this](int i) { selectPhoto(i); }, [this](int i) { removePhoto(i); },
                                     [this] { pickFilesFromPlus(); }});
  photos->addWidget(strip_);
  photos->addWidget(buildPreviewPanel(), 1);
  main_->addWidget(model_area_);
  main_->addWidget(photo_area_);
  auto* drop = new DesktopImageDropTarget(main_, [this](const QStringList& paths) { return handleDrop(paths); });
  body->addWidget(drop, 1);
  body->addWidget(buildOptionPanel());
  column->addLayout(body, 1);
  // Needs the title bar, the option panel and the preview panel in place, as it writes to widgets
  // of all three.
  rebuild();
  intake_->runModelCheck(true);
}

FaceRestorationPage::~FaceRestorationPage() {
  // Set before the cancel, which then leaves out the status change and with it a rebuild of
  // widgets that are being torn down.
  closed_ = true;
  if (status_ == Status::running) cancelTask();
  // Not awaited: the engine lets the model go on its own time. Without a
  // bound engine the call refuses at once; there is nothing to release.
  try {
    service_->releaseEngine();
  } catch (const std::exception&) {
  }
}

QString FaceRestorationPage::modelDownloadTaskId() const {
  // The face-shape option has a download task of its own, so the model area shows the one that
  // matches the current option.
  return face_shape_ ? QStringLiteral("face_restoration_parse") : QStringLiteral("face_restoration");
}

QWidget* FaceRestorationPage::buildTitleBar() {
  auto* leading = new QWidget;
  auto* row = rowLayout(leading, {16, 0, 0, 0});
  auto* title = tintedLabel(QStringLiteral("人脸超清"), 14, theme::kText, leading);
  title->setObjectName(QStringLiteral("pageTitle"));
  title->setFont(theme::font(14, 500));
  row->addWidget(title);
  auto* trailing = new QWidget;
  auto* end = rowLayout(trailing, {0, 0, 8, 0});
  // Kept as a member because rebuild hides it while there are no photos or an export runs, and
  // renames it after a finished export.
  export_button_ = new QPushButton(QStringLiteral("导出"), trailing);
  export_button_->setObjectName(QStringLiteral("faceRestorationExport"));
  export_button_->setFixedSize(80, 28);
  export_button_->setCursor(Qt::PointingHandCursor);
  export_button_->setStyleSheet(QStringLiteral("QPushButton{background:#00e64b;color:black;border:none;"
                                               "border-radius:4px;font-size:13px;}"));
  connect(export_button_, &QPushButton::clicked, this, [this] { startExport(); });
  end->addWidget(export_button_);
  // The single close button leaves the page (asking first while exporting).
  return new TitleBar(leading, trailing, false, [this] { requestClose(); }, this);
}

QWidget* FaceRestorationPage::buildOptionPanel() {
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("faceRestorationOptions"));
  panel->setFixedWidth(300);
  panel->setAttribute(Qt::WA_StyledBackground);
  panel->setStyleSheet(QStringLiteral("#faceRestorationOptions{background:#18181a;}"));
  auto* column = columnLayout(panel, {20, 20, 20, 20}, 14);
  // The callbacks are missing here on purpose of order: rebuild attaches them, and takes them off
  // for the time of an export.
  CustomSliderConfig config;
  config.label = QStringLiteral("保真度");
  config.value = fidelity_;
  config.defaultValue = 0.5;
  config.formatValue = [](double v) { return QString::number(v, 'f', 2); };
  slider_ = new CustomSlider(config, panel);
  slider_->setObjectName(QStringLiteral("faceRestorationFidelity"));
  column->addWidget(slider_);
  // `box` is a reference to the member pointer, so the call fills the member in. The hint label is
  // collected as well, because its colour comes from a style sheet that rebuild has to rewrite
  // when the options are locked.
  const auto option = [&](const QString& text, const QString& hint, QCheckBox*& box) {
    box = new QCheckBox(text, panel);
    box->setFont(theme::font(13));
    box->setStyleSheet(QStringLiteral("QCheckBox{color:white;}QCheckBox:disabled{color:#777;}"));
    column->addWidget(box);
    auto* h = tintedLabel(hint, 12, theme::kValueText, panel);
    h->setWordWrap(true);
    h->setContentsMargins(24, 0, 0, 0);
    option_hints_ << h;
    column->addWidget(h);
  };
  option(QStringLiteral("只处理中心人脸"), QStringLiteral("多张脸时只处理最靠近画面中心的一张，其余保持原样"),
         centre_only_box_);
  option(QStringLiteral("按脸型贴回"), QStringLiteral("只贴皮肤与五官，不含头发；不勾选则整框贴回（含头发）"),
         face_shape_box_);
  connect(centre_only_box_, &QCheckBox::toggled, this, [this](bool on) {
    centre_only_ = on;
    schedulePreviewReload();
  });
  connect(face_shape_box_, &QCheckBox::toggled, this, [this](bool on) {
    face_shape_ = on;
    // The other setting may need other models, so their presence is checked again before the
    // preview is asked for.
    intake_->runModelCheck(false);
    schedulePreviewReload();
  });
  column->addStretch(1);
  return panel;
}

QWidget* FaceRestorationPage::buildPreviewPanel() {
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("faceRestorationPreview"));
  panel->setAttribute(Qt::WA_StyledBackground);
  panel->setStyleSheet(QStringLiteral("#faceRestorationPreview{background:black;}"));
  auto* column = columnLayout(panel, {0, 0, 0, 0}, 0);
  auto* toolbar = new QWidget(panel);
  toolbar->setFixedHeight(46);
  auto* tools = rowLayout(toolbar, {12, 0, 12, 0});
  zoom_label_ = tintedLabel(QStringLiteral("100%"), 13, theme::kText, toolbar);
  zoom_label_->setObjectName(QStringLiteral("faceRestorationZoom"));
  auto* fit = new QPushButton(QStringLiteral("合适"), toolbar);
  fit->setObjectName(QStringLiteral("faceRestorationFit"));
  fit->setFixedSize(50, 26);
  fit->setStyleSheet(QStringLiteral("QPushButton{background:#2c2c2f;color:white;border:none;border-radius:4px;}"));
  compare_button_ = new QPushButton(toolbar);
  compare_button_->setObjectName(QStringLiteral("faceRestorationCompare"));
  compare_button_->setToolTip(QStringLiteral("按住查看原图"));
  compare_button_->setFixedSize(26, 26);
  compare_button_->setIconSize(QSize(16, 16));
  compare_button_->setStyleSheet(QStringLiteral("QPushButton{background:#2c2c2f;border:none;border-radius:4px;}"));
  // Hover is watched through eventFilter, which swaps the icon and ends a held comparison.
  compare_button_->installEventFilter(this);
  setCompareIcon(false);
  // The source shows for as long as the button is held. Both handlers just flip the flag and let
  // updateViewportContent choose the picture.
  connect(compare_button_, &QPushButton::pressed, this, [this] {
    source_shown_ = true;
    updateViewportContent();
  });
  connect(compare_button_, &QPushButton::released, this, [this] {
    source_shown_ = false;
    updateViewportContent();
  });
  tools->addWidget(zoom_label_);
  tools->addWidget(fit);
  tools->addStretch(1);
  tools->addWidget(compare_button_);
  column->addWidget(toolbar);
  auto* stack = new QWidget(panel);
  auto* stack_layout = columnLayout(stack, {0, 0, 0, 0});
  viewport_ = new ZoomableViewport(stack);
  stack_layout->addWidget(viewport_);
  placeholder_ = tintedLabel(QStringLiteral("选择一张照片"), 14, theme::kValueText, stack);
  placeholder_->setAlignment(Qt::AlignCenter);
  stack_layout->addWidget(placeholder_);
  column->addWidget(stack, 1);
  // A child of the viewport and in no layout, so it floats over the picture; syncPreview centres
  // it by hand from its fixed size of 180 by 48.
  loading_box_ = new QWidget(viewport_);
  loading_box_->setObjectName(QStringLiteral("faceRestorationLoading"));
  loading_box_->setAttribute(Qt::WA_StyledBackground);
  loading_box_->setStyleSheet(QStringLiteral("#faceRestorationLoading{background:rgba(0,0,0,180);border-radius:8px;}"));
  auto* box = new QHBoxLayout(loading_box_);
  box->addWidget(new ProgressRing(20, 2, loading_box_));
  box->addWidget(tintedLabel(QStringLiteral("正在生成预览..."), 13, theme::kText, loading_box_));
  loading_box_->setFixedSize(180, 48);
  loading_box_->hide();
  connect(fit, &QPushButton::clicked, viewport_, [this] { viewport_->fitToViewport(); });
  connect(viewport_, &ZoomableViewport::scaleChanged, this, [this](double scale) {
    // Differences too small to matter do not touch the label. A scale of 1.256 is shown as 126%.
    if (std::abs(scale - zoom_scale_) < 0.0001) return;
    zoom_scale_ = scale;
    zoom_label_->setText(QString::number(qRound(scale * 100)) + QLatin1Char('%'));
  });
  return panel;
}

void FaceRestorationPage::setCompareIcon(bool hovered) {
  compare_button_->setIcon(QIcon(IconFont::pixmap(IconNames::qiehuanyuantu, hovered ? QStringLiteral("#FFFFFF")
                                                                                     : QStringLiteral("#C8C8C8"),
                                                  16, devicePixelRatioF())));
}

bool FaceRestorationPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == compare_button_) {
    if (event->type() == QEvent::Enter) setCompareIcon(true);
    if (event->type() == QEvent::Leave) {
      setCompareIcon(false);
      // Leaving the button ends the comparison too, so the source does not stay on view without a
      // release. The event still goes on to the base class, and the button gets it as usual.
      if (source_shown_) {
        source_shown_ = false;
        updateViewportContent();
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void FaceRestorationPage::rebuild() {
  const bool running = status_ == Status::running;
  export_button_->setVisible(!photos_.isEmpty() && !running);
  export_button_->setText(status_ == Status::done ? QStringLiteral("重新导出") : QStringLiteral("导出"));
  // The slider is written to when the run state or the value differs from what it holds; other
  // rebuilds leave it alone.
  if (options_running_ != running || slider_->config().value != fidelity_) {
    slider_->setEnabled(!running);
    CustomSliderConfig config = slider_->config();
    config.value = fidelity_;
    // An export reads the fidelity afresh for each photo, so the slider must not be able to change
    // it midway. The two check boxes below are locked for the same reason.
    if (running) {
      config.onChanged = nullptr;
      config.onChangeEnd = nullptr;
    } else {
      config.onChanged = [this](double v) {
        fidelity_ = v;
        rebuild();
      };
      // Reloads for the final value even when a load is already under way; syncPreview would not
      // start another in that case.
      config.onChangeEnd = [this] { schedulePreviewReload(); };
    }
    slider_->setConfig(config);
  }
  // Has to come after the slider's block, which compares the same flag: updating it earlier would
  // hide the change from that block.
  if (options_running_ != running) {
    options_running_ = running;
    centre_only_box_->setEnabled(!running);
    face_shape_box_->setEnabled(!running);
    for (QLabel* h : option_hints_) {
      h->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(running ? "#555" : "#a1a7a8"));
    }
  }
  // Without photos the model area takes over and the preview is not touched.
  if (photos_.isEmpty()) {
    main_->setCurrentWidget(model_area_);
    model_area_->showState(modelDownloadTaskId(), modelCheckRunning(), modelsReady());
    return;
  }
  main_->setCurrentWidget(photo_area_);
  strip_->setPhotos(photos_, selected_, status_ == Status::idle, !running);
  syncPreview();
}

QFuture<void> FaceRestorationPage::importFolderAsync(const QString& folder) { return intake_->importFolder(folder); }

void FaceRestorationPage::addFiles(const QStringList& files, bool appendOnlyNew) {
  if (files.isEmpty()) return;
  for (const QString& f : files) unshowable_.remove(f);  // read again, as it may be whole now
  const bool wasEmpty = photos_.isEmpty();
  for (const QString& f : files) {
    // The list grows while it is searched, so repeats within `files` are dropped too. With a, b
    // present, adding b, c, c gives a, b, c; without the flag it gives a, b, b, c, c.
    if (appendOnlyNew && photos_.contains(f)) continue;
    photos_ << f;
  }
  // The first photos to arrive select the first one. Later additions go to the end and leave the
  // selection and its preview as they are.
  if (wasEmpty && !photos_.isEmpty()) {
    selected_ = 0;
    resetPreviewState();
  }
  rebuild();
}

void FaceRestorationPage::pickFilesFromPlus() {
  // Picking needs the models in place, and during an export it is ignored without a word.
  if (!modelsReady()) {
    intake_->warn(QStringLiteral("请先下载模型后再导入照片"));
    return;
  }
  if (status_ == Status::running) return;
  intake_->addPicked(pickOpenFiles(this, PickerPurpose::photos, QStringLiteral("图片 (*.jpg *.jpeg *.png)")), true);
}

QFuture<void> FaceRestorationPage::handleDrop(const QStringList& paths) { return intake_->handleDrop(paths); }

void FaceRestorationPage::setPhotos(const QStringList& photos) {
  // A new list starts with no remembered failures, so a file that could not be shown before is
  // tried again.
  unshowable_.clear();
  photos_ = photos;
  selected_ = 0;
  resetPreviewState();
  rebuild();
}

void FaceRestorationPage::removePhoto(int index) {
  // Ignored unless idle, thus also after a finished export.
  if (index < 0 || index >= photos_.size() || status_ != Status::idle) return;
  photos_.removeAt(index);
  if (photos_.isEmpty()) {
    selected_ = 0;
  } else {
    // Keeps the same photo selected when an earlier one goes: with c selected in a, b, c, d,
    // removing a moves 2 to 1, still c. Removing c itself selects b, and removing the first while
    // it is selected gives -1, which the clamp turns into 0.
    if (index <= selected_) --selected_;
    selected_ = std::clamp(selected_, 0, int(photos_.size()) - 1);
  }
  resetPreviewState();
  rebuild();
}

void FaceRestorationPage::selectPhoto(int index) {
  if (index < 0 || index >= photos_.size()) return;
  selected_ = index;
  // The old preview belongs to another photo, so it is dropped before the rebuild draws anything.
  resetPreviewState();
  rebuild();
}

void FaceRestorationPage::resetPreviewState() {
  preview_ = QImage();
  preview_pyramid_.reset();
  // Once emptied, these no longer equal any current setting, so syncPreview sees a difference and
  // asks for a new preview. While a load is running that waits for the sync at its end.
  last_path_.reset();
  last_centre_only_.reset();
  last_face_shape_.reset();
  last_fidelity_.reset();
}

// Asks whether the label would show within its parent, so the answer does not depend on the page
// itself being on screen.
QString FaceRestorationPage::canvasText() const { return placeholder_->isVisibleTo(placeholder_->parentWidget()) ? placeholder_->text() : QString(); }

void FaceRestorationPage::syncPreview() {
  const bool has = selected_ >= 0 && selected_ < photos_.size();
  const QString unshowable = has ? unshowable_.value(photos_[selected_]) : QString();
  placeholder_->setText(unshowable.isEmpty() ? QStringLiteral("选择一张照片")
                                             : QStringLiteral("无法显示 %1：%2").arg(QFileInfo(photos_[selected_]).fileName(), unshowable));
  // Viewport and placeholder exclude each other: the placeholder stands for no selection or for a
  // photo with a recorded reason, the viewport for the rest.
  placeholder_->setVisible(!has || !unshowable.isEmpty());
  viewport_->setVisible(has && unshowable.isEmpty());
  // The scale and its fit belong to a photo shown: over a reason they told
  // the last photo's.
  zoom_label_->setVisible(has && unshowable.isEmpty());
  if (auto* fit = findChild<QPushButton*>(QStringLiteral("faceRestorationFit"))) fit->setVisible(has && unshowable.isEmpty());
  // A photo known to be unshowable stops here, so it is neither probed nor loaded again until its
  // reason is cleared.
  if (!unshowable.isEmpty()) {
    compare_button_->setVisible(false);
    loading_box_->setVisible(false);
    return;
  }
  compare_button_->setVisible(!preview_.isNull() && !preview_loading_);
  loading_box_->setVisible(preview_loading_);
  // In a viewport of 980 by 648 the box goes to (980 - 180) / 2 = 400 and (648 - 48) / 2 = 300.
  if (preview_loading_) loading_box_->move((viewport_->width() - 180) / 2, (viewport_->height() - 48) / 2);
  if (!has) return;
  const QString path = photos_[selected_];
  // The size comes first. This pass ends with the probe, and the rebuild after its answer comes
  // back here with the size known and goes on to the preview.
  if (!display_sizes_.contains(path)) {
    try {
      getImageDimensions(path)
          .then(this,
                [this, path](const ImageDimensions& d) {
                  // The selection may have moved on during the probe; an answer for another photo
                  // is dropped.
                  if (selected_ >= photos_.size() || photos_[selected_] != path) return;
                  const double dpr = devicePixelRatioF();
                  pixel_sizes_[path] = QSize(int(d.width), int(d.height));
                  // File pixels over the device ratio: 3000 wide at a ratio of 1.5 is stored as
                  // 2000, while `pixel_sizes_` keeps the 3000.
                  display_sizes_[path] = QSize(qRound(d.width / dpr), qRound(d.height / dpr));
                  rebuild();
                })
          .onFailed(this, [this, path] {
            // The recorded reason makes the rebuild show the text, and it keeps syncPreview from
            // probing the same file over and over.
            unshowable_.insert(path, QStringLiteral("无法读取图片尺寸"));
            rebuild();
          });
    } catch (const std::exception&) {
      // No engine: the size stays unknown and the ring stays.
    }
    return;
  }
  // While a load runs nothing new is started here; each load syncs again when it ends, and a
  // difference left over is picked up then.
  if (!preview_loading_ && (last_path_ != path || last_centre_only_ != centre_only_ ||
                            last_face_shape_ != face_shape_ || last_fidelity_ != fidelity_)) {
    // Taken before `last_path_` is overwritten. A new photo clears the old picture, whereas
    // changed options keep it on view until the new one is ready.
    const bool pathChanged = last_path_ != path;
    last_path_ = path;
    last_centre_only_ = centre_only_;
    last_face_shape_ = face_shape_;
    last_fidelity_ = fidelity_;
    // Deferred because the load calls syncPreview itself. The settings are recorded beforehand, so
    // another sync in the meantime does not queue the same load twice.
    QTimer::singleShot(0, this, [this, path, pathChanged] { loadRestorePreview(path, pathChanged); });
  }
  updateViewportContent();
}

void FaceRestorationPage::schedulePreviewReload() {
  if (selected_ < 0 || selected_ >= photos_.size()) return;
  const QString path = photos_[selected_];
  // Recorded first, so that the sync within the load finds no difference and starts no second one.
  // Unlike syncPreview this does not wait for a running load: the new one outdates it.
  last_path_ = path;
  last_centre_only_ = centre_only_;
  last_face_shape_ = face_shape_;
  last_fidelity_ = fidelity_;
  QTimer::singleShot(0, this, [this, path] { loadRestorePreview(path, false); });
}

AsyncTask<void> FaceRestorationPage::loadRestorePreview(QString path, bool clearOld) {
  // If load 4 is waiting when load 5 starts, 4 finds 4 != 5 on resuming and leaves. It must not
  // clear the loading flag on its way out, as that now belongs to 5.
  const int generation = ++preview_generation_;
  if (closed_) co_return;
  // Raised before the sync below, which then shows the ring and does not schedule another load.
  preview_loading_ = true;
  if (clearOld) {
    preview_ = QImage();
    preview_pyramid_.reset();
  }
  syncPreview();
  try {
    QFuture<void> loading = service_->ensureModelLoaded(face_shape_);
    co_await loading;
    if (generation != preview_generation_ || closed_) co_return;
    QSize pixels = pixel_sizes_.value(path);
    // Usually known from syncPreview's probe; read here when it is missing, since the preview's
    // size limit is computed from it.
    if (!pixels.isValid()) {
      QFuture<ImageDimensions> probing = getImageDimensions(path);
      const ImageDimensions d = co_await probing;
      pixels = QSize(int(d.width), int(d.height));
      pixel_sizes_[path] = pixels;
    }
    const std::optional<quint32> maxSide =
        FaceRestorationService::previewMaxSide(quint32(pixels.width()), quint32(pixels.height()));
    // The options are read here, after the waiting, so the call uses the values current at this
    // point.
    QFuture<QByteArray> restoring = service_->restoreFacePreview(path, maxSide, centre_only_, face_shape_, fidelity_);
    const QByteArray bytes = co_await restoring;
    if (generation != preview_generation_ || closed_) co_return;
    // Unpacking and building the pyramid happen on a worker, with the bytes captured by value, so
    // the interface stays responsive.
    QFuture<FrPicture> decoding = QtConcurrent::run([bytes] { return frPictureOf(packedRgbaToImage(bytes)); });
    FrPicture picture = co_await decoding;
    if (generation != preview_generation_ || closed_) co_return;
    // Sends unusable bytes down the same path as a failed call.
    if (picture.image.isNull()) throw std::runtime_error("preview bytes");
    showPreviewImage(generation, path, std::move(picture.image), std::move(picture.pyramid));
  } catch (const std::exception&) {
    // The newest load takes the ring away and leaves the picture as it is. The recorded settings
    // still match unless something was changed, so a photo that keeps failing is not retried in a
    // loop.
    if (generation == preview_generation_ && !closed_) {
      preview_loading_ = false;
      syncPreview();
    }
  }
}

void FaceRestorationPage::showPreviewImage(int generation, const QString& path, QImage image,
                                           std::shared_ptr<const ImagePyramid> pyramid) {
  if (generation != preview_generation_) return;
  preview_ = std::move(image);
  preview_pyramid_ = std::move(pyramid);
  // Cleared before the sync, which otherwise would keep the ring up and the compare button hidden.
  preview_loading_ = false;
  // The comparison needs the source at exactly the preview's size, so a source of another photo or
  // another size is decoded anew.
  if (source_path_ != path || source_.size() != preview_.size()) loadSource(path, preview_.size());
  syncPreview();
}

AsyncTask<void> FaceRestorationPage::loadSource(QString path, QSize size) {
  // Set before the wait: it marks which photo is wanted, so a late result for another one is
  // dropped, and updateViewportContent does not start the same decode twice.
  source_path_ = path;
  source_ = QImage();
  source_pyramid_.reset();
  QFuture<FrPicture> decoding = QtConcurrent::run([path, size] {
    QImage image = decodeSourceFitting(path, size);
    // Fitting keeps the proportions and can miss the wanted size by a pixel. This last step makes
    // it exact, so that the two pictures cover each other when compared.
    if (!image.isNull() && image.size() != size) {
      image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return frPictureOf(std::move(image));
  });
  FrPicture picture = co_await decoding;
  if (closed_ || source_path_ != path) co_return;
  // The reason goes into the map and the rebuild puts it in place of the viewport.
  if (picture.image.isNull()) {
    unshowable_.insert(path, QStringLiteral("图片已损坏或格式不受支持"));
    rebuild();
    co_return;
  }
  source_ = std::move(picture.image);
  source_pyramid_ = std::move(picture.pyramid);
  updateViewportContent();
}

void FaceRestorationPage::updateViewportContent() {
  if (selected_ < 0 || selected_ >= photos_.size()) return;
  const QString path = photos_[selected_];
  const bool restored = !preview_.isNull() && preview_pyramid_;
  // Holding the compare button does not change the key, just the pyramid, which is why the test
  // further down looks at both.
  const QString key = path + (restored ? QStringLiteral("_restored") : QStringLiteral("_orig"));
  const bool sourceHere = source_path_ == path && source_pyramid_;
  std::shared_ptr<const ImagePyramid> shown;
  QSizeF size;
  if (restored) {
    // Held compare: the source at the preview's size, in the same box.
    shown = source_shown_ && sourceHere ? source_pyramid_ : preview_pyramid_;
    // The preview's size is used for the held source too, so the box does not jump on pressing the
    // button.
    size = QSizeF(preview_.size());
  } else if (sourceHere) {
    shown = source_pyramid_;
    size = QSizeF(source_.size());
  } else {
    if (display_sizes_.contains(path) && source_path_ != path) {
      const QSize pixels = pixel_sizes_.value(path);
      // Shows the source until a preview exists, at 3000 a side at most. A 6000 by 4000 photo is
      // decoded as 3000 by 2000; an 800 by 600 one would scale up to 3000 by 2250 and is bounded
      // back to 800 by 600.
      loadSource(path, pixels.scaled(QSize(3000, 3000), Qt::KeepAspectRatio).boundedTo(pixels));
    }
    return;
  }
  // Called from many places, so an unchanged picture returns here and leaves the viewport
  // undisturbed.
  if (shown == shown_pyramid_ && key == shown_key_) return;
  shown_pyramid_ = shown;
  shown_key_ = key;
  // The painter holds the shared pointer by value, which keeps the pyramid alive while the
  // viewport draws it, even after the page has moved on to another.
  viewport_->setContentPainter([shown](QPainter& p, const QRectF& exposed, double scale) {
    shown->draw(p, exposed, scale);
  });
  viewport_->setContentSize(size);
  viewport_->setContentKey(key);
  viewport_->update();
}

bool FaceRestorationPage::modelsReady() const { return intake_->modelsReady(); }

bool FaceRestorationPage::modelCheckRunning() const { return intake_->checkRunning(); }

void FaceRestorationPage::startExport() {
  if (photos_.isEmpty() || status_ == Status::running) return;
  // Checked before the folder chooser opens, so nobody picks a folder for an export that cannot
  // run.
  service_->checkFaceRestorationModels(face_shape_, *model_engine_)
      .then(this, [this](const ModelCheckResult& r) {
        if (!r.allPresent) {
          intake_->warn(QStringLiteral("请先下载人脸超清模型"), QStringLiteral("提示"));
          return;
        }
        const QString folder = pickFolder(this, PickerPurpose::exportFolder);
        if (folder.isEmpty()) return;
        startExportInto(folder);
      });
}

void FaceRestorationPage::startExportInto(const QString& folder) {
  // Results go into a subfolder of the chosen one, which the export creates if it is missing.
  output_folder_ = QDir(folder).filePath(QStringLiteral("超清结果"));
  runExport(*output_folder_);
}

AsyncTask<void> FaceRestorationPage::runExport(QString outputFolder) {
  cancel_ = false;
  {
    // Done before the status changes, so a refusal leaves the page as it was, with no overlay to
    // take down.
    QFuture<ModelCheckResult> checking = service_->checkFaceRestorationModels(face_shape_, *model_engine_);
    const ModelCheckResult r = co_await checking;
    if (closed_) co_return;
    if (!r.allPresent) {
      intake_->warn(QStringLiteral("请先下载人脸超清模型"), QStringLiteral("提示"));
      co_return;
    }
  }
  export_clock_.start();
  TrackingService::instance().track(QStringLiteral("face_restoration_task_start"), kModule);
  setStatus(Status::running);
  // A copy, so inputs and outputs keep matching by index whatever happens to the page's list.
  const QStringList inputs = photos_;
  const int total = int(inputs.size());
  const auto progress = ViewUtil::showLoadingWithProgressBar(QStringLiteral("已导出"));
  progress(0, total);
  QStringList outputs;
  try {
    QFuture<void> loading = service_->ensureModelLoaded(face_shape_);
    co_await loading;
    if (cancel_) co_return;  // the cancel released the overlay
    // Folder work is done on a worker. The second half of the pair carries the error, and an empty
    // one means the paths in the first half are valid.
    QFuture<std::pair<QStringList, QString>> preparing = QtConcurrent::run([outputFolder, inputs] {
      QString error;
      const QStringList existing = prepareRestorationOutputFolder(outputFolder, &error);
      if (!error.isEmpty()) return std::pair<QStringList, QString>({}, error);
      return std::pair<QStringList, QString>(restorationOutputPaths(outputFolder, existing, inputs), {});
    });
    const std::pair<QStringList, QString> prepared = co_await preparing;
    if (!prepared.second.isEmpty()) {
      finishExportFailure(prepared.second, export_clock_.elapsed());
      co_return;
    }
    outputs = prepared.first;
  } catch (const std::exception& e) {
    finishExportFailure(formatUserError(e), export_clock_.elapsed());
    co_return;
  }
  int succeeded = 0, failed = 0, done = 0;
  QString firstOutput;
  QList<ToolFileFailure> failures;
  // The flag is read before each photo, so a cancel lets the current one end and starts no other.
  for (int i = 0; i < total && !cancel_; ++i) {
    try {
      QFuture<QString> restoring =
          service_->restoreFaceImage(inputs[i], outputs[i], centre_only_, face_shape_, fidelity_);
      co_await restoring;
      ++succeeded;
      // Remembered for the end, where the file manager is to show a file that was really written.
      if (firstOutput.isEmpty()) firstOutput = outputs[i];
    } catch (const std::exception&) {
      // One failed photo does not end the run: its reason is collected for the summary and the
      // loop goes on.
      const QString error = formatUserFailure(QStringLiteral("处理失败"), std::current_exception());
      qWarning().noquote() << QStringLiteral("处理图片失败: ") + inputs[i] + QStringLiteral(", 错误: ") + error;
      failures << toolFileFailure(inputs[i], error);
      ++failed;
    }
    if (closed_) co_return;
    // Failed photos count as done too: after 3 successes and 1 failure out of 10 the bar stands at
    // 4 of 10.
    progress(++done, total);
  }
  // A cancelled run ends without a summary; cancelTask has already hidden the overlay and set the
  // page idle.
  if (cancel_) co_return;
  setStatus(Status::done);
  TrackOptions finish;
  // Stays 1 even when single photos failed. The value 0 is used by finishExportFailure, for a run
  // that stopped before its first photo.
  finish.result = 1;
  finish.durationMs = export_clock_.elapsed();
  TrackingService::instance().track(QStringLiteral("face_restoration_task_finish"), kModule, finish);
  InfoBarOptions o;
  o.context = QPointer<QWidget>(this);
  o.content = restorationSummary(succeeded, failed);
  // Each photo that failed is named with why.
  if (!failures.isEmpty()) o.content = *o.content + QStringLiteral("\n失败的照片：") + toolFailuresText(failures);
  // From six failures on, the full lines are attached as details; up to five, the message alone
  // has to do.
  if (failures.size() > 5) o.details = toolFailureLines(failures);
  o.title = failed == 0 ? QStringLiteral("成功") : QStringLiteral("完成");
  o.severity = failed == 0 ? InfoBarSeverity::success : InfoBarSeverity::warning;
  if (failed > 0) o.seconds = -1;  // stays until read and closed
  ViewUtil::showInfoBar(o);
  if (succeeded > 0) ViewUtil::revealFile(firstOutput, this);
  ViewUtil::hideLoading();
}

void FaceRestorationPage::finishExportFailure(const QString& error, qint64 elapsedMs) {
  TrackOptions finish;
  finish.result = 0;
  finish.durationMs = elapsedMs;
  // The cut to 200 characters applies to the tracked text; the message for the user keeps the
  // whole error.
  finish.errorMsg = error.left(200);
  TrackingService::instance().track(QStringLiteral("face_restoration_task_finish"), kModule, finish);
  // With the page closed the outcome is still tracked and the overlay still hidden, but neither a
  // message nor a status change is attempted.
  if (!closed_) {
    InfoBarOptions o;
    o.context = QPointer<QWidget>(this);
    o.title = QStringLiteral("错误");
    o.content = QStringLiteral("超清失败: ") + error;
    o.severity = InfoBarSeverity::error;
    ViewUtil::showInfoBar(o);
    setStatus(Status::idle);
  }
  ViewUtil::hideLoading();
}

void FaceRestorationPage::cancelTask() {
  if (status_ != Status::running) return;
  // The export is not stopped here: it sees the flag at its next check and leaves. The overlay
  // goes now, and the page is idle again without waiting for the photo in progress.
  cancel_ = true;
  ViewUtil::hideLoading();
  if (!closed_) setStatus(Status::idle);
}

void FaceRestorationPage::setStatus(Status status) {
  status_ = status;
  // Status changes go through here so that the button, the locked options and the strip follow at
  // once.
  rebuild();
}

void FaceRestorationPage::requestClose() {
  QPointer<FaceRestorationPage> self(this);
  // The second argument is true during an export, for which the warning text is meant. The
  // callback checks the guarded pointer, as the page may be gone when it is called.
  intake_->requestClose(route_, !photos_.isEmpty() && status_ == Status::running, QStringLiteral("关闭后将停止处理"),
                        [self] {
                          if (self) self->cancelTask();
                        });
}

}  // namespace zv
