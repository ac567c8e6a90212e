/*
 * Wires the shared name form to an asynchronous rename and shows it in a framed dialog. Confirming
 * hands the trimmed name to the opener's callback and waits for its answer without blocking;
 * cancelling closes at once. Both ways out go through the close function supplied by the frame.
 */
#include "page/portrait_retouch/view/preview/dialogs/pr_rename_preset_dialog.h"

#include "page/component/common/framed_dialog_route.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/portrait_retouch/view/dialogs/pr_name_form.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace zv {

PrRenamePresetDialog::PrRenamePresetDialog(const QString& currentName,
                                           std::function<QFuture<bool>(const QString& name)> onRename,
                                           std::function<void()> close, QWidget* parent)
    : QWidget(parent), on_rename_(std::move(onRename)), close_(std::move(close)) {
  setObjectName(QStringLiteral("prRenamePresetDialog"));
  const PrNameForm form = buildPrNameForm(this, {}, currentName);
  field_ = form.field;
  confirm_ = form.confirm;
  cancel_ = form.cancel;
  connect(confirm_, &QPushButton::clicked, this, &PrRenamePresetDialog::confirm);
  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (close_) close_();
  });
}

void PrRenamePresetDialog::confirm() {
  const QString name = field_->text().trimmed();
  if (name.isEmpty() || !on_rename_) return;
  QPointer<PrRenamePresetDialog> self(this);
  // The answer may come after the dialog was cancelled or destroyed, so the continuation runs in
  // this widget's context and checks that it is still visible before closing. On false the dialog
  // stays open with the typed text, ready for another try.
  on_rename_(name).then(this, [self](bool accepted) {
    if (accepted && self && self->isVisible() && self->close_) self->close_();
  });
}

DialogRoute* showPrRenamePresetDialog(QWidget* context, const QString& currentName,
                                      std::function<QFuture<bool>(const QString& name)> onRename) {
  CommonDialogConfig frame;
  frame.title = QStringLiteral("重命名预设");
  frame.maxWidth = 380;
  // The builder keeps its own copies of the name and callback, so it does not depend on this
  // function's arguments staying alive.
  return showFramedDialog(context, frame, [currentName, onRename](std::function<void()> close) -> QWidget* {
    return new PrRenamePresetDialog(currentName, onRename, std::move(close));
  });
}

}  // namespace zv

#include "moc_pr_rename_preset_dialog.cpp"
