/*
 * Draws the two kinds of card in the project grid. The project card first decides between
 * placeholder, photos and avatars, then builds a body that paints the first two itself, while
 * avatars come from a child grid laid over the preview. Badge and menu are added last, and the
 * finished body goes to the base class. The create card paints itself alone.
 */
#include "page/face_cluster/pane/fc_project_card.h"

#include "constants/theme.h"
#include "page/component/project_pane/project_card_cover_paint.h"
#include "page/component/project_pane/painted_project_card_body.h"
#include "page/component/controls/cached_photo_slot.h"
#include "page/component/face_cluster/cover_avatar_image.h"
#include "page/component/face_cluster/person_glyph.h"

#include <QLabel>
#include <QPainter>

namespace zv::fc {

namespace {

// The footer's share of the card's height.
constexpr double kFooterShare = 62.0 / 260.0;
constexpr int kMosaicPhotos = 9;

// The card's preview and info area; the avatar grid and the badge sit on it.
class FcProjectCardBody : public PaintedProjectCardBody {
 public:
  FcProjectCardBody(QSize size, const Project& project, const QList<QString>& photos)
      : PaintedProjectCardBody(size, {project.name, project.imageCount, project.personCount, project.createdAt}),
        photos_given_(!photos.isEmpty()) {
    // Decoded on a worker once the card is painted, and faded in.
    for (int i = 0; i < photos.size() && i < kMosaicPhotos; ++i) {
      photos_ << projectCardCoverSlot(this, QStringLiteral("cover"), photos[i], kDecodeWidth);
    }
  }
  // At the nominal height of 260 the footer takes 62 and the preview keeps 198. The avatar grid
  // and the badge are placed by this value too, so they follow the painted cover.
  int previewHeight() const { return height() - qRound(height() * kFooterShare); }

 protected:
  double coverHeight() const override { return previewHeight(); }
  void paintCover(QPainter& p, const QRectF& area) override {
    if (photos_given_) {
      p.fillRect(area, theme::white(0.05));
      // Three cells and two gaps of 1 fill the width: 200 gives cells of 66 that start at 0, 67
      // and 134.
      const double cw = (area.width() - 2) / 3, ch = (area.height() - 2) / 3;
      for (int i = 0; i < 9; ++i) {
        const QRectF cell((i % 3) * (cw + 1), (i / 3) * (ch + 1), cw, ch);
        p.fillRect(cell, theme::white(0.1));
        // Cells beyond the last photo keep their plain fill, so four photos still show a full grid
        // with five blank cells.
        if (i >= photos_.size()) continue;
        CachedPhotoSlot* photo = photos_[i];
        photo->load();
        // A photo that is neither failed nor ready is still loading, and its cell stays a plain
        // fill until a later paint.
        if (photo->failed()) {
          paintPhotoGlyph(p, cell.center(), 20, theme::white(0.3));
        } else if (photo->ready()) {
          paintFadingCoverPhoto(p, *photo, cell);
        }
      }
    } else if (!findChild<ProjectCardFaceAvatarGrid*>()) {
      p.fillRect(area, theme::white(0.05));
      paintPhotoGlyph(p, area.center(), 50 * scale(), theme::white(0.1));
    }
  }

 private:
  static constexpr int kDecodeWidth = 132;
  bool photos_given_;
  QList<CachedPhotoSlot*> photos_;
};

}  // namespace

FcCreateProjectCard::FcCreateProjectCard(QSize size, std::function<void()> onCreate, QWidget* parent)
    : ProjectCreateCard(QStringLiteral("fcCreateProjectCard"), size, 8, std::move(onCreate), parent) {}

void FcCreateProjectCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Drawn in by one pixel, so the outer half of the 1.5 wide pen stays inside the widget.
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  p.setPen(QPen(theme::white(underMouse() ? 0.5 : 0.25), 1.5, Qt::DashLine));
  p.setBrush(theme::white(underMouse() ? 0.08 : 0.03));
  p.drawRoundedRect(box, 8, 8);
  const QPointF c = box.center();
  p.setPen(QPen(theme::white(0.7), 2));
  p.drawLine(c - QPointF(14, 0), c + QPointF(14, 0));
  p.drawLine(c - QPointF(0, 14), c + QPointF(0, 14));
}

FcProjectCard::FcProjectCard(QSize size, Project project, const FcProjectCardCover& cover, Actions actions,
                             QWidget* parent)
    : ProjectCard(QStringLiteral("fcProjectCard"), size, parent), project_(std::move(project)) {
  setCursor(Qt::PointingHandCursor);
  // Still loading and empty look the same: the placeholder.
  const bool clustered = project_.isClustered;
  // Loading counts only where something is expected. A clustered project with 3 clusters and no
  // data yet is loading; one with 0 clusters is not, but its face count of 0 makes it empty, so it
  // gets the placeholder as well.
  const bool loading = clustered ? project_.clusterCount >= 1 && !cover.loaded : project_.imageCount >= 1 && !cover.loaded;
  const bool empty = clustered ? cover.faceCount == 0 : cover.photoPaths.isEmpty();
  if (!loading && !empty) preview_ = clustered ? Preview::avatars : Preview::photos;
  // The parameter project was moved from above, so only project_ may be read from here on. Photos
  // are passed on only for the photo preview; an empty list makes the body paint the placeholder
  // or leave room for avatars.
  auto* body = new FcProjectCardBody(size, project_, preview_ == Preview::photos ? cover.photoPaths : QList<QString>());
  if (preview_ == Preview::avatars) {
    auto* grid = new ProjectCardFaceAvatarGrid(cover.avatarPaths, size.width(), body);
    grid->setGeometry(0, 0, size.width(), body->previewHeight());
  }
  if (clustered) {
    const double k = size.width() / 200.0;
    auto* badge = new QLabel(QStringLiteral("已分片"), body);
    badge->setObjectName(QStringLiteral("fcClusteredBadge"));
    badge->setFont(theme::font(11 * k, 500));
    badge->setStyleSheet(QStringLiteral("color:black;background:#00E64B;border-radius:4px;padding:%1px %2px;")
                             .arg(qRound(2 * k))
                             .arg(qRound(5 * k)));
    // The label's size must be settled before the move, which subtracts its width and height to
    // keep it 10 scaled pixels from the preview's right and bottom edges.
    badge->adjustSize();
    badge->move(size.width() - qRound(10 * k) - badge->width(), body->previewHeight() - qRound(10 * k) - badge->height());
    // Keeps the badge above the avatar grid, its sibling in the body.
    badge->raise();
  }
  // Asked over the window: a rebuild of the grid may take the card away.
  QList<MenuEntry> menu = projectCardMenu(parent ? parent->window() : nullptr, project_.name, actions);
  setBody(body, actions.open, menu);
}

}  // namespace zv::fc

#include "moc_fc_project_card.cpp"
