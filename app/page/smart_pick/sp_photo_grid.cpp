/*
 * Lays out the filtered photos of a project as tiles and keeps cell widgets for the tiles in or
 * near the view. The grid, found with its controller through a shared tag, rebuilds on the
 * controller's change signal and on a change of width: it picks a page, computes the tiles, sizes
 * the canvas and then places the cells. Scrolling skips all that and goes straight to placing
 * cells. The photo list and the tile list are parallel, so they must be replaced together. The
 * import menu and the drop target both end in the controller's import calls.
 */
#include "page/smart_pick/sp_photo_grid.h"

#include <QFutureWatcher>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "controller/smart_pick/sp_detail_controller_registry.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/app_flyout_controller.h"
#include "page/component/controls/dashed_add_tile.h"
#include "page/component/controls/desktop_image_drop_target.h"
#include "page/component/controls/file_pickers.h"
#include "page/component/controls/menu_entry.h"
#include "page/component/controls/thin_scroll_bar_style.h"
#include "page/smart_pick/sp_photo_cell.h"
#include "utils/drop_import_paths.h"
#include "utils/import_path_filter.h"

namespace zv {

namespace {

// Serves as the outer margin and as the space between tiles, so geometry, tile positions and
// canvas height all have to use the same value.
constexpr int kSpGridGap = 10;
// Cells this far outside the view are built ahead of a scroll.
constexpr int kSpGridReach = 600;

}  // namespace

SpImportPickers SpImportPickers::system() {
  return {[](QWidget* parent) {
            return pickOpenFiles(parent, PickerPurpose::photos, photoPickerFilter(kDropExtSmartPick()));
          },
          [](QWidget* parent) { return pickFolder(parent, PickerPurpose::photos); }};
}

// The column count leaves the gaps between tiles out, so a tile can come out a little under the
// target. Width 1000 at size 300 leaves 980 usable, 3 columns and tiles of (980 - 20) / 3 = 320;
// width 620 at size 200 gives 3 columns of about 193.
SpGridGeometry spGridGeometry(int width, int thumbnailSize) {
  const int target = std::clamp(thumbnailSize, 200, 600);
  const int usable = width - 2 * kSpGridGap;
  const int columns = std::max(1, usable / target);
  return {columns, double(usable - kSpGridGap * (columns - 1)) / columns};
}

// The result has one rectangle per photo at the same index, which placeVisibleCells() relies on
// when it pairs the two lists.
QList<QRectF> spGridTiles(const SpGridGeometry& g, const QList<SpImage>& photos, bool square) {
  QList<QRectF> out;
  out.reserve(photos.size());
  // For each column, the y at which its next tile starts; all begin at the top margin.
  std::vector<double> bottoms(std::size_t(g.columns), kSpGridGap);
  for (qsizetype i = 0; i < photos.size(); ++i) {
    if (square) {
      // Row by row: with 3 columns, index 7 lands in column 1 of row 2, both counted from 0.
      const int col = int(i % g.columns), row = int(i / g.columns);
      out << QRectF(kSpGridGap + col * (g.tile + kSpGridGap), kSpGridGap + row * (g.tile + kSpGridGap), g.tile, g.tile);
      continue;
    }
    const SpImage& p = photos[i];
    // A missing or zero size would make the ratio meaningless or divide by zero, so such a photo
    // gets a square tile.
    const bool sized = p.width && p.height && *p.width >= 1 && *p.height >= 1;
    // A 6000×4000 photo in a tile 320 wide is about 213 high.
    const double h = sized ? g.tile * double(*p.height) / double(*p.width) : g.tile;
    // On a tie min_element returns the first column, so the first photos fill the top row from
    // left to right.
    const auto shortest = std::min_element(bottoms.begin(), bottoms.end());
    const int col = int(shortest - bottoms.begin());
    out << QRectF(kSpGridGap + col * (g.tile + kSpGridGap), *shortest, g.tile, h);
    *shortest += h + kSpGridGap;
  }
  return out;
}

SpPickImageButton::SpPickImageButton(QString tag, SpImportPickers pickers, QWidget* parent)
    : QWidget(parent), tag_(std::move(tag)), pickers_(std::move(pickers)), flyout_(new AppFlyoutController(this)) {
  setObjectName(QStringLiteral("spPickImageButton"));
  auto* v = new QVBoxLayout(this);
  v->setSpacing(20);
  auto* box = new DashedAddTile([this](const QPoint& at) { openMenu(at); }, this);
  box->setObjectName(QStringLiteral("spPickImageBox"));
  box->setFixedSize(198, 198);
  v->addWidget(box, 0, Qt::AlignHCenter);
  auto* text = new QLabel(QStringLiteral("点击导入照片"), this);
  text->setStyleSheet(QStringLiteral("color:#A1A7A8;"));
  v->addWidget(text, 0, Qt::AlignHCenter);
}

// The menu entries may run after this button is gone, so they hold a guarded pointer, and the
// controller is looked up when an entry is chosen rather than when the menu opens.
void SpPickImageButton::openMenu(const QPoint& globalPos) {
  QPointer<SpPickImageButton> self(this);
  const auto choose = [self](bool folder) {
    if (!self) return;
    SpProjectDetailController* c = spDetailControllers().find(self->tag_);
    if (!c) return;
    if (folder) {
      // An unset picker is treated like a cancelled one: the path stays empty and nothing is
      // imported.
      const QString chosen = self->pickers_.folder ? self->pickers_.folder(self) : QString();
      if (!chosen.isEmpty()) c->importFromFolder(chosen);
    } else {
      const QStringList files = self->pickers_.photos ? self->pickers_.photos(self) : QStringList();
      if (!files.isEmpty()) c->importImages(files);
    }
  };
  QMenu* menu = buildMenuFlyout({MenuEntry::item(QStringLiteral("选择文件夹"), [choose] { choose(true); }),
                                 MenuEntry::item(QStringLiteral("选择照片"), [choose] { choose(false); })});
  menu->setObjectName(QStringLiteral("spImportMenu"));
  flyout_->showFlyout(menu, globalPos);
}

SpProjectPhotoGrid::SpProjectPhotoGrid(QString tag, SpImportPickers pickers, QWidget* parent)
    : QWidget(parent), tag_(std::move(tag)) {
  setObjectName(QStringLiteral("spProjectPhotoGrid"));
  // The page order is fixed by the order of the addWidget calls: 0 import, 1 no match, 2 grid.
  // rebuild() switches by these numbers.
  pages_ = new QStackedWidget;
  auto* importPage = new QWidget;
  auto* iv = new QVBoxLayout(importPage);
  import_ = new SpPickImageButton(tag_, std::move(pickers), importPage);
  iv->addWidget(import_, 0, Qt::AlignCenter);
  pages_->addWidget(importPage);
  no_match_ = new QLabel(QStringLiteral("无匹配照片"));
  no_match_->setObjectName(QStringLiteral("spNoMatch"));
  no_match_->setAlignment(Qt::AlignCenter);
  no_match_->setStyleSheet(QStringLiteral("color:#A1A7A8;"));
  pages_->addWidget(no_match_);
  scroll_ = new QScrollArea;
  scroll_->setObjectName(QStringLiteral("spGridScroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setStyleSheet(QStringLiteral("QScrollArea,QScrollArea>QWidget>QWidget{background:transparent;}") +
                         thinScrollBarStyle());
  // The canvas has no layout. rebuild() gives it a fixed size and placeVisibleCells() sets the
  // geometry of each cell on it.
  canvas_ = new QWidget;
  scroll_->setWidget(canvas_);
  pages_->addWidget(scroll_);
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeVisibleCells(); });
  // The view gets its width only once the scroll area is laid out, after
  // this grid's own resize when both were hidden.
  scroll_->viewport()->installEventFilter(this);

  QPointer<SpProjectPhotoGrid> self(this);
  drop_ = new DesktopImageDropTarget(pages_, [self](const QStringList& paths) {
    return self ? self->onDrop(paths) : QtFuture::makeReadyFuture();
  });
  auto* v = columnLayout(this, {0, 0, 0, 0});
  v->addWidget(drop_);
  // The connection is made once, here, so the controller must be registered under the tag before
  // the grid is constructed; otherwise later changes would not reach it.
  if (SpProjectDetailController* c = controller()) {
    connect(c, &SpProjectDetailController::changed, this, &SpProjectPhotoGrid::rebuild);
  }
  rebuild();
}

SpProjectDetailController* SpProjectPhotoGrid::controller() const { return spDetailControllers().find(tag_); }

// The continuation takes this grid as its context, so it runs on the grid's thread, where the
// controller can be called. The returned future finishes once the import call has been made.
QFuture<void> SpProjectPhotoGrid::onDrop(const QStringList& paths) {
  QList<DroppedItem> items;
  for (const QString& p : paths) items << DroppedItem{p};
  QPointer<SpProjectPhotoGrid> self(this);
  // Folders are walked on a worker; an empty result imports nothing.
  return expandDropItemsToImagePathsAsync(items, kDropExtSmartPick()).then(this, [self](const QStringList& found) {
    if (!self || found.isEmpty()) return;
    if (SpProjectDetailController* c = self->controller()) c->importFromDroppedImagePaths(found);
  });
}

void SpProjectPhotoGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  rebuild();
}

// Rebuilds when the viewport's width differs from the canvas's. A resize that changes just the
// height, or one that rebuild() has already taken into account, costs nothing here.
bool SpProjectPhotoGrid::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scroll_->viewport() && event->type() == QEvent::Resize && !shown_.isEmpty() &&
      canvas_->width() != scroll_->viewport()->width()) {
    rebuild();
  }
  return QWidget::eventFilter(watched, event);
}

void SpProjectPhotoGrid::rebuild() {
  SpProjectDetailController* c = controller();
  if (!c) return;
  // The unfiltered list is tested first, so an empty project offers the import button and the
  // no-match page is kept for a filter that leaves nothing.
  if (c->images().isEmpty()) {
    pages_->setCurrentIndex(0);
  } else if (c->displayImages().isEmpty()) {
    pages_->setCurrentIndex(1);
  }
  // With nothing to show, the cells go and the key is cleared, so the next photos count as a new
  // grid and start from the top.
  if (c->images().isEmpty() || c->displayImages().isEmpty()) {
    qDeleteAll(cells_);
    cells_.clear();
    key_.clear();
    shown_.clear();
    tiles_.clear();
    return;
  }
  pages_->setCurrentIndex(2);
  // Before the scroll area is laid out its viewport may have no width yet; the grid's own width
  // stands in until the viewport's resize arrives.
  const int width = scroll_->viewport()->width() > 0 ? scroll_->viewport()->width() : this->width();
  shown_ = c->displayImages();
  geometry_ = spGridGeometry(width, c->gridThumbnailSize());
  square_ = c->pickListLayout() == 1;
  fit_whole_ = c->pickThumbFit() != 0;
  show_info_ = c->pickShowPhotoInfo() > 0;
  picking_ = c->project().pickSessionState == SpPickSessionState::running;
  // Names the layout, not the photos: square, epoch 3, fit 1, 4 columns and 120 photos give
  // "sp_sq_3_1_4_120". While it stays equal, a rebuild for new marks or progress keeps the scroll
  // position.
  const QString key = QStringLiteral("%1%2_%3_%4_%5")
                          .arg(square_ ? QStringLiteral("sp_sq_") : QStringLiteral("sp_ms_"))
                          .arg(c->masonryLayoutEpoch())
                          .arg(c->pickThumbFit())
                          .arg(geometry_.columns)
                          .arg(shown_.size());
  // Must be done before the canvas is resized or the scroll bar moved: both can change the scroll
  // value, which calls placeVisibleCells() at once with shown_ and tiles_.
  tiles_ = spGridTiles(geometry_, shown_, square_);
  // In a masonry the last photo need not reach lowest, so every tile is checked.
  double bottom = 0;
  for (const QRectF& t : tiles_) bottom = std::max(bottom, t.bottom());
  canvas_->setFixedSize(width, int(std::ceil(bottom)) + kSpGridGap);
  if (key != key_) {
    // A new grid: laid out afresh from the top. Its cells still serve the
    // photos they show: building a screenful of them again, thumbnails and
    // all, took most of the turn of a filter or layout change.
    key_ = key;
    scroll_->verticalScrollBar()->setValue(0);
  }
  // Needed even after the jump to the top, because the scroll bar sends no signal when its value
  // was already 0.
  placeVisibleCells();
}

// Moves the cells still wanted from cells_ to a new table, creates the ones that are lacking and
// deletes the rest.
void SpProjectPhotoGrid::placeVisibleCells() {
  if (shown_.isEmpty()) return;
  const int top = scroll_->verticalScrollBar()->value() - kSpGridReach;
  const int bottom = scroll_->verticalScrollBar()->value() + scroll_->viewport()->height() + kSpGridReach;
  QHash<qint64, SpPhotoCell*> kept;
  for (qsizetype i = 0; i < shown_.size(); ++i) {
    const QRectF& t = tiles_[i];
    // A view 800 high scrolled to 1000 keeps the tiles that touch 400 to 2400.
    if (t.bottom() < top || t.top() > bottom) continue;
    const SpImage& photo = shown_[i];
    // Looked up by photo id, not index, so a photo that moves to another place keeps its cell and
    // thumbnail.
    SpPhotoCell* cell = cells_.take(photo.id);
    if (!cell) {
      cell = new SpPhotoCell(tag_, canvas_);
      // A child added to a parent that is already visible stays hidden until it is shown
      // explicitly.
      cell->show();
    }
    cell->setGeometry(t.toAlignedRect());
    cell->setPhoto(photo, picking_, fit_whole_, show_info_);
    kept.insert(photo.id, cell);
  }
  // take() has removed the cells in use, so what is left here is out of reach or no longer in the
  // list.
  qDeleteAll(cells_);
  cells_ = kept;
}

}  // namespace zv

#include "moc_sp_photo_grid.cpp"
