/*
 * Draws square avatars from image files and arranges up to nine of them in a grid. An avatar
 * leaves the drawing to a child image widget and paints the placeholder itself only when there is
 * no path or loading failed. The grid creates its avatars once, at a size taken from the given
 * width; resizing moves and crops them but doesn't scale them.
 */
#include "page/component/face_cluster/cover_avatar_image.h"

#include "page/component/controls/fade_in_image_widget.h"
#include "page/component/face_cluster/person_glyph.h"

#include <QPainter>
#include <QPainterPath>

namespace zv {

namespace {

const QColor kFaint(255, 255, 255, 20);


}  // namespace

CoverAvatarImage::CoverAvatarImage(const QString& path, double size, double cornerRadius, QWidget* parent)
    : QWidget(parent), radius_(cornerRadius) {
  setFixedSize(QSizeF(size, size).toSize());
  // Leaves image_ null, which the other methods take as "show the placeholder".
  if (path.isEmpty()) return;
  FadeInImageConfig config;
  config.file = path;
  config.cacheWidth = int(size * 2);
  config.fit = Qt::KeepAspectRatioByExpanding;
  image_ = new FadeInImageWidget(config, this);
  image_->setGeometry(rect());
}

bool CoverAvatarImage::showsPlaceholder() const { return !image_ || image_->failed(); }

bool CoverAvatarImage::fadedIn() const { return image_ && !image_->image().isNull() && image_->opacity() >= 1; }

void CoverAvatarImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (image_ && !image_->failed()) return;  // the image paints itself
  // Failure is noticed while painting: the failed child is hidden so that it can't cover the
  // placeholder drawn below.
  if (image_) image_->hide();
  QPainterPath clip;
  clip.addRoundedRect(rect(), radius_, radius_);
  p.setClipPath(clip);
  p.fillRect(rect(), kFaint);
  paintPersonGlyph(p, rect(), QColor(255, 255, 255, 90));
}

ProjectCardFaceAvatarGrid::ProjectCardFaceAvatarGrid(const QList<std::optional<QString>>& paths, double width,
                                                     QWidget* parent)
    : QWidget(parent) {
  // Three columns with two gaps of 1 px: a width of 302 gives 100 each.
  const double side = (width - 2) / 3;
  for (int k = 0; k < 9; ++k) {
    const bool present = k < paths.size() && paths[k].has_value();
    // Each avatar lies in a holder of the cell's size, which clips it.
    cells_ << (present ? new CoverAvatarImage(*paths[k], side, 0, new QWidget(this)) : nullptr);
  }
}

void ProjectCardFaceAvatarGrid::resizeEvent(QResizeEvent*) {
  const double cw = (width() - 2) / 3.0;
  const double ch = (height() - 2) / 3.0;
  for (int k = 0; k < 9; ++k) {
    if (!cells_[k]) continue;
    // Row-major: k = 5 is column 2, row 1, so with cells 100 wide it starts at x = 202.
    const QRectF cell((k % 3) * (cw + 1), (k / 3) * (ch + 1), cw, ch);
    cells_[k]->parentWidget()->setGeometry(cell.toRect());
    // The offset is negative when the avatar exceeds the cell: 100 px in a cell 80 high gives y =
    // -10, cropping top and bottom equally.
    cells_[k]->move(QPointF((cell.width() - cells_[k]->width()) / 2.0, (cell.height() - cells_[k]->height()) / 2.0).toPoint());
  }
}

void ProjectCardFaceAvatarGrid::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const double cw = (width() - 2) / 3.0;
  const double ch = (height() - 2) / 3.0;
  for (int k = 0; k < 9; ++k) {
    // Only empty cells are filled here; the gaps stay unpainted.
    if (!cells_[k]) p.fillRect(QRectF((k % 3) * (cw + 1), (k / 3) * (ch + 1), cw, ch), kFaint);
  }
}

}  // namespace zv

#include "moc_cover_avatar_image.cpp"
