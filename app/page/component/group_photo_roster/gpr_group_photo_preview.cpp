/*
 * Shows the group photo in a zoomable viewport and keeps it in step with the project controller.
 * Changes meet in follow(), which the controller's signal and several setters run: it refreshes
 * the toolbar, starts a decode when the path changes, drops a stale hover, rebuilds the
 * face-framing layers and starts the row-line fade. Painting goes the other way: the viewport
 * calls paintContent(), which gathers the current state into a GprPreviewFrame for
 * paintGprPreviewFrame(). Mouse input reaches the class through an event filter on the viewport,
 * which turns positions into photo pixels before looking for a face. Faces, hits and overlays
 * share those photo pixels, whatever size the decoded image has.
 */
#include "page/component/group_photo_roster/gpr_group_photo_preview.h"
#include "utils/scaled_image_read.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>

#include "constants/theme.h"
#include "controller/group_photo_roster/gpr_project_detail_controller.h"
#include "page/component/add_face/add_face_overlays.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/app_flyout_controller.h"
#include "page/component/controls/menu_entry.h"
#include "page/component/group_photo_roster/gpr_face_overlay_painter.h"
#include "page/component/group_photo_roster/gpr_preview_toolbar.h"
#include "page/component/group_photo_roster/gpr_recycle_flyout.h"
#include "page/component/group_photo_roster/gpr_row_connect_lines_painter.h"
#include "page/component/viewport/zoomable_viewport.h"

namespace zv {

namespace {

constexpr int kRowLinesMs = 420;
// Veil strength at full progress; the fade scales it, so the alpha is 79 halfway and 158 at the
// end.
constexpr double kVeilOpacity = 0.62;

// Runs on a worker thread, so it works from its arguments alone and touches no widget. The size is
// set before the read, which lets the reader scale while decoding: an 8000 by 6000 file is read at
// 4000 by 3000. When the reader can't tell the size, the file is read unscaled.
QImage decodeGroupPreview(const QString& path, QSize photo) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  const QSize hint = gprPreviewDecodeSize(photo);
  QSize source = reader.size();
  if (source.isValid()) {
    const QSize target = hint.width() > 0 ? QSize(hint.width(), 0) : QSize(0, hint.height());
    // Never larger than the file itself.
    if (target.width() > 0 && target.width() < source.width()) {
      // The product is taken in 64 bits because it can pass the int range: 60000 * 40000 is 2.4
      // billion. The floor of 1 keeps a very flat image from getting a height of zero.
      reader.setScaledSize(QSize(target.width(), std::max(1, int(qint64(source.height()) * target.width() / source.width()))));
    } else if (target.height() > 0 && target.height() < source.height()) {
      reader.setScaledSize(QSize(std::max(1, int(qint64(source.width()) * target.height() / source.height())), target.height()));
    }
  }
  return readImage(reader);
}

}  // namespace

// The two rules meet at 6000, where half the long side is 3000 as well. 8000 by 6000 gives (4000,
// 0), 3000 by 4000 gives (0, 3000), and an empty size falls back to (3000, 0).
QSize gprPreviewDecodeSize(QSize photo) {
  const int longSide = std::max({photo.width(), photo.height(), 1});
  const int decode = longSide >= 6000 ? longSide / 2 : 3000;
  return photo.width() >= photo.height() ? QSize(decode, 0) : QSize(0, decode);
}

// Runs through the whole list without stopping at a hit, which is what lets a later face win. A 40
// by 60 face at (100, 100) has its centre at (120, 130) and side 90, so it is hit from x 75 to 165
// and y 85 to 175.
std::optional<qint64> gprFaceAt(const QList<GprGroupFace>& faces, QPointF point) {
  std::optional<qint64> found;
  for (const GprGroupFace& f : faces) {
    const double side = std::max(f.width, f.height) + 30;
    const QPointF centre(f.x + f.width / 2, f.y + f.height / 2);
    if (QRectF(centre - QPointF(side / 2, side / 2), QSizeF(side, side)).contains(point)) found = f.id;
  }
  return found;
}

GprGroupPhotoPreview::GprGroupPhotoPreview(GprProjectDetailController* controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
  setObjectName(QStringLiteral("gprGroupPhotoPreview"));
  auto* column = columnLayout(this, {0, 0, 0, 0}, 0);
  toolbar_ = new GprPreviewToolbar(this);
  add_face_button_ = new AddFaceModeToggleButton(false, false, [this] { setAddFaceMode(!add_face_mode_); }, toolbar_);
  add_face_button_->setObjectName(QStringLiteral("gprAddFaceButton"));
  add_face_button_->hide();
  toolbar_->setAddFaceToggle(add_face_button_);
  column->addWidget(toolbar_);
  auto* rule = new QWidget(this);
  rule->setFixedHeight(1);
  rule->setStyleSheet(QStringLiteral("background:black;"));
  column->addWidget(rule);
  recycle_flyout_ = new AppFlyoutController(this);

  viewport_ = new ZoomableViewport(this);
  viewport_->setObjectName(QStringLiteral("gprPreviewViewport"));
  viewport_->setPanEnabled(true);
  // Without tracking, move events come only while a button is held, and the hover highlight in
  // eventFilter() would not follow the pointer.
  viewport_->setMouseTracking(true);
  viewport_->installEventFilter(this);
  viewport_->setContentPainter(
      [this](QPainter& p, const QRectF& exposed, double scale) { paintContent(p, exposed, scale); });
  // The framing layers hold their own transform to map a drag to photo pixels, so they must hear
  // of each zoom and pan. Either pointer may be null, as at most one layer exists at a time.
  connect(viewport_, &ZoomableViewport::transformChanged, this, [this](const ZoomableViewportTransform& t) {
    if (region_overlay_) region_overlay_->setTransform(t);
    if (alt_layer_) alt_layer_->setTransform(t);
  });
  column->addWidget(viewport_, 1);
  connect(viewport_, &ZoomableViewport::scaleChanged, this, [this](double scale) {
    // The image layer sizes strokes by the last scale; the frame repaints.
    if (toolbar_->setZoom(scale)) viewport_->update();
  });
  connect(toolbar_, &GprPreviewToolbar::fitRequested, viewport_, &ZoomableViewport::fitToViewport);
  connect(toolbar_, &GprPreviewToolbar::rowLinesToggled, this, [this](bool on) {
    if (controller_) controller_->setShowRowConnectLines(on);
  });
  connect(toolbar_, &GprPreviewToolbar::recycleRequested, this, [this] { openRecycleFlyout(); });
  connect(toolbar_, &GprPreviewToolbar::remedyRequested, this, [this] {
    if (on_remedy_ && controller_ && !controller_->isBusy()) on_remedy_();
  });
  space_hint_ = new QLabel(QStringLiteral("按空格键可关闭排连线"), viewport_);
  space_hint_->setObjectName(QStringLiteral("gprSpaceHint"));
  // The hint lies over the photo; this lets clicks and drags on it reach the viewport beneath.
  space_hint_->setAttribute(Qt::WA_TransparentForMouseEvents);
  space_hint_->setFont(theme::font(13));
  space_hint_->setStyleSheet(QStringLiteral(
      "color: rgba(255,255,255,220); background: rgba(0,0,0,0.55); border-radius: 14px; padding: 5px 14px;"));
  space_hint_->adjustSize();
  space_hint_->hide();

  row_anim_.setDuration(kRowLinesMs);
  row_anim_.setStartValue(0.0);
  row_anim_.setEndValue(1.0);
  row_anim_.setEasingCurve(QEasingCurve::OutCubic);
  connect(&row_anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    row_progress_ = v.toDouble();
    viewport_->update();
  });
  if (controller_) {
    // Taken before follow() runs below: with lines_on_ already equal to the controller's state,
    // follow() sees no change and starts no fade.
    lines_on_ = controller_->showRowConnectLines();
    row_progress_ = lines_on_ ? 1 : 0;  // no animation on first show
    connect(controller_, &GprProjectDetailController::changed, this, &GprGroupPhotoPreview::follow);
  }
  follow();
}

// The toolbar is told whether a remedy exists only in follow(), hence the call after storing it.
void GprGroupPhotoPreview::setOnRemedyRows(std::function<void()> onRemedy) {
  on_remedy_ = std::move(onRemedy);
  follow();
}

void GprGroupPhotoPreview::setOnRestoreRecycled(std::function<void(qint64)> onRestore) {
  on_restore_ = std::move(onRestore);
}

// The flyout gets the address of image_, not a copy, so image_ must stay a member that is assigned
// to and not replaced by another object. The restore callback is looked up again when it runs,
// through a guarded pointer, since the preview may be gone by then.
GprRecycleFlyout* GprGroupPhotoPreview::openRecycleFlyout() {
  if (!controller_ || !on_restore_ || controller_->isBusy() || controller_->recycledFaces().isEmpty()) return nullptr;
  QPointer<GprGroupPhotoPreview> self(this);
  auto* flyout = new GprRecycleFlyout(&image_, photoSize(), controller_->recycledFaces(), false,
                                      [self](qint64 id) {
                                        if (self && self->on_restore_) self->on_restore_(id);
                                      },
                                      this);
  // Below the link, toward the right where the window leaves room.
  QPushButton* link = toolbar_->recycleLink();
  QPoint at = link->mapToGlobal(QPoint(0, link->height() + 2));
  const QRect room = window()->geometry();
  // With the link at x 1500, a flyout 400 wide and the window's right edge at 1800, the flyout
  // moves left to 1400. The left edge wins if the window is narrower than the flyout.
  if (at.x() + flyout->width() > room.right()) at.setX(std::max(room.left(), room.right() - flyout->width()));
  recycle_flyout_->showFlyout(flyout, at);
  return flyout;
}

// Centres the hint 24 pixels above the viewport's lower edge. Raising it matters because the
// framing layers are siblings made later, which would otherwise lie over it.
void GprGroupPhotoPreview::placeSpaceHint() {
  space_hint_->adjustSize();
  space_hint_->move((viewport_->width() - space_hint_->width()) / 2, viewport_->height() - space_hint_->height() - 24);
  space_hint_->raise();
}

void GprGroupPhotoPreview::setOnAddFaces(std::function<void(const QRectF&)> onRegion) {
  on_add_faces_ = std::move(onRegion);
  add_face_button_->setVisible(bool(on_add_faces_));
  layers_for_ = QSize();
  follow();
}

// Switching on is refused while busy or without a callback; switching off is not, so a mode can be
// left at any time. Clearing layers_for_ makes follow() see a new key and swap the layer.
void GprGroupPhotoPreview::setAddFaceMode(bool on) {
  if (on && (!controller_ || controller_->isBusy() || !on_add_faces_)) return;
  if (add_face_mode_ == on) return;
  add_face_mode_ = on;
  layers_for_ = QSize();
  follow();
}

void GprGroupPhotoPreview::rebuildAddFaceLayers() {
  // The layers go after the running event: a finished drag rebuilds them
  // from inside the layer's own release handler.
  for (QWidget* layer : {static_cast<QWidget*>(region_overlay_.data()), static_cast<QWidget*>(alt_layer_.data())}) {
    if (!layer) continue;
    layer->hide();
    layer->deleteLater();
  }
  // The old layers live on until the event loop deletes them, so the pointers are cleared by hand;
  // transform and resize updates then no longer reach them.
  region_overlay_ = nullptr;
  alt_layer_ = nullptr;
  const QSize photo = photoSize().toSize();
  const bool busy = !controller_ || controller_->isBusy();
  if (!on_add_faces_ || photo.isEmpty() || busy) return;
  QPointer<GprGroupPhotoPreview> self(this);
  // Shared by both layers. The mode ends before the callback runs, so whatever the callback opens
  // or changes meets the preview already out of framing mode. For the Alt-drag layer the mode is
  // off anyway and that call does nothing.
  auto confirm = [self](const QRectF& region) {
    if (!self || !self->on_add_faces_) return;
    self->setAddFaceMode(false);
    self->on_add_faces_(region);
  };
  // Handed over at creation, because transformChanged reports later changes only and a new layer
  // would otherwise start out of line with the photo.
  const ZoomableViewportTransform t = viewport_->transform();
  if (add_face_mode_) {
    region_overlay_ = new AddFaceRegionOverlay(photo.width(), photo.height(), t, confirm,
                                               [self] {
                                                 if (self) self->setAddFaceMode(false);
                                               },
                                               viewport_);
    region_overlay_->setGeometry(viewport_->rect());
    region_overlay_->show();
  } else {
    alt_layer_ = new AddFaceModifierDragLayer(true, photo.width(), photo.height(), t, confirm, viewport_);
    alt_layer_->setGeometry(viewport_->rect());
    alt_layer_->show();
  }
}

// The size faces and overlays are measured in, taken from the stored record and not from the
// decoded image, so it is known before decoding ends. Without a group image it is an invalid size,
// which counts as empty.
QSizeF GprGroupPhotoPreview::photoSize() const {
  if (!controller_ || !controller_->groupImage()) return {};
  const GprGroupImage& g = *controller_->groupImage();
  // A missing size counts as 1 pixel; an absurd one is capped.
  const int w = int(std::clamp<qint64>(g.width.value_or(1), 1, 99999));
  const int h = int(std::clamp<qint64>(g.height.value_or(1), 1, 99999));
  return QSizeF(w, h);
}

QString GprGroupPhotoPreview::countText() const { return toolbar_->countText(); }

// Brings the widgets in line with the controller. It may run often, so the costly steps are
// guarded by remembered state: decoded_path_ for the decode, layers_for_ for the layers and
// lines_on_ for the fade.
void GprGroupPhotoPreview::follow() {
  if (!controller_) return;
  const QList<GprGroupFace>& faces = controller_->groupFaces();
  const bool busy = controller_->isBusy();
  toolbar_->setCounts(int(faces.size()), controller_->groupUnnamedFaceCount());
  const int rows = controller_->distinctPlacedGridRowCount();
  toolbar_->setRowLines(rows > 0, controller_->showRowConnectLines());
  toolbar_->setRecycledCount(int(controller_->recycledFaces().size()));
  toolbar_->setRowCount(rows > 0 ? std::optional<int>(rows) : std::nullopt, bool(on_remedy_) && !busy);
  if (auto* open = qobject_cast<GprRecycleFlyout*>(recycle_flyout_->openFlyout())) open->setBusy(busy);
  const QSizeF size = photoSize();
  viewport_->setContentSize(size);
  const QString path = controller_->groupImage() ? controller_->groupImage()->storedPath : QString();
  viewport_->setContentKey(path);
  if (path != decoded_path_) {
    // Set before the decode starts, so further calls with the same path don't start another. The
    // old image is dropped at once and the photo stays blank until the new one arrives.
    decoded_path_ = path;
    image_ = QImage();
    if (!path.isEmpty()) {
      QPointer<GprGroupPhotoPreview> self(this);
      // The worker gets copies of the path and size; the continuation runs in this widget's
      // thread, where image_ may be written. If the path went from A to B meanwhile, the result
      // for A no longer matches decoded_path_ and is dropped.
      QtConcurrent::run([path, photo = size.toSize()] { return decodeGroupPreview(path, photo); })
          .then(this, [self, path](const QImage& image) {
            if (!self || self->decoded_path_ != path) return;
            self->image_ = image;
            self->viewport_->update();
            emit self->decodedChanged();
          });
    }
  }
  // A face can vanish while the pointer rests on it, with no mouse move to clear the hover.
  if (hovered_) {
    const bool present = std::any_of(controller_->groupFaces().begin(), controller_->groupFaces().end(),
                                      [this](const GprGroupFace& f) { return f.id == *hovered_; });
    if (!present) hovered_.reset();
  }
  const bool busyNow = controller_->isBusy();
  // Work starting ends the framing mode. The flag is set directly, since setAddFaceMode() would
  // call follow() again, and before the button state and layer key below, which both read it.
  if (busyNow && add_face_mode_) add_face_mode_ = false;
  add_face_button_->setState(add_face_mode_, busyNow);
  // Packs photo size and mode into one value: 4000 by 3000 gives (4000, 3000) with the mode off
  // and (4001, 3000) with it on. While busy the key is invalid, so the layers go, and the return
  // to idle makes a new key that brings them back.
  const QSize layerKey = on_add_faces_ && !busyNow ? size.toSize() + QSize(add_face_mode_ ? 1 : 0, 0) : QSize();
  if (layerKey != layers_for_ || (layerKey.isValid() && !region_overlay_ && !alt_layer_)) {
    layers_for_ = layerKey;
    rebuildAddFaceLayers();
  }
  const bool on = controller_->showRowConnectLines();
  if (on != lines_on_) {
    lines_on_ = on;
    row_anim_.stop();
    // Starts from the progress reached, not from an end, so a switch in mid-fade doesn't jump:
    // turned off at 0.4, the lines fade from 0.4 to 0.
    row_anim_.setStartValue(row_progress_);
    row_anim_.setEndValue(on ? 1.0 : 0.0);
    row_anim_.start();
  }
  space_hint_->setVisible(on);
  // Comes after the layer rebuild above, so that the hint is raised over a layer just made.
  if (on) placeSpaceHint();
  viewport_->update();
}

// Paints from back to front: photo, veil, row lines, then labels and outlines, so the veil darkens
// the photo but not the faces' marks. It reads nothing but its arguments, and s stands in for a
// scale of zero or less in the divisions.
void paintGprPreviewFrame(QPainter& p, const GprPreviewFrame& frame, double scale) {
  const double s = scale > 0 ? scale : 1;
  const QRectF whole(QPointF(0, 0), frame.photoSize);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // Antialiasing would send the photo through the rasteriser's coverage
  // path, at several times the cost of a plain scaled blit.
  p.setRenderHint(QPainter::Antialiasing, false);
  if (frame.image && !frame.image->isNull()) p.drawImage(whole, *frame.image);
  p.setRenderHint(QPainter::Antialiasing);
  // Progress counts too, because linesOn turns false as the fade-out begins, while the lines still
  // have to be drawn until progress reaches 0.
  const bool linesActive = frame.linesOn || frame.linesProgress > 0;
  if (linesActive) {
    const QColor veil(0, 0, 0, int(255 * kVeilOpacity * frame.linesProgress));
    // Zoomed in, the photo covers the whole device and every pixel of the
    // veil is wholly covered: a plain fill gives the same pixels without the
    // rasteriser's coverage pass.
    const QTransform t = p.combinedTransform();
    const bool coversDevice = p.device() && t.type() <= QTransform::TxScale &&
                              t.mapRect(whole).contains(QRectF(0, 0, p.device()->width(), p.device()->height()));
    p.setRenderHint(QPainter::Antialiasing, !coversDevice);
    p.fillRect(whole, veil);
    p.setRenderHint(QPainter::Antialiasing);
    // Ten screen pixels expressed in photo pixels, within limits: zoom 0.5 gives 20, zoom 0.25
    // would give 40 and is held at 24, zoom 2 would give 5 and is raised to 6.
    GprRowConnectLinesPainter(frame.faces, frame.photoSize, std::clamp(10 / s, 6.0, 24.0), frame.linesProgress)
        .paint(p, frame.photoSize);
  }
  GprFaceOverlayInput in;
  // Every face, so that seats count the whole row; only those near the
  // screen are drawn, with room for a label above its square at any zoom.
  in.faces = frame.faces;
  if (frame.exposed) {
    // In photo pixels: 150 screen pixels are 600 at zoom 0.25, while from zoom 0.375 upwards the
    // floor of 400 applies.
    const double margin = std::max(400.0, 150 / s);
    in.visible = frame.exposed->adjusted(-margin, -margin, margin, margin);
    in.shown = frame.exposed;
  }
  in.matchColouring = frame.matchColouring;
  // Keeps outlines near two screen pixels when zoomed out: at zoom 0.1 the stroke is 20 photo
  // pixels. From zoom 2 on it stays at 1 photo pixel and grows with the photo.
  in.boxStroke = std::clamp(2 / s, 1.0, 80.0);
  in.zoom = scale;
  in.photoSize = frame.photoSize;
  in.hoveredFaceId = frame.hoveredFaceId;
  in.rowLinesActive = linesActive;
  if (frame.overlayLayer) {
    frame.overlayLayer->paint(p, in);
  } else {
    GprFaceOverlayPainter(in).paint(p, frame.photoSize);
  }
}

void GprGroupPhotoPreview::paintContent(QPainter& p, const QRectF& exposed, double scale) const {
  if (!controller_) return;
  GprPreviewFrame frame;
  frame.image = &image_;
  frame.photoSize = photoSize();
  // A QList copy shares its data, and the overlay layer compares that data's address to tell
  // whether its kept picture still fits. Building a fresh list here would make it draw the labels
  // anew on each frame.
  frame.faces = controller_->groupFaces();
  frame.matchColouring = !controller_->idImages().isEmpty();
  frame.hoveredFaceId = hovered_;
  frame.linesOn = lines_on_;
  frame.linesProgress = row_progress_;
  frame.exposed = exposed;
  frame.overlayLayer = &overlay_layer_;
  paintGprPreviewFrame(p, frame, scale);
}

// Returns a copy, so callers can keep the face after the controller's list changes.
std::optional<GprGroupFace> GprGroupPhotoPreview::faceAt(QPointF photoPoint) const {
  if (!controller_) return std::nullopt;
  const std::optional<qint64> id = gprFaceAt(controller_->groupFaces(), photoPoint);
  if (!id) return std::nullopt;
  for (const GprGroupFace& f : controller_->groupFaces()) {
    if (f.id == *id) return f;
  }
  return std::nullopt;
}

// Entries appear only for callbacks that are set, and with neither set there is no menu. The face
// is copied into each entry because popup() returns at once and the list may change while the menu
// is open.
QMenu* GprGroupPhotoPreview::openFaceMenu(QPointF photoPoint, QPoint globalPos) {
  if (!controller_ || controller_->isBusy() || (!on_name_ && !on_delete_)) return nullptr;
  const std::optional<GprGroupFace> face = faceAt(photoPoint);
  if (!face) return nullptr;
  QList<MenuEntry> entries;
  QPointer<GprGroupPhotoPreview> self(this);
  if (on_name_) entries << MenuEntry::item(QStringLiteral("编辑"), [self, f = *face] {
    if (self && self->on_name_) self->on_name_(f);
  });
  if (on_delete_) entries << MenuEntry::item(QStringLiteral("删除"), [self, f = *face] {
    if (self && self->on_delete_) self->on_delete_(f);
  });
  QMenu* menu = buildMenuFlyout(entries, this);
  menu->setObjectName(QStringLiteral("gprFaceMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(globalPos);
  return menu;
}

// Watches the viewport's events without consuming them, so its own panning and zooming go on
// working.
bool GprGroupPhotoPreview::eventFilter(QObject* watched, QEvent* event) {
  if (watched != viewport_ || !controller_) return QWidget::eventFilter(watched, event);
  if (event->type() == QEvent::Resize) {
    // The layers are in no layout, so their size has to follow the viewport by hand.
    for (QWidget* layer : {static_cast<QWidget*>(region_overlay_.data()), static_cast<QWidget*>(alt_layer_.data())}) {
      if (layer) layer->setGeometry(viewport_->rect());
    }
    placeSpaceHint();
  }
  // Undoes the viewport's offset and zoom: with offset (100, 50) and scale 0.5, the pointer at
  // (300, 250) is at photo pixel (400, 400).
  auto toPhoto = [this](QPointF at) { return (at - viewport_->offset()) / viewport_->scale(); };
  switch (event->type()) {
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      const std::optional<qint64> face = gprFaceAt(controller_->groupFaces(), toPhoto(e->position()));
      // Repaints only when the hovered face changes, not on each mouse move.
      if (face != hovered_) {
        hovered_ = face;
        viewport_->setCursor(face ? Qt::PointingHandCursor : Qt::ArrowCursor);
        viewport_->update();
      }
      break;
    }
    case QEvent::MouseButtonPress:
      // Kept for the release, which measures the distance: 3 pixels across and 2 down make 5, over
      // the limit of 4, and count as a drag.
      press_at_ = static_cast<QMouseEvent*>(event)->position();
      break;
    case QEvent::MouseButtonRelease: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() == Qt::RightButton) {
        openFaceMenu(toPhoto(e->position()), e->globalPosition().toPoint());
        break;
      }
      // A drag pans; only a click without movement names a face.
      if (e->button() != Qt::LeftButton || (e->position() - press_at_).manhattanLength() > 4) break;
      if (controller_->isBusy() || !on_name_) break;
      if (const std::optional<GprGroupFace> face = faceAt(toPhoto(e->position()))) on_name_(*face);
      break;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace zv

#include "moc_gpr_group_photo_preview.cpp"
