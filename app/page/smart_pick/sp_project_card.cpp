/*
 * Builds the cards of the project pane and the cover inside them. A project card copies its record
 * and cover paths, hands the paths and the total count to the cover, and adds the name, counts and
 * date below. The cover picks its form once, in its constructor, and has no way to update. The
 * card's comparison with a newer record therefore tells whether it still matches or has to be
 * replaced.
 */
#include "page/smart_pick/sp_project_card.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>

#include "constants/theme.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/fade_in_image_widget.h"
#include "page/component/project_pane/project_card_cover_placeholder.h"
#include "utils/small/date_format_util.h"

namespace zv {

namespace {

// Leaves 64 of the card's height of 176 for the text strip.
constexpr int kSpCoverHeight = 112;
// Twice the card's width of 200, so the image keeps some detail on dense screens without being
// decoded at full size.
constexpr int kSpCoverDecodeWidth = 400;

// A photo glyph [icon] wide at [opacity], centred in [area].
void paintSpPhotoGlyph(QPainter& p, const QRectF& area, int icon, double opacity) {
  // Everything below is a fraction of this box, so one drawing serves both sizes. An icon of 50
  // gives a box of 50 by 39 with a 2.5 pen; one of 28 gives about 28 by 22, where the pen is held
  // at its minimum of 1.5.
  const double w = icon, h = icon * 0.78;
  // Uses the area's size but not its position, so the area has to start at the painter's origin.
  const QRectF box(area.width() / 2.0 - w / 2, area.height() / 2.0 - h / 2, w, h);
  p.setPen(QPen(theme::white(opacity), std::max(1.5, icon / 20.0)));
  p.drawRoundedRect(box, 3, 3);
  p.drawEllipse(QPointF(box.left() + w * 0.28, box.top() + h * 0.3), w * 0.09, w * 0.09);
  QPolygonF hill;
  hill << QPointF(box.left() + w * 0.1, box.bottom() - h * 0.12) << QPointF(box.left() + w * 0.42, box.top() + h * 0.5)
       << QPointF(box.left() + w * 0.6, box.top() + h * 0.66) << QPointF(box.left() + w * 0.72, box.top() + h * 0.55)
       << QPointF(box.right() - w * 0.1, box.bottom() - h * 0.12);
  p.drawPolyline(hill);
}

// The glyph on white at 5 %.
QWidget* spCoverPlaceholder(int icon, double opacity, QWidget* parent = nullptr) {
  auto* placeholder = new ProjectCardCoverPlaceholder(
      0.05, [icon, opacity](QPainter& p, const QRectF& area) { paintSpPhotoGlyph(p, area, icon, opacity); }, parent);
  placeholder->setObjectName(QStringLiteral("spCoverPlaceholder"));
  return placeholder;
}

// An empty path and a photo that fails to load end in the same placeholder. A half cover takes a
// smaller, fainter glyph than a whole one.
QWidget* spCoverPhoto(const QString& path, bool half, QWidget* parent) {
  if (path.isEmpty()) return spCoverPlaceholder(half ? 28 : 50, half ? 0.08 : 0.1, parent);
  FadeInImageConfig config;
  config.file = path;
  config.cacheWidth = kSpCoverDecodeWidth;
  // Fills the slot in both directions and keeps the proportions, so the overhanging part of the
  // photo is not seen.
  config.fit = Qt::KeepAspectRatioByExpanding;
  config.errorBuilder = [half](const QString&) { return spCoverPlaceholder(half ? 28 : 50, half ? 0.08 : 0.1); };
  auto* image = new FadeInImageWidget(config, parent);
  image->setObjectName(QStringLiteral("spCoverPhoto"));
  return image;
}

QWidget* spCardCount(const QString& glyph, int count, const QString& name, QWidget* parent) {
  return projectCardDetailLabel(glyph + QStringLiteral(" ") + QString::number(count), name, 12, parent);
}

}  // namespace

SpCreateProjectCard::SpCreateProjectCard(std::function<void()> onCreate, QWidget* parent)
    : ProjectCreateCard(QStringLiteral("spCreateProjectCard"), kSpCardSize, 6, std::move(onCreate), parent) {}

// The total count chooses the form, and the paths just fill it, as there may be fewer paths than
// photos. The early returns leave slots_ at 0 or 1.
SpProjectCover::SpProjectCover(QStringList paths, int totalCount, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("spProjectCover"));
  auto* row = rowLayout(this, {0, 0, 0, 0}, 0);
  if (totalCount <= 0 || paths.isEmpty()) {
    row->addWidget(spCoverPlaceholder(50, 0.1, this));
    return;
  }
  if (totalCount == 1) {
    slots_ = 1;
    row->addWidget(spCoverPhoto(paths.first(), false, this));
    return;
  }
  slots_ = 2;
  // value() returns an empty string past the end of the list, so a missing second path becomes a
  // placeholder instead of an out-of-range access. Both halves have stretch 1 and share the width
  // beside the line.
  row->addWidget(spCoverPhoto(paths.value(0), true, this), 1);
  auto* line = new QWidget(this);
  line->setFixedWidth(1);
  line->setStyleSheet(QStringLiteral("background: rgba(0,0,0,89);"));
  row->addWidget(line);
  auto* right = new QWidget(this);
  // A grid lets two widgets share a cell: the count label goes into the same cell as the photo
  // and, being created later, lies on top of it.
  auto* stack = new QGridLayout(right);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->addWidget(spCoverPhoto(paths.value(1), true, right), 0, 0);
  // Five photos with two paths show "共5张"; two photos, or five with a single path, show no count.
  if (totalCount > 2 && paths.size() > 1) {
    // "共N张" on black at 55 % over the right half.
    auto* count = new QLabel(QStringLiteral("共%1张").arg(totalCount), right);
    count->setObjectName(QStringLiteral("spCoverCount"));
    count->setAlignment(Qt::AlignCenter);
    count->setFont(theme::font(14, 600));
    count->setStyleSheet(QStringLiteral("color:white;background:rgba(0,0,0,140);"));
    stack->addWidget(count, 0, 0);
  }
  row->addWidget(right, 1);
}

// Finds the label by the object name given in the constructor, so the two names must stay equal.
// Without a label the text is empty.
QString SpProjectCover::countText() const {
  const auto* count = findChild<QLabel*>(QStringLiteral("spCoverCount"));
  return count ? count->text() : QString();
}

SpProjectCard::SpProjectCard(SpProject project, QStringList coverPaths, ProjectCardActions actions, QWidget* parent)
    : ProjectCard(QStringLiteral("spProjectCard"), kSpCardSize, parent),
      project_(std::move(project)),
      cover_paths_(coverPaths) {
  auto* body = new ProjectCardBody;
  // Reads project_ rather than the parameter, which has been moved from by now.
  cover_ = new SpProjectCover(coverPaths, project_.totalPhotoCount, body);
  cover_->setFixedHeight(kSpCoverHeight);
  body->addCover(cover_, 0);

  body->addStrip({0, QMargins(12, 8, 12, 8), 2}, project_.name, QStringLiteral("spProjectName"), kSpCardSize.width());
  QWidget* strip = body->strip();
  QWidget* total = spCardCount(QStringLiteral("▣"), project_.totalPhotoCount, QStringLiteral("spProjectTotal"), strip);
  QWidget* normal = spCardCount(QStringLiteral("✓"), project_.normalPhotoCount, QStringLiteral("spProjectNormal"), strip);
  body->addDetailRow(
      10, {total, normal},
      projectCardDetailLabel(DateFormatUtil::format(project_.createdAt), QStringLiteral("spProjectDate"), 12, strip));

  setBody(body, actions.open, projectCardMenu(this, project_.name, actions));
}

// Compares the id and what the card displays, so a change elsewhere in the record, such as the
// pick state, does not count. A field newly shown on the card has to be added here, or cards would
// keep its old value.
bool SpProjectCard::shows(const SpProject& project, const QStringList& coverPaths) const {
  return project.id == project_.id && project.name == project_.name &&
         project.totalPhotoCount == project_.totalPhotoCount && project.normalPhotoCount == project_.normalPhotoCount &&
         project.createdAt == project_.createdAt && coverPaths == cover_paths_;
}

}  // namespace zv

#include "moc_sp_project_card.cpp"
