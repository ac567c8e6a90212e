/*
 * A toolbar sits above a zoomable photo, onto which the edited preview, face boxes, dimming, stars
 * and badges are painted. setInputs is the main entry: it swaps in a complete input set, requests
 * the decodes, drives the highlight sequence and refreshes the widgets. The viewport calls back
 * into paintContent for drawing, while its transform signal keeps the widgets floating above it in
 * step. Mouse events reach the overlay through an event filter and are matched to faces by
 * geometry. Edits are carried out by callbacks held in the inputs, and their results come back as
 * new inputs.
 */
#include "page/optimal_group_photo/preview/ogp_image_face_overlay.h"
#include "page/optimal_group_photo/preview/ogp_shown_colours.h"

#include "constants/theme.h"
#include "page/component/add_face/add_face_overlays.h"
#include "page/component/controls/cached_photo_slot.h"
#include "page/component/controls/menu_entry.h"
#include "page/component/viewport/zoomable_viewport.h"
#include "page/optimal_group_photo/preview/ogp_highlight_animation.h"
#include "page/optimal_group_photo/preview/ogp_overlay_toolbar.h"
#include "page/optimal_group_photo/preview/ogp_star_corner_badge.h"
#include "page/optimal_group_photo/preview/ogp_viewport_tool_layer.h"
#include "service/optimal_group_photo/ogp_face_mark_issue.h"
#include "service/photo_cache/photo_decode.h"
#include "utils/future_chain.h"
#include "utils/ogp_face_geometry.h"

#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace zv::ogp {

namespace {

// The label ignores the mouse so that drags and clicks on it reach what lies below. It starts
// hidden; refreshOverlays decides when it shows and layoutPhotoArea where.
QLabel* overlayHintLabel(QWidget* parent, const QString& name, const QString& text, int pixelSize, bool boxed) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setFont(theme::font(pixelSize));
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  label->setStyleSheet(boxed ? QStringLiteral("color:white;background:rgba(0,0,0,0.6);border-radius:6px;padding:6px 12px;")
                             : QStringLiteral("color:white;background:transparent;"));
  label->adjustSize();
  label->hide();
  return label;
}

// The decode size of a file layer: the preview content size in whole pixels.
QSize roundedPreviewSize(QSizeF size) { return QSize(std::max(1, qRound(size.width())), std::max(1, qRound(size.height()))); }

}  // namespace

// Scales both corners by image size over preview size. With a 1000x500 preview of a 4000x2000
// image, the rectangle (100, 50)-(200, 100) becomes (400, 200)-(800, 400). A missing width or
// height counts as 1, which turns that axis into a fraction of the image, and an empty preview
// returns the rectangle unchanged rather than dividing by zero.
QRectF ogpContentRectToImagePixels(const QRectF& content, QSizeF previewSize, std::optional<qint64> width,
                                   std::optional<qint64> height) {
  const double pw = previewSize.width();
  const double ph = previewSize.height();
  if (pw <= 0 || ph <= 0) return content;
  const double sx = double(width.value_or(1)) / pw;
  const double sy = double(height.value_or(1)) / ph;
  return QRectF(QPointF(content.left() * sx, content.top() * sy), QPointF(content.right() * sx, content.bottom() * sy));
}

OgpImageFaceOverlay::OgpImageFaceOverlay(OgpPackedFileLoader loader, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ogpImageFaceOverlay"));
  rasters_ = new OgpPreviewRasters(std::move(loader), this);
  highlight_ = new OgpHighlightAnimation(this);
  OgpToolbarActions actions;
  actions.fit = [this] { fitToViewport(); };
  actions.toggleAddFace = [this] {
    if (add_face_mode_) {
      exitAddFaceMode();
    } else {
      enterAddFaceMode();
    }
  };
  actions.highlightSwitched = [this](bool on) { onHighlightSwitched(on); };
  actions.toggleBoxes = [this] {
    boxes_shown_ = !boxes_shown_;
    refreshToolbar();
    viewport_->update();
  };
  // This and the actions below look their callback up in in_ when they fire, so they follow the
  // latest inputs without being rebuilt. An unset callback makes the action do nothing.
  actions.undo = [this] {
    if (in_.undo) in_.undo();
  };
  actions.redo = [this] {
    if (in_.redo) in_.redo();
  };
  actions.bake = [this] {
    if (in_.bake) in_.bake();
  };
  actions.restoreAll = [this] {
    if (in_.restoreAll) in_.restoreAll();
  };
  actions.compareHold = [this](bool held) { setCompareHold(held); };
  toolbar_ = new OgpOverlayToolbar(std::move(actions), this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(toolbar_);
  auto* line = new QWidget(this);
  line->setFixedHeight(1);
  line->setAttribute(Qt::WA_StyledBackground);
  line->setStyleSheet(QStringLiteral("background:black;"));
  column->addWidget(line);
  photo_area_ = new QWidget(this);
  photo_area_->setObjectName(QStringLiteral("ogpPhotoArea"));
  // The children of the photo area are placed by hand, not by a layout, so its resizes have to be
  // caught here.
  photo_area_->installEventFilter(this);
  column->addWidget(photo_area_, 1);

  viewport_ = new ZoomableViewport(photo_area_);
  viewport_->setObjectName(QStringLiteral("ogpPreviewViewport"));
  // Without tracking, Qt sends move events just while a button is held, and the hover handling in
  // eventFilter ignores exactly those.
  viewport_->setMouseTracking(true);
  viewport_->installEventFilter(this);
  QPalette pal = viewport_->palette();
  pal.setColor(QPalette::Window, QColor(0x40, 0x40, 0x40));  // drawn 4× darker: near black
  viewport_->setPalette(pal);
  viewport_->setContentPainter([this](QPainter& p, const QRectF& exposed, double s) { paintContent(p, exposed, s); });
  viewport_->setFrameReuseCheck([this] { return frameUnchangedSinceLast(); });
  connect(viewport_, &ZoomableViewport::scaleChanged, this, [this](double s) {
    // Differences below 0.0001 are dropped, which spares the toolbar and the photo a refresh for
    // mere rounding.
    if (std::abs(s - scale_) < 1e-4) return;
    scale_ = s;
    refreshToolbar();
    viewport_->update();
  });
  connect(viewport_, &ZoomableViewport::transformChanged, this, [this](const ZoomableViewportTransform& t) {
    if (transform_ && nearEquals(&*transform_, &t)) return;
    transform_ = t;
    // The tool layer may be a plain widget without the interface; the cast then yields null and
    // the layer gets no transform.
    if (auto* layer = dynamic_cast<OgpViewportToolLayer*>(tool_layer_.data())) layer->setTransform(transform_);
    if (add_face_overlay_) add_face_overlay_->setTransform(transform_);
    refreshOverlays();
  });

  photo_layer_ = new CachedPhotoSlot(viewport_);
  preview_layer_ = new CachedPhotoSlot(viewport_);
  connect(rasters_, &OgpPreviewRasters::changed, viewport_, qOverload<>(&QWidget::update));
  // Besides the repaint, the hints are reconsidered on each tick of the sequence.
  connect(highlight_, &OgpHighlightAnimation::ticked, this, [this] {
    viewport_->update();
    refreshOverlays();
  });

  space_pan_hint_ = overlayHintLabel(photo_area_, QStringLiteral("ogpSpacePanHint"), QStringLiteral("按住空格可拖动平移"), 12, true);
  no_issue_hint_ = overlayHintLabel(photo_area_, QStringLiteral("ogpNoIssueHint"), QStringLiteral("该照片未检测到明显瑕疵"), 20, false);
  highlight_hint_ = overlayHintLabel(photo_area_, QStringLiteral("ogpHighlightHint"), QStringLiteral("按空格键可关闭瑕疵高亮"), 20, true);
}

OgpImageFaceOverlay::~OgpImageFaceOverlay() = default;

// The order matters: the rasters take their inputs before the content size is read from them, and
// the highlight is driven before the toolbar, the hints and the photo are refreshed from the new
// state.
void OgpImageFaceOverlay::setInputs(OgpOverlayInputs next) {
  const bool first = !has_inputs_;
  has_inputs_ = true;
  // The previous inputs are kept for the comparisons further down. From here on the helpers called
  // already see the new ones.
  const OgpOverlayInputs old = std::exchange(in_, std::move(next));
  // A search for faces running ends add-face mode.
  if (in_.addingFaces && add_face_mode_) exitAddFaceMode();
  if (in_.image.id != old.image.id || first) {
    // The hovered id belongs to a face of the previous photo.
    hovered_.reset();
    viewport_->setContentKey(QVariant::fromValue(in_.image.id));
  }
  OgpPreviewRasterInputs ri;
  ri.imageId = in_.image.id;
  ri.photoPath = in_.image.path;
  ri.workBasePath = in_.workBasePath;
  ri.logicalSize = in_.logicalSize;
  ri.displayPath = in_.displayPath;
  ri.epoch = in_.fusedEpoch;
  ri.fusedRgba = in_.fusedRgba;
  ri.tool = in_.tool;
  ri.strokes = in_.strokes;
  rasters_->setInputs(std::move(ri));
  const QSizeF content = rasters_->previewContentSize();
  viewport_->setContentSize(content);
  const QSize decodeSize = roundedPreviewSize(content);
  const QString photoPath = in_.image.path;
  // The key holds path, layer and size, for example "a.jpg|orig|1200x800", so a changed preview
  // size makes a different request. The decode captures its values by copy and does not depend on
  // in_, which the next call replaces.
  photo_layer_->request(photoPath + QStringLiteral("|orig|%1x%2").arg(decodeSize.width()).arg(decodeSize.height()),
                        [photoPath, decodeSize] { return ogpInEngineColours(decodeUprightAt(photoPath, decodeSize), photoPath); });
  // The edited layer is needed just when the displayed file differs from the photo itself. Its key
  // includes the epoch, so the same path and size under a new epoch is a different request.
  if (in_.displayPath != in_.image.path && !in_.displayPath.isEmpty()) {
    const QString display = in_.displayPath;
    preview_layer_->request(
        display + QStringLiteral("|%1|%2x%3").arg(in_.fusedEpoch).arg(decodeSize.width()).arg(decodeSize.height()),
        [display, decodeSize] { return ogpInEngineColours(decodeUprightAt(display, decodeSize), display); });
  } else {
    preview_layer_->reset();
  }

  // The highlight's sequence follows the input.
  const int highlighted = issueHighlightFaceCount();
  // The first inputs have no earlier state to compare with: a highlight already on starts its
  // sequence, and one that is off needs no winding back.
  if (first) {
    if (in_.issueMarkHighlight) highlight_->start(highlighted > 0);
  } else if (in_.issueMarkHighlight && !old.issueMarkHighlight) {
    highlight_->start(highlighted > 0);
  } else if (!in_.issueMarkHighlight && old.issueMarkHighlight) {
    highlight_->stop(highlighted > 0);
  } else if (in_.issueMarkHighlight && markIssueSetChanged(old.faces)) {
    // The highlight stays on but the marks differ, so the sequence is started again. Outlines that
    // were already complete stay, and the labels fade in anew.
    highlight_->start(highlighted > 0);
  }
  // Edit tools and add-face mode exclude each other; choosing a tool wins.
  if (editMode() && add_face_mode_) exitAddFaceMode();
  updateViewportMode();
  refreshToolbar();
  refreshOverlays();
  layoutPhotoArea();
  viewport_->update();
  update();
}

// Compares the primary issue per face id. A face without an issue is stored as -1, while an id
// missing from the new list reads as -2, so swapping unmarked face 1 for unmarked face 2 still
// counts as a change although both maps have one entry. With equal sizes, finding each old id
// unchanged proves the maps equal.
bool OgpImageFaceOverlay::markIssueSetChanged(const QList<OgpFaceModel>& before) const {
  QHash<qint64, int> old;
  for (const OgpFaceModel& f : before) old.insert(f.id, int(ogpPrimaryFaceMarkIssue(f).value_or(OgpFaceMarkIssue(-1))));
  QHash<qint64, int> now;
  for (const OgpFaceModel& f : in_.faces) now.insert(f.id, int(ogpPrimaryFaceMarkIssue(f).value_or(OgpFaceMarkIssue(-1))));
  if (old.size() != now.size()) return true;
  for (auto it = old.cbegin(); it != old.cend(); ++it) {
    if (now.value(it.key(), -2) != it.value()) return true;
  }
  return false;
}

// The count decides between the two forms of the highlight: above zero the outlines run, at zero
// the whole photo dims and the no-issue hint appears.
int OgpImageFaceOverlay::issueHighlightFaceCount() const {
  int n = 0;
  for (const OgpFaceModel& f : in_.faces) n += ogpFaceShownInIssueHighlight(f, in_.replacedFaceIds) ? 1 : 0;
  return n;
}

void OgpImageFaceOverlay::setToolLayer(QWidget* layer) {
  if (tool_layer_ == layer) {
    // The same layer may have turned from showing to painting or back.
    syncToolLayerShown();
    return;
  }
  if (tool_layer_) {
    tool_layer_->hide();
    // Still drawn as the strokes layer: it keeps its repaint call.
    if (tool_layer_ != strokes_layer_) watchShownContent(tool_layer_, false);
  }
  tool_layer_ = layer;
  if (layer) {
    // Moving a widget to a new parent hides it in Qt, so its visibility is settled afterwards by
    // syncToolLayerShown.
    layer->setParent(photo_area_);
    // The current transform is handed over at once, because the viewport's signal tells the layer
    // about later changes and not about the present one.
    if (auto* tool = dynamic_cast<OgpViewportToolLayer*>(layer)) tool->setTransform(transform_);
    watchShownContent(layer, true);
    hovered_.reset();
  }
  syncToolLayerShown();
  refreshOverlays();
  layoutPhotoArea();
  viewport_->update();
}

// This layer is kept hidden and drawn into the photo by paintContent. If the same widget is also
// the tool layer, the tool layer's rules apply to it: it is neither hidden nor watched a second
// time here, and paintContent does not draw it twice.
void OgpImageFaceOverlay::setStrokesLayer(QWidget* layer) {
  if (strokes_layer_ == layer) return;
  if (strokes_layer_ && strokes_layer_ != tool_layer_) watchShownContent(strokes_layer_, false);
  strokes_layer_ = layer;
  if (layer && layer != tool_layer_) {
    layer->setParent(photo_area_);
    layer->hide();
    watchShownContent(layer, true);
  }
  viewport_->update();
}

void OgpImageFaceOverlay::watchShownContent(QWidget* layer, bool watch) {
  auto* tool = dynamic_cast<OgpViewportToolLayer*>(layer);
  if (!tool) return;
  if (!watch) {
    tool->setShownContentChanged({});
    return;
  }
  // The layer keeps this callback and may outlive the viewport, so the pointer is a guarded one
  // that turns null when the viewport is destroyed.
  QPointer<ZoomableViewport> view(viewport_);
  tool->setShownContentChanged([view] {
    if (view) view->update();
  });
}

void OgpImageFaceOverlay::setOptionsBar(QWidget* bar) { toolbar_->setOptionsBar(bar); }

void OgpImageFaceOverlay::setAiPanel(QWidget* panel) {
  if (ai_panel_ == panel) return;
  if (ai_panel_) ai_panel_->hide();
  ai_panel_ = panel;
  if (panel) panel->setParent(photo_area_);
  // Whether the panel shows depends on the current tool, which refreshOverlays checks; the layout
  // then reserves its width.
  refreshOverlays();
  layoutPhotoArea();
}

// A layer that only shows is drawn inside the photo instead of over it.
void OgpImageFaceOverlay::syncToolLayerShown() {
  if (!tool_layer_) return;
  tool_layer_->setVisible(toolLayerTakesPointer());
  viewport_->update();
}

bool OgpImageFaceOverlay::toolLayerTakesPointer() const {
  if (!tool_layer_) return false;
  auto* tool = dynamic_cast<const OgpViewportToolLayer*>(tool_layer_.data());
  // A widget without the tool layer interface is assumed to want the pointer, so it is shown as an
  // ordinary widget on top.
  return !tool || tool->takesPointer();
}

// One gate for hovering, clicking and the face menu, since they find their face through faceAt. A
// new mode that must block face clicks belongs in this condition.
bool OgpImageFaceOverlay::faceTargetsActive() const {
  return !editMode() && !toolLayerTakesPointer() && !add_face_mode_ && !in_.celebrationCovering;
}

bool OgpImageFaceOverlay::photoLayerReady() const {
  return photo_layer_->ready() && !photo_layer_->image().isNull() && photo_layer_->opacity() >= 1;
}

// The pane turns pan mode on while Space is held in an edit tool (and not
// typed into a text field), so the held key is read from there.
bool OgpImageFaceOverlay::spacePanKeyHeld() const { return in_.panMode; }

// Without an edit tool a drag pans the photo. With one, a drag belongs to the tool unless Space is
// held, and the four-way cursor then marks the difference.
void OgpImageFaceOverlay::updateViewportMode() {
  const bool pan = !editMode() || spacePanKeyHeld();
  viewport_->setPanEnabled(pan);
  viewport_->setPanCursor(editMode() && pan ? std::optional<QCursor>(Qt::SizeAllCursor) : std::nullopt);
  // While Space pans, the tool layer lets the drag through to the viewport.
  if (tool_layer_) {
    // A layer that does not take the pointer is made transparent to the mouse as well, whether or
    // not Space is held.
    tool_layer_->setAttribute(Qt::WA_TransparentForMouseEvents,
                              (editMode() && spacePanKeyHeld()) || !toolLayerTakesPointer());
  }
}

// Maps the face's square from preview content to viewport coordinates. There is no result until
// the viewport has reported a transform, so faces cannot be hit before that.
std::optional<QRectF> OgpImageFaceOverlay::faceSquareInViewport(const OgpFaceModel& face) const {
  if (!transform_) return std::nullopt;
  const QSizeF content = previewContentSize();
  const QRectF square = ogpCalculateFaceRect(face, QRectF(QPointF(0, 0), content), in_.logicalSize);
  return QRectF(transform_->toViewport(square.topLeft()), square.size() * transform_->scale);
}

std::optional<OgpFaceModel> OgpImageFaceOverlay::faceAt(QPointF viewportPoint) const {
  if (!faceTargetsActive()) return std::nullopt;
  // The last face drawn lies on top.
  for (auto it = in_.faces.crbegin(); it != in_.faces.crend(); ++it) {
    const std::optional<QRectF> square = faceSquareInViewport(*it);
    if (square && square->contains(viewportPoint)) return *it;
  }
  return std::nullopt;
}

// A snapshot of what the boxes depend on. It is used both to paint and, in
// frameUnchangedSinceLast, to tell whether a frame differs, so a new input to the drawing has to
// be carried in here to be noticed.
OgpFaceBoxPainter OgpImageFaceOverlay::boxPainter() const {
  OgpFaceBoxPainter p;
  p.faces = in_.faces;
  p.logicalSize = in_.logicalSize;
  p.previewSize = previewContentSize();
  p.baseStroke = ogpFaceBoxBaseStroke(scale_);
  p.viewportScale = scale_;
  p.hoveredFaceId = hovered_;
  p.boxesShown = boxes_shown_;
  // The highlight counts as active while it winds down too; otherwise the boxes would jump to
  // their normal look as soon as the input switched off. Outside it, progress 1 means complete
  // boxes, whereas dimPainter uses 0 for no dimming.
  p.highlightActive = in_.issueMarkHighlight || highlight_->visual();
  p.strokeProgress = p.highlightActive ? highlight_->strokeProgress() : 1;
  p.labelProgress = p.highlightActive ? highlight_->labelProgress() : 1;
  p.replacedFaceIds = in_.replacedFaceIds;
  return p;
}

OgpClosedEyeDimOverlayPainter OgpImageFaceOverlay::dimPainter() const {
  OgpClosedEyeDimOverlayPainter p;
  p.faces = in_.faces;
  p.logicalSize = in_.logicalSize;
  p.previewSize = previewContentSize();
  p.baseStroke = ogpFaceBoxBaseStroke(scale_);
  p.highlightActive = in_.issueMarkHighlight || highlight_->visual();
  p.dimProgress = p.highlightActive ? highlight_->dimProgress() : 0;
  p.replacedFaceIds = in_.replacedFaceIds;
  return p;
}

// Images are compared by QImage cache key, which is cheap and changes when the pixels are
// modified, instead of by content.
bool OgpImageFaceOverlay::FrameKey::sameAs(const FrameKey& o) const {
  return !boxes.shouldRepaint(o.boxes) && !dim.shouldRepaint(o.dim) && photo == o.photo && preview == o.preview &&
         memory == o.memory && photoOpacity == o.photoOpacity && previewOpacity == o.previewOpacity && stars == o.stars &&
         comparing == o.comparing;
}

// Compares what would be drawn now with what the previous call recorded, then records the new
// state whatever the answer. It therefore has a side effect: an extra call between two frames
// would make a real change look like none.
bool OgpImageFaceOverlay::frameUnchangedSinceLast() {
  // Tool and stroke layers draw into the frame and change without a word
  // to the overlay; edit tools and the celebration draw other frames.
  if (editMode() || in_.celebrationCovering || tool_layer_ || strokes_layer_) {
    // Forgetting the record makes the first check after the tools leave answer false, so that
    // frame is drawn afresh.
    last_frame_.reset();
    return false;
  }
  FrameKey key;
  key.boxes = boxPainter();
  key.dim = dimPainter();
  const auto layerKey = [](const CachedPhotoSlot* slot) {
    // Zero stands for a layer that is not drawn, under the same condition paintContent uses.
    return slot->ready() && !slot->image().isNull() ? slot->image().cacheKey() : 0;
  };
  key.photo = layerKey(photo_layer_);
  key.photoOpacity = photo_layer_->opacity();
  key.preview = layerKey(preview_layer_);
  key.previewOpacity = preview_layer_->opacity();
  key.memory = rasters_->memoryPreview().cacheKey();
  key.stars = in_.image.starRating;
  key.comparing = in_.comparing;
  const bool same = last_frame_ && last_frame_->sameAs(key);
  last_frame_ = std::move(key);
  return same;
}

// Draws from the bottom up in content coordinates: photo, edited preview, strokes layer, a tool
// layer that just shows, then the veil, boxes, stars and badges. While the celebration covers the
// photo nothing is drawn.
void OgpImageFaceOverlay::paintContent(QPainter& painter, const QRectF&, double) {
  const QSizeF content = previewContentSize();
  const QRectF target(QPointF(0, 0), content);
  if (in_.celebrationCovering) return;
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (photo_layer_->ready() && !photo_layer_->image().isNull()) {
    painter.setOpacity(photo_layer_->opacity());
    painter.drawImage(target, photo_layer_->image());
    painter.setOpacity(1);
  }
  const OgpClosedEyeDimOverlayPainter dim = dimPainter();
  // Off, the copy goes whichever way the photo is drawn now.
  if (!dim.highlightActive) dimmed_photo_.release();
  // Whether the photo was drawn already dimmed, so the veil is not laid over.
  bool dimmed = false;
  // While comparing the edited preview keeps its state but is not drawn.
  if (!in_.comparing) {
    const bool strokesShown = strokes_layer_ && strokes_layer_ != tool_layer_ &&
                              dynamic_cast<const OgpViewportToolLayer*>(strokes_layer_.data());
    const bool toolShown = tool_layer_ && !toolLayerTakesPointer() &&
                           dynamic_cast<const OgpViewportToolLayer*>(tool_layer_.data());
    // The preview in memory takes precedence over the decoded file; the file layer is drawn when
    // there is no such image.
    if (!rasters_->memoryPreview().isNull()) {
      painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
      // Layers drawn over the photo are dimmed with it: only without them.
      if (!editMode() && !strokesShown && !toolShown) {
        // The result tells whether the dimmed copy was drawn. If not, the plain preview follows
        // and the veil is laid over it further down, so the dimming is applied exactly once.
        dimmed = dimmed_photo_.paint(painter, rasters_->memoryPreview(), target, dim);
      }
      if (!dimmed) painter.drawImage(target, rasters_->memoryPreview());
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
    } else if (preview_layer_->ready() && !preview_layer_->image().isNull()) {
      painter.setOpacity(preview_layer_->opacity());
      painter.drawImage(target, preview_layer_->image());
      painter.setOpacity(1);
    }
    if (strokes_layer_ && strokes_layer_ != tool_layer_) {
      if (auto* shown = dynamic_cast<const OgpViewportToolLayer*>(strokes_layer_.data())) shown->paintShownContent(painter);
    }
    if (tool_layer_ && !toolLayerTakesPointer()) {
      if (auto* tool = dynamic_cast<const OgpViewportToolLayer*>(tool_layer_.data())) tool->paintShownContent(painter);
    }
  }
  // While an edit tool is active the frame ends with the image and its layers, without veil,
  // boxes, stars or badges.
  if (editMode()) return;
  const QSizeF size = content;
  if (!dimmed) dim_veil_.paint(painter, dim, size);
  boxPainter().paint(painter, size);
  // Stars stay 14 screen pixels at (6, 6) of the content.
  const double s = scale_ > 0 ? scale_ : 1;
  painter.save();
  painter.scale(1 / s, 1 / s);
  ogpPaintStarCornerBadge(painter, QPointF(6 * s, 6 * s), in_.image.starRating, 14);
  painter.restore();
  // The pencil badge of replaced faces, outside the highlight.
  if (boxes_shown_ && !in_.issueMarkHighlight && !highlight_->visual()) {
    for (const OgpFaceModel& face : in_.faces) {
      if (!in_.replacedFaceIds.contains(face.id)) continue;
      const QRectF square = ogpCalculateFaceRect(face, target, in_.logicalSize);
      // Eighteen screen pixels square, two in from the top and right edges of the face square. At
      // scale 2 that is 9 content units wide, starting 10 left of the right edge and 1 below the
      // top.
      const QRectF badge(square.right() - (2 + 18) / s, square.top() + 2 / s, 18 / s, 18 / s);
      painter.save();
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor(0, 0, 0, 150));
      painter.drawRoundedRect(badge, 3 / s, 3 / s);
      QPen pen(Qt::white, 1.4 / s);
      pen.setCapStyle(Qt::RoundCap);
      painter.setPen(pen);
      const QPointF a = badge.topLeft() + QPointF(5, 13) / s;
      const QPointF b = badge.topLeft() + QPointF(12.5, 5.5) / s;
      painter.drawLine(a, b);
      painter.drawLine(a, a + QPointF(2.5, 0) / s);
      painter.restore();
    }
  }
}

// Rebuilds the complete toolbar state from the inputs and the local flags, so it can be called
// after any change without tracking what changed.
void OgpImageFaceOverlay::refreshToolbar() {
  OgpToolbarState t;
  t.photoPath = in_.image.path;
  t.faceCount = int(in_.faces.size());
  t.replacedCount = int(in_.replacedFaceIds.size());
  t.tool = in_.tool;
  // The viewport's scale is of the preview, which may be half the photo:
  // the readout tells screen pixels per pixel of the photo.
  const double previewWidth = previewContentSize().width();
  // For example, a 2000 pixel wide preview of a 4000 pixel photo at viewport scale 0.5 reads 0.25.
  // Without a known photo or preview width the viewport's own scale is shown.
  t.scale = in_.logicalSize.width() > 0 && previewWidth > 0 ? scale_ * previewWidth / in_.logicalSize.width() : scale_;
  t.addFaceShown = !editMode() && bool(in_.addFacesInRegion);
  t.addFaceMode = add_face_mode_;
  t.addingFaces = in_.addingFaces;
  t.highlight = in_.issueMarkHighlight;
  t.boxesShown = boxes_shown_;
  // Undo and redo appear as a pair as soon as one of them is possible; the two lines below then
  // enable them separately, and just where a callback exists.
  t.undoRedoShown = in_.canUndo || in_.canRedo;
  t.canUndo = in_.canUndo && bool(in_.undo);
  t.canRedo = in_.canRedo && bool(in_.redo);
  t.bakeShown = in_.canBake && bool(in_.bake);
  t.bakeRunning = in_.bakeRunning;
  t.restoreShown = in_.canRestore && bool(in_.restoreAll);
  t.compareShown = in_.canRestore && bool(in_.onCompareChange);
  t.compareHeld = compare_held_;
  toolbar_->setState(t);
}

// Requires a transform, so the caller has to check for one first. With offset (10, 20), scale 2
// and the image centre at (400, 300), the result is (810, 620).
QPointF OgpImageFaceOverlay::photoCenterInViewport() const {
  const QRectF image = ogpCalculateImageRect(in_.logicalSize, previewContentSize());
  return transform_->offset + image.center() * transform_->scale;
}

void OgpImageFaceOverlay::refreshOverlays() {
  const bool select = !editMode();
  space_pan_hint_->setVisible(editMode());
  // This hint is centred on the photo, which cannot be located without a transform.
  no_issue_hint_->setVisible(in_.issueMarkHighlight && issueHighlightFaceCount() == 0 && transform_.has_value());
  highlight_hint_->setVisible(in_.issueMarkHighlight && select);
  const bool wantAddFace = add_face_mode_ && select;
  if (wantAddFace && !add_face_overlay_) {
    const QSize content = roundedPreviewSize(previewContentSize());
    add_face_overlay_ = new AddFaceRegionOverlay(
        content.width(), content.height(), transform_, [this](const QRectF& r) { onAddFaceConfirmed(r); },
        [this] { exitAddFaceMode(); }, photo_area_);
    add_face_overlay_->setObjectName(QStringLiteral("ogpAddFaceOverlay"));
    add_face_overlay_->show();
  } else if (!wantAddFace && add_face_overlay_) {
    add_face_overlay_->hide();
    // Leaving the mode can be triggered by the overlay's own confirm or cancel callback, so
    // deleting it directly would destroy an object whose code is still running. It is hidden now
    // and deleted later by the event loop.
    add_face_overlay_->deleteLater();
    add_face_overlay_ = nullptr;
  }
  if (ai_panel_) ai_panel_->setVisible(in_.tool == OgpRetouchTool::aiInpaint);
  // The whole photo area turns see-through while the celebration covers it.
  viewport_->setVisible(!in_.celebrationCovering);
  // Comes last because the layout reads the panel's visibility, which was just set.
  layoutPhotoArea();
}

// Places the children by hand. The raise() calls also fix the stacking, from the bottom: viewport,
// tool layer, add-face overlay, panel, then the hints. Changing their order changes what covers
// what and who receives the mouse.
void OgpImageFaceOverlay::layoutPhotoArea() {
  const QRect area = photo_area_->rect();
  viewport_->setGeometry(area);
  if (tool_layer_) {
    tool_layer_->setGeometry(area);
    tool_layer_->raise();
  }
  if (add_face_overlay_) {
    add_face_overlay_->setGeometry(area);
    add_face_overlay_->raise();
  }
  int panelWidth = 0;
  if (ai_panel_ && ai_panel_->isVisible()) {
    // The panel is at least 280 wide: a size hint of 240 still gives 280, and one of 320 gives
    // 320.
    panelWidth = std::max(ai_panel_->sizeHint().width(), 280);
    ai_panel_->setGeometry(area.width() - panelWidth, 0, panelWidth, area.height());
    ai_panel_->raise();
  }
  space_pan_hint_->adjustSize();
  // Beside a 280 wide panel, 292 leaves the same 12 pixel gap that the hint otherwise keeps from
  // the right edge.
  const int right = in_.tool == OgpRetouchTool::aiInpaint && panelWidth > 0 ? 292 : 12;
  space_pan_hint_->move(area.width() - right - space_pan_hint_->width(), 12);
  space_pan_hint_->raise();
  no_issue_hint_->adjustSize();
  if (transform_) {
    const QPointF c = photoCenterInViewport();
    no_issue_hint_->move(qRound(c.x() - no_issue_hint_->width() / 2.0), qRound(c.y() - no_issue_hint_->height() / 2.0));
  }
  no_issue_hint_->raise();
  highlight_hint_->adjustSize();
  highlight_hint_->move((area.width() - highlight_hint_->width()) / 2, area.height() - 88 - highlight_hint_->height());
  highlight_hint_->raise();
}

void OgpImageFaceOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutPhotoArea();
}

void OgpImageFaceOverlay::paintEvent(QPaintEvent*) {
  // Filling nothing here lets what lies behind the overlay show through during the celebration.
  if (in_.celebrationCovering) return;
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
}

void OgpImageFaceOverlay::enterAddFaceMode() {
  // The mode needs a callback to deliver the region to, and a search already running has to finish
  // first.
  if (!in_.addFacesInRegion || in_.addingFaces) return;
  add_face_mode_ = true;
  hovered_.reset();
  refreshToolbar();
  refreshOverlays();
  viewport_->update();
}

void OgpImageFaceOverlay::exitAddFaceMode() {
  // Callers may ask without knowing the state; outside the mode this does nothing.
  if (!add_face_mode_) return;
  add_face_mode_ = false;
  refreshToolbar();
  refreshOverlays();
}

void OgpImageFaceOverlay::onAddFaceConfirmed(const QRectF& contentRect) {
  if (!in_.addFacesInRegion) return;
  // The mode ends before the region is passed on. The calling overlay is merely scheduled for
  // deletion by this, so it still exists when this function returns to it.
  exitAddFaceMode();
  const QRectF region = ogpContentRectToImagePixels(contentRect, previewContentSize(), in_.image.width, in_.image.height);
  // The page reports the outcome; the overlay only waits for it. A copy:
  // the page's answer replaces these inputs while the call runs.
  const auto add = in_.addFacesInRegion;
  add(region);
}

// The overlay does not flip the state itself: it asks through the callback, and the new state
// arrives with the next inputs. When nothing would change or there is no callback, refreshing the
// toolbar puts the switch back to the state in the inputs.
void OgpImageFaceOverlay::onHighlightSwitched(bool on) {
  if (on == in_.issueMarkHighlight || !in_.issueMarkToggle) {
    refreshToolbar();
    return;
  }
  // The answer can come after the overlay is gone, so the handlers hold a guarded pointer and
  // check it. A failure is handled like a refusal.
  QPointer<OgpImageFaceOverlay> self(this);
  whenFinished(
      this, in_.issueMarkToggle(on),
      [self](bool) {
        // A refusal shows the old state again.
        if (self) self->refreshToolbar();
      },
      [self](std::exception_ptr) {
        if (self) self->refreshToolbar();
      });
}

void OgpImageFaceOverlay::setCompareHold(bool held) {
  if (in_.onCompareChange) in_.onCompareChange(held);
  // This flag feeds the toolbar's button. The photo itself switches on the comparing input, which
  // paintContent reads.
  compare_held_ = held;
  refreshToolbar();
}

void OgpImageFaceOverlay::fitToViewport() { viewport_->fitToViewport(); }

void OgpImageFaceOverlay::tapFace(const OgpFaceModel& face) {
  if (!in_.faceTap) return;
  // The anchor is the square's top-right corner on screen.
  const std::optional<QRectF> square = faceSquareInViewport(face);
  QPoint anchor;
  if (square && viewport_->width() > 0) {
    anchor = viewport_->mapToGlobal(square->topRight().toPoint());
  } else {
    // Without a usable screen position the anchor is the same corner in content coordinates.
    const QRectF local = ogpCalculateFaceRect(face, QRectF(QPointF(0, 0), previewContentSize()), in_.logicalSize);
    anchor = local.topRight().toPoint();
  }
  in_.faceTap(face, anchor);
}

void OgpImageFaceOverlay::openFaceMenuFor(const OgpFaceModel& face, QPoint globalPos) {
  QList<MenuEntry> entries;
  // The menu stays open while new inputs may arrive, so its entries hold copies of the callbacks
  // and of the face instead of reaching into in_.
  const auto restore = in_.restoreFace;
  const auto remove = in_.deleteFace;
  if (in_.replacedFaceIds.contains(face.id) && restore) {
    entries << MenuEntry::item(QStringLiteral("还原"), [restore, face] { restore(face); });
  }
  if (remove) entries << MenuEntry::item(QStringLiteral("删除"), [remove, face] { remove(face); });
  // With neither action available no empty menu pops up.
  if (entries.isEmpty()) return;
  if (face_menu_) face_menu_->close();
  QMenu* menu = buildMenuFlyout(entries, this);
  menu->setObjectName(QStringLiteral("ogpFaceMenu"));
  // popup() returns at once, so the menu cannot be deleted here; it deletes itself when closed.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  face_menu_ = menu;
  menu->popup(globalPos);
}

// Returning false lets the viewport handle the event as well, which keeps panning and zooming
// working. A right press on a face is the one event consumed.
bool OgpImageFaceOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == photo_area_ && event->type() == QEvent::Resize) {
    layoutPhotoArea();
    return false;
  }
  if (watched != viewport_) return false;
  switch (event->type()) {
    case QEvent::MouseMove: {
      const auto* m = static_cast<QMouseEvent*>(event);
      // During a drag the hovered face stays as it was.
      if (m->buttons() != Qt::NoButton) break;
      const std::optional<OgpFaceModel> face = faceAt(m->position());
      const std::optional<qint64> id = face ? std::optional<qint64>(face->id) : std::nullopt;
      if (id != hovered_) {
        hovered_ = id;
        viewport_->update();
      }
      // In an edit tool the cursor is not touched here, so the one set for panning stays in place.
      if (!editMode()) {
        if (id) {
          viewport_->setCursor(Qt::PointingHandCursor);
        } else {
          viewport_->unsetCursor();
        }
      }
      break;
    }
    case QEvent::Leave:
      if (hovered_) {
        hovered_.reset();
        viewport_->update();
      }
      break;
    case QEvent::MouseButtonPress: {
      const auto* m = static_cast<QMouseEvent*>(event);
      if (m->button() == Qt::LeftButton) press_at_ = m->position();
      if (m->button() == Qt::RightButton) {
        if (const std::optional<OgpFaceModel> face = faceAt(m->position())) {
          openFaceMenuFor(*face, m->globalPosition().toPoint());
          return true;
        }
      }
      break;
    }
    case QEvent::MouseButtonRelease: {
      const auto* m = static_cast<QMouseEvent*>(event);
      if (m->button() != Qt::LeftButton || !press_at_) break;
      // The press position is consumed whether or not a click results, so a later release cannot
      // be paired with it.
      const QPointF start = *std::exchange(press_at_, std::nullopt);
      // A press that moved is a pan, not a click.
      if ((m->position() - start).manhattanLength() > 4) break;
      if (const std::optional<OgpFaceModel> face = faceAt(m->position())) tapFace(*face);
      break;
    }
    default:
      break;
  }
  return false;
}

}  // namespace zv::ogp

#include "moc_ogp_image_face_overlay.cpp"
