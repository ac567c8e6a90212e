/*
 * Lays the compared photos out side by side and sends clicks on their controls back to the owner
 * through callbacks. Each setPhotos call throws the old cells away and builds new ones from the
 * photos and the look, then place() computes their geometry; a resize runs place() again. A cell
 * reads its photo's marks once, while it is built, so a changed mark shows after the next
 * setPhotos. Its bar and box appear between enter and leave events.
 */
#include "page/pick_photo/viewer/pick_compare_grid.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>

#include "page/component/common/box_layouts.h"
#include "page/pick_photo/viewer/pick_viewer_marks.h"
#include "page/pick_photo/viewer/pick_viewer_photo_view.h"
#include "page/pick_photo/viewer/pick_viewer_rules.h"

namespace zv {

class PickCompareCell : public QWidget {
 public:
  PickCompareCell(LocalPhotoPtr shown, const PickCompareLook& look, const PickCompareActions& actions, QWidget* parent)
      : QWidget(parent), photo_(std::move(shown)) {
    setObjectName(QStringLiteral("pickCompareCell"));
    setAttribute(Qt::WA_Hover);
    view_ = new PickViewerPhotoView(false, false, this);
    // The all-photos viewer asks for a 2000 px decode and adds the watermark; the other one passes
    // 0 for full size.
    view_->setPhoto(photo_, look.allViewer ? 2000 : 0);
    if (look.allViewer) view_->setWatermark(look.watermark, look.watermarkDir, look.watermarkEpoch);
    // The view covers nearly the whole cell, so it lets the pointer through to the cell below it.
    view_->setAttribute(Qt::WA_TransparentForMouseEvents);
    bar_ = new QWidget(this);
    bar_->setObjectName(QStringLiteral("pickCompareBar"));
    bar_->setAttribute(Qt::WA_StyledBackground);
    bar_->setStyleSheet(QStringLiteral("#pickCompareBar{background:rgba(0,0,0,0.6);border-radius:8px;}"));
    auto* row = rowLayout(bar_, {10, 5, look.allViewer ? 15 : 10, 5}, 15);
    auto* remark = new PickViewerIconButton(IconNames::bianjisekuai, 16, bar_);
    remark->setObjectName(QStringLiteral("pickCompareRemark"));
    const LocalPhotoPtr photo = photo_;
    // The callbacks and the photo are captured by value, as the constructor's references end with
    // the call. Each callback may be left empty, and calling an empty std::function would throw,
    // hence the test before each use.
    QObject::connect(remark, &QAbstractButton::clicked, bar_, [actions, photo] {
      if (actions.remark) actions.remark(photo);
    });
    row->addWidget(remark);
    // Mode 0 marks a photo with one check, picked from status 1 upwards; other modes show stars
    // and a flag.
    if (look.pickMode == 0) {
      auto* check = new PickViewerCheck(!look.allViewer && look.passMode, bar_);
      check->setPicked(photo_->status >= 1);
      QObject::connect(check, &QAbstractButton::clicked, bar_, [actions, photo] {
        if (actions.pick) actions.pick(photo);
      });
      row->addWidget(check);
    } else {
      auto* marks = new PickViewerStarFlagBar(
          look.allViewer,
          [actions, photo](int n) {
            if (actions.stars) actions.stars(photo, n);
          },
          [actions, photo](int f) {
            if (actions.flag) actions.flag(photo, f);
          },
          bar_);
      marks->setMarks(photo_->stars, photo_->flag);
      row->addWidget(marks);
    }
    // No layout of the cell sizes the bar, and resizeEvent needs its height to set it 10 px above
    // the bottom edge.
    bar_->adjustSize();
    bar_->hide();
    box_ = new CellCompareBox(this, [actions, photo] {
      if (actions.compareBox) actions.compareBox(photo);
    });
    box_->hide();
  }

  PickViewerPhotoView* view() const { return view_; }
  QWidget* bar() const { return bar_; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    // The 2 px margin leaves the hover ring of paintEvent uncovered, since child widgets paint
    // over their parent.
    view_->setGeometry(rect().adjusted(2, 2, -2, -2));
    bar_->move(10, height() - 10 - bar_->height());
    box_->setGeometry(width() - 5 - 19, 5, 19, 19);
  }
  // Moving on to the bar or the box sends the cell no leave event, because they are its children,
  // so they stay up while being used.
  void enterEvent(QEnterEvent* event) override {
    hovered_ = true;
    bar_->show();
    bar_->raise();
    box_->show();
    box_->raise();
    update();
    QWidget::enterEvent(event);
  }
  void leaveEvent(QEvent* event) override {
    hovered_ = false;
    bar_->hide();
    box_->hide();
    update();
    QWidget::leaveEvent(event);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(hovered_ ? QColor(Qt::white) : QColor(Qt::transparent), 1.5));
    p.setBrush(Qt::NoBrush);
    // Half of the 1.5 px pen lies outside the path, so an inset of 0.75 keeps the ring within the
    // widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
  }

 private:
  // The ticked compare box of a cell in the set.
  class CellCompareBox : public QAbstractButton {
   public:
    CellCompareBox(QWidget* parent, std::function<void()> onClick) : QAbstractButton(parent) {
      setObjectName(QStringLiteral("pickCompareCellBox"));
      setCursor(Qt::PointingHandCursor);
      connect(this, &QAbstractButton::clicked, this, std::move(onClick));
    }

   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(Qt::white, 1));
      p.setBrush(Qt::white);
      p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
      p.setPen(QPen(Qt::black, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPolyline(QPolygonF({QPointF(4.5, 9.8), QPointF(8, 13.2), QPointF(14.5, 6)}));
    }
  };

  LocalPhotoPtr photo_;
  PickViewerPhotoView* view_;
  QWidget* bar_;
  CellCompareBox* box_;
  bool hovered_ = false;
};

PickCompareGrid::PickCompareGrid(PickCompareActions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("pickCompareGrid"));
}

// The look is stored as well as handed to the cells, because place() needs stripShown on later
// resizes.
void PickCompareGrid::setPhotos(const QList<LocalPhotoPtr>& photos, const PickCompareLook& look) {
  look_ = look;
  qDeleteAll(cells_);
  cells_.clear();
  for (const LocalPhotoPtr& photo : photos) {
    auto* cell = new PickCompareCell(photo, look, actions_, this);
    // A child added to a parent that is already visible stays hidden until it is shown.
    cell->show();
    cells_ << cell;
  }
  place();
}

// An index past the end gives null, here and in the two getters below.
QWidget* PickCompareGrid::cell(int i) const { return cells_.value(i); }
PickViewerPhotoView* PickCompareGrid::cellView(int i) const { return i < cells_.size() ? cells_[i]->view() : nullptr; }
QWidget* PickCompareGrid::cellBar(int i) const { return i < cells_.size() ? cells_[i]->bar() : nullptr; }

void PickCompareGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void PickCompareGrid::place() {
  const int n = int(cells_.size());
  if (n == 0) return;
  const QWidget* w = window();
  const double aspect = pickCompareCellAspect(w->width(), w->height(), n, look_.stripShown);
  // There are 20 px at either side and between cells. With a width of 1060 and two cells, each
  // gets (1060 - 40 - 20) / 2 = 500, at x = 20 and x = 540, which leaves 20 at the right.
  const double cellWidth = (width() - 40 - 20.0 * (n - 1)) / n;
  // The aspect sets the height unless the grid is too low for it. A 500 wide cell at aspect 1.25
  // is 400 high, but in a grid 340 high it is cut to 300.
  const double cellHeight = std::min(height() - 40.0, cellWidth / aspect);
  const double top = (height() - cellHeight) / 2;
  for (int i = 0; i < n; ++i) {
    cells_[i]->setGeometry(QRectF(20 + i * (cellWidth + 20), top, cellWidth, cellHeight).toRect());
  }
}

}  // namespace zv

#include "moc_pick_compare_grid.cpp"
