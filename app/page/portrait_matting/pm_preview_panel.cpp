/*
 * Previews the current photo of a matting project in a zoomable viewport, with the subject's frame
 * on top. The state lives in the controller, and sync() brings the widgets, the viewport and the
 * overlay into line with it, starting reads for a new photo and asking for its preview once its
 * size is known. Mouse events reach an event filter before the viewport does: with the subject
 * selected they drive the overlay, whose callbacks write back to the controller, otherwise they
 * pan or count as a tap on the person. Three coordinate systems meet here: content, crop and
 * viewport pixels.
 */
#include "page/portrait_matting/pm_preview_panel.h"
#include "utils/scaled_image_read.h"

#include "constants/theme.h"
#include "controller/portrait_matting/pm_project_detail_controller.h"
#include "page/component/common/box_layouts.h"
#include "page/component/progress/progress_ring.h"
#include "page/component/viewport/zoomable_viewport.h"
#include "page/portrait_matting/pm_background_painting.h"
#include "service/portrait_matting/pm_background_presets.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace zv {

namespace {

constexpr int kPmSourceMaxSide = 2400;
const QColor kPmFrameColor(0x00, 0xE6, 0x4B);

// The source photo for the compare view, at most kPmSourceMaxSide long.
QImage pmReadSource(const QString& path) {
  QImageReader reader(path);
  // Turns the picture as its orientation tag says, so it matches the photo as people see it.
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  if (size.isValid() && std::max(size.width(), size.height()) > kPmSourceMaxSide) {
    // Scaling while decoding spares the memory of the full picture: 6000 x 4000 is read as 2400 x
    // 1600. The limit is square, so a picture that is later turned by 90 degrees still fits it.
    // When the size cannot be told beforehand, the picture is read in full.
    reader.setScaledSize(size.scaled(kPmSourceMaxSide, kPmSourceMaxSide, Qt::KeepAspectRatio));
  }
  return readImage(reader);
}

}  // namespace

// The overlay's callbacks are made before the viewport is created in the body. That works because
// panDelta looks viewport_ up when it is called, which must not happen before construction ends.
PmPreviewPanel::PmPreviewPanel(PmProjectDetailController* controller, QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      overlay_({.selectionChanged = [this](bool selected) { controller_->setSubjectSelected(selected); },
                .layoutChanged = [this](const PortraitMattingSubjectLayout& l) { controller_->setSubjectLayout(l); },
                .panDelta = [this](QPointF delta) { viewport_->applyPanDelta(delta); },
                .dragActiveChanged = [this](bool active) { controller_->setSubjectDragActive(active); }}) {
  setObjectName(QStringLiteral("pmPreviewPanel"));
  auto* column = columnLayout(this, {0, 0, 0, 0}, 0);

  auto* bar = new QWidget(this);
  bar->setFixedHeight(46);
  auto* row = rowLayout(bar, {16, 0, 16, 0});
  zoom_label_ = new QLabel(QStringLiteral("100%"), bar);
  zoom_label_->setObjectName(QStringLiteral("pmZoomLabel"));
  zoom_label_->setStyleSheet(QStringLiteral("color: white;"));
  auto* fit = new QPushButton(QStringLiteral("合适"), bar);
  fit->setObjectName(QStringLiteral("pmFitButton"));
  compare_ = new QToolButton(bar);
  compare_->setObjectName(QStringLiteral("pmCompareButton"));
  compare_->setText(QStringLiteral("◐"));
  compare_->setToolTip(QStringLiteral("按住查看原图"));
  compare_->setFixedSize(26, 26);
  row->addWidget(zoom_label_);
  row->addSpacing(12);
  row->addWidget(fit);
  row->addStretch(1);
  row->addWidget(compare_);
  column->addWidget(bar);
  auto* divider = new QWidget(this);
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background: rgba(255,255,255,20);"));
  column->addWidget(divider);

  viewport_ = new ZoomableViewport(this);
  viewport_->setObjectName(QStringLiteral("pmPreviewViewport"));
  viewport_->setContentPainter([this](QPainter& p, const QRectF&, double scale) { paintContent(p, scale); });
  viewport_->installEventFilter(this);
  // Tracking delivers moves with no button held, which the cursor shapes over the frame and its
  // handles need.
  viewport_->setMouseTracking(true);
  column->addWidget(viewport_, 1);

  // The message, the badge and the ring float over the viewport outside any layout, so sync() has
  // to place them, again after each resize.
  message_ = new QLabel(viewport_);
  message_->setObjectName(QStringLiteral("pmPreviewMessage"));
  message_->setAlignment(Qt::AlignCenter);
  message_->setStyleSheet(QStringLiteral("color: rgba(255,255,255,160); font-size: 14px;"));
  badge_ = new QWidget(viewport_);
  badge_->setObjectName(QStringLiteral("pmPreviewBadge"));
  badge_->setAttribute(Qt::WA_StyledBackground);
  badge_->setStyleSheet(QStringLiteral("#pmPreviewBadge { background: rgba(0,0,0,140); border-radius: 8px; }"
                                       " QLabel { color: white; }"));
  auto* badgeRow = rowLayout(badge_, {16, 10, 16, 10}, 10);
  badgeRow->addWidget(new ProgressRing(20, 2, badge_));
  badgeRow->addWidget(new QLabel(QStringLiteral("正在生成预览..."), badge_));
  badge_->hide();
  size_ring_ = new ProgressRing(40, 4, viewport_);
  size_ring_->setObjectName(QStringLiteral("pmPreviewSizeRing"));
  size_ring_->hide();

  connect(fit, &QPushButton::clicked, viewport_, &ZoomableViewport::fitToViewport);
  connect(compare_, &QToolButton::pressed, this, [this] {
    show_original_ = true;
    viewport_->update();
  });
  connect(compare_, &QToolButton::released, this, [this] {
    show_original_ = false;
    viewport_->update();
  });
  connect(viewport_, &ZoomableViewport::scaleChanged, this, [this](double s) {
    viewport_scale_ = s;
    showZoom();
  });
  connect(viewport_, &ZoomableViewport::transformChanged, this, [this](const ZoomableViewportTransform& t) {
    // A transform that is nearly the same is dropped, which saves a rebuild of the overlay and a
    // repaint. Until the first one arrives transform_ is empty, and then no frame is drawn and no
    // point counts as on the person.
    if (transform_ && nearEquals(&*transform_, &t)) return;
    transform_ = t;
    refreshOverlay();
    viewport_->update();
  });
}

// The viewport's scale refers to the content, which may be a preview smaller than the photo, while
// the label refers to the photo. A preview 1000 wide of a photo 4000 wide, at scale 2, shows 2 *
// 1000 / 4000, that is 50%. While the photo's size is unknown the plain scale is shown.
void PmPreviewPanel::showZoom() {
  double shown = viewport_scale_;
  const PmImage* c = controller_->current();
  const QSizeF photo = c ? image_sizes_.value(c->id) : QSizeF();
  const QSizeF content = contentSize();
  if (photo.width() > 0 && content.width() > 0) shown *= content.width() / photo.width();
  zoom_label_->setText(QString::number(std::lround(shown * 100)) + QStringLiteral("%"));
}

// The preview's size wins over the photo's own. For a photo not measured yet value() gives an
// invalid size, which isEmpty() reports as empty, so cropRect() and paintContent() stop there.
QSizeF PmPreviewPanel::contentSize() const {
  if (const PmCachedPreview* p = controller_->currentPreview()) return p->logicalSize;
  if (const PmImage* c = controller_->current()) return image_sizes_.value(c->id);
  return {};
}

std::optional<QRectF> PmPreviewPanel::cropRect() const {
  const PmImage* c = controller_->current();
  const QSizeF content = contentSize();
  if (!c || content.isEmpty()) return std::nullopt;
  return controller_->idPhotoCropRectFor(*c, content.width(), content.height());
}

// Runs on each sync(), so the id is noted first and repeated calls for the same photo return at
// once. The old picture is dropped right away, so the compare view cannot show it for the new
// photo. The picture is read again on each return to a photo, while a size that was found is kept.
void PmPreviewPanel::requestSource(qint64 id, const QString& path) {
  if (source_id_ == id) return;
  source_id_ = id;
  source_ = QImage();
  QPointer<PmPreviewPanel> self(this);
  QtConcurrent::run([path] { return pmReadSource(path); }).then(this, [self, id](const QImage& image) {
    // The user may have moved on during the read; a picture that arrives late for another photo is
    // discarded.
    if (!self || self->source_id_ != id) return;
    self->source_ = image;
    self->viewport_->update();
  });
  // A size is asked for once: not when known, not after a failure, and not while an earlier
  // request is under way.
  if (image_sizes_.contains(id) || size_failed_.contains(id) || size_pending_.contains(id)) return;
  size_pending_.insert(id);
  QElapsedTimer clock;
  clock.start();
  const double ratio = controller_->devicePixelRatio();
  controller_->readImageSize(path)
      .then(this,
            [self, id, path, clock, ratio](const QSize& size) {
              if (!self) return;
              self->size_pending_.remove(id);
              qInfo().noquote() << QStringLiteral("[PortraitMatting] getImageDimensions %1: %2ms -> %3x%4")
                                       .arg(QFileInfo(path).fileName())
                                       .arg(clock.elapsed())
                                       .arg(size.width())
                                       .arg(size.height());
              const PmImage* c = self->controller_->current();
              // The result for a photo no longer shown is recorded neither as a size nor as a
              // failure. Its pending mark is already gone, so coming back to the photo asks again.
              if (!c || c->id != id) return;
              if (size.width() <= 0 || size.height() <= 0) {
                self->size_failed_.insert(id);
              } else {
                // Kept in logical units: 4000 pixels at a device pixel ratio of 2 are stored as
                // 2000.
                self->image_sizes_.insert(id, QSizeF(size) / ratio);
              }
              // Now that the size is known or has failed, this pass hides the ring and may ask for
              // the preview. It does not start another read, because source_id_ already matches.
              self->sync();
            })
      .onFailed(this, [self, id, path](const std::exception& e) {
        if (!self) return;
        self->size_pending_.remove(id);
        qWarning().noquote() << QStringLiteral("[PortraitMatting] getImageDimensions 失败: %1, %2").arg(path, e.what());
        const PmImage* c = self->controller_->current();
        if (c && c->id == id) self->size_failed_.insert(id);
        self->sync();
      });
}

// The one condition for showing the subject's frame and for letting it take the mouse. Holding the
// compare button or loading a new preview suspends both without clearing the selection.
bool PmPreviewPanel::overlayActive() const {
  const PmImage* c = controller_->current();
  return c && controller_->currentPreview() && !controller_->previewLoading() && !show_original_ &&
         controller_->subjectSelected(c->id);
}

std::optional<QRectF> PmPreviewPanel::subjectBox() const {
  if (!overlayActive()) return std::nullopt;
  return overlay_.box();
}

void PmPreviewPanel::sync() {
  const PmImage* c = controller_->current();
  message_->hide();
  badge_->setVisible(controller_->previewLoading());
  badge_->adjustSize();
  badge_->move((viewport_->width() - badge_->width()) / 2, (viewport_->height() - badge_->height()) / 2);
  compare_->setVisible(controller_->currentPreview() && !controller_->previewLoading());
  // The ring stands for a size still being read. A preview brings its own size and a failure gets
  // a message, so either one ends it.
  const bool sizeUnknown =
      c && !controller_->currentPreview() && !image_sizes_.contains(c->id) && !size_failed_.contains(c->id);
  size_ring_->setVisible(sizeUnknown);
  size_ring_->move((viewport_->width() - size_ring_->width()) / 2, (viewport_->height() - size_ring_->height()) / 2);
  if (!c) {
    message_->setText(QStringLiteral("选择一张照片"));
    message_->setGeometry(viewport_->rect());
    message_->show();
    // Without a photo the content is emptied, so nothing of the last one stays on view.
    viewport_->setContentSize({});
    viewport_->update();
    return;
  }
  requestSource(c->id, c->path);
  if (size_failed_.contains(c->id) && !controller_->currentPreview()) {
    message_->setText(QStringLiteral("无法读取图片尺寸"));
    message_->setGeometry(viewport_->rect());
    message_->show();
  }
  // The order of the two conditions matters: the request is claimed only after the size is known,
  // so a sync() that comes too early does not use it up.
  if (image_sizes_.contains(c->id) && controller_->claimPreviewRequest()) {
    QPointer<PmProjectDetailController> list(controller_);
    // Queued, so the load starts after this pass, which still uses the current photo below. The
    // guarded pointer covers a controller deleted before then, and the call is dropped if the
    // panel itself goes.
    QMetaObject::invokeMethod(
        this, [list] {
          if (list) list->loadMattingPreview(true);
        },
        Qt::QueuedConnection);
  }
  const std::optional<QRectF> crop = cropRect();
  viewport_->setContentSize(crop ? crop->size() : contentSize());
  // The key changes with the photo, with the first arrival of a preview and with the crop's size,
  // for example from "7_orig_full" to "7_mat_one_inch". A newer preview of the same photo leaves
  // it as it is.
  viewport_->setContentKey(QStringLiteral("%1_%2_%3")
                               .arg(c->id)
                               .arg(controller_->currentPreview() ? "mat" : "orig")
                               .arg(crop ? c->idPhotoSpecId : QStringLiteral("full")));
  showZoom();
  refreshOverlay();
  viewport_->update();
}

void PmPreviewPanel::refreshOverlay() {
  const PmImage* c = controller_->current();
  const PmCachedPreview* p = controller_->currentPreview();
  PmSubjectOverlayInputs in;
  // Without a photo and a preview the overlay receives default inputs, so no box from the previous
  // photo remains.
  if (c && p) {
    if (transform_) in.transform = PmViewportTransform{transform_->scale, transform_->offset};
    in.layout = pmLayoutOf(*c);
    in.opaqueBoundsNorm = p->opaqueBoundsNorm;
    in.contentSize = p->logicalSize;
    // The viewport's origin is the crop's corner, not the content's, and the overlay needs that
    // offset to place its box.
    if (const std::optional<QRectF> crop = cropRect()) in.contentOrigin = crop->topLeft();
  }
  overlay_.setInputs(in);
}

void PmPreviewPanel::paintContent(QPainter& p, double scale) {
  const PmImage* c = controller_->current();
  const QSizeF content = contentSize();
  if (!c || content.isEmpty()) return;
  const QRectF box(QPointF(0, 0), content);
  const PmCachedPreview* preview = controller_->currentPreview();
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // The ID-photo crop: the content keeps its scale, shifted so that only
  // the crop shows.
  if (const std::optional<QRectF> crop = cropRect()) {
    p.setClipRect(QRectF(QPointF(0, 0), crop->size()));
    // Clip first, then shift: with a crop at (100, 50), that point of the content lands at the
    // viewport content's origin, and the clip stays at the crop's size.
    p.translate(-crop->topLeft());
  }
  if (!preview || show_original_) {
    if (!source_.isNull()) p.drawImage(box, source_);
    return;
  }
  const PortraitMattingBackgroundPreset& preset = controller_->presetOf(*c);
  // The finished composite has the subject fixed in place, so during a drag the background and the
  // cut-out are painted separately and the subject follows the layout.
  if (portraitMattingPresetHasColor(preset) && !controller_->compositeImage().isNull() &&
      !controller_->subjectDragActive()) {
    p.drawImage(box, controller_->compositeImage());
  } else {
    // The painter works in content units, so dividing by the scale keeps the squares about 6
    // pixels on screen: at 0.5 they are 12 units. A scale near zero counts as 1 to avoid dividing
    // by it.
    paintPmBackground(p, box, preset, 6 / (scale <= 1e-9 ? 1 : scale));
    p.drawImage(pmLayoutOf(*c).subjectRectInContent(content.width(), content.height()), preview->image);
  }
  if (!overlayActive() || !transform_) return;
  // The frame is drawn in viewport pixels.
  const std::optional<QRectF> frame = overlay_.box();
  if (!frame || frame->width() <= 0 || frame->height() <= 0) return;
  p.save();
  p.resetTransform();
  // The crop's clip must go as well as the transform, since the frame and its handles may reach
  // beyond the crop.
  p.setClipping(false);
  p.setRenderHint(QPainter::Antialiasing);
  QColor line = kPmFrameColor;
  line.setAlphaF(controller_->subjectDragActive() ? 0.95 : 0.75);
  p.setPen(QPen(line, 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawRect(*frame);
  p.setPen(QPen(Qt::white, 1));
  p.setBrush(kPmFrameColor);
  for (const QPointF& corner : {frame->topLeft(), frame->topRight(), frame->bottomRight(), frame->bottomLeft()}) {
    // Each handle is an 8 x 8 square centred on its corner, the same size at any zoom.
    p.drawRect(QRectF(corner - QPointF(4, 4), QSizeF(8, 8)));
  }
  p.restore();
}

bool PmPreviewPanel::onPerson(QPointF viewportPoint) const {
  const PmImage* c = controller_->current();
  const PmCachedPreview* p = controller_->currentPreview();
  if (!c || !p || !transform_ || transform_->scale <= 0) return false;
  const std::optional<QRectF> crop = cropRect();
  // Undoes the shift made in painting: with the crop at (100, 50), a point the transform maps to
  // (20, 30) is tested at (120, 80). The scale check above keeps the mapping from dividing by
  // zero.
  const QPointF content = transform_->toContent(viewportPoint) + (crop ? crop->topLeft() : QPointF());
  return hitTestForegroundAtContent(content, pmLayoutOf(*c), p->rgba, p->width, p->height, p->logicalSize.width(),
                                    p->logicalSize.height());
}

bool PmPreviewPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched != viewport_) return QWidget::eventFilter(watched, event);
  if (event->type() == QEvent::Resize) {
    // The filter sees the resize before the viewport has handled it, so the update is queued until
    // afterwards.
    QMetaObject::invokeMethod(this, [this] { sync(); }, Qt::QueuedConnection);
    return false;
  }
  const auto* mouse = dynamic_cast<QMouseEvent*>(event);
  if (!mouse || !controller_->currentPreview() || show_original_) return false;
  const QPointF at = mouse->position();
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (mouse->buttons() != Qt::LeftButton) return false;
      // The overlay decides whether it takes the press; when it returns false the viewport gets it
      // too.
      if (overlayActive()) return overlay_.press(at);
      // The press is noted as a possible tap and still passed on, so a drag that starts on the
      // person can pan the view.
      tap_.press(onPerson(at), at);
      return false;
    case QEvent::MouseMove:
      // True during an overlay drag or with the left button held. The event is then withheld from
      // the viewport, which would otherwise pan by itself in addition to the overlay's panDelta.
      if (overlayActive() && (overlay_.mode() != PmSubjectOverlayState::Mode::none || mouse->buttons() & Qt::LeftButton)) {
        overlay_.move(at);
        sync();
        return true;
      }
      if (overlayActive()) {
        const std::optional<QRectF> b = overlay_.box();
        const std::optional<int> corner = b ? hitTestCornerHandle(at, *b) : std::nullopt;
        if (corner) {
          // Even corners get the cursor running from top left to bottom right, odd ones the other
          // diagonal, which relies on handles being numbered around the box from the top left.
          viewport_->setCursor(*corner % 2 == 0 ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
        } else if (b && b->contains(at)) {
          viewport_->setCursor(Qt::SizeAllCursor);
        } else {
          viewport_->unsetCursor();
        }
      }
      tap_.move(at);
      return false;
    case QEvent::MouseButtonRelease:
      if (overlayActive()) {
        overlay_.release(at);
        // Refreshes the view after the drag, when paintContent() may use the composite again.
        sync();
        return true;
      }
      // Only a tap that the tracker accepts selects the subject; from then on presses go to the
      // overlay.
      if (tap_.release(onPerson(at), at)) controller_->setSubjectSelected(true);
      return false;
    default:
      return false;
  }
}

}  // namespace zv

#include "moc_pm_preview_panel.cpp"
