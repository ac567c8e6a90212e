/*
 * Builds a project card: a cover of up to three photos above a strip with the name, creation date
 * and phase, plus a menu. The card's constructor picks a placeholder or a PpCoverArea depending on
 * the covers it is given. The area takes its rectangles from ppCoverCells on every resize and sets
 * up and loads its photos while painting, so a file is first asked for when its cell is drawn. In
 * the area, files_, slots_ and rects_ go by the same index.
 */
#include "page/pick_photo/pane/pp_project_card.h"

#include <QPainter>
#include <QPainterPath>

#include "constants/theme.h"
#include "page/component/controls/cached_photo_slot.h"
#include "page/component/project_pane/project_card_cover_placeholder.h"
#include "page/pick_photo/widgets/pp_pick_phase_badge.h"
#include "service/photo_cache/photo_decode.h"
#include "utils/small/date_format_util.h"

namespace zv {

namespace {

constexpr int kPpCoverDecodeWidth = 660;

// All parts scale with size except the stroke, which never goes below 1.5: size 20 gives 20/22,
// about 0.9, and is raised to 1.5, while size 50 gives about 2.3.
void paintPpPhotoGlyph(QPainter& p, const QPointF& centre, double size, const QColor& color) {
  const QRectF icon(centre.x() - size / 2, centre.y() - size * 0.4, size, size * 0.8);
  p.setPen(QPen(color, qMax(1.5, size / 22)));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(icon, size / 10, size / 10);
  p.drawEllipse(QPointF(icon.left() + size * 0.28, icon.top() + size * 0.25), size * 0.09, size * 0.09);
  QPolygonF hill;
  hill << QPointF(icon.left() + size * 0.1, icon.bottom() - size * 0.1)
       << QPointF(icon.left() + size * 0.42, icon.top() + size * 0.4)
       << QPointF(icon.left() + size * 0.6, icon.top() + size * 0.55)
       << QPointF(icon.left() + size * 0.72, icon.top() + size * 0.45)
       << QPointF(icon.right() - size * 0.1, icon.bottom() - size * 0.1);
  p.drawPolyline(hill);
}

// "共 N 张" over a darkened cell.
class PpCoverCountVeil : public QWidget {
 public:
  PpCoverCountVeil(qint64 count, QWidget* parent) : QWidget(parent), count_(count) {
    setObjectName(QStringLiteral("ppCoverCount"));
    // The veil lies over a photo, so mouse events have to pass through it to reach the card.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  QString text() const { return QStringLiteral("共") + QString::number(count_) + QStringLiteral("张"); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), theme::black(0.5));
    p.setPen(theme::white(0.8));
    p.setFont(theme::font(12));
    p.drawText(rect(), Qt::AlignCenter, text());
  }

 private:
  qint64 count_;
};

// The cover area: the cells laid by ppCoverCells, each photo decoded on a
// worker at 660 pixels wide and fading in.
class PpCoverArea : public QWidget {
 public:
  PpCoverArea(const QList<PpImage>& images, qint64 imageCount, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ppProjectCover"));
    for (int i = 0; i < qMin<int>(3, int(images.size())); ++i) {
      // The retouched file is shown where there is one, otherwise the photo's own path.
      files_ << images[i].retouchedPath.value_or(images[i].path);
      slots_ << new CachedPhotoSlot(this);
    }
    // Needs three cells and more than three photos in the project. The number is the project's
    // total, not the photos left out: with 4 photos it reads "共4张", with 3 there is no veil.
    if (images.size() >= 3 && imageCount > 3) veil_ = new PpCoverCountVeil(imageCount, this);
  }
  int cellCount() const { return int(slots_.size()); }

 protected:
  void resizeEvent(QResizeEvent*) override {
    rects_ = ppCoverCells(int(slots_.size()), width(), height());
    // The third cell is the lower right one, and the veil has to follow it at each resize.
    if (veil_ && rects_.size() == 3) veil_->setGeometry(rects_[2]);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), theme::white(0.05));
    for (int i = 0; i < slots_.size() && i < rects_.size(); ++i) {
      const QRect cell = rects_[i];
      const QString file = files_[i];
      // The height follows the cell's shape: a cell of 200 by 150 gives 660 * 150 / 200 = 495.
      // Multiplying first keeps the integer division exact enough, and the two lower limits cover
      // cells without width or height.
      const QSize decode(kPpCoverDecodeWidth, std::max(1, kPpCoverDecodeWidth * cell.height() / std::max(1, cell.width())));
      // The decoded size is part of the name, so the same file in a cell of another shape counts
      // as another source. The decoder captures copies because it runs on a worker.
      slots_[i]->setSource(file + QStringLiteral("#ppcover%1x%2").arg(decode.width()).arg(decode.height()),
                           [file, decode] { return decodeUprightFor(file, decode, Qt::KeepAspectRatioByExpanding); });
      slots_[i]->load();
      if (slots_[i]->failed()) {
        p.fillRect(cell, theme::white(0.10));
        paintPpPhotoGlyph(p, QRectF(cell).center(), 20, theme::white(0.30));
        continue;
      }
      const QImage& image = slots_[i]->image();
      // No picture yet and no failure: the cell shows just the area's background.
      if (image.isNull()) continue;
      // The photo fills the cell and the excess is clipped evenly. An image of 660 by 440 in a
      // cell of 200 by 200 becomes 300 by 200 and loses 50 at the left and right.
      const QSizeF shown = QSizeF(image.size()).scaled(cell.size(), Qt::KeepAspectRatioByExpanding);
      const QRectF target(QRectF(cell).center().x() - shown.width() / 2, QRectF(cell).center().y() - shown.height() / 2,
                          shown.width(), shown.height());
      // Saved and restored for each photo, so its clip and opacity don't carry over to the next
      // cell.
      p.save();
      p.setClipRect(cell);
      p.setOpacity(slots_[i]->opacity());
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.drawImage(target, image);
      p.restore();
    }
  }

 private:
  QStringList files_;
  QList<CachedPhotoSlot*> slots_;
  QList<QRect> rects_;
  PpCoverCountVeil* veil_ = nullptr;
};

}  // namespace

// Lays the cells with a gap of one pixel. For 301 by 201 and three cells, usable is 300 and d is
// 100: the left cell is 200 wide and full height, and two squares of 100 start at x 201, y 0 and
// 101. With an even height one row stays free under the lower square. Counts above three get the
// same three cells.
QList<QRect> ppCoverCells(int count, int width, int height) {
  if (count <= 0) return {};
  if (count == 1) return {QRect(0, 0, width, height)};
  const int usable = width - 1;
  if (count == 2) {
    const int left = usable / 2;
    return {QRect(0, 0, left, height), QRect(left + 1, 0, usable - left, height)};
  }
  const int d = (height - 1) / 2;
  const int left = usable - d;
  return {QRect(0, 0, left, height), QRect(left + 1, 0, d, d), QRect(left + 1, d + 1, d, d)};
}

PpCreateProjectCard::PpCreateProjectCard(std::function<void()> onCreate, QWidget* parent)
    : ProjectCreateCard(QStringLiteral("ppCreateProjectCard"), kPpCardSize, 4, std::move(onCreate), parent) {}

PpProjectCard::PpProjectCard(PpProject project, std::optional<QList<PpImage>> covers, PpProjectCardActions actions,
                             QWidget* parent)
    : ProjectCard(QStringLiteral("ppProjectCard"), kPpCardSize, parent), project_(std::move(project)) {
  auto* body = new ProjectCardBody;
  // Missing covers mean the photos were not read, an empty list that there are none; both end in
  // the placeholder.
  const bool notRead = project_.imageCount >= 1 && !covers;
  if (notRead || !covers || covers->isEmpty()) {
    auto* placeholder = new ProjectCardCoverPlaceholder(
        0.05, [](QPainter& p, const QRectF& area) { paintPpPhotoGlyph(p, area.center(), 50, theme::white(0.10)); },
        body);
    placeholder->setObjectName(QStringLiteral("ppCoverPlaceholder"));
    body->addCover(placeholder, 1);
  } else {
    auto* area = new PpCoverArea(*covers, project_.imageCount, body);
    cover_cells_ = area->cellCount();
    body->addCover(area, 1);
  }

  body->addStrip({kPpCardStripHeight, QMargins(10, 10, 10, 10), 3}, project_.name, QStringLiteral("ppProjectName"),
                 kPpCardSize.width());
  // Taken after addStrip, since the date label and the phase badge need the strip as their parent.
  QWidget* strip = body->strip();
  body->addDetailRow(8, {projectCardDetailLabel(QStringLiteral("创建于 ") + DateFormatUtil::format(project_.createdAt),
                                                QStringLiteral("ppProjectDate"), 11, strip),
                         new PpPickPhaseBadge(project_.pickPhase, strip)});

  // An entry appears only when its callback was given. Marking as completed also needs the project
  // to be in the picked phase.
  if (actions.settings) menu_ << MenuEntry::item(QStringLiteral("项目设置"), actions.settings);
  if (project_.pickPhase == kPpPhasePicked && actions.markCompleted) {
    menu_ << MenuEntry::item(QStringLiteral("标记为已完成"), actions.markCompleted);
  }
  menu_ << projectCardMenu(this, project_.name, actions.card);
  // Comes last, as it is given the finished menu; entries added to menu_ belong above this call.
  setBody(body, actions.card.open, menu_);
}

}  // namespace zv

#include "moc_pp_project_card.cpp"
