#include "page/face_cluster/pane/fc_project_card.h"

#include "constants/theme.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/component/face_cluster/cover_avatar_image.h"
#include "utils/small/date_format_util.h"

#include <QImageReader>
#include <QLabel>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPainter>
#include <QPainterPath>

namespace zv::fc {

namespace {

// The footer's share of the card's height.
constexpr double kFooterShare = 62.0 / 260.0;
constexpr int kMosaicPhotos = 9;

QImage thumbnail(const QString& path, int edge) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  const QSize full = reader.size();
  if (full.isValid()) reader.setScaledSize(full.scaled(edge, edge, Qt::KeepAspectRatioByExpanding));
  return reader.read();
}

void drawCovered(QPainter& p, const QImage& image, const QRectF& target) {
  if (image.isNull()) return;
  const QSizeF fitted = QSizeF(image.size()).scaled(target.size(), Qt::KeepAspectRatioByExpanding);
  const QRectF source((fitted.width() - target.width()) / 2 * image.width() / fitted.width(),
                      (fitted.height() - target.height()) / 2 * image.height() / fitted.height(),
                      target.width() * image.width() / fitted.width(), target.height() * image.height() / fitted.height());
  p.drawImage(target, image, source);
}

}  // namespace

FcCreateProjectCard::FcCreateProjectCard(QSize size, std::function<void()> onCreate, QWidget* parent)
    : QWidget(parent), on_create_(std::move(onCreate)) {
  setObjectName(QStringLiteral("fcCreateProjectCard"));
  setFixedSize(size);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
}

void FcCreateProjectCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  p.setPen(QPen(theme::white(underMouse() ? 0.5 : 0.25), 1.5, Qt::DashLine));
  p.setBrush(theme::white(underMouse() ? 0.08 : 0.03));
  p.drawRoundedRect(box, 8, 8);
  const QPointF c = box.center();
  p.setPen(QPen(theme::white(0.7), 2));
  p.drawLine(c - QPointF(14, 0), c + QPointF(14, 0));
  p.drawLine(c - QPointF(0, 14), c + QPointF(0, 14));
}

void FcCreateProjectCard::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && on_create_) on_create_();
}

FcProjectCard::FcProjectCard(QSize size, Project project, const FcProjectCardCover& cover, Actions actions,
                             QWidget* parent)
    : QWidget(parent), project_(std::move(project)), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("fcProjectCard"));
  setFixedSize(size);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  const int coverHeight = qRound(size.height() * (1 - kFooterShare));
  bool hasAvatar = false;
  for (const auto& path : cover.avatarPaths) hasAvatar = hasAvatar || path.has_value();
  if (project_.isClustered && hasAvatar) {
    auto* grid = new ProjectCardFaceAvatarGrid(cover.avatarPaths, size.width(), this);
    grid->setGeometry(0, 0, size.width(), coverHeight);
  } else {
    for (int i = 0; i < cover.photoPaths.size() && i < kMosaicPhotos; ++i) photos_ << thumbnail(cover.photoPaths[i], size.width() / 3);
  }
  if (project_.isClustered) {
    auto* badge = new QLabel(QStringLiteral("已分片"), this);
    badge->setObjectName(QStringLiteral("fcClusteredBadge"));
    badge->setFont(theme::font(11, 500));
    badge->setStyleSheet(QStringLiteral("color:black;background:#00E64B;border-radius:4px;padding:2px 5px;"));
    badge->adjustSize();
    badge->move(size.width() - 10 - badge->width(), coverHeight - 10 - badge->height());
    badge->raise();
  }
}

void FcProjectCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = rect();
  const double coverHeight = qRound(box.height() * (1 - kFooterShare));
  QPainterPath clip;
  clip.addRoundedRect(box, 4, 4);
  p.setClipPath(clip);
  p.fillRect(box, underMouse() ? QColor(0x33, 0x33, 0x36) : theme::kCardBackground);
  const QRectF coverBox(0, 0, box.width(), coverHeight);
  if (!photos_.isEmpty()) {
    // The first photos in a 3 × 3 mosaic.
    const double w = coverBox.width() / 3, h = coverBox.height() / 3;
    for (int i = 0; i < photos_.size(); ++i) drawCovered(p, photos_[i], QRectF((i % 3) * w, (i / 3) * h, w - 1, h - 1));
  } else if (findChild<ProjectCardFaceAvatarGrid*>() == nullptr) {
    // No cover material (yet): a person glyph on a faint fill.
    p.fillRect(coverBox, theme::white(0.04));
    const QPointF c = coverBox.center();
    p.setPen(QPen(theme::white(0.25), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(c.x() - 14, c.y() - 30, 28, 28));
    p.drawArc(QRectF(c.x() - 26, c.y() + 2, 52, 44), 0, 180 * 16);
  }
  p.setClipping(false);
  const QRectF footer(10, coverHeight + 8, box.width() - 20, box.height() - coverHeight - 16);
  p.setPen(Qt::white);
  p.setFont(theme::font(14, 500));
  p.drawText(QRectF(footer.left(), footer.top(), footer.width(), 20), Qt::AlignLeft | Qt::AlignVCenter,
             p.fontMetrics().elidedText(project_.name, Qt::ElideRight, int(footer.width())));
  // Counts and age at half opacity: a photo glyph, a person glyph.
  const QColor dim = theme::white(0.5);
  const double row = footer.top() + 30;
  p.setPen(QPen(dim, 1.2));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(footer.left(), row + 2, 13, 11), 2, 2);
  p.setFont(theme::font(12));
  const QString images = QString::number(project_.imageCount);
  p.drawText(QRectF(footer.left() + 18, row, 40, 16), Qt::AlignLeft | Qt::AlignVCenter, images);
  const double personX = footer.left() + 18 + p.fontMetrics().horizontalAdvance(images) + 15;
  p.drawEllipse(QRectF(personX + 3, row + 1, 6, 6));
  p.drawArc(QRectF(personX, row + 8, 12, 10), 0, 180 * 16);
  p.drawText(QRectF(personX + 17, row, 40, 16), Qt::AlignLeft | Qt::AlignVCenter, QString::number(project_.personCount));
  p.setFont(theme::font(10));
  p.drawText(QRectF(footer.left(), row, footer.width(), 16), Qt::AlignRight | Qt::AlignVCenter,
             DateFormatUtil::format(project_.createdAt));
}

void FcProjectCard::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && actions_.open) actions_.open();
}

void FcProjectCard::contextMenuEvent(QContextMenuEvent* event) { openMenu(event->globalPos()); }

QMenu* FcProjectCard::openMenu(const QPoint& globalPos) {
  // The grid rebuilds its cards whenever the list changes; the menu belongs
  // to the window so that it outlives this card.
  auto* menu = new QMenu(window());
  menu->setObjectName(QStringLiteral("fcProjectCardMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  auto rename = actions_.rename;
  auto remove = actions_.remove;
  const QString name = project_.name;
  QPointer<QWidget> context(window());
  menu->addAction(QStringLiteral("重命名"), menu, [rename] {
    if (rename) rename();
  });
  menu->addAction(QStringLiteral("删除"), menu, [context, remove, name] {
    if (!context) return;
    ConfirmDialogOptions options;
    options.content = QStringLiteral("确定要删除项目\"%1\"吗？").arg(name);
    showConfirmDialog(context, [remove] {
      if (remove) remove();
    }, QStringLiteral("确认删除吗？"), options);
  });
  menu->popup(globalPos);
  return menu;
}

}  // namespace zv::fc
