/*
 * Builds the body of a question about group faces, shows it as a confirm dialog and, once
 * confirmed, calls the controller. The public functions first test the controller, then build
 * their widgets and hand them to askThenRun with the action to run. Body widgets go with the
 * dialog, so choices made in them are copied into shared values by signal handlers while it is
 * open, and the confirmed action reads those copies. Page and controller are held through
 * QPointer, because either can go away while the question is open or the controller's work is
 * under way.
 */
#include "page/group_photo_roster/gpr_face_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "controller/group_photo_roster/gpr_project_detail_controller.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/component/feedback/view_util.h"
#include "page/group_photo_roster/gpr_roster_list_order.h"

namespace zv {

namespace {

// Caps the rows offered however many faces there are: 3 faces allow 3 rows, 60 faces allow 40.
constexpr int kMaxRemedyRows = 40;

QLabel* dialogNote(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("color: rgba(255,255,255,191); font-size: 12px;"));
  return label;
}

// "−", a centred count text and "+", within [low, high].
class GprCountStepper : public QWidget {
 public:
  // std::clamp is undefined when its upper bound lies below the lower one, hence the std::max here
  // and in step(). With low 1 and high 0 the value becomes 1 and both buttons end up disabled.
  GprCountStepper(int low, int high, int value, std::function<QString(int)> text, QWidget* parent)
      : QWidget(parent), low_(low), high_(high), value_(std::clamp(value, low, std::max(low, high))), text_(std::move(text)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QString buttonStyle = QStringLiteral(
        "QPushButton{color:white;background:rgba(255,255,255,0.08);border:none;font-size:18px;}"
        "QPushButton:disabled{color:rgba(255,255,255,0.25);}");
    minus_ = new QPushButton(QStringLiteral("−"), this);
    minus_->setObjectName(QStringLiteral("gprStepperMinus"));
    plus_ = new QPushButton(QStringLiteral("+"), this);
    plus_->setObjectName(QStringLiteral("gprStepperPlus"));
    for (QPushButton* b : {minus_, plus_}) {
      b->setFixedSize(60, 40);
      b->setStyleSheet(buttonStyle);
    }
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("gprStepperText"));
    label_->setAlignment(Qt::AlignCenter);
    label_->setFixedHeight(40);
    label_->setStyleSheet(QStringLiteral("color:white;background:rgba(0,0,0,0.3);font-size:16px;font-weight:600;"));
    row->addWidget(minus_);
    row->addWidget(label_, 1);
    row->addWidget(plus_);
    // Connected in the constructor, ahead of any outside listener on the same buttons. Qt calls
    // slots in the order they were connected, so a caller's handler for clicked reads value()
    // after the step.
    connect(minus_, &QPushButton::clicked, this, [this] { step(-1); });
    connect(plus_, &QPushButton::clicked, this, [this] { step(1); });
    // A step of nothing: fills the label and sets the buttons for the starting value.
    step(0);
  }
  int value() const { return value_; }

 private:
  // Changes the value after construction and keeps label and buttons in line with it. In a range
  // of 1 to 3, stepping up from 2 gives 3 and disables "+"; a further step would be clamped back
  // to 3.
  void step(int delta) {
    value_ = std::clamp(value_ + delta, low_, std::max(low_, high_));
    label_->setText(text_(value_));
    minus_->setEnabled(value_ > low_);
    plus_->setEnabled(value_ < high_);
  }
  int low_, high_, value_;
  // Called on each step with the new value; it must hold a function, since calling an empty
  // std::function throws.
  std::function<QString(int)> text_;
  QPushButton* minus_;
  QPushButton* plus_;
  QLabel* label_;
};

void showDoneBar(QWidget* context, const QString& content) {
  InfoBarOptions bar;
  bar.title = QStringLiteral("完成");
  bar.content = content;
  bar.severity = InfoBarSeverity::success;
  bar.context = QPointer<QWidget>(context);
  ViewUtil::showInfoBar(bar);
}

// One question with a filled confirm button; [act] runs once confirmed,
// while [context] and the controller are still there.
QFuture<void> askThenRun(QWidget* context, GprProjectDetailController* controller, const QString& title,
                         QWidget* content, const QString& confirm, std::function<void()> act) {
  QPointer<QWidget> page(context);
  QPointer<GprProjectDetailController> c(controller);
  ConfirmDialogOptions o;
  o.contentWidget = content;
  o.confirmText = confirm;
  o.cancelText = QStringLiteral("取消");
  o.maxWidth = 368;
  return showConfirmDialog(
      context,
      [page, c, act] {
        // The actions passed in dereference their own controller pointer without a test and rely
        // on this check just before they run.
        if (page && c) act();
      },
      title, o);
}

}  // namespace

// Gives 0 for no faces; showGprRemedyRowsDialog returns before that, so its stepper gets a limit
// of at least 1.
int gprRemedyRowLimit(int faceCount) { return std::min(faceCount, kMaxRemedyRows); }

// Lets the user correct the row count and lays the seats out again with it. The returned future
// belongs to the question: the action returns nothing, so the new layout and its "完成" bar may come
// after that future has finished.
QFuture<void> showGprRemedyRowsDialog(QWidget* context, GprProjectDetailController* controller) {
  if (!controller || controller->isBusy() || controller->groupFaces().isEmpty()) return QtFuture::makeReadyFuture();
  const int limit = gprRemedyRowLimit(int(controller->groupFaces().size()));
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("gprRemedyRowsBody"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  column->addWidget(dialogNote(QStringLiteral("若自动识别的排数有误，可在此修正。"), body));
  // Starts at the number of rows now in use, brought into 1 to limit by the stepper; a count of 0
  // would show as 1.
  auto* stepper = new GprCountStepper(1, limit, controller->distinctPlacedGridRowCount(),
                                      [](int n) { return QStringLiteral("共 %1 排").arg(n); }, body);
  column->addWidget(stepper);
  QPointer<GprCountStepper> chosen(stepper);
  QPointer<QWidget> page(context);
  QPointer<GprProjectDetailController> c(controller);
  // The stepper goes with the dialog; its value is read before it closes.
  auto count = std::make_shared<int>(stepper->value());
  // The stepper has no signal for its value, so its two buttons are watched instead. Starting from
  // 1, one press of "+" has already made value() 2 when this handler stores it.
  for (QPushButton* b : stepper->findChildren<QPushButton*>()) {
    QObject::connect(b, &QPushButton::clicked, [count, chosen] {
      if (chosen) *count = chosen->value();
    });
  }
  return askThenRun(context, controller, QStringLiteral("修正总排数"), body, QStringLiteral("确定"), [page, c, count] {
    // Copied out so that the bar names the same count that was asked for. Giving page as the
    // context of then ties the continuation to the page's thread and lifetime.
    const int n = *count;
    c->reapplyGroupGridWithClusterCount(n).then(page, [page, n] {
      if (page) showDoneBar(page, QStringLiteral("已按 %1 排更新座次").arg(n));
    });
  });
}

// Edits a face's row, where the roster has rows, and its name. The face comes by value, so the
// dialog does not depend on the controller's list staying unchanged while it is open.
QFuture<void> showGroupFaceNameDialog(QWidget* context, GprProjectDetailController* controller, GprGroupFace face) {
  if (!controller || controller->isBusy()) return QtFuture::makeReadyFuture();
  const std::optional<std::pair<int, int>> bounds = controller->gridRowBounds();
  // The face's own row if it has one, otherwise the first row of the bounds: with bounds 2 to 5 an
  // unseated face starts at 2. The final 1 is a filler, since without bounds no row is applied.
  const int row = face.gridRow.value_or(bounds ? bounds->first : 1);
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("gprFaceEditBody"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  const std::optional<QString> seat = gprFormatGridRowSlotLabel(gprGridFacesOf(controller->groupFaces()), face.id);
  column->addWidget(dialogNote(seat ? QStringLiteral("当前位置：") + *seat : QStringLiteral("在合影中尚无排位（未完成识别）"), body));
  // Holds the starting row before any press, so confirming untouched still applies it. An unseated
  // face then gets the first row whenever the roster has bounds.
  auto chosenRow = std::make_shared<int>(row);
  if (bounds) {
    column->addWidget(dialogNote(QStringLiteral("排号"), body));
    auto* stepper = new GprCountStepper(bounds->first, bounds->second, row,
                                        [](int n) { return QStringLiteral("第 %1 排").arg(n); }, body);
    QPointer<GprCountStepper> s(stepper);
    for (QPushButton* b : stepper->findChildren<QPushButton*>()) {
      QObject::connect(b, &QPushButton::clicked, [chosenRow, s] {
        if (s) *chosenRow = s->value();
      });
    }
    column->addWidget(stepper);
  }
  column->addWidget(dialogNote(QStringLiteral("姓名"), body));
  auto* name = new QLineEdit(face.matchedName.value_or(QString()), body);
  name->setObjectName(QStringLiteral("gprFaceNameField"));
  name->setPlaceholderText(QStringLiteral("输入姓名"));
  name->setFixedHeight(36);
  name->setStyleSheet(QStringLiteral("QLineEdit{color:white;background:rgba(255,255,255,0.06);border:none;"
                                     "border-radius:4px;padding:0 8px;}"));
  column->addWidget(name);
  // The body is not in a dialog yet, so focus is asked for once the event loop runs again. With
  // name as the context, the call is dropped if the field is gone by then.
  QTimer::singleShot(0, name, [name] { name->setFocus(); });
  // Seeded with the present text because textChanged fires just on a change; confirming without
  // typing passes on the name as it was.
  auto typed = std::make_shared<QString>(name->text());
  QObject::connect(name, &QLineEdit::textChanged, [typed](const QString& t) { *typed = t; });
  QPointer<GprProjectDetailController> c(controller);
  QPointer<QWidget> page(context);
  const bool hasRows = bounds.has_value();
  return askThenRun(context, controller, QStringLiteral("编辑"), body, QStringLiteral("确定"),
                    [c, page, id = face.id, chosenRow, typed, hasRows] {
                      // Row first, then name, chained so that the rename starts after the row
                      // change has finished. Without rows a ready future takes the place of the
                      // first step. The controller is tested again in the continuation because it
                      // may have gone during that step.
                      QFuture<void> first = hasRows ? c->applyGroupFaceGridRow(id, *chosenRow) : QtFuture::makeReadyFuture();
                      first.then(page, [c, id, typed] {
                        if (c) c->renameGroupFaceDisplayLabel(id, *typed);
                      });
                    });
}

// Asks before removing a face. Just the id is kept for the action, and askThenRun has checked the
// controller by the time it runs.
QFuture<void> confirmDeleteGroupFace(QWidget* context, GprProjectDetailController* controller, GprGroupFace face) {
  if (!controller || controller->isBusy()) return QtFuture::makeReadyFuture();
  QPointer<GprProjectDetailController> c(controller);
  auto* body = new QLabel(QStringLiteral("确认后将自动重新估算总排数，并重算所有人的座次。"));
  body->setWordWrap(true);
  body->setStyleSheet(QStringLiteral("color: rgba(255,255,255,235); font-size: 14px;"));
  return askThenRun(context, controller, QStringLiteral("删除合影人脸"), body, QStringLiteral("删除"),
                    [c, id = face.id] { c->deleteGroupFace(id); });
}

// Same flow as confirmDeleteGroupFace, but keyed by recycleId instead of a face record.
QFuture<void> confirmRestoreRecycledGroupFace(QWidget* context, GprProjectDetailController* controller,
                                              qint64 recycleId) {
  if (!controller || controller->isBusy()) return QtFuture::makeReadyFuture();
  QPointer<GprProjectDetailController> c(controller);
  auto* body = new QLabel(QStringLiteral("确认后将自动重新估算总排数，并重算所有人的座次。"));
  body->setWordWrap(true);
  body->setStyleSheet(QStringLiteral("color: rgba(255,255,255,235); font-size: 14px;"));
  return askThenRun(context, controller, QStringLiteral("还原合影人脸"), body, QStringLiteral("还原"),
                    [c, recycleId] { c->restoreRecycledGroupFace(recycleId); });
}

}  // namespace zv
