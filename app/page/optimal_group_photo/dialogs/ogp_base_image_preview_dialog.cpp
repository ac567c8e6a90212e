/*
 * Opens a dimmed full-photo preview as a dialog route and hands that route back to the caller. The
 * builder passed to showMyDialog sizes a box from the window, then stacks a header with file name
 * and close cross above a body holding the viewport. The body requests the decoded photo through
 * its slot and fills the viewport when the slot reports arrival, so the dialog can be on screen
 * before the picture is.
 */
#include "page/optimal_group_photo/dialogs/ogp_base_image_preview_dialog.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>

#include "constants/theme.h"
#include "page/component/common/framed_dialog_route.h"
#include "page/component/controls/cached_photo_slot.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/viewport/zoomable_viewport.h"
#include "service/photo_cache/photo_decode.h"

namespace zv::ogp {

namespace {

class BasePreviewCloseButton : public QPushButton {
 public:
  explicit BasePreviewCloseButton(QWidget* parent) : QPushButton(parent) {
    setObjectName(QStringLiteral("ogpBasePreviewClose"));
    setFixedSize(38, 38);
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
  }

 protected:
  // The base paintEvent is not called, so the cross is the whole look of the button: no frame,
  // background or text.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::white(underMouse() ? 1.0 : 0.7), 1.6));
    // Centring on QRectF gives (19, 19) for the 38 px button, where QRect::center() would round to
    // (18, 18); the strokes then span 13 to 25 on both axes.
    const QPointF c = QRectF(rect()).center();
    p.drawLine(c + QPointF(-6, -6), c + QPointF(6, 6));
    p.drawLine(c + QPointF(6, -6), c + QPointF(-6, 6));
  }
};

// The route centres its content by its size hint: the box's is its fixed size.
class BasePreviewBox : public QWidget {
 public:
  explicit BasePreviewBox(QSize size) { setFixedSize(size); }
  QSize sizeHint() const override { return size(); }
};

// The photo in its viewport once decoded in full.
class BasePreviewBody : public QWidget {
 public:
  BasePreviewBody(const QString& path, QWidget* parent) : QWidget(parent), slot_(new CachedPhotoSlot(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    viewport_ = new ZoomableViewport(this);
    viewport_->setObjectName(QStringLiteral("ogpBasePreviewViewport"));
    column->addWidget(viewport_);
    // Connected before the request below, so an arrival signalled during that call is not missed.
    // A null image leaves the viewport as it is.
    QObject::connect(slot_, &CachedPhotoSlot::arrived, this, [this, path] {
      if (!slot_->image().isNull()) viewport_->setImage(slot_->image(), path);
    });
    // The prefix keeps this full-size decode under a key of its own. The lambda holds its own copy
    // of the path because it can run after the constructor has returned.
    slot_->request(QStringLiteral("ogpbasefull|") + path,
                   [path] { return decodeUprightAt(path, uprightPhotoSize(path)); });
  }

 private:
  CachedPhotoSlot* slot_;
  ZoomableViewport* viewport_ = nullptr;
};

}  // namespace

QString ogpBasePreviewFileName(const OgpImageModel& image) {
  const QString from = image.sourcePath && !image.sourcePath->isEmpty() ? *image.sourcePath : image.path;
  // Splitting at both separators makes "D:\shoot/IMG_1.jpg" give "IMG_1.jpg" on every platform. A
  // path ending in a separator gives an empty name.
  const QStringList parts = from.split(QRegularExpression(QStringLiteral("[/\\\\]")));
  return parts.isEmpty() ? from : parts.last();
}

DialogRoute* showOgpBaseImagePreviewDialog(QWidget* context, const OgpImageModel& image) {
  if (!context) return nullptr;
  DialogRoute* opened = nullptr;
  DialogOptions options;
  options.barrierColor = QColor(0, 0, 0, qRound(0.82 * 255));
  options.barrierDismissible = true;
  const QSize screen = context->window()->size();
  // opened and image are captured by reference, so the builder must run before showMyDialog
  // returns; screen is copied.
  showMyDialog(
      context,
      [&opened, &image, screen](DialogRoute* route) -> QWidget* {
        opened = route;
        // Leaves 36 px free on each side: a 1280 px wide window gives 1208. The upper bound is
        // raised to at least 120 because std::clamp needs low <= high; a window 100 px wide still
        // gets a 120 px box.
        auto* box = new BasePreviewBox(QSize(std::clamp(screen.width() - 72, 120, std::max(120, screen.width())),
                                             std::clamp(screen.height() - 72, 120, std::max(120, screen.height()))));
        box->setObjectName(QStringLiteral("ogpBasePreviewBox"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        auto* header = new QWidget;
        header->setFixedHeight(40);
        auto* name = new QLabel(ogpBasePreviewFileName(image), header);
        name->setObjectName(QStringLiteral("ogpBasePreviewName"));
        name->setAlignment(Qt::AlignCenter);
        name->setWordWrap(true);
        name->setFont(theme::font(13));
        name->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
        // The fixed size already applies here, before any layout pass, so box->width() can be
        // used. Equal 44 px margins keep the name centred and clear of the 38 px close button: a
        // 1208 px box gives a 1120 px label.
        name->setGeometry(44, 0, box->width() - 88, 40);
        auto* close = new BasePreviewCloseButton(header);
        close->move(box->width() - 38, 0);
        QObject::connect(close, &QPushButton::clicked, box, routeCloser(route));
        column->addWidget(header);
        column->addWidget(new BasePreviewBody(image.path, box), 1);
        return box;
      },
      options);
  return opened;
}

}  // namespace zv::ogp
