#include "page/portrait_retouch/view/preview/pr_preview_widget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "page/component/progress/progress_ring.h"
#include "page/component/viewport/zoomable_viewport.h"
#include "page/portrait_retouch/view/preview/pr_crop_overlay.h"
#include "page/portrait_retouch/view/preview/pr_preview_content.h"
#include "page/portrait_retouch/view/preview/pr_preview_preset_panel.h"
#include "page/portrait_retouch/view/preview/pr_preview_presets.h"
#include "page/portrait_retouch/view/preview/pr_stage_status.h"
#include "page/portrait_retouch/view/preview/pr_original_decode.h"
#include "service/portrait_retouch/pr_preview_support.h"
#include "service/portrait_retouch/pr_work_pool.h"
#include "utils/event_bus.h"
#include "page/component/controls/menu_entry.h"

namespace zv {

namespace {

constexpr int kToolbarHeight = 46;
constexpr int kScaleEntries[] = {0, 5, 50, 100, 200, 300, 400, 500, 1000};

QToolButton* toolButton(const QString& text, const QString& tooltip, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(text);
  button->setToolTip(tooltip);
  button->setAutoRaise(true);
  return button;
}

}  // namespace

PrPreviewWidget::PrPreviewWidget(RetouchPreviewEngine& engine, QWidget* parent, AppDatabase* presetDatabase)
    : QWidget(parent),
      protocol_(new PrPreviewProtocol(engine, this)),
      original_(new PrOriginalImage(this)),
      stage_(new ZoomableViewport(this)) {
  // The picture follows the slider: the session is ready before the first
  // change, and each change shows a quick render before the full one.
  protocol_->setSliderFeedback(kPrPrepareSessionDelayMs, true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(buildToolbar());
  auto* line = new QWidget(this);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background: black;"));
  layout->addWidget(line);
  stage_->setObjectName(QStringLiteral("prPreviewStage"));
  stage_->setAutoFillBackground(true);
  QPalette palette = stage_->palette();
  palette.setColor(QPalette::Window, Qt::black);
  stage_->setPalette(palette);
  layout->addWidget(stage_, 1);

  loadingNote_ = new QWidget(stage_);
  loadingNote_->setObjectName(QStringLiteral("prPreviewLoading"));
  auto* noteLayout = new QHBoxLayout(loadingNote_);
  noteLayout->setContentsMargins(6, 4, 8, 4);
  auto* ring = new ProgressRing(16, 2, loadingNote_);
  ring->setObjectName(QStringLiteral("prPreviewLoadingRing"));
  noteLayout->addWidget(ring);
  noteLayout->addWidget(new QLabel(QStringLiteral("正在生成预览图..."), loadingNote_));
  loadingNote_->setStyleSheet(QStringLiteral("background: rgba(0,0,0,180); color: white; border-radius: 4px;"));
  loadingNote_->hide();
  stageStatus_ = new PrStageStatus(stage_);

  presets_ = new PrPreviewPresets(*protocol_, this, presetDatabase);
  presetPanel_ = new PrPreviewPresetPanel(stage_);
  presetPanel_->hide();
  connect(presets_, &PrPreviewPresets::changed, this, &PrPreviewWidget::refreshPresetPanel);
  connect(protocol_, &PrPreviewProtocol::changed, this, &PrPreviewWidget::refreshPresetPanel);

  connect(protocol_, &PrPreviewProtocol::changed, this, &PrPreviewWidget::refresh);
  connect(original_, &PrOriginalImage::changed, this, &PrPreviewWidget::refresh);
  // The original's histogram comes from the decode the stage shows.
  protocol_->setOriginalPictures([original = original_](const QString& path) { return original->picture(path); });
  original_->setPreviewIdle([protocol = protocol_] { return protocol->idle(); });
  // The fit waits for the content size of the redraw that follows.
  connect(protocol_, &PrPreviewProtocol::fitRequested, this, [this] { pendingFit_ = true; });
  connect(protocol_, &PrPreviewProtocol::fitOnceRequested, this, [this] { pendingFit_ = true; });
  connect(stage_, &ZoomableViewport::scaleChanged, this, &PrPreviewWidget::updateScaleLabel);
  // The overlay follows the photo when the stage zooms or moves it.
  connect(stage_, &ZoomableViewport::transformChanged, this, [this] { syncCropOverlay(cropOverlay_ != nullptr); });
  stage_->setPanEnabled(true);
  // A fit made before the page laid the stage out is made again at its size.
  stage_->installEventFilter(this);
  // The decode threads are made now, not by the first photo's switch.
  prOriginalDecodePool();
  prWorkPool();
  refresh();
}

bool PrPreviewWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == stage_ && event->type() == QEvent::Wheel) fitted_ = false;
  if (watched == stage_ && event->type() == QEvent::Resize) {
    if (fitted_) stage_->fitToViewport();
    refreshPresetPanel();
    syncCropOverlay(cropOverlay_ != nullptr);
    stageStatus_->place();
  }
  return QWidget::eventFilter(watched, event);
}

QWidget* PrPreviewWidget::buildToolbar() {
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("prPreviewToolbar"));
  bar->setFixedHeight(kToolbarHeight);
  // The page's dark chrome: without it the buttons draw the platform's light
  // text and frames on the dark page.
  bar->setAttribute(Qt::WA_StyledBackground);
  bar->setStyleSheet(QStringLiteral(
      "#prPreviewToolbar{background:#1E1E20;}"
      "#prPreviewToolbar QToolButton{color:rgba(255,255,255,230);background:transparent;border:none;"
      "border-radius:3px;padding:3px 8px;font-size:12px;}"
      "#prPreviewToolbar QToolButton:hover{background:rgba(255,255,255,26);}"
      "#prPreviewToolbar QToolButton:checked{background:rgba(255,255,255,38);}"
      "#prPreviewToolbar QToolButton::menu-indicator{image:none;width:0;}"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(8, 0, 8, 0);

  scaleButton_ = toolButton(QStringLiteral("100%"), {}, bar);
  scaleButton_->setObjectName(QStringLiteral("prPreviewScale"));
  scaleButton_->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(scaleButton_);
  styleMenuFlyout(menu);
  for (int value : kScaleEntries) {
    const QString label = value == 0 ? QStringLiteral("合适") : QStringLiteral("%1%").arg(value);
    menu->addAction(label, this, [this, value] { selectScale(value); });
  }
  scaleButton_->setMenu(menu);
  row->addWidget(scaleButton_);

  auto* fit = toolButton(QStringLiteral("合适"), {}, bar);
  connect(fit, &QToolButton::clicked, this, [this] { selectScale(0); });
  row->addWidget(fit);
  row->addStretch(1);

  auto* reset = toolButton(QStringLiteral("↺"), QStringLiteral("重置所有效果"), bar);
  reset->setObjectName(QStringLiteral("prPreviewReset"));
  connect(reset, &QToolButton::clicked, this,
          [] { bus().emitEvent(QString::fromLatin1(events::kPrResetAllEffects)); });
  row->addWidget(reset);

  presetButton_ = toolButton(QStringLiteral("☰"), QStringLiteral("预设"), bar);
  presetButton_->setObjectName(QStringLiteral("prPreviewPresets"));
  presetButton_->setCheckable(true);
  connect(presetButton_, &QToolButton::toggled, this, [this](bool on) {
    presetPanelVisible_ = on;
    refreshPresetPanel();
  });
  row->addWidget(presetButton_);
  return bar;
}

void PrPreviewWidget::refreshPresetPanel() {
  if (!presetPanel_) return;
  presetPanel_->setVisible(presetPanelVisible_);
  if (!presetPanelVisible_) return;
  // The list is read when the column is first shown; "pr_preset_saved"
  // keeps it fresh from then on.
  if (!presetsRequested_) {
    presetsRequested_ = true;
    presets_->loadPresets();
  }
  presetPanel_->setGeometry(stage_->width() - PrPreviewPresetPanel::kWidth, 0, PrPreviewPresetPanel::kWidth,
                            stage_->height());
  presetPanel_->raise();
  QPointer<PrPreviewPresets> presets(presets_);
  PrPreviewPresetPanel::Inputs in;
  in.presets = presets_->presets();
  in.appliedPresetId = protocol_->appliedPresetId();
  in.lastParams = protocol_->lastParams();
  in.onApply = [](const PrPreset& preset) { PrPreviewPresets::apply(preset); };
  in.onContextMenu = [presets](const QPoint& pos, const PrPreset& preset) {
    if (presets) presets->showContextMenu(pos, preset);
  };
  presetPanel_->setInputs(std::move(in));
}

void PrPreviewWidget::selectScale(int percent) {
  fitted_ = percent == 0;
  if (percent == 0) {
    stage_->fitToViewport();
  } else {
    stage_->setScaleCentered(percent / 100.0 / photoPixelsPerStage_);
  }
}

void PrPreviewWidget::setPhotoOwnSize(const QString& path, QSize size) {
  if (path == ownSizePath_ && size == ownSize_) return;
  ownSizePath_ = path;
  ownSize_ = size;
  refresh();
}

void PrPreviewWidget::updateScaleLabel(double scale) {
  scaleButton_->setText(QStringLiteral("%1%").arg(qRound(scale * photoPixelsPerStage_ * 100)));
}

void PrPreviewWidget::syncCropOverlay(bool shown) {
  if (!shown) {
    if (cropOverlay_) {
      cropOverlay_->hide();
      cropOverlay_->deleteLater();
      cropOverlay_ = nullptr;
    }
    return;
  }
  const QRectF image = stage_->transform().contentRectInViewport();
  if (!cropOverlay_) {
    cropOverlay_ = new PrCropOverlay(image, protocol_->liveCrop(), stage_);
    cropOverlay_->show();
    loadingNote_->raise();
  }
  cropOverlay_->setGeometry(stage_->rect());
  cropOverlay_->setInputs(image, protocol_->liveCrop());
}

void PrPreviewWidget::refresh() {
  const PrPreviewProtocol& p = *protocol_;
  const QString path = p.imagePath().value_or(QString());
  original_->setSource(path, p.imageId(), p.cacheDir());

  PrPreviewInputs in;
  in.retouched = p.previewImage();
  in.original = original_->image();
  in.wantsOriginal = p.showOriginal() && !path.isEmpty();
  in.photoSize = path.isEmpty() ? std::nullopt : p.imageDimensions(path);
  // A RAW's size may come after its decoded original, or never: the
  // original, decoded at the preview's size, frames the stage meanwhile.
  if (!in.photoSize && !path.isEmpty() && !in.original.isNull()) in.photoSize = in.original.size();
  in.awaitingFirstImage = p.awaitingFirstImage();
  in.cropMode = p.cropMode();
  in.liveCrop = p.liveCrop();
  in.appliedCrop = p.appliedCrop();
  in.devicePixelRatio = devicePixelRatioF();
  std::optional<PrPreviewContent> content = resolvePrPreviewContent(in);

  // What the stage would draw is not there yet (the photo's original is
  // decoding, or its edits are being read or rendered): the photo's first
  // picture stands in, at the photo's frame, or the stage goes black. The
  // photo shown before never stays on for the new one. A first picture of
  // the photo as shot stands in only for a photo without edits.
  const bool drawsOriginal = !path.isEmpty() && (in.retouched.isNull() || in.wantsOriginal);
  const bool originalFailed = drawsOriginal && original_->failed();
  const bool originalLoading = drawsOriginal && original_->loading();
  const bool awaiting = p.awaitingFirstImage() && !path.isEmpty();
  const QImage& first = original_->firstPicture();
  if (in.retouched.isNull() && (awaiting || originalLoading) && !first.isNull() &&
      (!awaiting || original_->firstPictureShowsEdits())) {
    PrPreviewInputs standIn = in;
    standIn.original = first;
    standIn.awaitingFirstImage = false;
    if (!standIn.photoSize) {
      // The frame the original will have: its long side at the preview's.
      standIn.photoSize = first.size().scaled(kPrOriginalLongSide, kPrOriginalLongSide, Qt::KeepAspectRatio);
    }
    content = resolvePrPreviewContent(standIn);
  }

  // A new photo gets fresh layers and a fresh fit.
  const QVariant key = QStringLiteral("img_%1_%2").arg(path).arg(kPrPreviewMaxDimension);
  if (content && !originalFailed) {
    // A fitted photo whose frame changed (its size came after its first
    // picture) is fitted again.
    if (fitted_ && key == contentKey_ && stage_->contentSize() != content->size()) pendingFit_ = true;
    stage_->setContentSize(content->size());
    stage_->setContentPainter([content](QPainter& painter, const QRectF&, double) { content->paint(painter); });
    // One content unit is one screen point at scale 1: the photo's own
    // scale follows from the preview's size against the photo's.
    const std::optional<QSize> own = ownSizePath_ == path && ownSize_.width() > 0 ? std::optional<QSize>(ownSize_) : in.photoSize;
    const double factor = own && own->width() > 0 && content->baseSize.width() > 0
                              ? devicePixelRatioF() * content->baseSize.width() / own->width()
                              : 1.0;
    if (!qFuzzyCompare(factor, photoPixelsPerStage_)) {
      photoPixelsPerStage_ = factor;
      updateScaleLabel(stage_->scale());
    }
  } else {
    stage_->setContentSize(QSizeF());
    stage_->setContentPainter({});
  }
  if (key != contentKey_) {
    contentKey_ = key;
    stage_->setContentKey(key);
  }
  stageStatus_->setLook(originalFailed    ? PrStageStatus::Look::failed
                        : originalLoading ? PrStageStatus::Look::loading
                                          : PrStageStatus::Look::none);
  if (pendingFit_ && content && !originalFailed) {
    pendingFit_ = false;
    fitted_ = true;
    stage_->fitToViewport();
  }
  stage_->setPanEnabled(!p.cropMode());
  syncCropOverlay(p.cropMode() && content);
  loadingNote_->setVisible(p.loading());
  loadingNote_->adjustSize();
  loadingNote_->move(8, stage_->height() - loadingNote_->height() - 8);
  stage_->update();
}

}  // namespace zv

#include "moc_pr_preview_widget.cpp"
