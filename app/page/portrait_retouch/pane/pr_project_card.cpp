/*
 * Draws the retouch project grid's cards, whose cover is a mosaic of up to three photo cells
 * placed by hand rather than by a layout. A card passes its project and photos to the cover, which
 * rebuilds cells only when the leading paths change and otherwise just toggles visibility. The
 * count label is a child of the third cell, so its lifetime follows that cell. The name strip is
 * built once in the constructor, while date and cover can be refreshed in place.
 */
#include "page/portrait_retouch/pane/pr_project_card.h"

#include "constants/theme.h"
#include "page/component/project_pane/project_card_cover_placeholder.h"
#include "page/portrait_retouch/view/pr_photo_image.h"
#include "utils/small/date_format_util.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace zv {

namespace {

constexpr int kStripHeight = 62;
// Three times kProjectCardSize, and the same for each cell whatever size layOutCells gives it.
constexpr int kCoverDecodeWidth = 660;

}  // namespace

PrCreateProjectCard::PrCreateProjectCard(std::function<void()> onCreate, QWidget* parent)
    : ProjectCreateCard(QStringLiteral("prCreateProjectCard"), QSize(kProjectCardSize, kProjectCardSize), 6,
                        std::move(onCreate), parent) {}

PrProjectCover::PrProjectCover(const PrProject& project, std::optional<QList<PrImage>> photos, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("prProjectCover"));
  setPhotos(project, photos);
}

void PrProjectCover::setPhotos(const PrProject& project, const std::optional<QList<PrImage>>& photos) {
  // Photos not yet known and a known but empty list look the same here: both show the placeholder.
  const bool placeholder = !photos || photos->isEmpty();
  QStringList paths;
  if (!placeholder) {
    for (int i = 0; i < std::min<qsizetype>(3, photos->size()); ++i) paths << (*photos)[i].path;
  }
  // A placeholder pass skips this block and leaves cell_paths_ alone, so when the same photos
  // return the paths still match and the hidden cells are reused.
  if (!placeholder && paths != cell_paths_) {
    qDeleteAll(cells_);
    cells_.clear();
    // The label was a child of the old third cell and died with it in qDeleteAll; keeping the
    // pointer would leave it dangling for the code below.
    count_ = nullptr;
    for (const QString& path : std::as_const(paths)) {
      QWidget* cell = makePrPhotoImage(path, kCoverDecodeWidth, Qt::KeepAspectRatioByExpanding, this);
      cell->setAttribute(Qt::WA_TransparentForMouseEvents);
      cells_ << cell;
    }
    cell_paths_ = paths;
  }
  placeholder_ = placeholder;
  // Also reveals new cells: a child added to a widget already on screen stays hidden until it is
  // shown.
  for (QWidget* cell : std::as_const(cells_)) cell->setVisible(!placeholder);
  // The total comes from the project record, not from the photo list: imageCount 12 with three
  // cells gives "共12张", while imageCount 3 gives no text.
  count_text_ = !placeholder && project.imageCount > 3 && cells_.size() == 3
                    ? QStringLiteral("共") + QString::number(project.imageCount) + QStringLiteral("张")
                    : QString();
  if (!count_text_.isEmpty() && !count_) {
    count_ = new QLabel(cells_[2]);
    count_->setObjectName(QStringLiteral("prCoverCount"));
    count_->setAlignment(Qt::AlignCenter);
    count_->setStyleSheet(QStringLiteral("background: rgba(0,0,0,128); color: white; font-size: 16px;"));
    count_->setAttribute(Qt::WA_TransparentForMouseEvents);
    count_->show();
  }
  if (count_) {
    count_->setText(count_text_);
    count_->setVisible(!count_text_.isEmpty());
  }
  layOutCells();
  update();
}

void PrProjectCover::resizeEvent(QResizeEvent*) { layOutCells(); }

// Cells are one pixel apart. In a 220 x 158 cover with three cells, d is 78.5 and left is 140, so
// the right column starts at 141 and is 79 wide; its cells are 78 and 79 high with the gap at y
// 78.
void PrProjectCover::layOutCells() {
  const double w = width(), h = height();
  if (cells_.size() == 1) {
    cells_[0]->setGeometry(rect());
  } else if (cells_.size() == 2) {
    // The split is fixed for a 220 pixel wide cover: 109, a gap of 1, then 110.
    cells_[0]->setGeometry(0, 0, 109, int(h));
    cells_[1]->setGeometry(110, 0, int(w) - 110, int(h));
  } else if (cells_.size() == 3) {
    const double d = (h - 1) / 2;
    const int left = int(w - 1 - d);
    cells_[0]->setGeometry(0, 0, left, int(h));
    cells_[1]->setGeometry(left + 1, 0, int(w) - left - 1, int(d));
    cells_[2]->setGeometry(left + 1, int(d) + 1, int(w) - left - 1, int(h) - int(d) - 1);
  }
  // count_ exists only while there are three cells, which makes index 2 valid here.
  if (count_) count_->setGeometry(cells_[2]->rect());
}

void PrProjectCover::paintEvent(QPaintEvent*) {
  if (!placeholder_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), theme::white(0.04));
  // A large picture glyph in the middle.
  static const CoverPhotoOutline glyph{{56, 44}, {16, 14}, 5, 6, {{{24, 22}, {34, 30}, {40, 24}}}};
  paintCoverPhotoOutline(p, QRectF(rect()), glyph);
}

PrProjectCard::PrProjectCard(PrProject project, std::optional<QList<PrImage>> photos, Actions actions, QWidget* parent)
    : ProjectCard(QStringLiteral("prProjectCard"), QSize(kProjectCardSize, kProjectCardSize), parent),
      project_(std::move(project)),
      actions_(std::move(actions)) {
  auto* body = new ProjectCardBody;
  // Reads project_, because the constructor's parameter has already been moved from.
  cover_ = new PrProjectCover(project_, std::move(photos), body);
  body->addCover(cover_, 1);
  QVBoxLayout* text = body->addStrip({kStripHeight, QMargins(12, 8, 12, 8), 2}, project_.name,
                                     QStringLiteral("prProjectName"), kProjectCardSize);
  date_ = projectCardDetailLabel(QStringLiteral("创建于 ") + DateFormatUtil::format(project_.createdAt),
                                 QStringLiteral("prProjectDate"), 12, body->strip());
  text->addWidget(date_);

  setBody(body, actions_.open, projectCardMenu(this, project_.name, actions_));
}

// The name label and the menu keep the name given at construction, so pass a project with an
// unchanged name; for a renamed one a new card is needed.
void PrProjectCard::setContent(const PrProject& project, const std::optional<QList<PrImage>>& photos) {
  project_ = project;
  date_->setText(QStringLiteral("创建于 ") + DateFormatUtil::format(project_.createdAt));
  cover_->setPhotos(project_, photos);
}

void PrProjectCard::confirmDelete() { confirmProjectDeletion(this, project_.name, actions_.remove); }

}  // namespace zv

#include "moc_pr_project_card.cpp"
