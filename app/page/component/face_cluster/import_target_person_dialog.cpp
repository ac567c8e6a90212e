#include "page/component/face_cluster/import_target_person_dialog.h"

#include "constants/theme.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/face_cluster/fc_dialog_parts.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zv {

ImportTargetPersonDialog::ImportTargetPersonDialog(std::function<QStringList()> pickFiles,
                                                   std::function<void(QStringList, bool)> onConfirm,
                                                   std::function<void()> close, QWidget* parent)
    : QWidget(parent), pick_files_(std::move(pickFiles)), on_confirm_(std::move(onConfirm)), close_(std::move(close)) {
  setObjectName(QStringLiteral("importTargetPersonDialog"));
  auto* column = columnLayout(this, {20, 16, 20, 16}, 10);
  auto* hint = new QLabel(QStringLiteral("*目标人物是为了告诉系统需要给哪些人分片，建议给每个人导入一张正面单人照。"));
  hint->setWordWrap(true);
  QFont hintFont = theme::font(12);
  hintFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
  hint->setFont(hintFont);
  hint->setStyleSheet(QStringLiteral("color:%1;").arg(theme::kAccentGreen.name()));
  column->addWidget(hint);
  column->addSpacing(5);
  auto* photosLabel = fcSectionLabel(QStringLiteral("目标人物照片："));
  photosLabel->setFont(theme::font(12, 500));
  column->addWidget(photosLabel);
  auto* chooseRow = new QHBoxLayout;
  chooseRow->setSpacing(20);
  count_ = new QLabel;
  count_->setObjectName(QStringLiteral("fcTargetPhotoCount"));
  count_->setFont(theme::font(12));
  count_->setStyleSheet(QStringLiteral("color:#9E9E9E;"));
  choose_ = makeStandardButton(QString(), nullptr, 13);
  choose_->setObjectName(QStringLiteral("fcTargetChoosePhotos"));
  chooseRow->addWidget(count_);
  chooseRow->addWidget(choose_);
  chooseRow->addStretch();
  column->addLayout(chooseRow);
  column->addSpacing(10);
  column->addWidget(fcSectionLabel(QStringLiteral("本次导入的照片是：")));
  single_button_ = fcRadio(QStringLiteral("单人照"));
  group_button_ = fcRadio(QStringLiteral("合照"));
  QWidget* kindRow = fcRadioGroupRow({single_button_, group_button_});
  single_button_->setChecked(true);
  // Pressing either sets its value, also when it was selected already.
  connect(single_button_, &QRadioButton::clicked, this, [this] {
    single_ = true;
    redraw();
  });
  connect(group_button_, &QRadioButton::clicked, this, [this] {
    single_ = false;
    redraw();
  });
  column->addWidget(kindRow);

  column->addSpacing(10);
  confirm_ = fcDialogActions(column, QStringLiteral("确定"), close_);
  confirm_->setObjectName(QStringLiteral("fcTargetImportConfirm"));
  connect(choose_, &QPushButton::clicked, this, [this] {
    if (!pick_files_) return;
    QPointer<ImportTargetPersonDialog> self(this);
    const QStringList picked = pick_files_();
    // A cancelled or empty choice keeps the earlier one.
    if (!self || picked.isEmpty()) return;
    paths_ = picked;
    redraw();
  });
  connect(confirm_, &QPushButton::clicked, this, [this] {
    if (paths_.isEmpty()) return;
    const auto confirm = on_confirm_;
    const QStringList paths = paths_;
    const bool single = single_;
    if (close_) close_();
    if (confirm) confirm(paths, single);
  });
  redraw();
}

void ImportTargetPersonDialog::redraw() {
  const bool any = !paths_.isEmpty();
  count_->setVisible(any);
  count_->setText(QStringLiteral("已选择 %1 张照片").arg(paths_.size()));
  choose_->setText(any ? QStringLiteral("↻ 重新选择照片") : QStringLiteral("+ 选择照片"));
  single_button_->setChecked(single_);
  group_button_->setChecked(!single_);
  confirm_->setEnabled(any);
}

void showImportTargetPersonDialogFor(QWidget* context, std::function<QStringList(QWidget*)> pickFiles,
                                     std::function<void(QStringList, bool)> onConfirm) {
  QPointer<QWidget> ctx(context);
  showMyDialog(context, [ctx, pickFiles, onConfirm](DialogRoute* route) -> QWidget* {
    CommonDialogConfig config;
    config.title = QStringLiteral("导入目标人物");
    config.maxWidth = 400;
    auto picker = [ctx, pickFiles]() -> QStringList { return ctx && pickFiles ? pickFiles(ctx) : QStringList(); };
    return new CommonDialog(config, new ImportTargetPersonDialog(picker, onConfirm, fcRouteCloser(route)));
  });
}

}  // namespace zv

#include "moc_import_target_person_dialog.cpp"
