/*
 * Groups the play button and the three export buttons at the right of the title bar. Each click
 * opens its page or dialog with the current controller, and the pick mode is read at that moment,
 * so the handlers need no rewiring when it changes. refresh() decides from the project's phase and
 * the picks whether the export buttons show; the play button is left alone.
 */
#include "page/pick_photo/pick_title_bar_actions.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

#include "controller/pick_photo/pick_photo_controller.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/app_buttons.h"
#include "page/pick_photo/export/pick_export_dialogs.h"
#include "page/pick_photo/viewer/pick_slide_play_page.h"

namespace zv {

namespace {

// A drawn triangle, so the bar asks no font for a symbol glyph.
class PickPlayGlyphButton : public QPushButton {
 public:
  // WA_Hover makes Qt repaint the button when the pointer enters or leaves, which paintEvent()
  // needs for its hover background.
  explicit PickPlayGlyphButton(QWidget* parent) : QPushButton(parent) { setAttribute(Qt::WA_Hover); }

 protected:
  // Replaces the whole of the button's painting, so a text, icon or style sheet set on it would
  // not be drawn.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(255, 255, 255, 26));
      p.drawRoundedRect(QRectF(rect()), 4, 4);
    }
    const QPointF c = QRectF(rect()).center();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The points lie around the centre, reaching 4 left and 7 right so that the triangle's weight
    // is nearly centred. In a 32 by 32 button they are (12, 10), (23, 16) and (12, 22).
    p.drawPolygon(QPolygonF({c + QPointF(-4, -6), c + QPointF(7, 0), c + QPointF(-4, 6)}));
  }
};

}  // namespace

PickTitleBarActions::PickTitleBarActions(PickPhotoController* controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
  setObjectName(QStringLiteral("pickTitleBarActions"));
  auto* row = rowLayout(this, {0, 0, 0, 0}, 8);
  play_ = new PickPlayGlyphButton(this);
  play_->setObjectName(QStringLiteral("pickPlayButton"));
  play_->setToolTip(QStringLiteral("播放全部照片"));
  play_->setFixedSize(32, 32);
  play_->setCursor(Qt::PointingHandCursor);
  connect(play_, &QPushButton::clicked, this, [this] { openPickSlidePlay(this, controller_); });
  row->addWidget(play_);
  txt_ = makeStandardButton(QStringLiteral("导出TXT"), this, 13);
  txt_->setObjectName(QStringLiteral("pickExportTxt"));
  excel_ = makeStandardButton(QStringLiteral("导出Excel"), this, 13);
  excel_->setObjectName(QStringLiteral("pickExportExcel"));
  export_ = makeFilledButton(QStringLiteral("导出选片"), this, 13);
  export_->setObjectName(QStringLiteral("pickExportPhotos"));
  for (QPushButton* b : {txt_, excel_, export_}) {
    b->setFixedHeight(28);
    row->addWidget(b);
  }
  // Star mode asks through a dialog first; the other modes export the picked list directly.
  connect(txt_, &QPushButton::clicked, this, [this] {
    if (controller_->pickMode() == 1) {
      showStarListExportDialog(this, controller_, PickListKind::text);
    } else {
      exportPickedList(this, controller_, PickListKind::text);
    }
  });
  connect(excel_, &QPushButton::clicked, this, [this] {
    if (controller_->pickMode() == 1) {
      showStarListExportDialog(this, controller_, PickListKind::spreadsheet);
    } else {
      exportPickedList(this, controller_, PickListKind::spreadsheet);
    }
  });
  connect(export_, &QPushButton::clicked, this, [this] { showExportPhotosDialog(this, controller_, controller_->pickMode() == 1); });
  connect(controller_, &PickPhotoController::changed, this, &PickTitleBarActions::refresh);
  refresh();
}

// Exports appear only in the picked or done phase, and only with something to export: a star or
// flag in star mode, a selected photo otherwise. In the picked phase with no photo selected, check
// mode hides all three.
void PickTitleBarActions::refresh() {
  const int phase = controller_->project().pickPhase;
  const bool confirmed = phase == kPpPhasePicked || phase == kPpPhaseDone;
  const bool shown = confirmed && (controller_->pickMode() == 1 ? controller_->hasAnyStarOrFlag()
                                                               : controller_->getSelectedCount() > 0);
  for (QPushButton* b : {txt_, excel_, export_}) b->setVisible(shown);
  export_->setEnabled(controller_->pickMode() == 1 || controller_->getSelectedCount() > 0);
}

}  // namespace zv

#include "moc_pick_title_bar_actions.cpp"
