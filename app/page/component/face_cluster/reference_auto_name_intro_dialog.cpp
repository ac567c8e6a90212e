#include "page/component/face_cluster/reference_auto_name_intro_dialog.h"

#include "constants/theme.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/face_cluster/fc_dialog_parts.h"
#include "page/component/feedback/view_util.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace zv {

namespace {

// The example name on the file and on the tag.
const QString kExampleName = QStringLiteral("张三");

QLabel* centred(const QString& text, const QFont& font, const QString& colour) {
  auto* label = new QLabel(text);
  label->setFont(font);
  label->setAlignment(Qt::AlignCenter);
  label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(colour));
  return label;
}

// An avatar file named after a person gives its person that name.
QWidget* filenameIllustration() {
  auto* panel = new QFrame;
  panel->setObjectName(QStringLiteral("fcFilenameIllustration"));
  panel->setStyleSheet(QStringLiteral("#fcFilenameIllustration{background:rgba(255,255,255,0.05);border-radius:8px;}"));
  auto* row = rowLayout(panel, {16, 16, 16, 16}, 24);
  row->addStretch();
  auto* fileColumn = new QVBoxLayout;
  fileColumn->setSpacing(8);
  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("fcAvatarCard"));
  card->setFixedSize(104, 132);
  card->setStyleSheet(
      QStringLiteral("#fcAvatarCard{background:#1C1C1E;border:1px solid rgba(255,255,255,0.25);border-radius:8px;}"));
  auto* cardColumn = new QVBoxLayout(card);
  cardColumn->addStretch();
  cardColumn->addWidget(centred(QStringLiteral("👤"), theme::font(44), QStringLiteral("rgba(255,255,255,0.5)")));
  cardColumn->addWidget(centred(QStringLiteral("头像"), theme::font(12), theme::kValueText.name()));
  cardColumn->addStretch();
  fileColumn->addWidget(card, 0, Qt::AlignHCenter);
  fileColumn->addWidget(centred(kExampleName + QStringLiteral(".jpg"), theme::font(13, 600), QStringLiteral("white")));
  row->addLayout(fileColumn);
  row->addWidget(centred(QStringLiteral("→"), theme::font(28), QStringLiteral("rgba(255,255,255,0.7)")));
  QFont tagFont = theme::font(18, 600);
  tagFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
  auto* tag = centred(kExampleName, tagFont, QStringLiteral("white"));
  tag->setObjectName(QStringLiteral("fcNameTag"));
  tag->setFixedSize(100, 44);
  tag->setStyleSheet(QStringLiteral("#fcNameTag{color:white;background:#1C1C1E;border-radius:8px;}"));
  row->addWidget(tag);
  row->addStretch();
  return panel;
}

}  // namespace

ReferenceAutoNameIntroDialog::ReferenceAutoNameIntroDialog(std::function<QString()> pickFolder,
                                                           std::function<void(QString)> onStart,
                                                           std::function<void()> close, QWidget* parent)
    : QWidget(parent), pick_folder_(std::move(pickFolder)), on_start_(std::move(onStart)), close_(std::move(close)) {
  setObjectName(QStringLiteral("referenceAutoNameIntroDialog"));
  auto* column = columnLayout(this, {20, 16, 20, 16}, 20);
  auto* headline = new QLabel(QStringLiteral("自动匹配已有人物与头像，并以头像文件名为人物自动命名。"));
  headline->setWordWrap(true);
  headline->setFont(theme::font(16, 500));
  headline->setStyleSheet(QStringLiteral("color:white;"));
  column->addWidget(headline);
  column->addWidget(filenameIllustration());
  auto* folderRow = new QHBoxLayout;
  folderRow->setSpacing(8);
  folder_ = new QLineEdit;
  folder_->setObjectName(QStringLiteral("fcReferenceFolder"));
  // Only the chooser fills the box.
  folder_->setReadOnly(true);
  folder_->setFixedHeight(38);
  folder_->setPlaceholderText(QStringLiteral("请选择头像照片所在文件夹"));
  folder_->setStyleSheet(QStringLiteral("QLineEdit{color:white;background:rgba(255,255,255,0.06);border:1px solid "
                                        "rgba(255,255,255,0.12);border-radius:4px;padding:0 8px;}"));
  browse_ = makeStandardButton(QStringLiteral("浏览…"));
  browse_->setFixedSize(100, 38);
  folderRow->addWidget(folder_, 1);
  folderRow->addWidget(browse_);
  column->addLayout(folderRow);
  start_ = fcDialogActions(column, QStringLiteral("开始识别"), close_);
  start_->setObjectName(QStringLiteral("fcReferenceStart"));
  connect(browse_, &QPushButton::clicked, this, [this] {
    if (!pick_folder_) return;
    QPointer<ReferenceAutoNameIntroDialog> self(this);
    const QString path = pick_folder_();
    if (self && !path.isEmpty()) folder_->setText(path);
  });
  connect(start_, &QPushButton::clicked, this, &ReferenceAutoNameIntroDialog::onStart);
}

void ReferenceAutoNameIntroDialog::onStart() {
  const QString path = folder_->text().trimmed();
  if (path.isEmpty()) {
    InfoBarOptions bar;
    bar.title = QStringLiteral("提示");
    bar.content = QStringLiteral("请先选择头像照片所在的文件夹");
    bar.severity = InfoBarSeverity::warning;
    bar.context = QPointer<QWidget>(this);
    ViewUtil::showInfoBar(bar);
    return;
  }
  const auto start = on_start_;
  if (close_) close_();
  if (start) start(path);
}

void showReferenceAutoNameIntroDialog(QWidget* context, std::function<QString()> pickFolder,
                                      std::function<void(QString)> onStart) {
  DialogOptions options;
  options.barrierColor = theme::black(0.8);
  showMyDialog(
      context,
      [pickFolder, onStart](DialogRoute* route) -> QWidget* {
        CommonDialogConfig config;
        config.title = QStringLiteral("文件名命名");
        config.maxWidth = 500;
        return new CommonDialog(config, new ReferenceAutoNameIntroDialog(pickFolder, onStart, fcRouteCloser(route)));
      },
      options);
}

}  // namespace zv

#include "moc_reference_auto_name_intro_dialog.cpp"
