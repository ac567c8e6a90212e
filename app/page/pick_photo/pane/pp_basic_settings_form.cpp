/*
 * Builds a column of settings rows over a PpPickRules held by reference. Apart from the pass-mode
 * switch, an edit follows one path: the handler changes the rules, refresh() redraws the controls
 * from them, then onChanged runs. Handlers listen to activated and clicked, which
 * setCurrentIndex() and setChecked() do not emit, so refresh() can set the controls without
 * starting another edit. The tag row is emptied and rebuilt on each refresh. showLocalTagInput()
 * checks a typed tag and hands it back for addTag().
 */
#include "page/pick_photo/pane/pp_basic_settings_form.h"

#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "controller/pick_photo/pp_settings_edits.h"
#include "page/component/common/box_layouts.h"
#include "page/component/settings/settings_dialog_switch.h"
#include "page/pick_photo/pane/pp_settings_dialog_parts.h"

namespace zv {

namespace {

QLabel* ppBasicNote(const QString& text, QWidget* parent) {
  QLabel* note = ppSettingsLabel(text, parent, 13, 400, QStringLiteral("rgba(255,255,255,0.5)"));
  note->setWordWrap(true);
  return note;
}

// A chip of an offered tag with its remove mark over the top-right corner.
QWidget* ppTagChip(const QString& tag, QWidget* parent, std::function<void()> onRemove) {
  auto* holder = new QWidget(parent);
  holder->setObjectName(QStringLiteral("ppTagChip"));
  holder->setProperty("tag", tag);
  auto* chip = ppSettingsLabel(tag, holder, 13);
  chip->setStyleSheet(QStringLiteral("color:white;background:#38383B;border-radius:5px;padding:5px 20px;"));
  // Applies the style sheet now, so the size hint taken next already counts its padding.
  chip->ensurePolished();
  const QSize chipSize = chip->sizeHint();
  // With a label hint of 80 by 28 the holder becomes 85 by 33. The label starts 5 down, and the
  // 15-pixel mark starts at x 70, so it reaches 5 above the label and 5 past its right edge.
  chip->setGeometry(0, 5, chipSize.width(), chipSize.height());
  // The holder has no layout to derive a size from; the fixed size is what tells the tag row how
  // much room the chip takes.
  holder->setFixedSize(chipSize.width() + 5, chipSize.height() + 5);
  auto* mark = new QPushButton(QStringLiteral("×"), holder);
  mark->setObjectName(QStringLiteral("ppTagChipRemove"));
  mark->setGeometry(chipSize.width() + 5 - 15, 0, 15, 15);
  mark->setCursor(Qt::PointingHandCursor);
  mark->setStyleSheet(QStringLiteral("QPushButton{background:rgba(255,255,255,0.6);color:black;border:none;"
                                     "border-radius:7px;font-size:11px;padding:0;}"));
  QObject::connect(mark, &QPushButton::clicked, holder, [onRemove = std::move(onRemove)] { onRemove(); });
  return holder;
}

}  // namespace

// [rules] must outlive the form, which keeps a reference and no copy. onChanged and
// onPassModeMoved are called without a check and must be set; onOrderingChanged may be empty.
PpBasicSettingsForm::PpBasicSettingsForm(PpPickRules& rules, PpBasicSettingsHooks hooks, QWidget* parent)
    : QWidget(parent), rules_(rules), hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("ppBasicSettingsForm"));
  column_ = columnLayout(this, {0, 0, 8, 24}, 0);

  auto* modeRow = new QHBoxLayout;
  modeRow->addWidget(ppSettingsLabel(QStringLiteral("选片方式"), this, 16, 500));
  modeRow->addStretch(1);
  pick_mode_ = new QComboBox(this);
  pick_mode_->setObjectName(QStringLiteral("ppPickModeBox"));
  pick_mode_->addItem(QStringLiteral("勾选模式"), 0);
  pick_mode_->addItem(QStringLiteral("星标模式"), 1);
  pick_mode_->setFixedSize(140, 32);
  pick_mode_->setStyleSheet(QStringLiteral("QComboBox{color:white;background:rgba(255,255,255,0.06);border:none;"
                                           "border-radius:4px;padding-left:10px;}"));
  connect(pick_mode_, &QComboBox::activated, this, [this](int index) {
    const QVariant v = pick_mode_->itemData(index);
    if (!v.isValid()) return;
    rules_.pickMode = v.toInt();
    refresh();
    hooks_.onChanged();
  });
  modeRow->addWidget(pick_mode_);
  column_->addLayout(modeRow);

  pass_ = addSwitchRow(QStringLiteral("ppPassMode"), QStringLiteral("汰片模式"),
                       QStringLiteral("* 开启后，客户可以选片方式为：从所有照片删除不需要的。"), &pass_row_);
  connect(pass_, &QAbstractButton::clicked, this, [this] {
    // The click has already flipped the switch, so the wanted state is taken from the rules
    // instead: isPassMode 1 asks for false, 0 asks for true.
    const bool wanted = rules_.isPassMode <= 0;
    // Puts the switch back to the stored value before the owner is asked. It shows the new state
    // only once the rules hold it and refresh() runs, so a declined move needs no undo.
    pass_->setChecked(rules_.isPassMode > 0);
    hooks_.onPassModeMoved(wanted);
  });
  remark_ = addSwitchRow(QStringLiteral("ppStatusRemark"), QStringLiteral("选片备注"),
                         QStringLiteral("* 开启后，客户可以在选片时填写修片建议。"), nullptr);
  connect(remark_, &QAbstractButton::clicked, this, [this](bool on) {
    rules_.statusRemark = on ? 1 : 0;
    refresh();
    hooks_.onChanged();
  });
  tags_on_ = addSwitchRow(QStringLiteral("ppStatusTags"), QStringLiteral("标签设置"),
                          QStringLiteral("* 开启后，客户可以在选片时对照片打标签。"), nullptr);
  connect(tags_on_, &QAbstractButton::clicked, this, [this](bool on) {
    rules_.statusTags = on ? 1 : 0;
    refresh();
    hooks_.onChanged();
  });
  tag_editor_ = new QWidget(this);
  tag_editor_->setObjectName(QStringLiteral("ppTagEditor"));
  // refresh() casts this widget's layout to QHBoxLayout without a check, so it has to be created
  // here and stay of that type.
  new QHBoxLayout(tag_editor_);
  column_->addSpacing(10);
  column_->addWidget(tag_editor_);
  // Wires a switch to one rule through a pointer to its field, so both ordering switches share the
  // same steps.
  const auto ordering = [this](SettingsDialogSwitch* s, int PpPickRules::*field) {
    connect(s, &QAbstractButton::clicked, this, [this, field](bool on) {
      rules_.*field = on ? 1 : 0;
      refresh();
      if (hooks_.onOrderingChanged) hooks_.onOrderingChanged();
      hooks_.onChanged();
    });
  };
  pin_ = addSwitchRow(QStringLiteral("ppRecommendPin"), QStringLiteral("置顶推荐"),
                      QStringLiteral("* 开启后，被推荐的照片排在列表最前。"), nullptr);
  ordering(pin_, &PpPickRules::recommendPinFirst);
  random_ = addSwitchRow(QStringLiteral("ppRandomOrder"), QStringLiteral("照片随机打乱"), QString(), nullptr);
  ordering(random_, &PpPickRules::randomOrder);
  column_->addStretch(1);
  // Comes last because refresh() dereferences the controls created above, including pass_row_,
  // which is filled through addSwitchRow()'s out parameter.
  refresh();
}

// Appends a titled row to the column and returns its switch, still unconnected. [rowOut], when not
// null, receives the whole row, so hiding it takes the title and note along with the switch. An
// empty [note] adds no label.
SettingsDialogSwitch* PpBasicSettingsForm::addSwitchRow(const QString& name, const QString& label,
                                                        const QString& note, QWidget** rowOut) {
  auto* row = new QWidget(this);
  auto* rowColumn = columnLayout(row, {0, 30, 0, 0}, 10);
  auto* line = new QHBoxLayout;
  line->addWidget(ppSettingsLabel(label, row, 16, 500));
  line->addStretch(1);
  auto* s = new SettingsDialogSwitch(row);
  s->setObjectName(name);
  s->setCheckable(true);
  line->addWidget(s);
  rowColumn->addLayout(line);
  if (!note.isEmpty()) rowColumn->addWidget(ppBasicNote(note, row));
  column_->addWidget(row);
  if (rowOut) *rowOut = row;
  return s;
}

void PpBasicSettingsForm::refresh() {
  // Any value other than 0 shows the second entry: a stored 2 looks the same as 1, and the rule
  // itself is not rewritten.
  pick_mode_->setCurrentIndex(rules_.pickMode == 0 ? 0 : 1);
  // Pass mode is offered only with pick mode 0. Hiding the row leaves isPassMode as it was, so the
  // choice is back when the mode returns to 0.
  pass_row_->setVisible(rules_.pickMode == 0);
  pass_->setChecked(rules_.isPassMode > 0);
  remark_->setChecked(rules_.statusRemark > 0);
  tags_on_->setChecked(rules_.statusTags > 0);
  pin_->setChecked(rules_.recommendPinFirst > 0);
  random_->setChecked(rules_.randomOrder > 0);
  tag_editor_->setVisible(rules_.statusTags > 0);
  auto* row = static_cast<QHBoxLayout*>(tag_editor_->layout());
  // The old chips and add button go first, since the full set is added again below and would
  // otherwise pile up with each refresh.
  ppClearLayout(row);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(15);
  for (const QString& tag : ppOfferedTags(rules_.tags)) {
    row->addWidget(ppTagChip(tag, tag_editor_, [this, tag] { removeTag(tag); }));
  }
  QPushButton* add = ppGreenTextButton(QStringLiteral("+ 添加标签"), tag_editor_);
  add->setObjectName(QStringLiteral("ppAddTag"));
  add->setFixedHeight(22);
  add->setMinimumWidth(100);
  // The prompt reports back later, when the form may already be gone, so its callback holds a
  // guarded pointer and drops the tag in that case.
  QPointer<PpBasicSettingsForm> self(this);
  connect(add, &QPushButton::clicked, this, [self] {
    if (!self) return;
    showLocalTagInput(self, [self](const QString& tag) {
      if (self) self->addTag(tag);
    });
  });
  row->addWidget(add);
  row->addStretch(1);
}

// Makes no check of its own; typed tags have passed showLocalTagInput() before they get here.
void PpBasicSettingsForm::addTag(const QString& tag) {
  rules_.tags = ppTagsWithAdded(rules_.tags, tag);
  refresh();
  hooks_.onChanged();
}

void PpBasicSettingsForm::removeTag(const QString& tag) {
  rules_.tags = ppTagsWithRemoved(rules_.tags, tag);
  refresh();
  hooks_.onChanged();
}

void showLocalTagInput(QWidget* context, std::function<void(const QString& tag)> onSubmit) {
  PpTextPrompt prompt;
  prompt.objectName = QStringLiteral("ppLocalTagInput");
  prompt.title = QStringLiteral("添加标签");
  prompt.placeholder = QStringLiteral("输入4字以内的标签");
  prompt.maxLength = 20;
  prompt.maxWidth = 300;
  prompt.onAccept = [onSubmit = std::move(onSubmit)](const QString& text) {
    const std::optional<QString> tag = ppAcceptedLocalTag(text);
    // Returning false refuses the text without submitting anything, so [onSubmit] runs only for a
    // tag that was accepted.
    if (!tag) return false;
    // The input closes first; the tag goes on in the next turn.
    QTimer::singleShot(0, qApp, [onSubmit, t = *tag] { onSubmit(t); });
    return true;
  };
  ppShowTextPrompt(context, std::move(prompt));
}

}  // namespace zv

#include "moc_pp_basic_settings_form.cpp"
