/*
 * Keeps the page's committed state and an optional pending one that covers it while a drag runs.
 * Slider moves come in through previewSliderChange, the end of a gesture through
 * commitPendingSliderChange and one-step edits through applyImmediateChange; the last two hand a
 * state to the page, which answers with setView. State and histogram changes end in redraw, which
 * syncs the headers and the bodies built so far.
 */
#include "page/portrait_retouch/panels/color/pr_color_adjust_view.h"

#include <QVBoxLayout>

#include <cmath>

#include "page/portrait_retouch/panels/color/pr_color_panel_parts.h"
#include "page/portrait_retouch/panels/color/pr_color_section_bodies.h"
#include "page/portrait_retouch/panels/color/pr_color_sections.h"
#include "page/portrait_retouch/panels/pr_hover_scroll_area.h"
#include "page/portrait_retouch/panels/pr_panel_section.h"

namespace zv {

namespace {

// A NaN is unequal to itself, so without the second test a state holding one would differ from its
// own copy.
bool sameNumber(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// A null payload pointer becomes nullopt, which clears the stored histogram. Otherwise the data is
// copied, so it does not depend on the event's payload afterwards.
std::optional<PrHistogramData> histogramOf(const std::any& payload) {
  const PrHistogramData* h = prEventPayload<PrHistogramData>(payload);
  return h ? std::optional<PrHistogramData>(*h) : std::nullopt;
}

}  // namespace

bool prSameAdjustValues(const PrAdjustState& a, const PrAdjustState& b) {
  for (int i = 0; i < kPrDoubleCount; ++i) {
    if (!sameNumber(a.doubleAt(PrDouble(i)), b.doubleAt(PrDouble(i)))) return false;
  }
  for (int i = 0; i < kPrBoolCount; ++i) {
    if (a.boolAt(PrBool(i)) != b.boolAt(PrBool(i))) return false;
  }
  for (int i = 0; i < kPrIntCount; ++i) {
    if (a.intAt(PrInt(i)) != b.intAt(PrInt(i))) return false;
  }
  for (int i = 0; i < kPrListCount; ++i) {
    const PrPointList& x = a.listAt(PrList(i));
    const PrPointList& y = b.listAt(PrList(i));
    // Lists that compare equal, two unset ones included, need no walk. Past the next line both are
    // set and equally long, so indexing by k is valid for both.
    if (x == y) continue;
    if (!x || !y || x->size() != y->size()) return false;
    for (std::size_t k = 0; k < x->size(); ++k) {
      if (!sameNumber((*x)[k], (*y)[k])) return false;
    }
  }
  return true;
}

PrColorAdjustView::PrColorAdjustView(const PrAdjustState& state, OnChange onChange, std::function<void()> onDragEnd,
                                     bool disabled, QWidget* parent)
    : QWidget(parent),
      state_(state),
      on_change_(std::move(onChange)),
      on_drag_end_(std::move(onDragEnd)),
      disabled_(disabled) {
  setObjectName(QStringLiteral("prColorPanel"));
  // Must be filled before the first redraw, which reads it to decide which bodies to build.
  for (const PrColorSectionSpec& s : prColorSections()) view_.expanded[s.key] = s.openAtCreation;

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new PrHoverScrollArea(this);
  scroll_->setObjectName(QStringLiteral("prColorScroll"));
  scroll_->setOnHoverChanged([this](bool hovering) {
    view_.hovering = hovering;
    redraw();
  });
  auto* column = new QWidget;
  column->setObjectName(QStringLiteral("prColorColumn"));
  auto* v = new QVBoxLayout(column);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);

  // Without a strip its box stays null too; redraw tests strip_ before touching either.
  strip_ = buildPrHistogramStrip(view_, nullptr);
  if (strip_) {
    strip_box_ = new QWidget(column);
    auto* box = new QVBoxLayout(strip_box_);
    box->setContentsMargins(15, 15, 15, 15);
    strip_->setFixedHeight(80);
    box->addWidget(strip_);
    v->addWidget(strip_box_);
  }

  const auto& specs = prColorSections();
  // Index i means the same section here, in prColorSections() and in the builder table.
  sections_.resize(specs.size());
  for (std::size_t i = 0; i < specs.size(); ++i) {
    Section& s = sections_[i];
    s.box = new QWidget(column);
    s.box->setObjectName(QStringLiteral("prColorSection_%1").arg(specs[i].key));
    auto* box = new QVBoxLayout(s.box);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    v->addWidget(s.box);
    if (i + 1 < specs.size()) {
      s.divider = buildPrSectionDivider();
      v->addWidget(s.divider);
    }
  }
  v->addStretch(1);
  scroll_->setWidget(column);
  column->setAutoFillBackground(false);  // the page's background shows through
  outer->addWidget(scroll_);

  histogram_listener_ = bus().on(QString::fromLatin1(events::kPrHistogramUpdate), [this](const std::any& payload) {
    view_.histogram = histogramOf(payload);
    redraw();
  });
  original_histogram_listener_ =
      bus().on(QString::fromLatin1(events::kPrOriginalHistogramUpdate), [this](const std::any& payload) {
        view_.curveHistogram = histogramOf(payload);
        redraw();
      });
  // Makes the headers, and the bodies of the sections that start open.
  redraw();
}

PrColorAdjustView::~PrColorAdjustView() {
  // Both handlers capture this, so they must be removed before the panel is gone.
  bus().off(QString::fromLatin1(events::kPrHistogramUpdate), histogram_listener_);
  bus().off(QString::fromLatin1(events::kPrOriginalHistogramUpdate), original_histogram_listener_);
}

void PrColorAdjustView::setView(const PrAdjustState& state, bool disabled, bool replaced) {
  state_ = state;
  disabled_ = disabled;
  // When not replaced, the pending state goes on covering the new one in effective(), so a repaint
  // by the page does not make a dragged slider jump back.
  if (replaced) pending_.reset();
  redraw();
}

void PrColorAdjustView::previewSliderChange(const PrAdjustState& state) {
  pending_ = state;
  redraw();
}

void PrColorAdjustView::commitPendingSliderChange() {
  // The page's answers may rebuild or close this panel: keep the callbacks.
  const OnChange onChange = on_change_;
  const std::function<void()> onDragEnd = on_drag_end_;
  if (pending_) {
    // Taken out and cleared before the page is called, so a nested commit finds nothing pending
    // and the edit is handed over once.
    const PrAdjustState state = std::move(*pending_);
    pending_.reset();
    redraw();
    if (onChange) onChange(state);
  }
  // Runs without a pending state as well, so a gesture whose value was dropped by setView still
  // ends for the page. Only locals are used after the first callback.
  if (onDragEnd) onDragEnd();
}

void PrColorAdjustView::applyImmediateChange(const PrAdjustState& state) {
  const OnChange onChange = on_change_;
  const std::function<void()> onDragEnd = on_drag_end_;
  const PrAdjustState next = state;  // may be a reference into the pending state
  if (pending_) {
    pending_.reset();
    redraw();
  }
  if (onChange) onChange(next);
  if (onDragEnd) onDragEnd();
}

void PrColorAdjustView::redraw() {
  if (strip_) {
    strip_box_->setVisible(view_.histogram.has_value());
    strip_->update();
  }
  for (std::size_t i = 0; i < sections_.size(); ++i) {
    syncHeader(int(i));
    syncBody(int(i));
  }
}

void PrColorAdjustView::syncHeader(int i) {
  const PrColorSectionSpec& spec = prColorSections()[std::size_t(i)];
  Section& s = sections_[std::size_t(i)];
  // Judged on the effective state, so the reset button can appear in the middle of a drag.
  const bool reset = spec.needsReset(effective());
  std::function<void()> onReset;
  if (reset) {
    // Computed at the tap from the state shown, which the header follows.
    onReset = [this, i] {
      const PrColorSectionSpec& sp = prColorSections()[std::size_t(i)];
      applyImmediateChange((effective().*sp.reset)());
    };
  }
  if (!s.header) {
    s.header =
        buildPrSectionHeaderFromMap(view_.expanded, spec.key, [this] { redraw(); }, onReset, spec.title, disabled_);
    static_cast<QVBoxLayout*>(s.box->layout())->insertWidget(0, s.header);
  } else if (s.headerReset != reset || s.headerDisabled != disabled_) {
    // Reached only when the button or the disabled flag changes. An older callback stays valid,
    // because it looks up the section and the state when it runs.
    s.header->setReset(onReset, disabled_);
  }
  s.header->setExpanded(view_.expanded.value(spec.key, false));
  s.headerReset = reset;
  s.headerDisabled = disabled_;
}

void PrColorAdjustView::syncBody(int i) {
  const PrColorSectionSpec& spec = prColorSections()[std::size_t(i)];
  Section& s = sections_[std::size_t(i)];
  const bool open = view_.expanded.value(spec.key, false);
  if (open && !s.bodyTried) {
    // Set before the result is known, so a builder that returns null is asked only once.
    s.bodyTried = true;
    s.body = buildBody(i);
    if (s.body) {
      s.bodyBox = buildPrSectionBody(s.body, true);
      s.box->layout()->addWidget(s.bodyBox);
    }
  }
  if (!s.bodyBox) return;
  s.bodyBox->setOpen(open);
  // A closed body is left stale; opening it again goes through redraw and refreshes it here.
  if (open) s.body->refresh();
}

PrColorSectionBody* PrColorAdjustView::buildBody(int i) {
  using Builder = PrColorSectionBody* (*)(PrColorPanelEdits&, QWidget*);
  // In the order of prColorSections().
  static const Builder builders[] = {
      buildPrWhiteBalanceSection, buildPrToneSection,         buildPrCurveSection, buildPrHslSection,
      buildPrColorEditorSection,  buildPrColorGradingSection, buildPrDetailSection, buildPrGrainSection,
      buildPrLensSection,         buildPrCalibrationSection,
  };
  // Checks the length of the table only. A section moved in prColorSections() must be moved here
  // too.
  static_assert(std::size(builders) == 10);
  return builders[i](*this, nullptr);
}

// Gives -1 for an unknown key, which the three lookups below turn into null.
int PrColorAdjustView::indexOf(const QString& key) const {
  const auto& specs = prColorSections();
  for (std::size_t i = 0; i < specs.size(); ++i) {
    if (specs[i].key == key) return int(i);
  }
  return -1;
}

PrSectionHeader* PrColorAdjustView::header(const QString& key) const {
  const int i = indexOf(key);
  return i < 0 ? nullptr : sections_[std::size_t(i)].header;
}

PrColorSectionBody* PrColorAdjustView::body(const QString& key) const {
  const int i = indexOf(key);
  return i < 0 ? nullptr : sections_[std::size_t(i)].body;
}

QWidget* PrColorAdjustView::dividerAfter(const QString& key) const {
  const int i = indexOf(key);
  return i < 0 ? nullptr : sections_[std::size_t(i)].divider;
}

}  // namespace zv

#include "moc_pr_color_adjust_view.cpp"
