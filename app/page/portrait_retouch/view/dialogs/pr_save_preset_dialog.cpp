/*
 * Asks for a preset name and passes it, trimmed, to the opener's callback. The constructor takes
 * its field and buttons from the shared name form and connects Enter and the confirm button to
 * submit, and the cancel button to the close callback. The show function supplies that close
 * callback from the framed route.
 */
#include "page/portrait_retouch/view/dialogs/pr_save_preset_dialog.h"

#include "page/component/common/framed_dialog_route.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/view_util.h"
#include "page/portrait_retouch/view/dialogs/pr_name_form.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace zv {

PrSavePresetDialog::PrSavePresetDialog(std::function<void(const QString& name)> onSave, std::function<void()> close,
                                       QWidget* parent)
    : QWidget(parent), on_save_(std::move(onSave)), close_(std::move(close)) {
  setObjectName(QStringLiteral("prSavePresetDialog"));
  // The form struct is a temporary holder. Its pointers are copied to members for submit and the
  // accessors, while the widgets belong to this dialog.
  const PrNameForm form = buildPrNameForm(this, QStringLiteral("预设名称"), {});
  field_ = form.field;
  confirm_ = form.confirm;
  cancel_ = form.cancel;
  connect(field_, &QLineEdit::returnPressed, this, &PrSavePresetDialog::submit);
  connect(confirm_, &QPushButton::clicked, this, &PrSavePresetDialog::submit);
  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (close_) close_();
  });
}

void PrSavePresetDialog::submit() {
  const QString name = field_->text().trimmed();
  // The name was trimmed before this test, so an entry of spaces is refused like an empty one and
  // the callback is not run.
  if (name.isEmpty()) {
    InfoBarOptions bar;
    bar.content = QStringLiteral("请输入预设名称");
    bar.severity = InfoBarSeverity::warning;
    bar.context = QPointer<QWidget>(this);
    ViewUtil::showInfoBar(bar);
    return;
  }
  if (on_save_) on_save_(name);
}

DialogRoute* showPrSavePresetDialog(QWidget* context, std::function<void(const QString& name)> onSave) {
  CommonDialogConfig frame;
  frame.title = QStringLiteral("保存预设");
  frame.maxWidth = 380;
  // The builder keeps its own copy of onSave and receives the close function from the frame, which
  // is how the dialog can close a route it doesn't know.
  return showFramedDialog(context, frame, [onSave](std::function<void()> close) -> QWidget* {
    return new PrSavePresetDialog(onSave, std::move(close));
  });
}

}  // namespace zv

#include "moc_pr_save_preset_dialog.cpp"
