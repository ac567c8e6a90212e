/*
 * Asks for the face quality threshold and the passer-by filter before a clustering run. Two
 * independent radio groups write into quality_ and filter_passersby_. Confirming copies those
 * values, closes the route and only then calls the opener's callback, while cancelling just
 * closes. showStartClusteringConfirmDialog supplies the route and its closer.
 */
#include "page/component/face_cluster/start_clustering_confirm_dialog.h"

#include "page/component/common/box_layouts.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/face_cluster/fc_dialog_parts.h"

#include <QButtonGroup>
#include <QLabel>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zv {

// Either callback may be empty; the click handlers test them before calling.
StartClusteringConfirmDialog::StartClusteringConfirmDialog(std::function<void(bool, double)> onConfirm,
                                                           std::function<void()> close, QWidget* parent)
    : QWidget(parent), on_confirm_(std::move(onConfirm)), close_(std::move(close)) {
  setObjectName(QStringLiteral("startClusteringConfirmDialog"));
  auto* column = columnLayout(this, {20, 20, 20, 16}, 0);

  column->addWidget(fcSectionLabel(QStringLiteral("过滤低质量人脸：")));
  column->addSpacing(8);
  const std::pair<const char*, double> levels[] = {
      {"宽松", kFcQualityLenient}, {"适中", kFcQualityMedium}, {"严格", kFcQualityStrict}};
  auto* qualityRow = fcRadioRow();
  // Each question has its own exclusive group, so choosing a quality level never clears the
  // passer-by choice.
  auto* qualityGroup = new QButtonGroup(this);
  // The loop index is also the index qualityButton() takes: 0 is the lenient level, 2 the strict
  // one.
  for (int i = 0; i < 3; ++i) {
    // Copied for the lambda, since levels is a local array that is gone when a button is clicked.
    const double value = levels[i].second;
    quality_buttons_[i] = fcRadio(QString::fromUtf8(levels[i].first));
    qualityGroup->addButton(quality_buttons_[i]);
    qualityRow->layout()->addWidget(quality_buttons_[i]);
    // Only a button that became selected stores its value.
    connect(quality_buttons_[i], &QRadioButton::toggled, this, [this, value](bool on) {
      if (!on) return;
      quality_ = value;
    });
  }
  // The trailing stretch keeps the buttons packed to the left. The cast relies on fcRadioRow using
  // a QHBoxLayout.
  static_cast<QHBoxLayout*>(qualityRow->layout())->addStretch();
  column->addWidget(qualityRow);

  column->addSpacing(20);
  column->addWidget(fcSectionLabel(QStringLiteral("过滤路人：")));
  column->addSpacing(8);
  auto* passersbyRow = fcRadioRow();
  auto* passersbyGroup = new QButtonGroup(this);
  // Both pointers have to be set before the loop below, because its handler compares the toggled
  // button with filter_.
  keep_ = fcRadio(QStringLiteral("不过滤"));
  filter_ = fcRadio(QStringLiteral("过滤"));
  for (QRadioButton* b : {keep_, filter_}) {
    passersbyGroup->addButton(b);
    passersbyRow->layout()->addWidget(b);
    connect(b, &QRadioButton::toggled, this, [this, b](bool on) {
      if (!on) return;
      // True for the filter button and false for the keep button, so one handler serves both.
      filter_passersby_ = b == filter_;
    });
  }
  static_cast<QHBoxLayout*>(passersbyRow->layout())->addStretch();
  column->addWidget(passersbyRow);
  // Checked after the connections are made, so the handlers store 0.1 and false. These equal the
  // member defaults, and buttons and fields start in step.
  quality_buttons_[0]->setChecked(true);
  keep_->setChecked(true);

  column->addSpacing(24);
  auto* actions = new QHBoxLayout;
  actions->setSpacing(10);
  cancel_ = makeStandardButton(QStringLiteral("取消"));
  confirm_ = makeFilledButton(QStringLiteral("立即分片"));
  cancel_->setObjectName(QStringLiteral("fcStartCancel"));
  confirm_->setObjectName(QStringLiteral("fcStartConfirm"));
  for (QPushButton* b : {cancel_, confirm_}) {
    b->setFixedHeight(40);
    actions->addWidget(b, 1);
  }
  column->addLayout(actions);
  // on_confirm_ is not called here, so the opener hears nothing of a cancel.
  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (close_) close_();
  });
  connect(confirm_, &QPushButton::clicked, this, [this] {
    // The values and the callback outlive the dialog, which the close may delete.
    const auto confirm = on_confirm_;
    const bool filter = filter_passersby_;
    const double quality = quality_;
    // Closing comes first so that whatever the callback opens does not appear over this dialog.
    // With the strict level and the filter chosen, the callback receives (true, 0.7). No member
    // may be read after this line.
    if (close_) close_();
    if (confirm) confirm(filter, quality);
  });
}

// The choice travels through onConfirm alone; the future from showMyDialog is not used.
void showStartClusteringConfirmDialog(QWidget* context, std::function<void(bool, double)> onConfirm) {
  showMyDialog(context, [onConfirm](DialogRoute* route) -> QWidget* {
    CommonDialogConfig config;
    config.title = QStringLiteral("是否立即开始分片？");
    config.maxWidth = 368;
    config.maxHeight = 756;
    return new CommonDialog(config, new StartClusteringConfirmDialog(onConfirm, fcRouteCloser(route)));
  });
}

}  // namespace zv

#include "moc_start_clustering_confirm_dialog.cpp"
