/*
 * Asks how many rows the photo has and passes the answer to the project controller. The dialog
 * only holds a count and a tick box: its buttons change the count through one clamped step, and it
 * emits a signal on confirmation. The prompt function reloads the controller, takes the starting
 * numbers from it, shows the dialog, waits for it to close and then applies the choice.
 */
#include "page/component/group_photo_roster/gpr_row_count_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "controller/group_photo_roster/gpr_project_detail_controller.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "service/model/async_task.h"

namespace zv {

// Both limits are forced into order here, as std::clamp needs low <= high: with maxRows 0 the
// maximum becomes 1 and so does the count.
GprRowCountDialog::GprRowCountDialog(int found, int maxRows, int chosen, QWidget* parent)
    : QWidget(parent), max_rows_(std::max(1, maxRows)), chosen_(std::clamp(chosen, 1, std::max(1, maxRows))) {
  auto* column = columnLayout(this, {24, 16, 24, 20}, 14);
  auto* text = new QLabel(QStringLiteral("当前识别共 %1 排，若与合影实际排数不符可修正：").arg(found), this);
  text->setWordWrap(true);
  column->addWidget(text);

  auto* stepper = new QHBoxLayout();
  minus_ = makeStandardButton(QStringLiteral("－"), this);
  plus_ = makeStandardButton(QStringLiteral("＋"), this);
  count_ = new QLabel(this);
  count_->setAlignment(Qt::AlignCenter);
  count_->setMinimumWidth(72);
  stepper->addStretch();
  stepper->addWidget(minus_);
  stepper->addWidget(count_);
  stepper->addWidget(plus_);
  stepper->addStretch();
  column->addLayout(stepper);
  connect(minus_, &QPushButton::clicked, this, [this] { step(-1); });
  connect(plus_, &QPushButton::clicked, this, [this] { step(1); });

  lines_ = new QCheckBox(QStringLiteral("开启排连线检查"), this);
  lines_->setChecked(true);
  column->addWidget(lines_);

  ok_ = makeFilledButton(QStringLiteral("好的"), this);
  column->addWidget(ok_, 0, Qt::AlignHCenter);
  connect(ok_, &QPushButton::clicked, this, &GprRowCountDialog::confirmed);
  refresh();
}

bool GprRowCountDialog::lines() const { return lines_->checkState() == Qt::Checked; }

void GprRowCountDialog::step(int delta) {
  chosen_ = std::clamp(chosen_ + delta, 1, max_rows_);
  refresh();
}

void GprRowCountDialog::refresh() {
  count_->setText(QStringLiteral("共 %1 排").arg(chosen_));
  minus_->setEnabled(chosen_ > 1);
  plus_->setEnabled(chosen_ < max_rows_);
}

QFuture<void> runGprRowConnectCheckPrompt(QWidget* context, GprProjectDetailController* controller) {
  // The pointers are parameters and not captures because a coroutine copies its parameters into
  // its own frame, while the captures would die with this temporary lambda at the first
  // suspension.
  return [](QPointer<QWidget> context, QPointer<GprProjectDetailController> controller) -> AsyncTask<void> {
    if (!controller) co_return;
    co_await controller->refreshAll();
    // The reload may take a while, so the window and the controller are both checked again before
    // a dialog is shown.
    if (!context || !context->isVisible() || !controller || controller->groupFaces().isEmpty()) co_return;
    const GprProjectDetailController::RowPromptStart start = controller->rowConnectPromptStart();
    // Shared with the dialog's handler, so the answer outlives the dialog body. The handler fills
    // it in before it pops the route, and it is read after the wait ends.
    auto choice = std::make_shared<std::pair<int, bool>>(start.chosen, true);
    const std::function<QWidget*(DialogRoute*)> build = [start, choice](DialogRoute* route) {
      auto* body = new GprRowCountDialog(start.found, start.maxRows, start.chosen);
      QObject::connect(body, &GprRowCountDialog::confirmed, route, [route, body, choice] {
        *choice = {body->chosen(), body->lines()};
        route->pop(true);
      });
      CommonDialogConfig config;
      config.title = QStringLiteral("导入已完成");
      config.maxWidth = 420;
      return new CommonDialog(config, body);
    };
    const std::optional<QVariant> result = co_await showMyDialog(context, build);
    // Only a pop with true counts as an answer; a dismissed dialog leaves the roster and the lines
    // as they were.
    if (!result || !result->toBool() || !context || !controller) co_return;
    co_await controller->applyRowConnectPromptChoice(choice->first, choice->second);
  }(context, controller);
}

}  // namespace zv

#include "moc_gpr_row_count_dialog.cpp"
