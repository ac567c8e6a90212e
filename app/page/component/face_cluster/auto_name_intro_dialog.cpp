/*
 * Asks how names should be recognised in the photos, fast or accurate and with or without a folder
 * of reference portraits, and hands the choice to a callback. The check box shows or hides the
 * folder row, and the start button leads to onStart(), which checks the folder, closes the dialog
 * and only then starts the run. The caller supplies the start and folder callbacks, while
 * showAutoNameIntroDialog() sets the close one to pop its route.
 */
#include "page/component/face_cluster/auto_name_intro_dialog.h"

#include "page/component/common/box_layouts.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/face_cluster/fc_dialog_parts.h"
#include "page/component/feedback/view_util.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zv {

namespace {

QLabel* text(const QString& s, int size, const QString& colour = QStringLiteral("white")) {
  auto* label = new QLabel(s);
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("color:%1;font-size:%2px;").arg(colour).arg(size));
  return label;
}

}  // namespace

AutoNameIntroDialog::AutoNameIntroDialog(AutoNameIntroCallbacks callbacks, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)) {
  setObjectName(QStringLiteral("autoNameIntroDialog"));
  auto* column = columnLayout(this, {20, 16, 20, 16}, 12);
  column->addWidget(text(QStringLiteral("自动识别所有照片上的人名，并自动为人物命名。"), 14));

  auto* example = new QFrame;
  example->setObjectName(QStringLiteral("example"));
  example->setStyleSheet(QStringLiteral("#example{background:rgba(255,255,255,0.05);border-radius:6px;}"));
  auto* exampleColumn = new QVBoxLayout(example);
  auto* picture = new QLabel;
  const QPixmap pixmap(QStringLiteral(":/assets/images/auto_name_example.png"));
  // A missing resource gives a null pixmap; the scaling is then skipped and the label hidden, so
  // that the two tips stand without a gap above them.
  if (!pixmap.isNull()) picture->setPixmap(pixmap.scaledToWidth(360, Qt::SmoothTransformation));
  picture->setAlignment(Qt::AlignCenter);
  picture->setVisible(!pixmap.isNull());
  exampleColumn->addWidget(picture);
  exampleColumn->addWidget(text(QStringLiteral("1. 可在纸写上或打印上姓名，放在胸前拍摄"), 13, QStringLiteral("#cccccc")));
  exampleColumn->addWidget(text(QStringLiteral("2. 除人名外，照片中尽量不要出现其他文字"), 13, QStringLiteral("#cccccc")));
  column->addWidget(example);

  QWidget* radios = fcRadioRow();
  fast_ = fcRadio(QStringLiteral("快速识别"));
  accurate_ = fcRadio(QStringLiteral("高精识别"));
  // One mode is chosen from the start, so onStart() needs to read fast_ alone: checked means fast,
  // unchecked means accurate.
  fast_->setChecked(true);
  for (QRadioButton* r : {fast_, accurate_}) radios->layout()->addWidget(r);
  // addStretch() is not part of QLayout, so this relies on fcRadioRow() giving its widget a
  // QHBoxLayout. The stretch keeps the radio buttons to the left.
  static_cast<QHBoxLayout*>(radios->layout())->addStretch();
  column->addWidget(radios);

  use_reference_ = new QCheckBox(QStringLiteral("使用另行准备的头像照片"));
  use_reference_->setStyleSheet(QStringLiteral("color:white;"));
  column->addWidget(use_reference_);
  folder_row_ = new QWidget;
  auto* folderRow = rowLayout(folder_row_, {0, 0, 0, 0});
  folder_ = new QLineEdit;
  folder_->setPlaceholderText(QStringLiteral("请选择头像照片所在文件夹"));
  browse_ = makeStandardButton(QStringLiteral("浏览…"));
  folderRow->addWidget(folder_, 1);
  folderRow->addWidget(browse_);
  // Matches the unchecked box by hand, since toggled is sent only when the state changes.
  folder_row_->setVisible(false);
  column->addWidget(folder_row_);
  connect(use_reference_, &QCheckBox::toggled, this, &AutoNameIntroDialog::setUseReference);
  connect(browse_, &QPushButton::clicked, this, [this] {
    if (!callbacks_.pickFolder) return;
    // A folder chooser can run its own event loop, in which this dialog may be destroyed, so self
    // is tested before folder_ is touched. An empty path keeps the text that was there.
    QPointer<AutoNameIntroDialog> self(this);
    const QString path = callbacks_.pickFolder();
    if (self && !path.isEmpty()) folder_->setText(path);
  });

  auto* actions = new QHBoxLayout;
  auto* cancel = makeStandardButton(QStringLiteral("取消"));
  start_ = makeFilledButton(QStringLiteral("开始识别"));
  actions->addWidget(cancel, 1);
  actions->addWidget(start_, 1);
  column->addLayout(actions);
  connect(cancel, &QPushButton::clicked, this, [this] {
    if (callbacks_.close) callbacks_.close();
  });
  connect(start_, &QPushButton::clicked, this, &AutoNameIntroDialog::onStart);
}

void AutoNameIntroDialog::setUseReference(bool on) {
  // Switching the option off forgets the folder, so switching it on again starts from an empty
  // field.
  if (!on) folder_->clear();
  folder_row_->setVisible(on);
}

void AutoNameIntroDialog::onStart() {
  // Read into a local up front, because the widgets may be gone once the close callback has run.
  const bool fast = fast_->isChecked();
  if (use_reference_->isChecked()) {
    // A path of spaces alone counts as empty: the warning appears, nothing starts and the dialog
    // stays open for another try.
    const QString path = folder_->text().trimmed();
    if (path.isEmpty()) {
      InfoBarOptions bar;
      bar.title = QStringLiteral("提示");
      bar.content = QStringLiteral("请先选择参考照片所在的文件夹");
      bar.severity = InfoBarSeverity::warning;
      bar.context = QPointer<QWidget>(this);
      ViewUtil::showInfoBar(bar);
      return;
    }
    // The callbacks outlive the dialog, which the close may delete.
    const auto start = callbacks_.onStartWithReferenceFolder;
    if (callbacks_.close) callbacks_.close();
    if (start) start(path, fast);
    return;
  }
  // The same order as in the branch above: copy the callback, close, then start. After the close,
  // only the locals start and fast are used.
  const auto start = callbacks_.onStart;
  if (callbacks_.close) callbacks_.close();
  if (start) start(fast);
}

void showAutoNameIntroDialog(QWidget* context, AutoNameIntroCallbacks callbacks) {
  // The lambda is mutable because it sets close in its own copy of the callbacks; a close passed
  // in by the caller is replaced.
  showMyDialog(context, [callbacks](DialogRoute* route) mutable -> QWidget* {
    QPointer<DialogRoute> r(route);
    // The guarded pointer and the isPopped() test make a late or repeated call do nothing, so the
    // callback may be kept longer than the route lives.
    callbacks.close = [r] {
      if (r && !r->isPopped()) r->pop();
    };
    CommonDialogConfig config;
    config.title = QStringLiteral("OCR 命名");
    config.maxWidth = 480;
    return new CommonDialog(config, new AutoNameIntroDialog(callbacks));
  });
}

}  // namespace zv

#include "moc_auto_name_intro_dialog.cpp"
