#include "page/optimal_group_photo/flyout/ogp_donor_pick_grid.h"

#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "constants/theme.h"
#include "page/optimal_group_photo/flyout/ogp_replacement_face_pick_tile.h"

namespace zv::ogp {

namespace {

constexpr int kOgpTileGap = 6;
constexpr int kOgpRowGapWithNames = 10;

// Two overlapping faint portraits.
class OgpEmptyFacesGlyph : public QWidget {
 public:
  explicit OgpEmptyFacesGlyph(QWidget* parent) : QWidget(parent) { setFixedSize(72, 72); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::white(0.18), 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(14, 8, 26, 26));
    p.drawArc(QRectF(4, 38, 46, 40), 0, 180 * 16);
    p.setPen(QPen(theme::white(0.10), 3));
    p.drawEllipse(QRectF(40, 14, 20, 20));
    p.drawArc(QRectF(34, 40, 34, 30), 0, 180 * 16);
  }
};

}  // namespace

QWidget* ogpDonorPickEmptyHint(QWidget* parent) {
  auto* hint = new QWidget(parent);
  hint->setObjectName(QStringLiteral("ogpDonorEmptyHint"));
  auto* column = new QVBoxLayout(hint);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addStretch(1);
  column->addWidget(new OgpEmptyFacesGlyph(hint), 0, Qt::AlignHCenter);
  auto* text = new QLabel(QStringLiteral("暂无该人脸的其他照片\n建议导入多张同一批人的照片"), hint);
  text->setObjectName(QStringLiteral("ogpDonorEmptyText"));
  text->setAlignment(Qt::AlignCenter);
  text->setFont(theme::font(12));
  text->setStyleSheet(QStringLiteral("color:%1;").arg(theme::white(0.5).name(QColor::HexArgb)));
  column->addWidget(text);
  column->addStretch(1);
  return hint;
}

OgpDonorPickGrid::OgpDonorPickGrid(QList<OgpFaceModel> candidates, std::optional<qint64> selectedSourceFaceId,
                                   bool showFileNames, std::function<void(const OgpFaceModel&)> onPick,
                                   QWidget* parent)
    : QScrollArea(parent),
      candidates_(std::move(candidates)),
      selected_(selectedSourceFaceId),
      show_names_(showFileNames),
      on_pick_(std::move(onPick)) {
  setObjectName(QStringLiteral("ogpDonorGrid"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(false);
  setStyleSheet(QStringLiteral(
      "QScrollArea{background:transparent;}"
      "QScrollBar:vertical{background:transparent;width:6px;margin:0;}"
      "QScrollBar::handle:vertical{background:rgba(255,255,255,60);border-radius:3px;min-height:18px;}"
      "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"
      "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}"));
  viewport()->setAutoFillBackground(false);
  content_ = new QWidget;
  setWidget(content_);
  // The flyout's dark ground shows through.
  content_->setAutoFillBackground(false);
  buildTiles();
}

void OgpDonorPickGrid::buildTiles() {
  qDeleteAll(tiles_);
  tiles_.clear();
  for (const OgpFaceModel& candidate : candidates_) {
    const OgpFaceModel picked = candidate;
    auto* tile = new OgpReplacementFacePickTile(
        candidate, selected_,
        [this, picked] {
          if (on_pick_) on_pick_(picked);
        },
        show_names_, content_);
    tile->adjustSize();
    tile->show();
    tiles_ << tile;
  }
  placeTiles();
}

void OgpDonorPickGrid::placeTiles() {
  const int width = std::max(viewport()->width(), OgpReplacementFacePickTile::kSide);
  const int rowGap = show_names_ ? kOgpRowGapWithNames : kOgpTileGap;
  int x = 0, y = 0, rowHeight = 0;
  for (OgpReplacementFacePickTile* tile : tiles_) {
    const QSize size = tile->sizeHint().expandedTo(QSize(OgpReplacementFacePickTile::kSide, 0));
    if (x > 0 && x + size.width() > width) {
      x = 0;
      y += rowHeight + rowGap;
      rowHeight = 0;
    }
    tile->setGeometry(x, y, size.width(), size.height());
    x += size.width() + kOgpTileGap;
    rowHeight = std::max(rowHeight, size.height());
  }
  content_->resize(width, y + rowHeight);
}

void OgpDonorPickGrid::setSelectedSourceFaceId(std::optional<qint64> id) {
  selected_ = id;
  for (OgpReplacementFacePickTile* tile : tiles_) tile->setSelectedSourceFaceId(id);
}

void OgpDonorPickGrid::setShowFileNames(bool show) {
  if (show == show_names_) return;
  show_names_ = show;
  buildTiles();
}

OgpReplacementFacePickTile* OgpDonorPickGrid::tileFor(qint64 faceId) const {
  for (OgpReplacementFacePickTile* tile : tiles_) {
    if (tile->candidate().id == faceId) return tile;
  }
  return nullptr;
}

void OgpDonorPickGrid::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  placeTiles();
}

}  // namespace zv::ogp

#include "moc_ogp_donor_pick_grid.cpp"
