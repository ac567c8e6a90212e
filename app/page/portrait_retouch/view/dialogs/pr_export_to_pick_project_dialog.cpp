/*
 * Collects a project name, a target folder and three export choices, then hands them to the opener
 * through callbacks in the config. The constructor builds the widgets and wires the button and
 * Enter to one submit path, tryExport. The folder lives in folder_path_, which selectFolder sets,
 * while the name and the radio choices are read from their widgets at submit time. A failed check
 * shows a warning and leaves the dialog open; a passed one closes the dialog first and exports
 * afterwards.
 */
#include "page/portrait_retouch/view/dialogs/pr_export_to_pick_project_dialog.h"

#include "page/component/controls/app_buttons.h"
#include "page/component/common/framed_dialog_route.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/view_util.h"
#include "page/portrait_retouch/view/dialogs/pr_export_options.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zv {

QString prLastPathSegment(const QString& folder) {
  // Backslashes become slashes first, so one separator is enough for the split. Skipping empty
  // sections makes a trailing separator harmless: "D:\shoots\wedding\" turns into
  // "D:/shoots/wedding/" and gives "wedding". A path made only of separators gives an empty
  // string.
  QString s = folder;
  s.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return s.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
}

PrExportToPickProjectDialog::PrExportToPickProjectDialog(PrExportToPickProjectConfig config, QWidget* parent)
    : QWidget(parent), config_(std::move(config)) {
  setObjectName(QStringLiteral("prExportToPickProjectDialog"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(20, 16, 20, 20);
  outer->setSpacing(16);
  auto* columns = new QHBoxLayout;
  columns->setSpacing(20);

  auto* left = new QVBoxLayout;
  left->setSpacing(8);
  left->addWidget(prCaption(QStringLiteral("项目名称")));
  name_ = new QLineEdit(config_.projectName);
  name_->setObjectName(QStringLiteral("prPickProjectName"));
  name_->setPlaceholderText(QStringLiteral("输入项目名称"));
  name_->setStyleSheet(QStringLiteral(
      "QLineEdit{color:white;background:#1E1E20;border:1px solid #3B3B3B;border-radius:4px;padding:6px;}"));
  left->addWidget(name_);
  left->addSpacing(8);
  const PrFolderRow folderRow = buildPrFolderRow(QStringLiteral("保存位置"), QStringLiteral("选择"));
  folder_ = folderRow.path;
  choose_ = folderRow.choose;
  // The label only displays the folder. folder_path_ is still empty here, and that is what
  // tryExport checks, so the hint text can't be mistaken for a path.
  showPrFolder(folder_, {}, QStringLiteral("请选择文件夹"));
  left->addWidget(folderRow.widget);
  left->addStretch();

  auto* divider = new QFrame;
  divider->setFixedWidth(1);
  divider->setStyleSheet(QStringLiteral("background:#3B3B3B;"));

  auto* right = new QVBoxLayout;
  right->setSpacing(14);
  // Each radio group is returned through its pointer argument, and its button ids are the option
  // values themselves. tryExport relies on this when it casts checkedId() to a scope or passes it
  // on as quality and size, so an option's id can't be changed to a mere list position.
  right->addWidget(buildPrRadioGroup(QStringLiteral("导出范围"), prExportScopeOptions(config_.counts),
                                     int(PrExportScope::all), &scope_, QStringLiteral("prExportScope")));
  right->addWidget(buildPrRadioGroup(QStringLiteral("输出质量"), prExportQualityOptions(), kPrDefaultExportQuality,
                                     &quality_, QStringLiteral("prExportQuality")));
  right->addWidget(buildPrRadioGroup(QStringLiteral("输出尺寸"), prExportSizeOptions(), kPrDefaultExportMaxSize,
                                     &size_, QStringLiteral("prExportSize")));
  right->addStretch();

  columns->addLayout(left, 3);
  columns->addWidget(divider);
  columns->addLayout(right, 4);
  outer->addLayout(columns);

  auto* actions = new QHBoxLayout;
  actions->addStretch();
  cancel_ = makeStandardButton(QStringLiteral("取消"));
  export_ = makeFilledButton(QStringLiteral("创建并导出"));
  actions->addWidget(cancel_);
  actions->addWidget(export_);
  outer->addLayout(actions);
  setMinimumWidth(600);
  applyPrDialogPalette(this);

  connect(choose_, &QPushButton::clicked, this, &PrExportToPickProjectDialog::selectFolder);
  connect(export_, &QPushButton::clicked, this, &PrExportToPickProjectDialog::tryExport);
  connect(name_, &QLineEdit::returnPressed, this, &PrExportToPickProjectDialog::tryExport);
  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (config_.close) config_.close();
  });
  // The focus request waits for the event loop because the dialog is not yet placed in its window
  // while the constructor runs. With name_ as the receiver, the call is dropped if the field is
  // destroyed first.
  QTimer::singleShot(0, name_, qOverload<>(&QWidget::setFocus));
}

void PrExportToPickProjectDialog::selectFolder() {
  // The dialog can be closed and deleted while the picker is open. The guarded pointer turns null
  // in that case, and the check after the picker returns before any member is touched.
  QPointer<PrExportToPickProjectDialog> self(this);
  const QString path = config_.pickFolder ? config_.pickFolder() : pickFolderWithSystemDialog(this);
  if (!self || path.isEmpty()) return;
  folder_path_ = path;
  showPrFolder(folder_, path, QStringLiteral("请选择文件夹"));
  // The folder's name only fills a blank field, where spaces alone count as blank. A name that was
  // prefilled or typed stays when the folder changes.
  if (name_->text().trimmed().isEmpty()) name_->setText(prLastPathSegment(path));
}

void PrExportToPickProjectDialog::warn(const QString& title, const QString& content) {
  InfoBarOptions bar;
  // An empty title or content leaves that option at its default, so callers pass {} for the part
  // they don't need.
  if (!title.isEmpty()) bar.title = title;
  if (!content.isEmpty()) bar.content = content;
  bar.severity = InfoBarSeverity::warning;
  bar.context = QPointer<QWidget>(this);
  ViewUtil::showInfoBar(bar);
}

void PrExportToPickProjectDialog::tryExport() {
  const QString name = name_->text().trimmed();
  // The checks run in the order name, folder, scope, and the first failure returns, so one attempt
  // shows at most one warning.
  if (name.isEmpty()) return warn(QStringLiteral("请输入项目名称"), {});
  if (folder_path_.isEmpty()) return warn(QStringLiteral("请选择保存位置"), {});
  const auto scope = PrExportScope(scope_->checkedId());
  // Without a scopeHasPhotos callback the scope is accepted unchecked.
  if (config_.scopeHasPhotos && !config_.scopeHasPhotos(scope)) {
    return warn({}, QStringLiteral("当前导出范围内没有可导出的照片"));
  }
  // Closing deletes the dialog: keep what the hand-over needs.
  const auto onExport = config_.onExport;
  const QString folder = folder_path_;
  const int quality = quality_->checkedId();
  const int maxSize = size_->checkedId();
  if (config_.close) config_.close();
  if (onExport) onExport(folder, scope, quality, maxSize, name);
}

DialogRoute* showPrExportToPickProjectDialog(QWidget* context, PrExportToPickProjectConfig config) {
  CommonDialogConfig frame;
  frame.title = QStringLiteral("导出到选片项目");
  frame.maxWidth = 660;
  return showFramedDialogOf<PrExportToPickProjectDialog>(context, frame, std::move(config));
}

}  // namespace zv

#include "moc_pr_export_to_pick_project_dialog.cpp"
