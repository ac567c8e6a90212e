/*
 * Edits the flyout's shared face state through one column of controls and redraws the controls
 * from that state. The constructor builds every widget once; layoutRows() then picks the rows of
 * the current tab, and refresh() writes values, locks and callbacks into them. A user's change
 * goes into state_ first and on_changed_ runs after it, so the screen follows only when that
 * callback leads back to refresh(). Two locks can close the three expression sliders, the model's
 * from setModelLock() and the state's own, and the model's wins when both hold.
 */
#include "page/optimal_group_photo/flyout/ogp_face_replace_controls.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

#include "constants/theme.h"
#include "data/optimal_group_photo/ogp_defaults.h"
#include "page/component/slider/custom_slider.h"
#include "page/component/slider/slider_builders.h"
#include "page/optimal_group_photo/flyout/ogp_face_flyout_state.h"
#include "page/optimal_group_photo/flyout/ogp_flyout_pill_bar.h"
#include "page/optimal_group_photo/flyout/ogp_slider_lock_reason.h"
#include "page/optimal_group_photo/flyout/ogp_slider_value_fields.h"

namespace zv::ogp {

namespace {

const QString& ogpReplaceRangeHelp() {
  static const QString text = QStringLiteral("调整贴回原图时的区域大小。\n数值越小贴回范围越紧；越大颈肩过渡更自然。");
  return text;
}

// The unchecked radio is a full circle because its radius of 7 is half of the 12-pixel content
// plus two 1-pixel borders.
QString ogpChoiceStyle() {
  return QStringLiteral(
      "QCheckBox,QRadioButton{color:white;spacing:6px;}"
      "QRadioButton::indicator{width:12px;height:12px;border:1px solid rgba(255,255,255,150);border-radius:7px;}"
      "QRadioButton::indicator:checked{background:#00E64B;border:3px solid #1C1C1E;outline:none;}");
}

// The 17-pixel check box of the row: a green box with a dark tick when on.
class OgpFlyoutCheckBox : public QCheckBox {
 public:
  explicit OgpFlyoutCheckBox(QWidget* parent) : QCheckBox(parent) { setCursor(Qt::PointingHandCursor); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel outline on whole pixels and inside the widget: a
    // 17-pixel widget gives a box from 0.5 to 16.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (!isEnabled()) p.setOpacity(0.4);  // locked: seen as greyed, ticked or not
    if (isChecked()) {
      p.setPen(Qt::NoPen);
      p.setBrush(theme::kAccentGreen);
      p.drawRoundedRect(box, 3, 3);
      p.setPen(QPen(QColor(0x10, 0x10, 0x12), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      // The tick is placed by fractions of the box. At 17 pixels s is 16, so it runs from (4.5,
      // 8.82) through (7.38, 11.7) to (12.66, 5.62).
      const double s = box.width();
      QPainterPath tick;
      tick.moveTo(box.left() + 0.25 * s, box.top() + 0.52 * s);
      tick.lineTo(box.left() + 0.43 * s, box.top() + 0.70 * s);
      tick.lineTo(box.left() + 0.76 * s, box.top() + 0.32 * s);
      p.setBrush(Qt::NoBrush);
      p.drawPath(tick);
    } else {
      p.setPen(QPen(theme::white(0.6), 1));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(box, 3, 3);
    }
  }
  // The painting ignores the style's indicator geometry, so the hit area must too; every pixel of
  // the widget toggles it.
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

}  // namespace

// The state is kept as a plain pointer, not owned. It is read during construction and by later
// callbacks, so it must be non-null and outlive this widget.
OgpFaceReplaceControls::OgpFaceReplaceControls(OgpFaceFlyoutState* state, std::function<void()> onChanged,
                                               std::function<void()> onLockedTap, QWidget* parent)
    : QWidget(parent), state_(state), on_changed_(std::move(onChanged)), on_locked_tap_(std::move(onLockedTap)) {
  setObjectName(QStringLiteral("ogpFaceReplaceControls"));
  setStyleSheet(ogpChoiceStyle());
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(10, 0, 12, 12);
  outer->setSpacing(0);
  // The handler changes only the state; the highlight moves when refresh() passes the new tab to
  // setSelected().
  pills_ = new OgpFlyoutPillBar({QStringLiteral("智能替换"), QStringLiteral("直接替换")},
                                [this](int index) {
                                  state_->setFusionTab(index);
                                  if (on_changed_) on_changed_();
                                },
                                state_->fusionTab(), {}, this);
  pills_->setObjectName(QStringLiteral("ogpFusionPills"));
  outer->addWidget(pills_);
  outer->addSpacing(6);
  rows_ = new QVBoxLayout;
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(0);
  outer->addLayout(rows_);
  outer->addStretch(1);

  // Builds a slider with a 0 to 1 range and no callbacks; refresh() installs those. The range
  // slider is built apart because its bounds, default and value field differ.
  const auto slider = [this](const QString& name, const QString& label, const QString& help) {
    CustomSliderConfig config;
    config.label = label;
    config.help = sliderHelpIcon(help);
    config.min = 0;
    config.max = 1;
    config.defaultValue = 0;
    ogpUsePercentField(config);
    auto* s = new CustomSlider(config, this);
    s->setObjectName(name);
    return s;
  };
  {
    CustomSliderConfig config;
    config.label = QStringLiteral("替换范围");
    config.help = sliderHelpIcon(ogpReplaceRangeHelp());
    config.min = kOgpCropScaleMin;
    config.max = kOgpCropScaleMax;
    config.defaultValue = kOgpCropScaleDefault;
    ogpUseCropScaleField(config);
    range_ = new CustomSlider(config, this);
    range_->setObjectName(QStringLiteral("ogpReplaceRangeSlider"));
  }
  sharpness_ = slider(QStringLiteral("ogpFaceSharpnessSlider"), QStringLiteral("人脸清晰度"),
                      QStringLiteral("控制替换后人脸的锐化强度。\n\n数值为 0 时不做额外锐化；\n适当提高可让五官更清晰，"
                                     "过高可能在脸缘出现晕圈。"));
  follow_ = slider(QStringLiteral("ogpExpressionFollowSlider"), QStringLiteral("表情跟随"),
                   QStringLiteral("控制替换后脸上的表情保留多少。\n\n数值越低，越接近现在这张照片本身的表情；\n"
                                  "数值越高，会更多借用你选中的表情。\n\n如果你想让笑容、神态更明显，可以适当调高。"));
  eye_ = slider(QStringLiteral("ogpEyeEnhanceSlider"), QStringLiteral("眼部增强"),
                QStringLiteral("控制眼睛部分修正的力度。\n\n数值越高，越会帮你把眼睛状态往选中表情那边拉，\n"
                               "比较适合闭眼、眯眼不自然，或者想让眼神更精神的时候。"));
  lip_ = slider(QStringLiteral("ogpLipEnhanceSlider"), QStringLiteral("唇部增强"),
                QStringLiteral("控制嘴巴部分修正的力度。\n\n数值越高，嘴型和嘴角表情会更明显参考目标表情，\n"
                               "适合想让微笑更自然，或者嘴巴状态更统一的时候。"));

  identity_row_ = new QWidget(this);
  identity_row_->setObjectName(QStringLiteral("ogpIdentityRow"));
  identity_row_->setCursor(Qt::PointingHandCursor);
  // Makes the whole row a click target. The label leaves its clicks to its parent, and so does the
  // check box while disabled, which is how a tap on the locked box still reaches eventFilter(). An
  // enabled box takes its own clicks, so the row does not toggle a second time.
  identity_row_->installEventFilter(this);
  auto* idRow = new QHBoxLayout(identity_row_);
  idRow->setContentsMargins(0, 0, 0, 0);
  idRow->setSpacing(6);
  identity_ = new OgpFlyoutCheckBox(identity_row_);
  identity_->setObjectName(QStringLiteral("ogpIdentityCheck"));
  identity_->setFixedSize(17, 17);
  // clicked comes only from the user, while toggled would also fire from the setChecked() in
  // refresh() and write the state again.
  connect(identity_, &QCheckBox::clicked, this, [this](bool checked) {
    state_->edit().identityEnhance = checked;
    if (on_changed_) on_changed_();
  });
  identity_label_ = new QLabel(QStringLiteral("人脸一致性增强"), identity_row_);
  identity_label_->setFont(theme::font(12));
  idRow->addWidget(identity_);
  idRow->addWidget(identity_label_);
  idRow->addWidget(sliderHelpIcon(QStringLiteral("开启后表情、眼唇增强不可用；让人脸轮廓与肤色更接近被选择的人脸。")));
  idRow->addStretch(1);

  note_ = new QLabel(QStringLiteral("适合连拍仅表情略不同的替换；姿态或光影差太多时不适用。"), this);
  note_->setObjectName(QStringLiteral("ogpDirectNote"));
  note_->setWordWrap(true);
  note_->setFont(theme::font(10.5));
  note_->setStyleSheet(QStringLiteral("color:%1;").arg(theme::white(0.62).name(QColor::HexArgb)));

  model_reason_ = ogpSliderLockReasonLabel(this);
  model_reason_->setObjectName(QStringLiteral("ogpReplaceModelLockReason"));

  radios_ = new QWidget(this);
  auto* radioRow = new QVBoxLayout(radios_);
  radioRow->setContentsMargins(0, 0, 0, 0);
  radioRow->setSpacing(6);
  full_face_ = new QRadioButton(QStringLiteral("替换全脸"), radios_);
  full_face_->setObjectName(QStringLiteral("ogpFullFaceRadio"));
  eyes_only_ = new QRadioButton(QStringLiteral("替换眼睛"), radios_);
  eyes_only_->setObjectName(QStringLiteral("ogpEyesOnlyRadio"));
  for (QRadioButton* r : {full_face_, eyes_only_}) {
    r->setFont(theme::font(12));
    r->setAutoExclusive(false);  // the state decides which is on
    radioRow->addWidget(r);
  }
  // Without auto-exclusion, a click on the radio that is already on unchecks it. The handler then
  // stores the value it already had, and refresh() checks the radio again.
  connect(full_face_, &QRadioButton::clicked, this, [this] {
    state_->edit().eyesOnly = false;
    if (on_changed_) on_changed_();
  });
  connect(eyes_only_, &QRadioButton::clicked, this, [this] {
    state_->edit().eyesOnly = true;
    if (on_changed_) on_changed_();
  });
  // Must come last: layoutRows() hides and places all the row widgets, so each has to exist by
  // now.
  refresh();
}

bool OgpFaceReplaceControls::eventFilter(QObject* watched, QEvent* event) {
  if (watched == identity_row_ && event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // The identity stage runs on the expression model's result: a model that
    // gives faces back leaves nothing for it to change.
    if (mouse->button() == Qt::LeftButton && !model_lock_.isEmpty()) {
      if (on_model_locked_tap_) on_model_locked_tap_();
      return true;
    }
    if (mouse->button() == Qt::LeftButton) {
      // Flips the state's value rather than the box's, since the box is only a view that refresh()
      // brings into line.
      state_->edit().identityEnhance = !state_->values().identityEnhance;
      if (on_changed_) on_changed_();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Rebuilds the rows only when the tab differs from laid_out_tab_, so the frequent refreshes during
// a slider drag leave the layout alone. Emptying rows_ deletes just the layout items; the widgets
// belong to this widget or its children and are reused for the next tab.
void OgpFaceReplaceControls::layoutRows() {
  const int tab = state_->fusionTab();
  if (tab == laid_out_tab_) return;
  laid_out_tab_ = tab;
  while (QLayoutItem* item = rows_->takeAt(0)) delete item;
  QList<QPair<int, QWidget*>> rows;
  if (tab == kOgpFlyoutSmartTab) {
    // The reason's four lines fit the flyout's height only with the gaps
    // above the locked rows narrowed.
    const bool locked = !model_lock_.isEmpty();
    // With the lock the gaps shrink from 30 to 16 and from 20 to 10, which frees 24 pixels for the
    // reason.
    rows = {{10, range_}, {10, sharpness_}, {locked ? 16 : 30, identity_row_}, {locked ? 10 : 20, follow_},
            {10, eye_}, {10, lip_}, {10, model_reason_}};
  } else {
    rows = {{10, note_}, {10, sharpness_}, {10, radios_}};
  }
  // Widgets of the other tab remain children after leaving the layout and would stay painted at
  // their old position unless hidden.
  for (QWidget* w : QList<QWidget*>{range_, sharpness_, identity_row_, follow_, eye_, lip_, note_, radios_,
                                    model_reason_})
    w->hide();
  for (const auto& [gap, widget] : rows) {
    rows_->addSpacing(gap);
    rows_->addWidget(widget);
    widget->setVisible(widget != model_reason_ || !model_lock_.isEmpty());
  }
}

void OgpFaceReplaceControls::setModelLock(const QString& reason, std::function<void()> onModelLockedTap) {
  // Compared before model_lock_ is overwritten. Only gaining or losing a reason changes the gaps,
  // so -1 forces a new layout then; swapping one reason for another just changes the text.
  if (reason.isEmpty() != model_lock_.isEmpty()) laid_out_tab_ = -1;
  model_lock_ = reason;
  on_model_locked_tap_ = std::move(onModelLockedTap);
  model_reason_->setText(reason);
  model_reason_->setVisible(!reason.isEmpty() && state_->fusionTab() == kOgpFlyoutSmartTab);
  refresh();
}

// Rows are settled first, then every control is overwritten from the state, whichever tab is
// shown. The call can be repeated freely because it never runs on_changed_ itself.
void OgpFaceReplaceControls::refresh() {
  layoutRows();
  const OgpFaceFlyoutValues& v = state_->values();
  pills_->setSelected(state_->fusionTab());
  // Starts from the slider's present config, so its label, help, bounds and field survive while
  // the value and both callbacks are replaced.
  const auto setValue = [](CustomSlider* s, double value, std::function<void(double)> onChanged,
                           std::function<void()> onDisabledTap) {
    CustomSliderConfig c = s->config();
    c.value = value;
    c.onChanged = std::move(onChanged);
    c.onDisabledTap = std::move(onDisabledTap);
    s->setConfig(c);
  };
  // Turns a setter for one field into a slider callback. The setter is captured by copy because
  // the callback outlives this call. Dragging sharpness to 0.4, for example, stores faceSharpness
  // = 0.4 and then runs on_changed_.
  const auto changed = [this](auto apply) {
    return [this, apply](double x) {
      apply(state_->edit(), x);
      if (on_changed_) on_changed_();
    };
  };
  setValue(range_, v.replaceRange,
           changed([](OgpFaceFlyoutValues& e, double x) { e.replaceRange = ogpClampCropScale(x); }), {});
  setValue(sharpness_, v.faceSharpness,
           changed([](OgpFaceFlyoutValues& e, double x) { e.faceSharpness = std::clamp(x, 0.0, 1.0); }), {});
  // The model's lock comes first: turning 人脸一致性增强 off would not free them.
  const bool modelLocked = !model_lock_.isEmpty();
  const bool locked = modelLocked || state_->replacementSlidersLocked();
  // Under the model's lock its own callback is used even when empty; there is no fallback to
  // on_locked_tap_.
  const std::function<void()> lockedTap =
      modelLocked ? on_model_locked_tap_ : (locked ? on_locked_tap_ : std::function<void()>());
  // A lock is expressed by leaving onChanged empty, with no separate flag. The stored value is
  // still shown and comes back into use when the lock ends.
  const auto weight = [&](CustomSlider* s, double value, auto apply) {
    setValue(s, value, locked ? std::function<void(double)>() : std::function<void(double)>(changed(apply)), lockedTap);
  };
  weight(follow_, v.expressionFollow, [](OgpFaceFlyoutValues& e, double x) { e.expressionFollow = std::clamp(x, 0.0, 1.0); });
  weight(eye_, v.eyeEnhance, [](OgpFaceFlyoutValues& e, double x) { e.eyeEnhance = std::clamp(x, 0.0, 1.0); });
  weight(lip_, v.lipEnhance, [](OgpFaceFlyoutValues& e, double x) { e.lipEnhance = std::clamp(x, 0.0, 1.0); });
  identity_->setChecked(v.identityEnhance);
  // Only the model's lock disables the box; under the state's lock it stays clickable. The row
  // itself remains enabled so that eventFilter() gets the taps, which is why the label is greyed
  // by colour.
  identity_->setEnabled(!modelLocked);
  identity_label_->setStyleSheet(
      QStringLiteral("color:%1;").arg(modelLocked ? theme::white(0.4).name(QColor::HexArgb) : QStringLiteral("white")));
  // Both radios derive from one flag, so exactly one is on after each refresh.
  full_face_->setChecked(!v.eyesOnly);
  eyes_only_->setChecked(v.eyesOnly);
}

}  // namespace zv::ogp

#include "moc_ogp_face_replace_controls.cpp"
