/*
 * Lets the user pick how a scene split groups photos and how finely, then hands the choice back as
 * a future. showSceneSplitConfirmDialog wraps the form in a CommonDialog on a route. The radio
 * buttons and the slider write into mode_ and sensitivity_ as they change, and the two action
 * buttons call close_ with either a snapshot of those fields or nothing. That callback pops the
 * route, and the popped QVariant is unpacked into the optional the caller receives.
 */
#include "page/component/face_cluster/scene_split_dialogs.h"

#include "page/component/common/box_layouts.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/face_cluster/fc_dialog_parts.h"
#include "page/component/slider/custom_slider.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zv {

using fc::FcSceneSplitMode;
using fc::FcSceneSplitOptions;

std::optional<double> fcParseSensitivity(const QString& text) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return std::clamp(v, 0.0, 1.0);
}

// The controls start from the member defaults, so pressing start on an untouched form yields
// background mode at 0.5. Widgets placed in the layouts become children of this form and are
// deleted with it.
FcSceneSplitConfirmDialog::FcSceneSplitConfirmDialog(std::function<void(std::optional<FcSceneSplitOptions>)> close,
                                                     QWidget* parent)
    : QWidget(parent), close_(std::move(close)) {
  setObjectName(QStringLiteral("fcSceneSplitConfirmDialog"));
  auto* column = columnLayout(this, {20, 16, 20, 16}, 10);
  auto* modeHead = new QHBoxLayout;
  modeHead->setSpacing(4);
  modeHead->addWidget(fcSectionLabel(QStringLiteral("拆分方式")));
  auto* help = new QLabel(QStringLiteral("ⓘ"));
  help->setObjectName(QStringLiteral("fcSceneSplitHelp"));
  help->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.6);"));
  help->setToolTip(QStringLiteral("按全图：整张图一起看，整体感觉差不多的会分在同一组。\n"
                                  "按背景：排除主体干扰，背景是相似场景就会分在同一组。\n"
                                  "按主体：排除背景干扰，只要主体相似就会被分在同一组。"));
  // In milliseconds, so the three-line explanation stays up for half a minute.
  help->setToolTipDuration(30000);
  modeHead->addWidget(help);
  modeHead->addStretch();
  column->addLayout(modeHead);

  auto* modeRow = fcRadioRow();
  // A QButtonGroup is exclusive by default, so checking one mode unchecks the previous one. It is
  // parented here because no layout takes ownership of it.
  auto* group = new QButtonGroup(this);
  const std::pair<const char*, FcSceneSplitMode> modes[] = {
      {"按全图", FcSceneSplitMode::whole}, {"按背景", FcSceneSplitMode::background}, {"按主体", FcSceneSplitMode::subject}};
  for (const auto& [caption, mode] : modes) {
    QRadioButton* b = fcRadio(QString::fromUtf8(caption));
    // The enum value is the array index, and modeButton() looks buttons up the same way. Every
    // mode listed must therefore map to 0..2, and a fourth one needs a larger modes_.
    modes_[int(mode)] = b;
    group->addButton(b);
    modeRow->layout()->addWidget(b);
    // A plain copy for the lambda: C++17 does not let a lambda capture a structured binding.
    const FcSceneSplitMode m = mode;
    connect(b, &QRadioButton::toggled, this, [this, m](bool on) {
      // Changing the mode fires toggled twice, once for the button going off and once for the one
      // going on. Only the second may store its mode, or the result would depend on the signal
      // order.
      if (on) mode_ = m;
    });
  }
  // QWidget::layout() returns a plain QLayout, which has no addStretch. The cast relies on
  // fcRadioRow building its row with a QHBoxLayout.
  static_cast<QHBoxLayout*>(modeRow->layout())->addStretch();
  // Runs after the buttons are connected and grouped, so the toggled handler stores the same mode_
  // again and the button and the field agree from the start.
  modes_[int(mode_)]->setChecked(true);
  column->addWidget(modeRow);

  CustomSliderConfig slider;
  slider.label = QStringLiteral("敏感度（敏感度越高，拆分越细）");
  slider.value = sensitivity_;
  slider.defaultValue = 0.5;
  // Only the displayed text is rounded: 0.126 reads "0.13" while sensitivity_ keeps the value it
  // was given.
  slider.formatValue = [](double v) { return QString::number(v, 'f', 2); };
  slider.parseValue = fcParseSensitivity;
  // Changes go through setSensitivity, which stores the value and then pushes it back into the
  // slider.
  slider.onChanged = [this](double v) { setSensitivity(v); };
  slider_ = new CustomSlider(slider);
  slider_->setObjectName(QStringLiteral("fcSceneSplitSensitivity"));
  column->addWidget(slider_);

  column->addSpacing(10);
  auto* actions = new QHBoxLayout;
  actions->setSpacing(10);
  auto* cancel = makeStandardButton(QStringLiteral("取消"));
  auto* start = makeFilledButton(QStringLiteral("开始拆分"));
  start->setObjectName(QStringLiteral("fcSceneSplitStart"));
  for (QPushButton* b : {cancel, start}) {
    b->setFixedHeight(40);
    actions->addWidget(b, 1);
  }
  column->addLayout(actions);
  connect(cancel, &QPushButton::clicked, this, [this] {
    if (close_) close_(std::nullopt);
  });
  // options() is read at the click, so it carries the latest mode and sensitivity.
  connect(start, &QPushButton::clicked, this, [this] {
    if (close_) close_(options());
  });
}

// Keeps sensitivity_ in 0..1 and makes the slider show the stored value: 1.2 is stored and shown
// as 1.0. The current config is copied and only its value replaced, which preserves the label and
// the callbacks.
void FcSceneSplitConfirmDialog::setSensitivity(double value) {
  sensitivity_ = std::clamp(value, 0.0, 1.0);
  CustomSliderConfig c = slider_->config();
  c.value = sensitivity_;
  slider_->setConfig(c);
}

// The future yields the options after start, and nullopt when the dialog is cancelled or closes
// without a result.
QFuture<std::optional<FcSceneSplitOptions>> showSceneSplitConfirmDialog(QWidget* context, const QString& title) {
  return showMyDialog(context,
                      [title](DialogRoute* route) -> QWidget* {
                        // The form's callback may run when the route no longer exists, so it holds
                        // a guarded pointer instead of the raw one.
                        QPointer<DialogRoute> r(route);
                        CommonDialogConfig config;
                        config.title = title;
                        config.maxWidth = 400;
                        return new CommonDialog(config, new FcSceneSplitConfirmDialog(
                                                            [r](std::optional<FcSceneSplitOptions> o) {
                                                              // A second click while the dialog is closing finds
                                                              // the route already popped and is ignored.
                                                              if (!r || r->isPopped()) return;
                                                              if (o) {
                                                                r->pop(QVariant::fromValue(*o));
                                                              } else {
                                                                r->pop();
                                                              }
                                                            }));
                      })
      .then([](const std::optional<QVariant>& v) -> std::optional<FcSceneSplitOptions> {
        // Both an absent result and a variant that holds no FcSceneSplitOptions count as a cancel.
        if (!v || !v->canConvert<FcSceneSplitOptions>()) return std::nullopt;
        return v->value<FcSceneSplitOptions>();
      });
}

}  // namespace zv

#include "moc_scene_split_dialogs.cpp"
