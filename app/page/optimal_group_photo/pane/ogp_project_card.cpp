/*
 * Builds and paints the cards of the project grid. A project card settles in its constructor
 * whether its cover is a placeholder and what the badge says, then passes both, with the cover
 * files, to a body widget. The body makes its picture slots at once, but asks them to load only
 * when the cover is painted. The create card has no body of its own here and paints its plus sign
 * and label directly.
 */
#include "page/optimal_group_photo/pane/ogp_project_card.h"

#include "constants/theme.h"
#include "page/component/controls/cached_photo_slot.h"
#include "page/component/face_cluster/person_glyph.h"
#include "page/component/project_pane/project_card_cover_paint.h"
#include "page/component/project_pane/painted_project_card_body.h"

#include <QPainter>

namespace zv::ogp {

namespace {

// The share of the card's height below the cover: at a height of 195 the cover gets 133 and the
// text 62.
constexpr double kInfoShare = 62.0 / 195.0;
constexpr int kCoverCells = 6;
constexpr int kOgpCoverDecodeWidth = 132;

class OgpCardBody : public PaintedProjectCardBody {
 public:
  OgpCardBody(QSize size, const OgpProject& project, const QList<std::optional<QString>>& cells, bool placeholder,
              QString overflow)
      : PaintedProjectCardBody(size, {project.name, project.imageCount,
                                      project.isClustered ? project.clusterCount : project.personCount,
                                      project.createdAt}),
        clustered_(project.isClustered),
        placeholder_(placeholder),
        overflow_(std::move(overflow)) {
    // A cell without a file still adds a null slot, so that slot i stays the picture of cell i.
    // Files past the sixth get no slot.
    for (int i = 0; i < cells.size() && i < kCoverCells; ++i) {
      if (!cells[i] || cells[i]->isEmpty()) {
        slots_ << nullptr;
        continue;
      }
      slots_ << projectCardCoverSlot(this, QStringLiteral("ogpcover"), *cells[i], kOgpCoverDecodeWidth);
    }
  }

 protected:
  double coverHeight() const override { return height() - height() * kInfoShare; }
  void paintCover(QPainter& p, const QRectF& area) override {
    const double k = scale();
    p.fillRect(area, theme::white(0.05));
    if (placeholder_) {
      paintPhotoGlyph(p, area.center(), 50 * k, theme::white(0.1));
      return;
    }
    // The largest square that fits three columns with two 1 px gaps and two rows with one. For an
    // area of 200 by 133 both limits give 66, and the row fills the width with left at 0; in a
    // wider area the row is centred.
    const double s = std::min((area.width() - 2) / 3, (area.height() - 1) / 2);
    const double left = (area.width() - (3 * s + 2)) / 2;
    for (int i = 0; i < kCoverCells; ++i) {
      const QRectF cell(left + (i % 3) * (s + 1), (i / 3) * (s + 1), s, s);
      p.fillRect(cell, theme::white(0.1));
      // The list may hold fewer than six slots; value() then gives null and the cell keeps its
      // plain fill.
      CachedPhotoSlot* slot = slots_.value(i);
      if (slot) {
        // Called on each paint, before ready() is asked. Until the picture is there, a clustered
        // project's cell shows the person glyph and a photo cell stays plain.
        slot->load();
        if (slot->ready()) {
          paintFadingCoverPhoto(p, *slot, cell);
        } else if (clustered_) {
          paintPersonGlyph(p, cell.adjusted(s / 4, s / 4, -s / 4, -s / 4), theme::white(0.3));
        }
      }
      // Comes after the picture, since the dark veil and the number must lie on top of it.
      if (i == kCoverCells - 1 && !overflow_.isEmpty()) {
        p.fillRect(cell, QColor(0, 0, 0, 115));
        p.setPen(Qt::white);
        p.setFont(theme::font(15 * k, 600));
        p.drawText(cell, Qt::AlignCenter, overflow_);
      }
    }
  }

 private:
  bool clustered_;
  bool placeholder_;
  QString overflow_;
  QList<CachedPhotoSlot*> slots_;
};

}  // namespace

// The sixth cell still shows its own picture, so it is not part of the number: 6 gives no text, 7
// gives "+1", 15 gives "+9".
QString ogpCoverOverflowText(qint64 count) {
  return count > kCoverCells ? QStringLiteral("+%1").arg(count - kCoverCells) : QString();
}

OgpCreateProjectCard::OgpCreateProjectCard(QSize size, std::function<void()> onCreate, QWidget* parent)
    : ProjectCreateCard(QStringLiteral("ogpCreateProjectCard"), size, 4, std::move(onCreate), parent) {}

void OgpCreateProjectCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double k = width() / 200.0;
  p.setPen(Qt::NoPen);
  p.setBrush(theme::white(underMouse() ? 0.1 : 0.05));
  p.drawRoundedRect(QRectF(rect()), 4, 4);
  // The plus sign sits above the middle to leave room for the label. On a card of 200 by 195 its
  // centre is at y 85.5 and the label starts at 107.5.
  const QPointF c = QRectF(rect()).center() - QPointF(0, 12 * k);
  p.setPen(QPen(theme::white(0.8), 2));
  p.drawLine(c - QPointF(12 * k, 0), c + QPointF(12 * k, 0));
  p.drawLine(c - QPointF(0, 12 * k), c + QPointF(0, 12 * k));
  p.setPen(Qt::white);
  p.setFont(theme::font(14 * k));
  p.drawText(QRectF(0, c.y() + 22 * k, width(), 24 * k), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("创建项目"));
}

OgpProjectCard::OgpProjectCard(QSize size, OgpProject project, const OgpCardCover& cover, ProjectCardActions actions,
                               QWidget* parent)
    : ProjectCard(QStringLiteral("ogpProjectCard"), size, parent), project_(std::move(project)) {
  setCursor(Qt::PointingHandCursor);
  const bool clustered = project_.isClustered;
  // The project counts at least one photo (or cluster), yet the list has not brought its covers. A
  // project counting none does not wait; its empty cell list leads to the placeholder below.
  const bool waiting = (clustered ? project_.clusterCount : project_.imageCount) >= 1 && !cover.loaded;
  placeholder_ = waiting || cover.cells.isEmpty();
  // Without cells there is nothing to put the badge on, so a placeholder card keeps the text
  // empty.
  if (!placeholder_) overflow_ = ogpCoverOverflowText(clustered ? project_.clusterCount : project_.imageCount);
  auto* body = new OgpCardBody(size, project_, cover.cells, placeholder_, overflow_);
  // Asked over the window: a rebuild of the grid may take the card away.
  QList<MenuEntry> menu = projectCardMenu(parent ? parent->window() : nullptr, project_.name, actions);
  setBody(body, actions.open, menu);
}

}  // namespace zv::ogp

#include "moc_ogp_project_card.cpp"
