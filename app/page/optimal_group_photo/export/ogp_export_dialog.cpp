/*
 * Builds the export settings from the portrait-retouch dialog's rows and hands the choices to the
 * config's callbacks. Each radio group uses the option's value as its button id, so the getters
 * read the choice back from the checked id and no second copy is kept. The chosen folder is the
 * one setting stored apart, and showFolder changes it together with its label and the confirm
 * button.
 */
#include "page/optimal_group_photo/export/ogp_export_dialog.h"

#include "page/component/controls/app_buttons.h"
#include "page/component/common/framed_dialog_route.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/portrait_retouch/view/dialogs/pr_export_dialog.h"
#include "page/portrait_retouch/view/dialogs/pr_export_options.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zv::ogp {

namespace {

constexpr int kOgpExportContentWidth = 520;
constexpr int kOgpExportMaxWidth = 560;

QWidget* ogpExportSeparator() {
  auto* line = new QWidget;
  line->setAttribute(Qt::WA_StyledBackground);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background:#3B3B3B;"));
  return line;
}

}  // namespace

OgpExportDialog::OgpExportDialog(OgpExportDialogConfig config, QWidget* parent)
    : QWidget(parent), config_(std::move(config)) {
  setObjectName(QStringLiteral("ogpExportDialog"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 16, 20, 20);
  column->setSpacing(14);

  const PrFolderRow folderRow = buildPrFolderRow(QStringLiteral("保存位置"), QStringLiteral("选择位置"));
  // The row's label and button are kept, as showFolder writes to the one and the constructor
  // connects the other.
  folder_ = folderRow.path;
  folder_->setFixedHeight(40);
  choose_ = folderRow.choose;
  column->addWidget(folderRow.widget);
  column->addWidget(ogpExportSeparator());

  const QList<QPair<QString, int>> formats{{ogpExportFormatLabel(OgpExportFormat::jpg), int(OgpExportFormat::jpg)},
                                           {ogpExportFormatLabel(OgpExportFormat::psd), int(OgpExportFormat::psd)},
                                           {ogpExportFormatLabel(OgpExportFormat::materialPack),
                                            int(OgpExportFormat::materialPack)}};
  // Starts on JPEG, which is why the quality row can start visible; the handler below runs on
  // clicks, not for this first choice.
  column->addWidget(buildPrRadioGroup(QStringLiteral("文件格式"), formats, int(OgpExportFormat::jpg), &format_,
                                      QStringLiteral("ogpExportFormat")));
  column->addWidget(buildPrRadioGroup(QStringLiteral("导出范围"), prExportScopeOptions(config_.counts),
                                      int(config_.initialScope), &scope_, QStringLiteral("ogpExportScope")));
  quality_row_ = buildPrRadioGroup(QStringLiteral("输出质量"), prExportQualityOptions(), kPrDefaultExportQuality,
                                   &quality_, QStringLiteral("ogpExportQuality"));
  column->addWidget(quality_row_);
  column->addWidget(buildPrRadioGroup(QStringLiteral("输出尺寸"), prExportSizeOptions(), kPrDefaultExportMaxSize,
                                      &size_, QStringLiteral("ogpExportSize")));

  auto* actions = new QHBoxLayout;
  actions->addStretch();
  cancel_ = makeStandardButton(QStringLiteral("取消"));
  confirm_ = makeFilledButton(QStringLiteral("确定"));
  actions->addWidget(cancel_);
  actions->addWidget(confirm_);
  column->addLayout(actions);
  // The width includes the 20 of margin on either side, so the rows get 480.
  setFixedWidth(kOgpExportContentWidth);
  applyPrDialogPalette(this);

  // Has to come after confirm_ is made, because showFolder enables or disables it. Without an
  // initial folder the dialog opens with the button disabled.
  showFolder(config_.initialFolder.value_or(QString()));

  // The quality keeps its value while hidden: a JPEG export after a PSD
  // one gets the quality chosen before.
  connect(format_, &QButtonGroup::idClicked, this,
          [this](int id) { quality_row_->setVisible(OgpExportFormat(id) == OgpExportFormat::jpg); });
  connect(choose_, &QPushButton::clicked, this, &OgpExportDialog::selectDirectory);
  connect(confirm_, &QPushButton::clicked, this, &OgpExportDialog::handleConfirm);
  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (config_.close) config_.close();
  });
}

// The cast relies on a checked button; a group with none would give -1.
OgpExportFormat OgpExportDialog::format() const { return OgpExportFormat(format_->checkedId()); }
PrExportScope OgpExportDialog::scope() const { return PrExportScope(scope_->checkedId()); }
int OgpExportDialog::quality() const { return quality_->checkedId(); }
int OgpExportDialog::maxSide() const { return size_->checkedId(); }

void OgpExportDialog::showFolder(const QString& folder) {
  folder_path_ = folder;
  showPrFolder(folder_, folder, QStringLiteral("未选择保存位置"));
  confirm_->setEnabled(!folder.isEmpty());
}

void OgpExportDialog::selectDirectory() {
  // The picker can run its own event loop, in which the dialog may be deleted. The pointer is then
  // null and no member is touched.
  QPointer<OgpExportDialog> self(this);
  const QString path = config_.pickFolder ? config_.pickFolder() : pickFolderWithSystemDialog(this);
  // A cancelled picker gives an empty path, and the folder chosen before stays.
  if (!self || path.isEmpty()) return;
  showFolder(path);
}

void OgpExportDialog::handleConfirm() {
  if (folder_path_.isEmpty() || !config_.onConfirm) return;
  // The callback closes (and deletes) the dialog.
  const auto confirm = config_.onConfirm;
  // Called through the local copy, since the one in config_ goes with the dialog. The arguments
  // are worked out before the call starts, so the getters still read living groups.
  confirm(prJoinFolder(folder_path_, config_.folderName), scope(), format(), quality(), maxSide());
}

DialogRoute* showOgpExportDialog(QWidget* context, OgpExportDialogConfig config) {
  CommonDialogConfig frame;
  frame.title = QStringLiteral("导出设置");
  frame.maxWidth = kOgpExportMaxWidth;
  return showFramedDialogOf<OgpExportDialog>(context, frame, std::move(config));
}

}  // namespace zv::ogp

#include "moc_ogp_export_dialog.cpp"
