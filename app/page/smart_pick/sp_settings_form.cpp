/*
 * Builds a settings form of five stacked sections, each a titled switch over the rows it governs,
 * and keeps the edited values in s_. A click on a control runs a small edit on s_ and then
 * followSwitches, which dims or restores rows in place. The people count is the exception: it
 * stays as text in its line edit until buildResult parses it. A caller that wants an empty or zero
 * count refused has to call validate before buildResult, because buildResult itself silently
 * substitutes a usable number.
 */
#include "page/smart_pick/sp_settings_form.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#include "constants/theme.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/flat_triple_switch.h"
#include "page/component/feedback/view_util.h"
#include "page/component/settings/settings_dialog_switch.h"

namespace zv {

namespace {

constexpr double kSpDimmedOpacity = 0.42;

// The small round "?" whose tooltip holds the section's help.
class SpHelpDot : public QWidget {
 public:
  explicit SpHelpDot(const QString& help, QWidget* parent = nullptr) : QWidget(parent) {
    setFixedSize(14, 14);
    setToolTip(help);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::white(0.45), 1));
    // Half a pixel is taken off each side so the 1 px outline is centred inside the widget: the 14
    // px box gives a circle from 0.5 to 13.5, and its edge is not clipped.
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    p.setFont(theme::font(10));
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("?"));
  }
};

// Coloured through its palette: a style sheet per label costs a sheet's
// parsing and a polish of its own each time the form is built.
QLabel* spFormLabel(const QString& text, QWidget* parent, int size = 13, int weight = 400) {
  auto* label = new QLabel(text, parent);
  label->setFont(theme::font(size, weight));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  label->setPalette(palette);
  return label;
}

// Rows under a switched-off section stay readable but take no input.
void dimUnlessOn(QWidget* row, bool on) {
  // The opacity effect doubles as the record of the current state: no effect means on. A fresh row
  // therefore counts as on, and a call that changes nothing returns here without touching the
  // widget.
  if ((row->graphicsEffect() == nullptr) == on) return;
  row->setEnabled(on);
  if (on) {
    // Setting a null effect also deletes the installed one, so the effect made below needs no
    // other cleanup.
    row->setGraphicsEffect(nullptr);
    return;
  }
  auto* effect = new QGraphicsOpacityEffect(row);
  effect->setOpacity(kSpDimmedOpacity);
  row->setGraphicsEffect(effect);
}

QString spPeopleFieldStyle(bool enabled) {
  return QStringLiteral("QLineEdit{color:%1;background:rgba(255,255,255,0.08);border:none;border-radius:4px;}")
      .arg(enabled ? QStringLiteral("white") : QStringLiteral("rgba(255,255,255,0.5)"));
}

QWidget* spChoiceRow(const QString& label, const QStringList& choices, int selected, std::function<void(int)> pick,
                     QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* h = rowLayout(row, {0, 0, 0, 0});
  h->addWidget(spFormLabel(label, row, 12));
  h->addStretch();
  // The callback has to exist before the switch it moves, so it captures a shared holder that is
  // filled in once the switch is constructed. The holder contains only a QPointer, which does not
  // own the switch and reads as null after the switch is destroyed.
  auto shown = std::make_shared<QPointer<FlatTripleSwitch>>();
  auto* choice = new FlatTripleSwitch(
      choices,
      [shown, pick = std::move(pick)](int i) {
        if (*shown) (*shown)->setSelectedIndex(i);
        pick(i);
      },
      selected, true, false, row);
  *shown = choice;
  choice->setObjectName(QStringLiteral("spChoice"));
  h->addWidget(choice);
  return row;
}

}  // namespace

// Works on its own copy of the settings, so edits reach the caller only through buildResult. The
// people count is also kept as text, because build seeds the line edit with it.
SpSmartPickSettingsForm::SpSmartPickSettingsForm(SpSmartPickSettings settings, QWidget* parent)
    : QWidget(parent), s_(settings), people_text_(QString::number(settings.closedEyeGroupPeopleThreshold)) {
  setObjectName(QStringLiteral("spSettingsForm"));
  column_ = columnLayout(this, {0, 0, 0, 0});
  build();
}

void SpSmartPickSettingsForm::build() {
  sections_.clear();
  body_ = new QWidget(this);
  people_ = nullptr;
  auto* v = columnLayout(body_, {0, 0, 0, 0}, 10);
  const QStringList levels{QStringLiteral("弱"), QStringLiteral("标准"), QStringLiteral("强")};
  // Every change replaces one field; the rows follow their switches in
  // place, since building the form again would cost a long turn per click.
  const auto change = [this](std::function<void(SpSmartPickSettings&)> edit) {
    // Captures by value because the returned closure runs on later clicks, when the locals of
    // build are gone. The edit must come before followSwitches, which reads the new values from
    // s_.
    return [this, edit] {
      edit(s_);
      followSwitches();
    };
  };
  const auto level = [&](SpSensitivity SpSmartPickSettings::*field) {
    // The button index is cast straight to the enum, and the enum is cast to int for the initial
    // selection, so the order of levels must match the enum values. Picking the third label, for
    // example, stores SpSensitivity(2).
    return [this, field, change](int i) { change([field, i](SpSmartPickSettings& s) { s.*field = SpSensitivity(i); })(); };
  };
  const auto section = [&](const QString& name, const QString& title, const QString& help,
                           bool SpSmartPickSettings::*enabled, const std::function<void(QWidget*)>& rows) {
    auto* box = new QWidget(body_);
    box->setObjectName(name);
    auto* bv = columnLayout(box, {0, 6, 0, 6}, 8);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleRow->addWidget(spFormLabel(title, box, 14, 600));
    titleRow->addWidget(new SpHelpDot(help, box));
    titleRow->addStretch();
    auto* toggle = new SettingsDialogSwitch(box);
    toggle->setObjectName(name + QStringLiteral("Switch"));
    toggle->setCheckable(true);
    // Set before connecting, so the starting value does not trigger an edit while the sections are
    // still being built.
    toggle->setChecked(s_.*enabled);
    connect(toggle, &QAbstractButton::toggled, this,
            [this, change, enabled](bool on) { change([enabled, on](SpSmartPickSettings& s) { s.*enabled = on; })(); });
    titleRow->addWidget(toggle);
    bv->addLayout(titleRow);
    auto* under = new QWidget(box);
    // The layout must be installed before rows runs, since add fetches it from the widget and
    // casts it to QVBoxLayout.
    columnLayout(under, {0, 0, 0, 0}, 8);
    rows(under);
    dimUnlessOn(under, s_.*enabled);
    // Pairs the switch's field with the widget it governs; followSwitches goes through these pairs
    // after each edit. The title row is outside this widget, so a section that is off can still be
    // switched on.
    sections_.push_back({enabled, under});
    bv->addWidget(under);
    // Nothing has been added yet for the first section, so lines appear only between sections:
    // five sections get four lines.
    if (v->count() > 0) {
      auto* line = new QFrame(body_);
      line->setFixedHeight(1);
      line->setStyleSheet(QStringLiteral("background:rgba(255,255,255,0.08);"));
      v->addWidget(line);
    }
    v->addWidget(box);
  };
  const auto add = [](QWidget* under, QWidget* row) { static_cast<QVBoxLayout*>(under->layout())->addWidget(row); };

  section(QStringLiteral("spClosedEye"), QStringLiteral("闭眼检测"),
          QStringLiteral("开启后检测人物闭眼；敏感度越高越容易判为闭眼。可按下方条件对部分合影跳过该维度。"),
          &SpSmartPickSettings::closedEyeEnabled, [&](QWidget* under) {
            add(under, spChoiceRow(QStringLiteral("敏感度"), levels, int(s_.closedEyeSensitivity),
                                   level(&SpSmartPickSettings::closedEyeSensitivity), under));
            auto* group = new QWidget(under);
            auto* h = rowLayout(group, {0, 0, 0, 0}, 6);
            auto* skip = new QCheckBox(QStringLiteral("合影超过"), group);
            skip->setObjectName(QStringLiteral("spSkipGroup"));
            skip->setChecked(s_.closedEyeSkipGroupOverN);
            skip->setStyleSheet(QStringLiteral("color:white;"));
            connect(skip, &QCheckBox::toggled, this, [this, change](bool on) {
              change([on](SpSmartPickSettings& s) { s.closedEyeSkipGroupOverN = on; })();
            });
            people_ = new QLineEdit(people_text_, group);
            people_->setObjectName(QStringLiteral("spPeopleCount"));
            people_->setFixedSize(44, 26);
            people_->setAlignment(Qt::AlignCenter);
            people_->setMaxLength(4);
            // The pattern also accepts an empty field, so a user can clear it and retype; validate
            // deals with emptiness later.
            people_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), people_));
            people_->setInputMethodHints(Qt::ImhDigitsOnly);
            // The read-only flag follows the closed-eye switch and is what followSwitches compares
            // to decide whether the field needs restyling.
            people_->setReadOnly(!s_.closedEyeEnabled);
            people_->setStyleSheet(spPeopleFieldStyle(s_.closedEyeEnabled));
            h->addWidget(skip);
            h->addWidget(people_);
            h->addWidget(spFormLabel(QStringLiteral("人不检测闭眼"), group, 12));
            h->addStretch();
            add(under, group);
          });
  section(QStringLiteral("spUnder"), QStringLiteral("欠曝检测"),
          QStringLiteral("拍摄曝光不足导致局部图像信息丢失，且无法通过后期手段还原细节的照片。"),
          &SpSmartPickSettings::underexposureEnabled, [&](QWidget* under) {
            add(under, spChoiceRow(QStringLiteral("敏感度"), levels, int(s_.underexposureSensitivity),
                                   level(&SpSmartPickSettings::underexposureSensitivity), under));
          });
  section(QStringLiteral("spOver"), QStringLiteral("过曝检测"),
          QStringLiteral("拍摄曝光过度导致局部图像信息丢失，且无法通过后期手段还原细节的照片。"),
          &SpSmartPickSettings::overexposureEnabled, [&](QWidget* under) {
            add(under, spChoiceRow(QStringLiteral("敏感度"), levels, int(s_.overexposureSensitivity),
                                   level(&SpSmartPickSettings::overexposureSensitivity), under));
          });
  section(QStringLiteral("spBlur"), QStringLiteral("模糊检测"),
          QStringLiteral("拍摄时因晃动、人物运动、快门过低等问题导致人脸模糊的照片。"), &SpSmartPickSettings::blurEnabled,
          [&](QWidget* under) {
            add(under, spChoiceRow(QStringLiteral("敏感度"), levels, int(s_.blurSensitivity),
                                   level(&SpSmartPickSettings::blurSensitivity), under));
            auto* clear = new QCheckBox(QStringLiteral("如果照片中至少有一张人脸清晰，就不会被标记为模糊"), under);
            clear->setObjectName(QStringLiteral("spBlurFaceClear"));
            clear->setChecked(s_.blurSkipIfAnyFaceClear);
            clear->setStyleSheet(QStringLiteral("color:white;"));
            connect(clear, &QCheckBox::toggled, this, [this, change](bool on) {
              change([on](SpSmartPickSettings& s) { s.blurSkipIfAnyFaceClear = on; })();
            });
            add(under, clear);
          });
  section(QStringLiteral("spDuplicate"), QStringLiteral("重复图片"), QStringLiteral("按人脸与画面特征识别重复或高度相似的图片。"),
          &SpSmartPickSettings::duplicateEnabled, [&](QWidget* under) {
            // This row has its own three labels and enum, so it cannot use level, but the same
            // index rule applies: the first label stores SpDuplicateSimilarity(0).
            add(under, spChoiceRow(QStringLiteral("相似度"),
                                   {QStringLiteral("重复"), QStringLiteral("标准"), QStringLiteral("相似")},
                                   int(s_.duplicateSimilarity),
                                   [this, change](int i) {
                                     change([i](SpSmartPickSettings& s) { s.duplicateSimilarity = SpDuplicateSimilarity(i); })();
                                   },
                                   under));
          });
  column_->addWidget(body_);
}

// Runs after every edit, including those that leave the switches alone; rows already in the right
// state are skipped by dimUnlessOn.
void SpSmartPickSettingsForm::followSwitches() {
  for (const Section& section : sections_) dimUnlessOn(section.rows, s_.*section.enabled);
  // Read-only equal to enabled means the field is out of step with its switch. Only then is the
  // style sheet set again, which spares a reparse on unrelated clicks.
  if (people_ && people_->isReadOnly() == s_.closedEyeEnabled) {
    people_->setReadOnly(!s_.closedEyeEnabled);
    people_->setStyleSheet(spPeopleFieldStyle(s_.closedEyeEnabled));
  }
}

int SpSmartPickSettingsForm::parsePeopleThreshold() const {
  bool ok = false;
  const int n = (people_ ? people_->text() : people_text_).trimmed().toInt(&ok);
  // Always yields 1 to 999, or 10 when the text is not a number: "0" becomes 1, "1500" becomes 999
  // and an empty field gives 10.
  return ok ? std::clamp(n, 1, 999) : 10;
}

bool SpSmartPickSettingsForm::validate(QWidget* context) {
  // The count matters only while the skip box is ticked, so an empty field passes when it is not.
  if (!s_.closedEyeSkipGroupOverN) return true;
  bool ok = false;
  const int n = people_->text().trimmed().toInt(&ok);
  // Stricter than parsePeopleThreshold at the low end, where "0" is refused rather than raised to
  // 1. There is no upper check, so "1500" passes and is later clamped to 999.
  if (ok && n >= 1) return true;
  InfoBarOptions bar;
  bar.content = QStringLiteral("请填写合影人数");
  bar.severity = InfoBarSeverity::warning;
  bar.context = QPointer<QWidget>(context);
  ViewUtil::showInfoBar(bar);
  people_->setFocus();
  return false;
}

SpSmartPickSettings SpSmartPickSettingsForm::buildResult() const {
  SpSmartPickSettings out = s_;
  // The threshold in s_ is not updated while the user types, so it is taken from the field here,
  // whether or not the skip box is ticked. s_ itself stays unchanged, and the call can be
  // repeated.
  out.closedEyeGroupPeopleThreshold = parsePeopleThreshold();
  return out;
}

}  // namespace zv

#include "moc_sp_settings_form.cpp"
