/*
 * Shows one photo as a small clickable tile: a child widget draws the picture, and the tile itself
 * handles clicks, hovering and the frame. The picture ignores the mouse so that clicks reach the
 * tile, and it leaves a margin because a child is painted over its parent. The remove button
 * exists only when a remove action was given, so each use of it checks for null first.
 */
#include "page/portrait_matting/pm_photo_thumb.h"

#include "constants/theme.h"
#include "page/component/controls/fade_in_image_widget.h"
#include "page/component/controls/unreadable_tile_paint.h"
#include "page/portrait_retouch/view/pr_photo_image.h"
#include "utils/import_path_filter.h"

#include <QEvent>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace zv {

namespace {

// A photo no decoder reads in full: dimmed, "无法加载" and why.
class PmUnreadableTile : public QWidget {
 public:
  explicit PmUnreadableTile(const QString& why) : why_(why) {
    setObjectName(QStringLiteral("pmUnreadablePhoto"));
    setAccessibleName(why);
    // The tile covers the picture, so it too must let clicks through to the thumbnail, or an
    // unreadable photo could not be selected.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintUnreadableTile(p, rect(), why_);
  }

 private:
  QString why_;
};

// Camera raw files take the retouching page's image widget; other files take the fading one, which
// refuses cut files and puts the unreadable tile in place on failure.
QWidget* pmThumbImage(const QString& path, QWidget* parent) {
  if (isCameraRawPath(path)) return makePrPhotoImage(path, 400, Qt::KeepAspectRatioByExpanding, parent);
  FadeInImageConfig config;
  config.file = path;
  config.cacheWidth = 400;
  config.fit = Qt::KeepAspectRatioByExpanding;
  config.refuseCutFile = true;
  config.errorBuilder = [](const QString& why) { return new PmUnreadableTile(why); };
  return new FadeInImageWidget(config, parent);
}

}  // namespace

PmPhotoThumb::PmPhotoThumb(const QString& path, std::function<void()> onSelect, std::function<void()> onRemove,
                           QWidget* parent)
    : QWidget(parent), on_select_(std::move(onSelect)) {
  setFixedSize(80, 80);
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  setToolTip(QFileInfo(path).fileName());
  QWidget* image = pmThumbImage(path, this);
  // Null when the picture is some other kind of widget; unreadableReason() then stays empty.
  image_ = qobject_cast<FadeInImageWidget*>(image);
  image->setAttribute(Qt::WA_TransparentForMouseEvents);
  image->setGeometry(2, 2, 76, 76);
  // Set-up that every thumbnail needs must stand above this return.
  if (!onRemove) return;
  remove_ = new QPushButton(QStringLiteral("✕"), this);
  remove_->setObjectName(QStringLiteral("pmThumbRemove"));
  remove_->setFixedSize(24, 22);
  remove_->move(80 - 24 - 5, 5);
  remove_->hide();
  connect(remove_, &QPushButton::clicked, this, [onRemove = std::move(onRemove)] { onRemove(); });
}

QString PmPhotoThumb::unreadableReason() const { return image_ && image_->failed() ? image_->failure() : QString(); }

void PmPhotoThumb::setCurrent(bool current) {
  current_ = current;
  update();
}

void PmPhotoThumb::setRemovable(bool removable) {
  removable_ = removable;
  // Checking the pointer makes a change take effect at once under a resting mouse, without waiting
  // for the next hover event.
  if (remove_) remove_->setVisible(removable_ && underMouse());
}

bool PmPhotoThumb::event(QEvent* e) {
  if (remove_ && e->type() == QEvent::HoverEnter) remove_->setVisible(removable_);
  if (remove_ && e->type() == QEvent::HoverLeave) remove_->hide();
  return QWidget::event(e);
}

void PmPhotoThumb::mouseReleaseEvent(QMouseEvent* e) {
  // A release outside the tile does not select, so a press can be abandoned by dragging away.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) on_select_();
}

void PmPhotoThumb::paintEvent(QPaintEvent*) {
  if (!current_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(theme::kAccentGreen, 2));
  p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
}

}  // namespace zv

#include "moc_pm_photo_thumb.cpp"
