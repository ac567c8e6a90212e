/*
 * Builds the two settings pages from a shared heading column and a shared framed box. The
 * performance page keeps the pending GPU choice in gpuAcceleration_, in step with its switch, and
 * writes nothing itself; whoever owns the page reads the choice and stores it. Each change also
 * re-evaluates the failure label against the stored preference. The system page only reports the
 * press of its reset button through a signal.
 */
#include "page/component/settings/settings_dialog_panels.h"

#include "constants/my_colors.h"
#include "constants/theme.h"
#include "page/component/common/box_layouts.h"
#include "page/component/settings/settings_dialog_switch.h"
#include "page/component/controls/app_buttons.h"
#include "service/performance_settings.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zv {

namespace {

// Installs the column on the page and returns it, so the caller adds its content below the
// heading.
QVBoxLayout* pageColumn(QWidget* page, const QString& heading, const QString& line) {
  auto* column = columnLayout(page, {24, 20, 24, 20}, 6);
  auto* title = new QLabel(heading);
  title->setFont(theme::font(18, 600));
  title->setStyleSheet(QStringLiteral("color:#FFFFFF;background:transparent;"));
  column->addWidget(title);
  auto* sub = new QLabel(line);
  sub->setFont(theme::font(13));
  // HexArgb writes the colour as #AARRGGBB, a form style sheets accept, so the alpha of the
  // secondary colour is kept.
  sub->setStyleSheet(
      QStringLiteral("background:transparent;color:%1;").arg(MyColors::secondaryTxt().name(QColor::HexArgb)));
  column->addWidget(sub);
  column->addSpacing(14);
  return column;
}

QFrame* framedBox() {
  auto* box = new QFrame;
  box->setObjectName(QStringLiteral("settingsBox"));
  // The id selector confines the frame to this box. A plain declaration would also reach the child
  // labels and draw a border around each.
  box->setStyleSheet(QStringLiteral("#settingsBox{background:rgba(255,255,255,0.03);"
                                    "border:1px solid rgba(255,255,255,0.12);border-radius:8px;}"));
  return box;
}

}  // namespace

PerformanceSettingsPanel::PerformanceSettingsPanel(QWidget* parent)
    : QWidget(parent), gpuAcceleration_(PerformanceSettings::gpuPrefForLoad()) {
  QVBoxLayout* column = pageColumn(this, QStringLiteral("性能设置"), QStringLiteral("调整 AI 推理相关性能参数"));
  QFrame* box = framedBox();
  auto* row = rowLayout(box, {16, 14, 16, 14});
  auto* label = new QLabel(QStringLiteral("启用 GPU 加速"));
  label->setFont(theme::font(14));
  label->setStyleSheet(QStringLiteral("color:#FFFFFF;background:transparent;border:none;"));
  row->addWidget(label);
  row->addStretch(1);
  switch_ = new SettingsDialogSwitch;
  switch_->setObjectName(QStringLiteral("gpuAccelerationSwitch"));
  // Set before toggled is connected. Otherwise an initial on state would call setGpuAcceleration()
  // while failure_ has not been created yet.
  switch_->setChecked(gpuAcceleration_);
  row->addWidget(switch_);
  failure_ = new QLabel(QStringLiteral("加速失败"));
  failure_->setObjectName(QStringLiteral("gpuAccelerationFailure"));
  failure_->setFont(theme::font(13));
  failure_->setStyleSheet(QStringLiteral("color:#FF4D4F;background:transparent;border:none;"));
  row->addWidget(failure_);
  column->addWidget(box);
  column->addStretch(1);
  connect(switch_, &QAbstractButton::toggled, this, &PerformanceSettingsPanel::setGpuAcceleration);
  refreshFailure();
}

// Entered both from the switch and from code. A call with false while the switch is on stores
// false first and then unchecks the switch; its toggled signal re-enters here with the same value,
// finds the switch already matching and goes no deeper.
void PerformanceSettingsPanel::setGpuAcceleration(bool on) {
  gpuAcceleration_ = on;
  if (switch_->isChecked() != on) switch_->setChecked(on);
  refreshFailure();
}

// Compares with the stored preference on each call, so the label describes the saved choice and
// not a pending one. With on saved and the engine inactive it shows; flipping the switch to off
// hides it, and flipping back shows it again. With off saved, a switch turned on shows no failure,
// since that choice has not been tried.
bool PerformanceSettingsPanel::showsAccelerationFailure() const {
  return gpuAcceleration_ == PerformanceSettings::gpuPrefForLoad() && gpuAcceleration_ &&
         !PerformanceSettings::lastOnnxGpuActive;
}

void PerformanceSettingsPanel::refreshFailure() { failure_->setVisible(showsAccelerationFailure()); }

SystemSettingsPanel::SystemSettingsPanel(QWidget* parent) : QWidget(parent) {
  QVBoxLayout* column = pageColumn(this, QStringLiteral("系统设置"), QStringLiteral("管理本机应用数据与初始化状态"));
  QFrame* box = framedBox();
  auto* inner = columnLayout(box, {16, 14, 16, 16}, 8);
  auto* title = new QLabel(QStringLiteral("重置软件"));
  title->setFont(theme::font(15, 600));
  title->setStyleSheet(QStringLiteral("color:#FFFFFF;background:transparent;border:none;"));
  inner->addWidget(title);
  auto* warning = new QLabel(QStringLiteral("将清除本机全部软件数据，包括数据库、项目文件、模型缓存、选片与修图记录等。"
                                            "此操作不可撤销，完成后必须重启应用。"));
  warning->setWordWrap(true);
  warning->setFont(theme::font(13));
  warning->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.7);background:transparent;border:none;"));
  inner->addWidget(warning);
  reset_ = makeFilledButton(QStringLiteral("重置软件"));
  reset_->setObjectName(QStringLiteral("systemResetButton"));
  reset_->setFixedSize(120, 36);
  // Without the alignment the fixed-width button would be centred in the box.
  inner->addWidget(reset_, 0, Qt::AlignLeft);
  column->addWidget(box);
  column->addStretch(1);
  // The click is passed on as a signal, so confirmation and reset stay with the receiver.
  connect(reset_, &QPushButton::clicked, this, &SystemSettingsPanel::resetPressed);
}

}  // namespace zv

#include "moc_settings_dialog_panels.cpp"
