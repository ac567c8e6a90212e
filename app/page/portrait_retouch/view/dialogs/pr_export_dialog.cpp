/*
 * Lets the user choose folder, scope, quality and size for a local export and hands the choice to
 * the opener's callback. The radio groups hold the last three choices themselves, with the value
 * as button id, so the getters read them live and only the folder is stored in a member. Confirm
 * stays disabled until a folder is known, either a still existing one from the config or one
 * picked here. Confirming does not close the dialog; cancel does, through the config's close
 * callback.
 */
#include "page/portrait_retouch/view/dialogs/pr_export_dialog.h"

#include "page/component/controls/app_buttons.h"
#include "page/component/controls/file_pickers.h"
#include "page/component/common/framed_dialog_route.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/portrait_retouch/view/dialogs/pr_export_options.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zv {

// filePath() adds a separator only where one is needed, and returns an absolute `name` unchanged.
// With /F and 初修结果 the result is /F/初修结果. Nothing is created on disk.
QString prJoinFolder(const QString& folder, const QString& name) {
  return QDir::toNativeSeparators(QDir(folder).filePath(name));
}

// The builders return the widgets and fill the member pointers; ownership lies with the widget
// tree, so the members are not deleted by hand.
PrExportDialog::PrExportDialog(PrExportDialogConfig config, QWidget* parent)
    : QWidget(parent), config_(std::move(config)) {
  setObjectName(QStringLiteral("prExportDialog"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 16, 20, 20);
  column->setSpacing(16);

  const PrFolderRow folderRow = buildPrFolderRow(QStringLiteral("保存位置"), QStringLiteral("选择位置"));
  folder_ = folderRow.path;
  choose_ = folderRow.choose;
  showPrFolder(folder_, {}, QStringLiteral("未选择保存位置"));
  column->addWidget(folderRow.widget);
  column->addWidget(buildPrRadioGroup(QStringLiteral("导出范围"), prExportScopeOptions(config_.counts),
                                      int(config_.initialScope), &scope_, QStringLiteral("prExportScope")));
  column->addWidget(buildPrRadioGroup(QStringLiteral("输出质量"), prExportQualityOptions(), kPrDefaultExportQuality,
                                      &quality_, QStringLiteral("prExportQuality")));
  column->addWidget(buildPrRadioGroup(QStringLiteral("输出尺寸"), prExportSizeOptions(), kPrDefaultExportMaxSize,
                                      &size_, QStringLiteral("prExportSize")));

  auto* actions = new QHBoxLayout;
  actions->addStretch();
  cancel_ = makeStandardButton(QStringLiteral("取消"));
  confirm_ = makeFilledButton(QStringLiteral("确定"));
  // Stays off until selected_dir_ is set; the two change together in this class.
  confirm_->setEnabled(false);
  actions->addWidget(cancel_);
  actions->addWidget(confirm_);
  column->addLayout(actions);
  setMinimumWidth(440);
  applyPrDialogPalette(this);

  // A remembered folder may have been deleted or its drive removed since. Then it is dropped
  // silently and the user has to pick again.
  if (!config_.initialFolder.isEmpty() && QFileInfo(config_.initialFolder).isDir()) {
    selected_dir_ = config_.initialFolder;
    showPrFolder(folder_, selected_dir_, QStringLiteral("未选择保存位置"));
    confirm_->setEnabled(true);
  }

  connect(choose_, &QPushButton::clicked, this, &PrExportDialog::selectDirectory);
  connect(confirm_, &QPushButton::clicked, this, &PrExportDialog::handleConfirm);
  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (config_.close) config_.close();
  });
}

// The ids are the enum values, so a cast is enough. checkedId() is -1 if no button is checked,
// which happens when the initial value is not among the options.
PrExportScope PrExportDialog::scope() const { return PrExportScope(scope_->checkedId()); }
int PrExportDialog::quality() const { return quality_->checkedId(); }
int PrExportDialog::maxSize() const { return size_->checkedId(); }

void PrExportDialog::selectDirectory() {
  // The picker can run its own event loop, during which this dialog may be destroyed. The guard is
  // tested before any member is touched again.
  QPointer<PrExportDialog> self(this);
  const QString path = config_.pickFolder ? config_.pickFolder() : pickFolderWithSystemDialog(this);
  // An empty path means cancelled and keeps the folder chosen before, if there is one.
  if (!self || path.isEmpty()) return;
  selected_dir_ = path;
  showPrFolder(folder_, path, QStringLiteral("未选择保存位置"));
  confirm_->setEnabled(true);
}

void PrExportDialog::handleConfirm() {
  if (selected_dir_.isEmpty() || !config_.onConfirm) return;
  // Remembers the picked folder without the sub-folder; otherwise the next export would start
  // inside 初修结果 and nest another one. It comes before the callback, after which the members may be
  // gone.
  rememberPickerChoice(PickerPurpose::exportFolder, selected_dir_);
  // The callback may close (and delete) the dialog.
  const auto confirm = config_.onConfirm;
  // The arguments are evaluated before the call starts, so the members are read while the dialog
  // still exists, and the local copy keeps the function itself alive.
  confirm(prJoinFolder(selected_dir_, config_.folderName), scope(), quality(), maxSize());
}

DialogRoute* showPrExportDialog(QWidget* context, PrExportDialogConfig config) {
  CommonDialogConfig frame;
  frame.title = QStringLiteral("导出设置");
  frame.maxWidth = 500;
  return showFramedDialogOf<PrExportDialog>(context, frame, std::move(config));
}

}  // namespace zv

#include "moc_pr_export_dialog.cpp"
