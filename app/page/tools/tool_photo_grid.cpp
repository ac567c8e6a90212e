/*
 * Shows a tool's photos as a scrolling grid of square cells and reports clicks as signals, leaving
 * the photo list to its owner. When the list changes, setPhotos() throws the cells away and builds
 * new ones, which layoutCells() then places by hand, as it does again on each resize. An optional
 * add button takes the first place and shifts the photo cells by one. The grid keeps the enabled
 * state and the selected index itself, so that a rebuild can put them back on the new cells.
 */
#include "page/tools/tool_photo_grid.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

#include "page/component/controls/cached_photo_slot.h"
#include "page/component/controls/cover_fit_paint.h"
#include "page/component/controls/unreadable_tile_paint.h"
#include "utils/scaled_image_read.h"

namespace zv {

namespace {

constexpr int kToolThumbDecodeWidth = 300;

QImage decodeToolThumb(const QString& path) { return readImageAtWidth(path, kToolThumbDecodeWidth); }

QPushButton* toolCellButton(const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setFixedSize(24, 24);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QPushButton { color: white; background: rgba(0,0,0,150); border: none; border-radius: 4px; "
                                  "font-size: 12px; } QPushButton:hover { background: rgba(0,230,75,180); }"));
  return b;
}

// One photo: the picture cropped to the square, its buttons on top.
class ToolPhotoCell : public QWidget {
 public:
  ToolPhotoCell(const QString& path, const ToolPhotoGridOptions& options, QWidget* parent)
      : QWidget(parent), path_(path), options_(options), slot_(new CachedPhotoSlot(this)) {
    setAttribute(Qt::WA_Hover);
    // The key is a prefix and the path, with no size in it, so a cell of any size asks for the
    // same picture. The path is captured by value for a load that runs later.
    slot_->setSource(QStringLiteral("toolthumb|") + path, [path] { return decodeToolThumb(path); });
    remove_ = toolCellButton(QStringLiteral("✕"), this);
    remove_->setObjectName(QStringLiteral("toolCellRemove"));
    // preview_ exists only with this option and serves as either the replace or the preview
    // button. Without the option remove_ stays in view all the time.
    if (options.hoverButtons) {
      preview_ = toolCellButton(options.replaceButton ? QStringLiteral("⇄") : QStringLiteral("⌕"), this);
      preview_->setObjectName(QStringLiteral("toolCellPreview"));
      preview_->hide();
      remove_->hide();
    }
    if (options.namesBelow) {
      name_ = new QLabel(this);
      name_->setStyleSheet(QStringLiteral("color: rgba(255,255,255,200); font-size: 11px;"));
    }
  }
  QPushButton* removeButton() const { return remove_; }
  void setSelected(bool selected) {
    // setSelectedIndex() calls this on every photo cell; only those that change are repainted.
    if (selected_ == selected) return;
    selected_ = selected;
    update();
  }
  void setOnClick(std::function<void()> onClick) { onClick_ = std::move(onClick); }
  QPushButton* previewButton() const { return preview_; }
  void setCellEnabled(bool enabled) {
    enabled_ = enabled;
    remove_->setEnabled(enabled);
    if (preview_) preview_->setEnabled(enabled);
    // Hides hover buttons at once when the cell is disabled under the pointer, without waiting for
    // it to leave.
    updateButtons();
  }

 protected:
  // Three arrangements: beside the name, as a pair at the lower right, or alone at the upper
  // right. In a 120-wide cell with a name, the label spans 4 to 92 and the button 94 to 118.
  void resizeEvent(QResizeEvent*) override {
    const int nameHeight = name_ ? 24 : 0;
    if (name_) {
      name_->setGeometry(4, height() - nameHeight, width() - 32, nameHeight);
      // Shortened from the full path each time, because the label holds only the cut text and
      // could not grow back from it.
      name_->setText(name_->fontMetrics().elidedText(path_.section(QLatin1Char('/'), -1), Qt::ElideRight,
                                                     name_->width()));
      remove_->move(width() - 26, height() - nameHeight);
    } else if (preview_) {
      preview_->move(width() - 56, height() - 28);
      remove_->move(width() - 28, height() - 28);
    } else {
      remove_->move(width() - 28, 4);
    }
  }
  void enterEvent(QEnterEvent*) override {
    hovered_ = true;
    updateButtons();
    update();
  }
  void mousePressEvent(QMouseEvent* event) override {
    // onClick_ is set only in selectable grids; elsewhere a press does nothing.
    if (event->button() == Qt::LeftButton && onClick_) onClick_();
  }
  void leaveEvent(QEvent*) override {
    hovered_ = false;
    updateButtons();
    update();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 24 for the name row must agree with resizeEvent() and layoutCells().
    const QRectF picture(0, 0, width(), height() - (name_ ? 24 : 0));
    p.fillRect(picture, QColor(0x2A, 0x2A, 0x2D));
    // Asked for while painting, so cells scrolled out of view, which Qt does not paint, do not ask
    // for their pictures yet.
    slot_->load();
    if (slot_->ready() && !slot_->image().isNull()) {
      p.setOpacity(slot_->opacity());
      p.save();
      // Keeps the picture off the name row.
      p.setClipRect(picture);
      paintImageCovered(p, slot_->image(), picture);
      p.restore();
      // Back to full strength, or the overlays drawn below would fade in with the picture.
      p.setOpacity(1);
    } else if (slot_->failed() && !name_) {
      // No name row below: the tile itself says which file it is.
      paintUnreadableTile(p, picture, path_.section(QLatin1Char('/'), -1));
    } else if (slot_->failed()) {
      p.fillRect(picture, QColor(0, 0, 0, 140));
      p.setPen(QColor(255, 255, 255, 120));
      p.drawText(picture, Qt::AlignCenter, QStringLiteral("无法加载"));
    }
    // A hovered cell is darkened in selectable grids and framed in green in the others, so there
    // the frame is left to mean selected.
    if (hovered_ && options_.selectable && options_.hoverButtons && enabled_) p.fillRect(picture, QColor(0, 0, 0, 110));
    if (selected_ || (hovered_ && options_.hoverButtons && !options_.selectable)) {
      p.setPen(QPen(QColor(0x00, 0xE6, 0x4B), 2));
      p.setBrush(Qt::NoBrush);
      // Inset by 1 so that the 2-pixel pen stays wholly inside the picture.
      p.drawRect(picture.adjusted(1, 1, -1, -1));
    }
  }

 private:
  void updateButtons() {
    // Also protects the lines below, since preview_ is null without hover buttons.
    if (!options_.hoverButtons) return;
    const bool show = hovered_ && enabled_;
    preview_->setVisible(show);
    remove_->setVisible(show);
  }

  QString path_;
  ToolPhotoGridOptions options_;
  CachedPhotoSlot* slot_;
  QPushButton* remove_ = nullptr;
  QPushButton* preview_ = nullptr;
  QLabel* name_ = nullptr;
  bool hovered_ = false;
  bool enabled_ = true;
  bool selected_ = false;
  std::function<void()> onClick_;
};

}  // namespace

ToolPhotoGrid::ToolPhotoGrid(const ToolPhotoGridOptions& options, QWidget* parent)
    : QScrollArea(parent), options_(options), canvas_(new QWidget) {
  setObjectName(QStringLiteral("toolPhotoGrid"));
  setFrameShape(QFrame::NoFrame);
  // layoutCells() sets the canvas size, so the scroll area must not stretch it.
  setWidgetResizable(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  canvas_->setStyleSheet(QStringLiteral("background: transparent;"));
  setWidget(canvas_);
}

void ToolPhotoGrid::setPhotos(const QStringList& photos) {
  // An empty first list equals the initial photos_, so the check on cells_ is what lets the add
  // button be built.
  if (photos == photos_ && !cells_.isEmpty()) return;
  photos_ = photos;
  rebuild();
}

int ToolPhotoGrid::cellCount() const { return int(cells_.size()); }

void ToolPhotoGrid::setCellsEnabled(bool enabled) {
  enabled_ = enabled;
  for (int i = 0; i < cells_.size(); ++i) {
    // The add button is no ToolPhotoCell and is disabled as a whole. A photo cell stays enabled as
    // a widget and only its buttons are switched off.
    if (auto* cell = dynamic_cast<ToolPhotoCell*>(cells_[i])) {
      cell->setCellEnabled(enabled);
    } else {
      cells_[i]->setEnabled(enabled);
    }
  }
}

void ToolPhotoGrid::setSelectedIndex(int index) {
  selected_ = index;
  // With an add button, photo 0 is cells_[1]. An index that matches no photo, such as -1, clears
  // the selection.
  const int first = options_.addCell ? 1 : 0;
  for (int i = first; i < cells_.size(); ++i)
    if (auto* cell = dynamic_cast<ToolPhotoCell*>(cells_[i])) cell->setSelected(i - first == index);
}

void ToolPhotoGrid::rebuild() {
  qDeleteAll(cells_);
  cells_.clear();
  if (options_.addCell) {
    auto* add = new QPushButton(QStringLiteral("＋\n添加"), canvas_);
    add->setObjectName(QStringLiteral("toolGridAdd"));
    add->setCursor(Qt::PointingHandCursor);
    add->setStyleSheet(QStringLiteral("QPushButton { color: rgba(255,255,255,170); background: rgba(255,255,255,8); "
                                      "border: 1px dashed rgba(255,255,255,60); border-radius: 6px; font-size: 13px; }"
                                      "QPushButton:hover { color: white; background: rgba(255,255,255,16); }"));
    connect(add, &QPushButton::clicked, this, &ToolPhotoGrid::addRequested);
    cells_ << add;
  }
  for (int i = 0; i < photos_.size(); ++i) {
    auto* cell = new ToolPhotoCell(photos_[i], options_, canvas_);
    // The index counts photos, not cells, and is fixed when the cell is made; it holds because a
    // changed list rebuilds every cell.
    connect(cell->removeButton(), &QPushButton::clicked, this, [this, i] { emit removeRequested(i); });
    if (cell->previewButton() && options_.replaceButton) {
      connect(cell->previewButton(), &QPushButton::clicked, this, [this, i] { emit replaceRequested(i); });
    } else if (cell->previewButton()) {
      const QString path = photos_[i];
      connect(cell->previewButton(), &QPushButton::clicked, this, [this, path] { emit previewRequested(path); });
    }
    if (options_.selectable) {
      cell->setOnClick([this, i] { emit selectRequested(i); });
      cell->setSelected(i == selected_);
    }
    cells_ << cell;
  }
  // New cells start enabled, so the grid's state is applied again.
  setCellsEnabled(enabled_);
  layoutCells();
  // Children added to a parent that is already visible stay hidden until shown.
  for (QWidget* c : cells_) c->show();
}

void ToolPhotoGrid::layoutCells() {
  const int width = viewport()->width() - 2;
  const int cols = std::max(1, options_.columns);
  // A viewport of 322 with 3 columns and spacing 10 gives (320 - 20) / 3 = 100 a side, at x 0, 110
  // and 220. Below 40 the cells stop shrinking and run past the right edge. The column count is at
  // least 1, which avoids a division by zero.
  const int side = std::max(40, (width - options_.spacing * (cols - 1)) / cols);
  const int cellHeight = side + (options_.namesBelow ? 24 : 0);
  for (int i = 0; i < cells_.size(); ++i) {
    const int r = i / cols, c = i % cols;
    cells_[i]->setGeometry(c * (side + options_.spacing), r * (cellHeight + options_.spacing), side, cellHeight);
  }
  // Rounds up: 7 cells in 3 columns make 3 rows.
  const int rows = (int(cells_.size()) + cols - 1) / cols;
  // The last row has no gap below it: 3 rows of 124 with spacing 10 make 392. With no cells the
  // sum would be negative, hence the floor of 0.
  canvas_->resize(width, std::max(0, rows * (cellHeight + options_.spacing) - options_.spacing));
}

// Also reached when the vertical scroll bar appears or goes, as that changes the viewport's width.
void ToolPhotoGrid::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  layoutCells();
}

}  // namespace zv
