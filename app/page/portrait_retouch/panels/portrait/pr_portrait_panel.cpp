/*
 * Shows the portrait adjustments as collapsible sections of sliders over state_, a copy of the
 * caller's state. A slider, link button or reset builds a changed state and passes it to
 * onChange_, and state_ itself changes only when the owner hands a state to setView(). Opening a
 * section builds its rows through syncBodies() and closing it deletes them, so lookups of sliders
 * and rows find nothing in a closed section. syncValues() then writes values, callbacks and resets
 * into whatever is built.
 */
#include "page/portrait_retouch/panels/portrait/pr_portrait_panel.h"

#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "constants/theme.h"
#include "page/component/slider/left_right_slider.h"
#include "page/component/slider/slider_builders.h"
#include "page/portrait_retouch/panels/portrait/pr_face_tab_bar.h"
#include "page/portrait_retouch/panels/pr_hover_scroll_area.h"
#include "page/portrait_retouch/panels/pr_panel_section.h"

namespace zv {

namespace {

constexpr int kRowSpacing = 20;
constexpr int kFaceSpacing = 25;

const QString kSkin = QStringLiteral("skin");
const QString kFace = QStringLiteral("face");
const QString kHair = QStringLiteral("hair");
const QString kDetail = QStringLiteral("detail");
const QString kBody = QStringLiteral("body");

QString titleOf(const QString& key) {
  if (key == kSkin) return QStringLiteral("皮肤调整");
  if (key == kFace) return QStringLiteral("面部调整");
  if (key == kHair) return QStringLiteral("头发调整");
  if (key == kDetail) return QStringLiteral("细节调整");
  // The body section's title, and also the answer for a key not tested above.
  return QStringLiteral("全身美型");
}

QList<PrSliderRow> rowsOf(const QString& key) {
  if (key == kSkin) return prSkinRows();
  if (key == kHair) return prHairRows();
  if (key == kDetail) return prDetailRows();
  if (key == kBody) return prBodyRows();
  // The face section ends up here with no rows, because its rows depend on the chosen tab and come
  // from buildFaceGroup().
  return {};
}

// A value that is not a number counts as changed.
bool anyNonZero(const PrAdjustState& s, std::initializer_list<PrDouble> fields) {
  // A negative zero compares equal to 0.0 and so counts as unchanged.
  return std::any_of(fields.begin(), fields.end(), [&](PrDouble f) { return !(s.doubleAt(f) == 0.0); });
}

}  // namespace

// Both callbacks are later called without a check for being empty, so the panel has to be given
// two callable functions.
PrPortraitPanel::PrPortraitPanel(const PrAdjustState& state, ChangeCallback onChange, std::function<void()> onDragEnd,
                                 bool disabled, QWidget* parent)
    : QWidget(parent),
      state_(state),
      onChange_(std::move(onChange)),
      onDragEnd_(std::move(onDragEnd)),
      disabled_(disabled),
      expanded_{{kSkin, true}, {kFace, true}, {kHair, false}, {kDetail, false}, {kBody, false}} {
  setObjectName(QStringLiteral("prPortraitPanel"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new PrHoverScrollArea(this);
  scroll_->setObjectName(QStringLiteral("prPortraitScroll"));
  // The page's dark column shows through.
  scroll_->setStyleSheet(QStringLiteral("QScrollArea#prPortraitScroll{background:transparent;border:none;}"));
  column_ = new QWidget;
  column_->setObjectName(QStringLiteral("prPortraitColumn"));
  column_->setAttribute(Qt::WA_StyledBackground);
  column_->setStyleSheet(QStringLiteral("#prPortraitColumn{background:transparent;}"));
  scroll_->setWidget(column_);
  outer->addWidget(scroll_);

  // The order matters: the sections must exist before syncBodies() can fill the open ones, and
  // syncValues() then sets the headers' resets.
  buildSections();
  syncBodies();
  syncValues();
}

bool PrPortraitPanel::isHovering() const { return scroll_->isHovering(); }
// Counts a thumb that is partly faded as shown.
bool PrPortraitPanel::isScrollbarShown() const { return scroll_->thumbOpacity() > 0; }

// Sets the order of the sections from top to bottom.
const QStringList& PrPortraitPanel::sectionKeys() {
  static const QStringList keys{kSkin, kFace, kHair, kDetail, kBody};
  return keys;
}

void PrPortraitPanel::buildSections() {
  auto* v = new QVBoxLayout(column_);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  sections_.reserve(sectionKeys().size());
  for (const QString& key : sectionKeys()) {
    Section s;
    s.key = key;
    s.title = titleOf(key);
    // The header works on expanded_ and calls syncBodies() back, which brings the sections in line
    // with the map.
    s.header = buildPrSectionHeaderFromMap(expanded_, key, [this] { syncBodies(); }, {}, s.title, disabled_);
    s.header->setObjectName(QStringLiteral("prPortraitHeader_") + key);
    // The holder stays for the panel's lifetime while the content inside it comes and goes, so the
    // body widget never has to be replaced.
    auto* holder = new QWidget;
    s.holder = new QVBoxLayout(holder);
    s.holder->setContentsMargins(0, 0, 0, 0);
    s.body = buildPrSectionBody(holder, false);
    s.body->setObjectName(QStringLiteral("prPortraitBody_") + key);
    v->addWidget(s.header);
    v->addWidget(s.body);
    // The body section is the last one and gets no divider below it.
    if (key != kBody) v->addWidget(buildPrSectionDivider());
    sections_.push_back(std::move(s));
  }
  v->addStretch(1);
}

void PrPortraitPanel::setView(const PrAdjustState& state, bool disabled) {
  // Both members are set first because syncValues() reads them; sections keep their open or closed
  // state.
  state_ = state;
  disabled_ = disabled;
  syncValues();
}

// Makes the sections match expanded_. Content is built before the body opens, and new rows take
// their values from state_ while being built, so no syncValues() is needed afterwards.
void PrPortraitPanel::syncBodies() {
  for (Section& s : sections_) {
    const bool open = expanded_.value(s.key, false);
    s.header->setExpanded(open);
    if (open && !s.content) buildContent(s);
    if (!open && s.content) dropContent(s);
    s.body->setOpen(open);
  }
}

void PrPortraitPanel::buildContent(Section& s) {
  if (s.key == kFace) {
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(kFaceSpacing);
    s.tabs = new PrFaceTabBar(faceTab_, disabled_, [this](PrFaceAdjustTab tab) { selectFaceTab(tab); }, content);
    v->addWidget(s.tabs);
    // Must be set before buildFaceGroup(), which adds the rows to this widget's layout.
    s.content = content;
    s.holder->addWidget(content);
    buildFaceGroup(s);
    return;
  }
  s.content = buildRows(s, rowsOf(s.key));
  s.holder->addWidget(s.content);
}

// The rows, tab bar and group point to children of content, so they are cleared before the delete
// takes those widgets away.
void PrPortraitPanel::dropContent(Section& s) {
  s.rows.clear();
  s.tabs = nullptr;
  s.group = nullptr;
  delete s.content;
  s.content = nullptr;
}

// Replaces the face rows below the tab bar with those of faceTab_. The old rows are cleared first
// because they point into the group being deleted; on the first call the group is null and the
// delete does nothing.
void PrPortraitPanel::buildFaceGroup(Section& s) {
  s.rows.clear();
  delete s.group;
  s.group = buildRows(s, prFaceRows(faceTab_));
  s.content->layout()->addWidget(s.group);
}

void PrPortraitPanel::selectFaceTab(PrFaceAdjustTab tab) {
  if (disabled_ || tab == faceTab_) return;
  // The choice is kept in the panel and not in the section, so closing and reopening the face
  // section returns to the same tab.
  faceTab_ = tab;
  for (Section& s : sections_) {
    if (s.key != kFace || !s.content) continue;
    s.tabs->setup(faceTab_, disabled_);
    buildFaceGroup(s);
  }
}

// Creates one slider or left/right pair for each row and records it in s.rows, where syncValues()
// finds it again. The caller has to clear s.rows first when it replaces existing rows.
QWidget* PrPortraitPanel::buildRows(Section& s, const QList<PrSliderRow>& rows) {
  auto* w = new QWidget;
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(kRowSpacing);
  for (const PrSliderRow& row : rows) {
    BuiltRow built;
    built.row = row;
    // Values and callbacks come from updateRow.
    switch (row.kind) {
      case PrSliderRow::Kind::parameter:
        built.single = buildParameterSlider(row.label, {}, {}, 0, row.defaultValue, true);
        break;
      case PrSliderRow::Kind::bidirectional:
        built.single = buildBidirectionalSlider(true, row.label, {}, {}, 0, row.defaultValue);
        break;
      case PrSliderRow::Kind::gradient:
        built.single = buildGradientBidirectionalSlider(true, row.gradient, row.label, {}, {}, 0, row.defaultValue);
        break;
      case PrSliderRow::Kind::pair:
        built.pair = buildLeftRightBidirectionalSlider(true, true, {}, {}, {}, {}, 0, 0, row.label);
        break;
    }
    // A built row has either single or pair set, depending on its kind, and the other stays null.
    v->addWidget(built.single ? static_cast<QWidget*>(built.single) : built.pair);
    // A row with a lock reason shows the text below its slider, and updateRow() leaves that slider
    // without callbacks.
    if (!row.lockReason.isEmpty()) {
      auto* reason = new QLabel(row.lockReason, w);
      reason->setObjectName(QStringLiteral("prSliderLockReason"));
      reason->setWordWrap(true);
      reason->setFont(theme::font(11));
      reason->setStyleSheet(QStringLiteral("color:#FFB340;"));
      v->addWidget(reason);
    }
    updateRow(built);
    s.rows.push_back(std::move(built));
  }
  return w;
}

void PrPortraitPanel::updateRow(BuiltRow& built) {
  const PrSliderRow& row = built.row;
  const bool locked = !row.lockReason.isEmpty();
  auto configure = [this, locked](CustomSlider* slider, double value, std::function<void(double)> onChanged) {
    // Starting from the slider's current config keeps its label, range and look; just the value
    // and the two callbacks are replaced.
    CustomSliderConfig c = slider->config();
    c.value = value;
    // With empty callbacks the slider still shows its value but reports no change.
    if (disabled_ || locked) {
      c.onChanged = {};
      c.onChangeEnd = {};
    } else {
      c.onChanged = std::move(onChanged);
      c.onChangeEnd = [this] { onDragEnd_(); };
    }
    slider->setConfig(c);
  };
  if (built.single) {
    // The handler copies row but reads state_ when it runs, so a drag builds on the latest state
    // and not on the one from when the handler was made.
    configure(built.single, state_.doubleAt(row.field),
              [this, row](double v) { onChange_(prRowSetValue(state_, row, v)); });
    return;
  }
  // The sides of a pair are limited to -1 to 1 for display, so a stored 1.3 shows as 1. state_
  // keeps its 1.3.
  configure(built.pair->leftSlider(), std::clamp(state_.doubleAt(row.field), -1.0, 1.0),
            [this, row](double v) { onChange_(prPairMoveSide(state_, row, true, v)); });
  configure(built.pair->rightSlider(), std::clamp(state_.doubleAt(row.right), -1.0, 1.0),
            [this, row](double v) { onChange_(prPairMoveSide(state_, row, false, v)); });
  built.pair->linkButton()->setLinked(state_.boolAt(row.linked));
  built.pair->linkButton()->setOnToggleLink(
      disabled_ ? std::function<void()>{} : [this, row] { onChange_(prPairToggleLink(state_, row)); });
}

void PrPortraitPanel::syncValues() {
  // Closed sections have no rows or tab bar, so for them just the header's reset is updated.
  for (Section& s : sections_) {
    s.header->setReset(resetCallback(s.key), disabled_);
    for (BuiltRow& built : s.rows) updateRow(built);
    if (s.tabs) s.tabs->setup(faceTab_, disabled_);
  }
}

// Returns an empty function while the section is at its defaults, and otherwise one that applies
// the reset state. That state is worked out now, not at the click, so syncValues() has to renew
// the callback whenever state_ changes.
std::function<void()> PrPortraitPanel::resetCallback(const QString& key) const {
  const PrAdjustState& s = state_;
  std::optional<PrAdjustState> reset;
  if (key == kSkin && !s.isSkinDefault()) reset = s.resetSkin();
  if (key == kFace && !s.isFaceDefault()) reset = s.resetFace();
  // An unlinked left/right volume counts as a change by itself: with the four values at 0 but the
  // link off, a reset is still offered.
  if (key == kHair && (anyNonZero(s, {PrDouble::hairCrownAdjust, PrDouble::hairVolumeLeft, PrDouble::hairVolumeRight,
                                      PrDouble::hairlineAdjust}) ||
                       !s.hairVolumeLinked())) {
    reset = s.resetHair();
  }
  if (key == kDetail && anyNonZero(s, {PrDouble::teethWhiteningDegree, PrDouble::eyeBrighteningDegree})) {
    reset = s.resetRetouchDetail();
  }
  if (key == kBody &&
      anyNonZero(s, {PrDouble::aiBodyReshaping, PrDouble::headShrinkAdjust, PrDouble::neckLengthAdjust,
                     PrDouble::neckSlimming, PrDouble::armSlimming, PrDouble::waistSlimming,
                     PrDouble::waistLengthAdjust, PrDouble::upperBodyLengthAdjust, PrDouble::legLengthening,
                     PrDouble::longLegs, PrDouble::legSlimming})) {
    reset = s.resetBody();
  }
  if (!reset) return {};
  const ChangeCallback onChange = onChange_;
  const std::function<void()> onDragEnd = onDragEnd_;
  // Reports the new state and then the end of the change, the same order as a finished slider
  // drag.
  return [onChange, onDragEnd, state = *reset] {
    onChange(state);
    onDragEnd();
  };
}

// Returns null for an unknown key, which the accessors below pass on as null or an empty list.
const PrPortraitPanel::Section* PrPortraitPanel::find(const QString& key) const {
  for (const Section& s : sections_) {
    if (s.key == key) return &s;
  }
  return nullptr;
}

PrSectionHeader* PrPortraitPanel::header(const QString& key) const {
  const Section* s = find(key);
  return s ? s->header : nullptr;
}

PrSectionBody* PrPortraitPanel::body(const QString& key) const {
  const Section* s = find(key);
  return s ? s->body : nullptr;
}

PrFaceTabBar* PrPortraitPanel::faceTabBar() const {
  const Section* s = find(kFace);
  // Null while the face section is closed, since the tab bar is part of the dropped content.
  return s ? s->tabs : nullptr;
}

// Looks only among built rows, so a label in a closed section or on another face tab gives null.
// The pointer lasts until the section's rows are next cleared.
const PrPortraitPanel::BuiltRow* PrPortraitPanel::findRow(const QString& key, const QString& label) const {
  const Section* s = find(key);
  if (!s) return nullptr;
  for (const BuiltRow& r : s->rows) {
    if (r.row.label == label) return &r;
  }
  return nullptr;
}

CustomSlider* PrPortraitPanel::slider(const QString& key, const QString& label) const {
  const BuiltRow* r = findRow(key, label);
  // Null for a left/right row too; pair() returns those, and in turn gives null for a single
  // slider.
  return r ? r->single : nullptr;
}

LeftRightBidirectionalSlider* PrPortraitPanel::pair(const QString& key, const QString& label) const {
  const BuiltRow* r = findRow(key, label);
  return r ? r->pair : nullptr;
}

QStringList PrPortraitPanel::rowLabels(const QString& key) const {
  QStringList labels;
  if (const Section* s = find(key)) {
    for (const BuiltRow& r : s->rows) labels << r.row.label;
  }
  return labels;
}

}  // namespace zv

#include "moc_pr_portrait_panel.cpp"
