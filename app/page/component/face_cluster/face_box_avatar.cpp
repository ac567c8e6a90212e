/*
 * Paints a face avatar and keeps its request up to date. A new face, or a photo size that arrives
 * later, goes through requestPicture, which hands picture_ a key and a cut function; paintEvent
 * then loads and draws the result. Both ask decodePlan whether there is enough to cut from, and
 * without a plan the person glyph is painted.
 */
#include "page/component/face_cluster/face_box_avatar.h"

#include "page/component/controls/cached_photo_slot.h"
#include "page/component/face_cluster/face_avatar_cut.h"
#include "page/component/face_cluster/person_glyph.h"
#include "service/native/engine_call.h"
#include "utils/future_chain.h"

#include <QPainter>
#include <QPainterPath>

namespace zv {

namespace {


std::optional<QPointF> point(std::optional<double> x, std::optional<double> y) {
  if (!x || !y) return std::nullopt;
  return QPointF(*x, *y);
}

QString pathOf(const fc::FaceModel& face) { return face.image ? face.image->path : QString(); }

}  // namespace

PhotoSizeResolver enginePhotoSizeResolver() {
  return [](const QString& path) {
    return engineCall<EngineOp::image_utils_get_image_dimensions>(path.toStdString())
        .then([](const bridge::ImageDimensions& d) { return QSize(int(d.width), int(d.height)); });
  };
}

AvatarFace avatarFaceOf(const fc::FaceModel& f) {
  AvatarFace a;
  a.box = QRectF(f.x, f.y, f.width, f.height);
  // The order matters: the framing reads the points by index, eyes at 0 and 1, nose at 2, mouth
  // corners at 3 and 4.
  a.points = {point(f.leftEyeX, f.leftEyeY), point(f.rightEyeX, f.rightEyeY), point(f.noseX, f.noseY),
              point(f.leftMouthX, f.leftMouthY), point(f.rightMouthX, f.rightMouthY)};
  return a;
}

FaceBoxAvatarWidget::FaceBoxAvatarWidget(fc::FaceModel face, double size, int minDecodeWidth,
                                         std::optional<double> radius, PhotoSizeResolver resolver, QWidget* parent)
    : QWidget(parent),
      face_(std::move(face)),
      size_(size),
      min_decode_width_(minDecodeWidth),
      radius_(radius),
      resolver_(std::move(resolver)),
      picture_(new CachedPhotoSlot(this)) {
  setObjectName(QStringLiteral("fcFaceBoxAvatar"));
  setFixedSize(QSizeF(size, size).toSize());
  resolveDimsIfNeeded();
  requestPicture();
}

bool FaceBoxAvatarWidget::decodeFailed() const { return picture_->failed(); }
bool FaceBoxAvatarWidget::pictureReady() const { return picture_->ready(); }

void FaceBoxAvatarWidget::requestPicture() {
  if (!decodePlan()) {
    // Emptied, so that a former face's picture does not stay in the slot.
    picture_->reset();
    return;
  }
  FaceAvatarCut request;
  request.path = pathOf(face_);
  request.face = avatarFaceOf(face_);
  request.photoSize = photoSize();
  request.displaySize = size_;
  request.minDecodeWidth = min_decode_width_;
  request.devicePixelRatio = devicePixelRatioF();
  // The request is captured by value because the cut runs on a worker while face_ may change.
  picture_->setSource(faceAvatarKey(request), [request] { return cutFaceAvatar(request); });
}

void FaceBoxAvatarWidget::setFace(const fc::FaceModel& face) {
  // Compared before face_ is overwritten. The same id and path keep the resolved size, but the
  // picture is requested again below, since the box or the key points may differ.
  const bool other = face.id != face_.id || pathOf(face) != pathOf(face_);
  face_ = face;
  if (other) {
    resolved_.reset();
    ++generation_;
    resolveDimsIfNeeded();
  }
  requestPicture();
  update();
}

std::optional<QSize> FaceBoxAvatarWidget::photoSize() const {
  if (!face_.image) return std::nullopt;
  int w = face_.image->width.value_or(0);
  int h = face_.image->height.value_or(0);
  // Width and height are filled in separately, so a record with only one of them keeps it.
  if (w <= 0 && resolved_) w = resolved_->width();
  if (h <= 0 && resolved_) h = resolved_->height();
  if (w <= 0 || h <= 0) return std::nullopt;
  return QSize(w, h);
}

void FaceBoxAvatarWidget::resolveDimsIfNeeded() {
  const QString path = pathOf(face_);
  if (path.isEmpty() || !resolver_) return;
  if (face_.image->width.value_or(0) > 0 && face_.image->height.value_or(0) > 0) return;
  ++size_queries_;
  QFuture<QSize> query;
  // Catches a resolver that throws at once; a failure inside the future goes to the empty handler
  // below.
  try {
    query = resolver_(path);
  } catch (const std::exception&) {
    return;  // no engine: the placeholder stays
  }
  // Copied at the time of the query: setFace raises the member for another face, so a late answer
  // no longer matches it.
  const quint64 generation = generation_;
  whenFinished(
      this, query,
      [this, generation](const QSize& size) {
        if (generation != generation_ || size.width() <= 0 || size.height() <= 0) return;
        resolved_ = size;
        requestPicture();
        update();
      },
      [](std::exception_ptr) {});
}

std::optional<AvatarDecodePlan> FaceBoxAvatarWidget::decodePlan() const {
  const std::optional<QSize> photo = photoSize();
  if (pathOf(face_).isEmpty() || !photo || face_.width <= 0 || face_.height <= 0) return std::nullopt;
  const CropSquare crop = computeIdPhotoCropSquareLogical(avatarFaceOf(face_), photo->width(), photo->height());
  return planAvatarDecode(crop, *photo, size_, min_decode_width_, devicePixelRatioF());
}

void FaceBoxAvatarWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box = rect();
  const double r = radius_.value_or(size_);
  QPainterPath clip;
  // Capped at half the side: with no radius, a side of 80 gives 40 and so a circle, while a radius
  // of 6 stays 6.
  clip.addRoundedRect(box, std::min(r, size_ / 2), std::min(r, size_ / 2));
  p.setClipPath(clip);
  p.fillRect(box, QColor(255, 255, 255, 26));
  const std::optional<AvatarDecodePlan> plan = decodePlan();
  if (!plan) {
    paintPersonGlyph(p, box, QColor(255, 255, 255, 77));
    return;
  }
  // Loading starts from painting, so an avatar that is not painted is not cut.
  picture_->load();
  if (picture_->failed()) {
    // An error mark of 40 % of the side.
    const double s = size_ * 0.4;
    const QRectF mark(box.center() - QPointF(s / 2, s / 2), QSizeF(s, s));
    p.setPen(QPen(QColor(255, 0, 0, 128), std::max(1.5, s / 10)));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(mark);
    p.drawLine(mark.center() - QPointF(0, s * 0.25), mark.center() + QPointF(0, s * 0.08));
    p.drawPoint(mark.center() + QPointF(0, s * 0.25));
    return;
  }
  if (!picture_->ready()) return;  // the faint square until the cut arrives
  p.setOpacity(picture_->opacity());
  p.drawImage(box, picture_->image());
}

}  // namespace zv

#include "moc_face_box_avatar.cpp"
