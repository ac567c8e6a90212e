/*
 * Stacks a dashed square button over a hint label and turns a press into the import of one photo.
 * The controller's busy state decides everything: each change signal runs follow(), which enables
 * or dims the square, and pickOne() tests the same state again because it can also be called
 * directly.
 */
#include "page/component/group_photo_roster/gpr_pick_group_photo_button.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include "controller/group_photo_roster/gpr_project_detail_controller.h"
#include "page/component/controls/file_pickers.h"

namespace zv {

namespace {

// The dashed square with its plus; brighter under the pointer, dimmed while
// the roster is busy.
class PickSquare : public QToolButton {
 public:
  explicit PickSquare(QWidget* parent) : QToolButton(parent) {
    setFixedSize(198, 198);
    setCursor(Qt::PointingHandCursor);
    // Hover events make Qt repaint the square when the pointer enters or leaves, which paintEvent
    // needs since it reads underMouse().
    setAttribute(Qt::WA_Hover);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Disabled is tested first, so a busy square stays dim even under the pointer.
    const int alpha = !isEnabled() ? 90 : underMouse() ? 255 : 200;
    QPen pen(QColor(255, 255, 255, alpha), 1.5, Qt::DashLine);
    p.setPen(pen);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    p.setPen(QPen(QColor(255, 255, 255, alpha), 3, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = QRectF(rect()).center();
    p.drawLine(c + QPointF(-18, 0), c + QPointF(18, 0));
    p.drawLine(c + QPointF(0, -18), c + QPointF(0, 18));
  }
};

QString pickRosterGroupPhoto(QWidget* parent) {
  return pickOpenFile(parent, PickerPurpose::photos, photoPickerFilter({QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png")}));
}

}  // namespace

GprPickGroupPhotoButton::GprPickGroupPhotoButton(GprProjectDetailController* controller,
                                                 std::function<QString(QWidget*)> pickFile, QWidget* parent)
    : QWidget(parent), controller_(controller), pick_file_(pickFile ? std::move(pickFile) : pickRosterGroupPhoto) {
  auto* column = new QVBoxLayout(this);
  column->setSpacing(12);
  button_ = new PickSquare(this);
  column->addWidget(button_, 0, Qt::AlignHCenter);
  auto* hint = new QLabel(QStringLiteral("点击导入合照（jpg,png）"), this);
  hint->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 128);"));
  column->addWidget(hint, 0, Qt::AlignHCenter);
  connect(button_, &QAbstractButton::clicked, this, &GprPickGroupPhotoButton::pickOne);
  if (controller_) connect(controller_, &GprProjectDetailController::changed, this, &GprPickGroupPhotoButton::follow);
  // The signal reports later changes only, so the first state is set here; without a controller
  // the button stays disabled.
  follow();
}

void GprPickGroupPhotoButton::follow() { button_->setEnabled(controller_ && !controller_->isBusy()); }

void GprPickGroupPhotoButton::pickOne() {
  if (!controller_ || controller_->isBusy()) return;
  // The picker can run its own event loop, in which this widget or the controller may be
  // destroyed. Both are therefore looked at again before the import.
  QPointer<GprPickGroupPhotoButton> alive(this);
  const QString path = pick_file_(this);
  if (path.isEmpty() || !alive || !controller_) return;
  controller_->importGroupPhotoWithIdPhotos(path);
}

}  // namespace zv

#include "moc_gpr_pick_group_photo_button.cpp"
