/*
 * Builds a popup with one cell per removed face, each a head cut from the shared photo above its
 * restore button. The head's rectangle is worked out once, when the thumb is made, in photo
 * pixels; painting maps it to the decoded image and to the cell. A press on a button closes the
 * popup first and passes the face's id on from the event loop afterwards. The scroll area gets a
 * fixed size from the number of rows, so the popup can fit itself to its content.
 */
#include "page/component/group_photo_roster/gpr_recycle_flyout.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "constants/theme.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/app_buttons.h"
#include "utils/ogp_face_geometry.h"

namespace zv {

namespace {

constexpr int kRecycleColumns = 3;
constexpr int kRecycleCellWidth = 92;
constexpr int kRecycleCellHeight = 115;  // width : height = 0.8
constexpr int kButtonHeight = 26;
constexpr int kMaxVisibleRows = 3;

}  // namespace

// For a face square 100 pixels wide at left 20 on a photo 1000 wide, dx is 42: the left edge would
// be -22 and becomes 0, the right edge is 162. The two sides are clamped separately, so a head at
// the border is narrower rather than moved.
QRectF gprExpandFaceRectToHead(double x, double y, double w, double h, QSizeF photo) {
  const double W = photo.width();
  const double H = photo.height();
  const QRectF square = ogpCalculateFaceRectFromBox(QRectF(QPointF(0, 0), photo), photo, x, y, w, h);
  const double dx = 0.42 * square.width();
  const double dy = 0.35 * square.height();
  const double left = std::clamp(square.left() - dx, 0.0, W);
  const double top = std::clamp(square.top() - dy, 0.0, H);
  // The lower bound wins over the photo's edge, so the head keeps 8 pixels.
  const double right = std::max(std::min(square.right() + dx, W), left + 8);
  const double bottom = std::max(std::min(square.bottom() + dy, H), top + 8);
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

GprRecycleFaceThumb::GprRecycleFaceThumb(const QImage* photo, QSizeF photoSize, const GprRecycledGroupFace& face,
                                         QWidget* parent)
    : QWidget(parent),
      photo_(photo),
      photo_size_(photoSize),
      head_(gprExpandFaceRectToHead(face.x, face.y, face.width, face.height, photoSize)) {
  setObjectName(QStringLiteral("gprRecycleFaceThumb"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void GprRecycleFaceThumb::paintEvent(QPaintEvent*) {
  const double t = std::min(width(), height());
  if (t <= 1) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // Centred across but placed at the top. A cell of 92 by 115 less the button's 26 and the gap of
  // 6 leaves 92 by 83, so the square is 83 wide and starts at 4.5.
  const QRectF square((width() - t) / 2, 0, t, t);
  QPainterPath clip;
  clip.addRoundedRect(square, 6, 6);
  p.setClipPath(clip);
  // These tests also protect the divisions below, by the head's sides and by the photo's width.
  if (!photo_ || photo_->isNull() || photo_size_.width() <= 0 || head_.isEmpty()) {
    p.fillRect(square, QColor(0x5A, 0x5A, 0x5E));
    return;
  }
  // Cover: the head scaled so that both sides fill the square, the overflow
  // split as alignment (0, -0.22) puts it.
  const double cover = std::max(t / head_.width(), t / head_.height());
  const QSizeF drawn = head_.size() * cover;
  const double ox = square.left() + (t - drawn.width()) / 2;
  // The factor is 0.39, so 39 % of the overflow is cut above and 61 % below. A head of 60 by 80 in
  // a square of 83 is drawn about 110.7 high, and some 10.8 pixels of it lie above the square.
  const double oy = square.top() + (t - drawn.height()) * (1 - 0.22) / 2;
  // The decode may be smaller than the photo: photo pixels map to it by k.
  const double k = double(photo_->width()) / photo_size_.width();
  // With a photo 6000 wide decoded at 1500, k is 0.25 and a head at x 2000 is read from x 500. The
  // width's factor serves the height too, so the decode must keep the photo's proportions.
  const QRectF source(head_.left() * k, head_.top() * k, head_.width() * k, head_.height() * k);
  p.drawImage(QRectF(QPointF(ox, oy), drawn), *photo_, source);
}

GprRecycleFlyout::GprRecycleFlyout(const QImage* photo, QSizeF photoSize, const QList<GprRecycledGroupFace>& faces,
                                   bool busy, std::function<void(qint64)> onRestore, QWidget* parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("gprRecycleFlyout"));
  setAttribute(Qt::WA_TranslucentBackground, false);
  setStyleSheet(QStringLiteral("#gprRecycleFlyout{background:#2B2B2E;border:1px solid rgba(255,255,255,0.12);"
                               "border-radius:8px;}"));
  auto* column = columnLayout(this, {14, 12, 14, 14}, 10);
  auto* note = new QLabel(QStringLiteral("以下人脸已从合影中移除，可随时还原"), this);
  note->setObjectName(QStringLiteral("gprRecycleFlyoutNote"));
  note->setStyleSheet(QStringLiteral("color: rgba(255,255,255,200); font-size: 13px;"));
  column->addWidget(note);
  auto* grid_host = new QWidget;
  grid_host->setObjectName(QStringLiteral("gprRecycleGrid"));
  grid_host->setStyleSheet(QStringLiteral("#gprRecycleGrid{background:transparent;}"));
  auto* grid = new QGridLayout(grid_host);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(10);
  QPointer<GprRecycleFlyout> self(this);
  for (int i = 0; i < faces.size(); ++i) {
    auto* cell = new QWidget(grid_host);
    cell->setFixedSize(kRecycleCellWidth, kRecycleCellHeight);
    auto* cellColumn = columnLayout(cell, {0, 0, 0, 0}, 6);
    cellColumn->addWidget(new GprRecycleFaceThumb(photo, photoSize, faces[i], cell), 1);
    QPushButton* restore = makeStandardButton(QStringLiteral("还原"), cell, 13);
    restore->setObjectName(QStringLiteral("gprRecycleRestore"));
    restore->setFixedHeight(kButtonHeight);
    restore->setEnabled(!busy);
    // The id is copied because the list is only borrowed for the constructor, while the press
    // comes later.
    const qint64 id = faces[i].id;
    connect(restore, &QPushButton::clicked, this, [self, id, onRestore] {
      if (!self) return;
      // The timer's function holds its own copies of the callback and the id and nothing of the
      // flyout, so it still runs if closing leads to the flyout's deletion.
      self->close();
      // After the flyout is gone: the restore asks its own question.
      QTimer::singleShot(0, [onRestore, id] {
        if (onRestore) onRestore(id);
      });
    });
    restore_ << restore;
    cellColumn->addWidget(restore);
    grid->addWidget(cell, i / kRecycleColumns, i % kRecycleColumns);
  }
  // Rounds up, so a part-filled last row counts: 7 faces give 3 rows, 10 give 4.
  const int rows = int((faces.size() + kRecycleColumns - 1) / kRecycleColumns);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setWidget(grid_host);
  // The 8 here and the 10 in the height below repeat the grid's spacings and must change with
  // them.
  const int gridWidth = kRecycleColumns * kRecycleCellWidth + (kRecycleColumns - 1) * 8;
  const int shownRows = std::min(rows, kMaxVisibleRows);
  // From the fourth row on, 12 pixels are added for the vertical scroll bar. Ten faces give 304 by
  // 365: three columns with two gaps plus the bar, and three rows with two gaps.
  scroll->setFixedSize(gridWidth + (rows > kMaxVisibleRows ? 12 : 0), shownRows * kRecycleCellHeight + (shownRows - 1) * 10);
  column->addWidget(scroll);
  adjustSize();
}

// Lets the buttons follow the roster while the flyout is open; the constructor's [busy] sets only
// their first state.
void GprRecycleFlyout::setBusy(bool busy) {
  for (QPushButton* b : restore_) b->setEnabled(!busy);
}

}  // namespace zv

#include "moc_gpr_recycle_flyout.cpp"
