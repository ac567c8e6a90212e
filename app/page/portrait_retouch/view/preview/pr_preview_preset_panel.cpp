/*
 * Builds the preset column and its rows from one bundle of inputs. setInputs is the single entry
 * for new data: it replaces the row widgets when the presets differ, then hands the current
 * callbacks and the active mark to the rows. The rows paint themselves and pass clicks on through
 * those callbacks. Since setInputs can run inside a row's own click, rows are deleted late and
 * callbacks run from copies.
 */
#include "page/portrait_retouch/view/preview/pr_preview_preset_panel.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "constants/my_colors.h"
#include "constants/theme.h"

namespace zv {

namespace {

constexpr int kRowHeight = 36;
constexpr int kRowPadding = 12;

// Compares id, name, state and order against what the rows hold, so a renamed or reordered list
// counts as different. Equal lists let setInputs keep its widgets, and with them hover and scroll
// position.
bool sameList(const QList<PrPreset>& a, const QList<PrPresetRow*>& rows) {
  if (a.size() != rows.size()) return false;
  for (int i = 0; i < a.size(); ++i) {
    const PrPreset& b = rows[i]->preset();
    if (a[i].id != b.id || a[i].name != b.name || !(a[i].state == b.state)) return false;
  }
  return true;
}

}  // namespace

PrPresetRow::PrPresetRow(const PrPreset& preset, QWidget* parent) : HoverRepaint(parent), preset_(preset) {
  setObjectName(QStringLiteral("prPresetRow"));
  setFixedHeight(kRowHeight);
  setCursor(Qt::PointingHandCursor);
  setFont(theme::font(13));
  setToolTip(preset_.name);
}

void PrPresetRow::setActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  update();
}

QString PrPresetRow::shownName() const {
  // A 200 wide row leaves 200 - 2 * 12 = 176 pixels for the name. The lower bound of 0 covers a
  // row narrower than its padding.
  return fontMetrics().elidedText(preset_.name, Qt::ElideRight, qMax(0, width() - 2 * kRowPadding));
}

QColor PrPresetRow::nameColor() const { return active_ ? theme::kAccentGreen : theme::white(0.6); }

QColor PrPresetRow::backgroundColor() const {
  // The active tint is tested first, so hovering over an active row does not change its
  // background.
  if (active_) return theme::white(0.05);
  if (isHovered()) return theme::white(0.06);
  return Qt::transparent;
}

void PrPresetRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), backgroundColor());
  p.setPen(nameColor());
  p.drawText(rect().adjusted(kRowPadding, 0, -kRowPadding, 0), Qt::AlignVCenter | Qt::AlignLeft, shownName());
}

void PrPresetRow::mouseReleaseEvent(QMouseEvent* event) {
  // The widget that took the press also gets the release, so dragging off the row before letting
  // go cancels the click.
  if (!rect().contains(event->position().toPoint())) return;
  // Copies: the call may replace this row.
  const PrPreset preset = preset_;
  if (event->button() == Qt::LeftButton && onApply) {
    // The function is copied too: setInputs assigns onApply on rows it keeps, which would
    // overwrite the function while it runs.
    const auto apply = onApply;
    apply(preset);
  } else if (event->button() == Qt::RightButton && onContextMenu) {
    const auto menu = onContextMenu;
    menu(event->globalPosition().toPoint(), preset);
  }
}

PrPreviewPresetPanel::PrPreviewPresetPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("prPresetPanel"));
  setFixedWidth(kWidth);
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#prPresetPanel{background:#1E1E20;border-left:1px solid black;}"));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  heading_ = new QLabel(QStringLiteral("我的预设"), this);
  heading_->setObjectName(QStringLiteral("prPresetHeading"));
  heading_->setFont(theme::font(13, 600));
  heading_->setStyleSheet(QStringLiteral("color:white;padding:12px;background:transparent;"));
  v->addWidget(heading_);
  auto* divider = new QWidget(this);
  divider->setObjectName(QStringLiteral("prPresetDivider"));
  divider->setFixedHeight(1);
  divider->setAttribute(Qt::WA_StyledBackground);
  divider->setStyleSheet(QStringLiteral("background:rgba(255,255,255,20);"));
  v->addWidget(divider);

  empty_ = new QLabel(QStringLiteral("暂无预设"), this);
  empty_->setObjectName(QStringLiteral("prPresetEmpty"));
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setFont(theme::font(12));
  empty_->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(MyColors::secondaryTxt().name(QColor::HexArgb)));
  // The note and the scroll area share the stretch below the divider; setInputs shows one of them
  // at a time.
  v->addWidget(empty_, 1);

  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"
                                        "QScrollBar:vertical{background:transparent;width:6px;}"
                                        "QScrollBar::handle:vertical{background:rgba(255,255,255,60);"
                                        "border-radius:3px;min-height:18px;}"
                                        "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"));
  auto* listHost = new QWidget;
  listHost->setAutoFillBackground(false);
  listHost->setStyleSheet(QStringLiteral("background:transparent;"));
  list_ = new QVBoxLayout(listHost);
  list_->setContentsMargins(0, 4, 0, 4);
  list_->setSpacing(0);
  // This trailing stretch pushes the rows to the top and has to stay the last item, because
  // setInputs inserts in front of it.
  list_->addStretch(1);
  scroll_->setWidget(listHost);
  scroll_->viewport()->setAutoFillBackground(false);
  v->addWidget(scroll_, 1);
  // Empty inputs bring the column into its "no presets" state at once, with the note shown and the
  // scroll area hidden.
  setInputs({});
}

bool PrPreviewPresetPanel::isActive(const PrPreset& preset, std::optional<qint64> appliedPresetId,
                                    const std::optional<RetouchParams>& lastParams) {
  // An empty applied id equals no preset id, and missing parameters also give false. Two presets
  // with equal values are told apart by the id.
  return appliedPresetId == preset.id && lastParams && lastParams->sameValues(prStateToRetouchParams(preset.state));
}

void PrPreviewPresetPanel::setInputs(Inputs inputs) {
  // This runs on refreshes that leave the list alone as well, so the rows are rebuilt just when it
  // differs.
  if (!sameList(inputs.presets, rows_)) {
    for (PrPresetRow* row : rows_) {
      // Deletion waits for the event loop; hiding takes the old row out of view and out of the
      // layout's space right away.
      row->hide();
      row->deleteLater();  // may be the row whose click led here
    }
    rows_.clear();
    for (const PrPreset& preset : inputs.presets) {
      auto* row = new PrPresetRow(preset);
      // The index count() - 1 is that of the stretch: with the stretch alone the first row goes in
      // at 0, the next at 1, which keeps the order of the presets.
      list_->insertWidget(list_->count() - 1, row);
      rows_.append(row);
    }
  }
  // Kept rows need this as well: the applied id, the parameters and the callbacks can change while
  // the list stays equal.
  for (PrPresetRow* row : rows_) {
    row->onApply = inputs.onApply;
    row->onContextMenu = inputs.onContextMenu;
    row->setActive(isActive(row->preset(), inputs.appliedPresetId, inputs.lastParams));
  }
  empty_->setVisible(rows_.isEmpty());
  scroll_->setVisible(!rows_.isEmpty());
}

}  // namespace zv

#include "moc_pr_preview_preset_panel.cpp"
