/*
 * Shows the committed retouch strokes as one picture and paints the stroke in progress into a
 * second one above it. Mouse positions become content points, points become dabs, and
 * renderPendingDabs draws the new dabs into the live layer; on release commitStroke passes the
 * stroke to the host's commit action and keeps its picture on screen. setInputs takes the host's
 * new state and, when strokes or rasters differ, has a worker thread render the committed picture.
 * Renders and brush stamps are requested under rising numbers, so a result that lands after a
 * newer request is dropped.
 */
#include "page/optimal_group_photo/retouch/ogp_clone_stamp_overlay.h"

#include <QDebug>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

#include "service/optimal_group_photo/ogp_clone_stroke_geometry.h"
#include "utils/worker_result_context.h"

namespace zv::ogp {

// The stroke picture and the cursor are separate layers so that hovering
// repaints the cursor's small area only, never re-rendering strokes. Each
// paints in content coordinates; the strokes stay on the photo.
class OgpCloneStampLayer : public QWidget {
 public:
  enum class Kind { strokes, cursor };

  OgpCloneStampLayer(OgpCloneStampOverlay* owner, Kind kind) : QWidget(owner), owner_(owner), kind_(kind) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto& t = owner_->transform();
    if (!t) return;
    QPainter p(this);
    // Set before the translate and scale, so the clip is in viewport pixels. Only the strokes are
    // cut at the photo's edge; the brush circle may reach past it.
    if (kind_ == Kind::strokes) p.setClipRect(t->contentRectInViewport() & QRectF(rect()));
    // Translate first, then scale, gives viewport = content * scale + offset: with offset (10, 20)
    // and scale 2, content point (5, 5) lands at (20, 30).
    p.translate(t->offset);
    p.scale(t->scale, t->scale);
    if (kind_ == Kind::cursor) {
      owner_->paintCursor(p);
      return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    owner_->paintStrokes(p);
  }

 private:
  // Not owned: the overlay is this widget's parent and deletes it.
  OgpCloneStampOverlay* owner_;
  Kind kind_;
};

namespace {

constexpr qint64 kCloneLiveBlurIntervalMs = 33;

// Compares the identity of the shared pixel data, not the pixels, so it is cheap, but an equal
// picture loaded a second time counts as a change.
bool cloneOverlaySameRaster(const QImage& a, const QImage& b) { return a.cacheKey() == b.cacheKey() || (a.isNull() && b.isNull()); }

bool cloneOverlaySameRasters(const OgpStrokeRasters& a, const OgpStrokeRasters& b) {
  return cloneOverlaySameRaster(a.intermediate, b.intermediate) && cloneOverlaySameRaster(a.blurSource, b.blurSource) &&
         cloneOverlaySameRaster(a.unedited, b.unedited);
}

int cloneOverlayStrokeKind(OgpRetouchTool tool) {
  if (tool == OgpRetouchTool::eraser) return 1;
  if (tool == OgpRetouchTool::blur) return 2;
  return 0;
}

// Falls back to 1 without a usable transform, so the cursor code can divide by the result.
double cloneOverlayScale(const std::optional<ZoomableViewportTransform>& t) {
  return t && t->scale > 0 ? t->scale : 1.0;
}

}  // namespace

QString ogpCloneSourceHint() {
#ifdef Q_OS_WIN
  return QStringLiteral("按住 Alt 点击设置取样点");
#else
  return QStringLiteral("按住 Ctrl 点击设置取样点");
#endif
}

OgpCloneStampOverlay::OgpCloneStampOverlay(OgpCloneStampActions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)), latest_rebuild_(std::make_shared<std::atomic<int>>(0)) {
  // Without tracking, moves would arrive only while a button is held and the brush circle would
  // not follow a hovering mouse.
  setMouseTracking(true);
  // Later siblings stack higher: strokes at the bottom, then the cursor, then the hint.
  stroke_layer_ = new OgpCloneStampLayer(this, OgpCloneStampLayer::Kind::strokes);
  cursor_layer_ = new OgpCloneStampLayer(this, OgpCloneStampLayer::Kind::cursor);
  hint_ = new QLabel(this);
  hint_->setAttribute(Qt::WA_TransparentForMouseEvents);
  hint_->setAlignment(Qt::AlignCenter);
  hint_->setStyleSheet(QStringLiteral(
      "QLabel { color: white; font-size: 15px; background: rgba(0,0,0,179); border-radius: 8px; padding: 6px 14px; }"));
  hint_->hide();
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
  // Starts out finished, because commitStroke reads a finished future as "no new picture is on its
  // way".
  committed_ready_ = QtFuture::makeReadyFuture();
  clock_.start();
}

OgpCloneStampOverlay::~OgpCloneStampOverlay() {
  // Rebuild numbers start at 1, so -1 matches none of them and a render still running sees itself
  // as outdated. The counter is shared with the workers and stays valid after the overlay is gone.
  latest_rebuild_->store(-1);
  stamps_.dispose();
}

void OgpCloneStampOverlay::setTransform(std::optional<ZoomableViewportTransform> transform) {
  const bool scaleChanged = cloneOverlayScale(transform) != cloneOverlayScale(transform_);
  transform_ = std::move(transform);
  if (top_layer_)
    if (auto* tool = dynamic_cast<OgpViewportToolLayer*>(top_layer_.data())) tool->setTransform(transform_);
  stroke_layer_->update();
  if (scaleChanged) ++cursor_tick_;
  // The whole cursor layer is repainted below, so the old region, measured under the previous
  // transform, need not be kept for the next tickCursor.
  cursor_painted_ = {};
  cursor_layer_->update();
}

bool OgpCloneStampOverlay::takesPointer() const {
  return in_.tool == OgpRetouchTool::cloneStamp || in_.tool == OgpRetouchTool::eraser || in_.tool == OgpRetouchTool::blur;
}

void OgpCloneStampOverlay::paintShownContent(QPainter& painter) const { paintStrokes(painter); }

void OgpCloneStampOverlay::setShownContentChanged(std::function<void()> changed) { shown_changed_ = std::move(changed); }

void OgpCloneStampOverlay::setTopLayer(QWidget* layer) {
  if (top_layer_ == layer) return;
  // The former layer is released, not deleted, and only if nobody has given it another parent
  // meanwhile.
  if (top_layer_ && top_layer_->parent() == this) top_layer_->setParent(nullptr);
  top_layer_ = layer;
  if (layer) {
    layer->setParent(this);
    layer->setGeometry(rect());
    layer->show();
    layer->raise();
    if (auto* tool = dynamic_cast<OgpViewportToolLayer*>(layer)) tool->setTransform(transform_);
  }
  // In Qt this attribute also keeps mouse events from a widget's children, so it has to be off
  // while a top layer is set, even if no brush is enabled.
  setAttribute(Qt::WA_TransparentForMouseEvents, !in_.enabled && !top_layer_);
}

// All comparisons with the old inputs are made before in_ is replaced; the steps after that read
// the new values only. Cancelling comes first among them, so a disabled brush leaves no live
// stroke behind.
void OgpCloneStampOverlay::setInputs(OgpCloneStampInputs next) {
  const bool picturesChanged = next.strokes != in_.strokes || !cloneOverlaySameRasters(next.rasters, in_.rasters) ||
                               next.W != in_.W || next.H != in_.H;
  // A null live stamp counts as changed, so every call asks again until one has landed.
  const bool stampChanged = next.brushRadius != in_.brushRadius || next.hardness != in_.hardness || live_stamp_.isNull();
  const bool cursorChanged = next.source != in_.source || next.brushRadius != in_.brushRadius ||
                             next.hardness != in_.hardness || next.enabled != in_.enabled;
  const QList<OgpCloneStampStroke> before = in_.strokes;
  const bool sameSources = cloneOverlaySameRasters(next.rasters, in_.rasters) && next.W == in_.W && next.H == in_.H;
  in_ = std::move(next);
  if (!in_.enabled && live_points_) cancelStroke();
  setAttribute(Qt::WA_TransparentForMouseEvents, !in_.enabled && !top_layer_);
  if (picturesChanged) {
    // An eraser stroke just committed is drawn onto the picture as it is,
    // instead of rendering every stroke again.
    const bool appended = expected_eraser_seq_ && sameSources && in_.strokes.size() == before.size() + 1 &&
                          in_.strokes.last().commitSeq == *expected_eraser_seq_ &&
                          std::equal(before.begin(), before.end(), in_.strokes.begin()) &&
                          (!committed_.isNull() || before.isEmpty());
    if (appended)
      appendEraserStroke(in_.strokes.last());
    else
      rebuildCommitted();
    // Cleared on both paths, so one commit can lead to at most one append.
    expected_eraser_seq_.reset();
  }
  if (stampChanged) loadLiveStamp();
  if (cursorChanged) tickCursor();
  updateHint();
}

// The stroke layer repaints itself; the callback tells whoever else shows this content through
// paintShownContent.
void OgpCloneStampOverlay::committedChanged() {
  stroke_layer_->update();
  if (shown_changed_) shown_changed_();
}

void OgpCloneStampOverlay::rebuildCommitted() {
  // Raised before the early return too, so a render that is still running cannot bring old strokes
  // back after the picture was emptied.
  const int number = ++rebuild_number_;
  latest_rebuild_->store(number);
  if (in_.rasters.intermediate.isNull() || in_.strokes.isEmpty() || in_.W <= 0 || in_.H <= 0) {
    committed_ = {};
    handed_over_ = {};
    committed_ready_ = QtFuture::makeReadyFuture();
    committedChanged();
    return;
  }
  QFuture<QImage> rendering =
      QtConcurrent::run([strokes = in_.strokes, rasters = in_.rasters, stamps = stamps_, W = in_.W, H = in_.H,
                         latest = latest_rebuild_, number]() mutable {
        return ogpRenderCommittedStrokes(strokes, rasters, stamps, W, H,
                                         [&latest, number] { return latest->load() != number; });
      });
  // The stored future is that of the continuation, not of the render, so it finishes only after
  // the picture has been put in place.
  committed_ready_ = rendering.then(workerResultContext(), [self = QPointer(this), number](const QImage& picture) {
    // A null picture leaves both the earlier committed picture and the handed-over stroke on
    // screen.
    if (!self || number != self->rebuild_number_ || picture.isNull()) return;
    self->committed_ = picture;
    self->handed_over_ = {};
    ++self->committed_builds_;
    self->committedChanged();
  });
}

void OgpCloneStampOverlay::appendEraserStroke(const OgpCloneStampStroke& stroke) {
  const int number = ++rebuild_number_;
  latest_rebuild_->store(number);
  // Without its rasters the stroke cannot be drawn yet. When they arrive, setInputs sees them
  // differ and runs a full rebuild over all strokes, this one included.
  if (in_.rasters.intermediate.isNull() || in_.rasters.unedited.isNull()) {
    handed_over_ = {};
    committed_ready_ = QtFuture::makeReadyFuture();
    committedChanged();
    return;
  }
  QFuture<QImage> painting = QtConcurrent::run(
      [base = committed_, stroke, rasters = in_.rasters, stamps = stamps_, W = in_.W, H = in_.H]() mutable {
        // Shares pixels with committed_ until the painter opens on it; QPainter then detaches the
        // copy, so the picture on screen is not changed from the worker.
        QImage out = base;
        if (out.isNull()) {
          out = QImage(W, H, QImage::Format_ARGB32_Premultiplied);
          // A new QImage holds undefined pixels, so it has to be cleared before anything is
          // painted over it.
          out.fill(Qt::transparent);
        }
        QPainter p(&out);
        ogpPaintRetouchStroke(p, stroke, rasters.intermediate, rasters.blur(), &rasters.unedited,
                              stamps.getNow(stroke.brushRadius, stroke.hardness), W, H);
        p.end();
        return out;
      });
  committed_ready_ = painting.then(workerResultContext(), [self = QPointer(this), number](const QImage& picture) {
    if (!self || number != self->rebuild_number_) return;
    // committed_builds_ is left alone here; it counts full rebuilds only.
    self->committed_ = picture;
    self->handed_over_ = {};
    self->committedChanged();
  });
}

// The previous stamp stays in use until the new one lands. A finished future is handled within
// this call, so an available stamp causes no delay; otherwise the continuation does the same work
// later.
void OgpCloneStampOverlay::loadLiveStamp() {
  const int request = ++live_stamp_request_;
  QFuture<QImage> stamp = stamps_.get(in_.brushRadius, in_.hardness);
  auto land = [self = QPointer(this), request](const QImage& image) {
    if (!self || request != self->live_stamp_request_ || image.cacheKey() == self->live_stamp_.cacheKey()) return;
    self->live_stamp_ = image;
    // Dabs made while there was no stamp are still counted as not rendered, so this call catches
    // up with them.
    if (self->live_points_) self->renderPendingDabs();
  };
  if (stamp.isFinished()) {
    land(stamp.result());
    return;
  }
  stamp.then(workerResultContext(), land);
}

QPointF OgpCloneStampOverlay::toContent(QPointF viewportPoint) const {
  return transform_ ? transform_->toContent(viewportPoint) : viewportPoint;
}

QPointF OgpCloneStampOverlay::clampToContent(QPointF p) const {
  // With W = 800 and H = 600, point (830, -5) becomes (800, 0). The inner max keeps the upper
  // bound from falling below 0, which std::clamp does not allow.
  return QPointF(std::clamp(p.x(), 0.0, double(std::max(0, in_.W))), std::clamp(p.y(), 0.0, double(std::max(0, in_.H))));
}

void OgpCloneStampOverlay::mousePressEvent(QMouseEvent* event) {
  // buttons() must be the left button alone, so a press while another button is held starts
  // nothing and goes on to the parent.
  if (!in_.enabled || !transform_ || event->button() != Qt::LeftButton || event->buttons() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  event->accept();
  const QPointF at = clampToContent(toContent(event->position()));
  // Most Linux window managers take Alt+click for moving the window, so
  // Ctrl+click, as the Linux photo editors have it, sets the source too.
  if (in_.tool == OgpRetouchTool::cloneStamp && (event->modifiers() & (Qt::AltModifier | Qt::ControlModifier))) {
    // No live stroke begins here, so the release that follows is ignored by mouseReleaseEvent.
    if (actions_.setSource) actions_.setSource(at);
    return;
  }
  if (in_.tool == OgpRetouchTool::cloneStamp && !in_.source) return;
  startLive(at);
}

void OgpCloneStampOverlay::startLive(QPointF point) {
  live_points_ = QList<QPointF>{point};
  live_dabs_ = {point};
  live_rendered_dabs_ = 0;
  cursor_ = point;
  // 0 means that no blur move has been rendered yet, which lets the first one through without
  // waiting.
  last_blur_repaint_ms_ = 0;
  if (live_layer_.size() != QSize(in_.W, in_.H)) live_layer_ = QImage(in_.W, in_.H, QImage::Format_ARGB32_Premultiplied);
  live_layer_.fill(Qt::transparent);
  handed_over_ = {};
  renderPendingDabs();
  tickCursor();
}

void OgpCloneStampOverlay::mouseMoveEvent(QMouseEvent* event) {
  if (!in_.enabled || !transform_) {
    event->ignore();
    return;
  }
  const QPointF p = toContent(event->position());
  const bool inside = p.x() >= 0 && p.y() >= 0 && p.x() <= in_.W && p.y() <= in_.H;
  // The cursor disappears outside the photo, while the stroke goes on with clamped points along
  // its edge.
  cursor_ = inside ? std::optional<QPointF>(p) : std::nullopt;
  tickCursor();
  if (!live_points_) return;
  live_points_->append(clampToContent(p));
  // The centres are computed anew from the whole path. live_rendered_dabs_ is an index into this
  // list, so earlier dabs have to keep their places as points are added.
  live_dabs_ = cloneStrokeDabCenters(*live_points_, in_.brushRadius);
  if (in_.tool == OgpRetouchTool::blur) {
    // The added 1 keeps the time from being 0, the value that marks "not rendered yet".
    const qint64 now = clock_.elapsed() + 1;
    // After a render at 100 ms, a move at 120 returns here and one at 133 renders. Skipped dabs
    // stay pending until the next render or commitStroke picks them up.
    if (last_blur_repaint_ms_ != 0 && now - last_blur_repaint_ms_ < kCloneLiveBlurIntervalMs) return;
    last_blur_repaint_ms_ = now;
  }
  renderPendingDabs();
}

// Returns without counting the dabs while the stamp or the layer is missing, so they are not lost
// and a later call draws them.
void OgpCloneStampOverlay::renderPendingDabs() {
  if (!live_points_ || live_stamp_.isNull() || live_layer_.isNull()) return;
  if (live_rendered_dabs_ >= live_dabs_.size()) return;
  const double r = in_.brushRadius;
  const QList<QPointF> fresh = live_dabs_.mid(live_rendered_dabs_);
  live_rendered_dabs_ = int(live_dabs_.size());
  const QRect dirty = ogpStrokeBounds(fresh, r, in_.W, in_.H);
  if (dirty.isEmpty()) return;
  // Every dab reaching the changed area is drawn again there, so overlaps
  // combine as they do in the committed picture.
  QList<QPointF> near;
  // With r = 10 and a changed area from x = 90 to 110, the reach is 80 to 120: a dab at 85 extends
  // to 95 and is redrawn, one at 75 ends at 85 and is left out.
  const QRectF reach = QRectF(dirty).adjusted(-r, -r, r, r);
  for (const QPointF& d : live_dabs_)
    if (reach.contains(d)) near.append(d);
  // Source (50, 50) and first point (200, 80) give (150, 30). The crosshair uses the same
  // difference, so with the brush at (210, 90) it stands at (60, 60).
  const QPointF offset = in_.source ? live_points_->first() - *in_.source : QPointF();
  QPainter lp(&live_layer_);
  lp.setClipRect(dirty);
  // Source mode replaces pixels; with SourceOver a transparent fill would change nothing and the
  // old dabs would be blended twice.
  lp.setCompositionMode(QPainter::CompositionMode_Source);
  lp.fillRect(dirty, Qt::transparent);
  lp.setCompositionMode(QPainter::CompositionMode_SourceOver);
  const QList<OgpEraserProtectionRegion> regions =
      in_.tool == OgpRetouchTool::eraser ? in_.protectionRegions : QList<OgpEraserProtectionRegion>{};
  const bool canPaint = in_.tool == OgpRetouchTool::blur ? !in_.rasters.blur().isNull()
                        : in_.tool == OgpRetouchTool::eraser ? !in_.rasters.unedited.isNull()
                                                             : in_.source.has_value();
  if (canPaint && !in_.rasters.intermediate.isNull())
    ogpPaintToolDabs(lp, cloneOverlayStrokeKind(in_.tool), in_.rasters, committed_.isNull() ? nullptr : &committed_, near,
                     offset, live_stamp_, regions, in_.W, in_.H, r, in_.opacity, dirty);
  lp.end();
  if (transform_) {
    // The changed area is in content pixels and has to be mapped for update(). One extra pixel on
    // each side covers rounding and the smooth scaling at the edge.
    const QRectF shown(transform_->toViewport(dirty.topLeft()), QSizeF(dirty.size()) * transform_->scale);
    stroke_layer_->update(shown.toAlignedRect().adjusted(-1, -1, 1, 1));
  } else {
    stroke_layer_->update();
  }
}

void OgpCloneStampOverlay::mouseReleaseEvent(QMouseEvent* event) {
  if (!live_points_) {
    event->ignore();
    return;
  }
  event->accept();
  commitStroke();
}

void OgpCloneStampOverlay::commitStroke() {
  const QList<QPointF> points = live_points_.value_or(QList<QPointF>{});
  const std::optional<QPointF> source = in_.source;
  // A press without a move holds a single point and is dropped, so a plain click commits nothing.
  if (points.isEmpty() || (in_.tool == OgpRetouchTool::cloneStamp && !source) || points.size() < 2) {
    dropLive();
    tickCursor();
    return;
  }
  // The last points arrived under the blur's repaint limit: show them all.
  renderPendingDabs();
  OgpCloneStampStroke stroke;
  // Stored flat as x, y pairs: (10, 20), (30, 40) becomes 10, 20, 30, 40.
  for (const QPointF& p : points) stroke.points << float(p.x()) << float(p.y());
  stroke.brushRadius = in_.brushRadius;
  if (in_.tool == OgpRetouchTool::cloneStamp) {
    stroke.sourceX = source->x();
    stroke.sourceY = source->y();
  }
  stroke.opacity = in_.opacity;
  stroke.hardness = in_.hardness;
  stroke.kind = cloneOverlayStrokeKind(in_.tool);
  stroke.commitSeq = in_.nextCommitSeq;
  if (in_.tool == OgpRetouchTool::eraser) {
    // Kept with the stroke, so the file, the bake and the export cut them out too.
    stroke.protectionRegions = ogpCopyEraserProtectionRegions(in_.protectionRegions);
    // Has to be set before the commit action runs, since that may bring the new stroke list to
    // setInputs at once.
    expected_eraser_seq_ = stroke.commitSeq;
  }
  // Taken before live_points_ is reset, so paintStrokes changes from the live picture to this one
  // without a gap.
  handed_over_ = live_layer_;
  live_points_.reset();
  live_dabs_.clear();
  tickCursor();
  if (!actions_.commit) {
    handed_over_ = {};
    expected_eraser_seq_.reset();
    stroke_layer_->update();
    return;
  }
  QFuture<void> committing = actions_.commit(stroke);
  committing
      .then(workerResultContext(),
            [self = QPointer(this)] {
              if (!self) return;
              // No new picture is on its way (nothing changed): let go of the live one.
              if (self->committed_ready_.isFinished()) self->handed_over_ = {};
              // If setInputs has not used the number by now, the next change of strokes goes
              // through a full rebuild.
              self->expected_eraser_seq_.reset();
              self->stroke_layer_->update();
            })
      .onFailed(workerResultContext(), [self = QPointer(this)] {
        qWarning() << "ogp clone stamp: the stroke could not be committed";
        if (!self) return;
        self->expected_eraser_seq_.reset();
        // The committed picture will not receive this stroke, so its preview is removed as well.
        self->handed_over_ = {};
        self->stroke_layer_->update();
      });
}

// Leaves handed_over_ alone: that picture belongs to an earlier stroke already passed to the host.
void OgpCloneStampOverlay::dropLive() {
  const bool had = live_points_.has_value();
  live_points_.reset();
  live_dabs_.clear();
  live_rendered_dabs_ = 0;
  if (!live_layer_.isNull()) live_layer_.fill(Qt::transparent);
  if (had) stroke_layer_->update();
}

void OgpCloneStampOverlay::cancelStroke() {
  if (!live_points_) return;
  dropLive();
  tickCursor();
}

void OgpCloneStampOverlay::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (!cursor_) return;
  cursor_.reset();
  tickCursor();
}

void OgpCloneStampOverlay::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // The release may not arrive once the widget is hidden, which would leave the stroke open.
  cancelStroke();
}

void OgpCloneStampOverlay::wheelEvent(QWheelEvent* event) {
  if (actions_.wheel) {
    actions_.wheel(event);
    return;
  }
  event->ignore();
}

void OgpCloneStampOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  stroke_layer_->setGeometry(rect());
  cursor_layer_->setGeometry(rect());
  if (top_layer_) top_layer_->setGeometry(rect());
  updateHint();
}

// The brush circle and the crosshair apart: one box around both would
// repaint everything between the source and the brush.
QRegion OgpCloneStampOverlay::cursorRegionInViewport() const {
  // Sizes here have to match those in paintCursor, or parts of the cursor would be left behind. At
  // scale 2 a radius of 16 gives a box of 64 viewport pixels, 70 with the margin of 3 on each
  // side.
  if (!transform_ || !in_.enabled) return {};
  const double s = cloneOverlayScale(transform_);
  QRegion out;
  const auto add = [&](QPointF centre, double half) {
    const QRectF shown(transform_->toViewport(centre - QPointF(half, half)), QSizeF(2 * half, 2 * half) * s);
    out += shown.adjusted(-3, -3, 3, 3).toAlignedRect();
  };
  if (cursor_) add(*cursor_, std::clamp(in_.brushRadius, 0.5, 100000.0));
  if (in_.source) {
    QPointF spot = *in_.source;
    if (live_points_ && !live_points_->isEmpty() && cursor_) spot = *cursor_ + (*in_.source - live_points_->first());
    // The arm aims at 7 viewport pixels: 14 content pixels at scale 0.5. At scale 2 the 3.5 is
    // raised to 4, which shows as 8.
    add(spot, std::clamp(7 / s, 4.0, 80.0));
  }
  return out;
}

void OgpCloneStampOverlay::tickCursor() {
  ++cursor_tick_;
  const QRegion now = cursorRegionInViewport();
  // The old region is included to erase the cursor from where it was last drawn.
  const QRegion dirty = now + cursor_painted_;
  cursor_painted_ = now;
  if (!dirty.isEmpty()) cursor_layer_->update(dirty);
}

void OgpCloneStampOverlay::updateHint() {
  const QString text = hintText();
  if (text.isEmpty()) {
    hint_->hide();
    return;
  }
  hint_->setText(text);
  hint_->adjustSize();
  // Needs the size set by adjustSize. In an 800 by 600 widget a hint of 200 by 30 goes to (300,
  // 542).
  hint_->move((width() - hint_->width()) / 2, height() - 28 - hint_->height());
  hint_->show();
  hint_->raise();
  // Raising the hint would otherwise put it above the top layer.
  if (top_layer_) top_layer_->raise();
}

QString OgpCloneStampOverlay::hintText() const {
  if (!in_.enabled) return {};
  if (in_.tool == OgpRetouchTool::eraser && in_.rasters.unedited.isNull())
    return QStringLiteral("沿接缝轻涂，露出底图");
  if (in_.tool == OgpRetouchTool::blur && in_.rasters.blur().isNull()) return QStringLiteral("中间图加载中…");
  if (in_.tool == OgpRetouchTool::cloneStamp && !in_.source) return ogpCloneSourceHint();
  return {};
}

// Draws in content coordinates, so the painter must already carry the transform. The live stroke
// and the handed-over one are alternatives; only one lies over the committed picture.
void OgpCloneStampOverlay::paintStrokes(QPainter& painter) const {
  if (!committed_.isNull()) painter.drawImage(QPointF(0, 0), committed_);
  if (live_points_ && !live_layer_.isNull())
    painter.drawImage(QPointF(0, 0), live_layer_);
  else if (!handed_over_.isNull())
    painter.drawImage(QPointF(0, 0), handed_over_);
}

void OgpCloneStampOverlay::paintCursor(QPainter& painter) const {
  if (!in_.enabled) return;
  const double s = cloneOverlayScale(transform_);
  // The painter is scaled, so 1 / s comes out as one viewport pixel: 4 content pixels at scale
  // 0.25. Above scale 2 the lower limit makes the line thicker.
  const double hairline = std::clamp(1 / s, 0.5, 80.0);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setBrush(Qt::NoBrush);
  const QColor shade(0, 0, 0, 204);
  auto twice = [&](auto draw) {
    painter.setPen(QPen(shade, hairline));
    draw();
    painter.setPen(QPen(Qt::white, hairline));
    draw();
  };
  if (in_.source) {
    QPointF spot = *in_.source;
    if (live_points_ && !live_points_->isEmpty() && cursor_) spot = *cursor_ + (*in_.source - live_points_->first());
    if (spot.x() >= 0 && spot.y() >= 0 && spot.x() <= in_.W && spot.y() <= in_.H) {
      const double arm = std::clamp(7 / s, 4.0, 80.0);
      twice([&] {
        painter.drawLine(spot - QPointF(arm, 0), spot + QPointF(arm, 0));
        painter.drawLine(spot - QPointF(0, arm), spot + QPointF(0, arm));
      });
    }
  }
  if (!cursor_ || cursor_->x() < 0 || cursor_->y() < 0 || cursor_->x() > in_.W || cursor_->y() > in_.H) return;
  const double r = std::clamp(in_.brushRadius, 0.5, 100000.0);
  const double core = r * std::clamp(in_.hardness, 0.0, 1.0);
  // The inner circle marks the hard core, 8 for radius 16 and hardness 0.5. It is left out when it
  // would nearly meet the outer circle or be no larger than the line width.
  if (in_.hardness < 0.99 && core > hairline) {
    painter.setPen(QPen(QColor(255, 255, 255, 135), hairline));
    painter.drawEllipse(*cursor_, core, core);
  }
  twice([&] { painter.drawEllipse(*cursor_, r, r); });
}

}  // namespace zv::ogp

#include "moc_ogp_clone_stamp_overlay.cpp"
