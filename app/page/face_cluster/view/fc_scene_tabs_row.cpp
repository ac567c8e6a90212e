/*
 * Builds a row of scene chips that wraps onto further lines. Each chip measures itself at
 * construction and reports its tab's index on a left click, while WrapLayout places the chips by
 * their size hints. The selected chip is fixed at construction, so showing another current tab
 * takes a new row.
 */
#include "page/face_cluster/view/fc_scene_tabs_row.h"

#include "constants/theme.h"

#include <QMouseEvent>
#include <QPainter>

namespace zv::fc {

namespace {
constexpr int kChipMaxWidth = 200;
constexpr int kChipHeight = 28;
constexpr int kChipPad = 10;
constexpr int kCountGap = 6;
}  // namespace

WrapLayout::WrapLayout(QWidget* parent, int spacing) : QLayout(parent), gap_(spacing) {
  setContentsMargins(0, 0, 0, 0);
}

// A QLayout subclass must delete its own items. The widgets in them belong to their parent and are
// not deleted here.
WrapLayout::~WrapLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void WrapLayout::addItem(QLayoutItem* item) { items_ << item; }

QLayoutItem* WrapLayout::takeAt(int index) {
  // Callers empty a layout by taking items until they get null, so a bad index must not fail.
  if (index < 0 || index >= items_.size()) return nullptr;
  return items_.takeAt(index);
}

QSize WrapLayout::minimumSize() const {
  QSize size;
  // The largest single item sets the minimum, not their sum, because the others can wrap.
  for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
  return size;
}

void WrapLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

// Returns the height used and moves items only if apply is set. At width 300 and gap 8, chips 120,
// 100 and 90 wide and 28 high put the third on a second line, as 236 + 90 exceeds 300; the result
// is 64.
int WrapLayout::arrange(const QRect& rect, bool apply) const {
  int x = rect.x(), y = rect.y(), line = 0;
  for (QLayoutItem* item : items_) {
    const QSize hint = item->sizeHint();
    // The first item of a line never wraps, even if too wide. QRect::right() is one less than x
    // plus width, hence the + 1.
    if (x > rect.x() && x + hint.width() > rect.right() + 1) {
      x = rect.x();
      y += line + gap_;
      line = 0;
    }
    if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
    x += hint.width() + gap_;
    line = std::max(line, hint.height());
  }
  return y + line - rect.y();
}

FcSceneTabChip::FcSceneTabChip(const SceneTab& tab, bool selected, std::function<void(int)> onClick, QWidget* parent)
    : QWidget(parent), tab_(tab), selected_(selected), on_click_(std::move(onClick)) {
  setObjectName(QStringLiteral("fcSceneTab_%1").arg(tab.index));
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  setFixedSize(sizeHint());
}

QSize FcSceneTabChip::sizeHint() const {
  const QFontMetrics label(theme::font(12, selected_ ? 600 : 400));
  const QFontMetrics count(theme::font(10));
  const int w = 2 * kChipPad + label.horizontalAdvance(tab_.label) + kCountGap +
                count.horizontalAdvance(QString::number(tab_.count));
  // A label 40 wide and a count 12 wide give 78, plus 2 spare, so 80.
  return {std::min(w + 2, kChipMaxWidth), kChipHeight};
}

void FcSceneTabChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (selected_) {
    p.setPen(QPen(theme::kAccentGreen, 1));
    p.setBrush(theme::withOpacity(theme::kAccentGreen, 0.2));
  } else {
    p.setPen(QPen(theme::white(0.12), 1));
    p.setBrush(underMouse() ? theme::white(0.06) : Qt::transparent);
  }
  p.drawRoundedRect(box, 6, 6);
  const QFont countFont = theme::font(10);
  const QString countText = QString::number(tab_.count);
  const int countWidth = QFontMetrics(countFont).horizontalAdvance(countText);
  const QFont labelFont = theme::font(12, selected_ ? 600 : 400);
  p.setFont(labelFont);
  p.setPen(Qt::white);
  // Must mirror the sums in sizeHint(). In a chip capped at 200 with a count 12 wide, 162 remain
  // and only the label is shortened.
  const int labelRoom = width() - 2 * kChipPad - kCountGap - countWidth;
  const QString label = p.fontMetrics().elidedText(tab_.label, Qt::ElideRight, labelRoom);
  const QRect labelRect(kChipPad, 0, labelRoom, height());
  p.drawText(labelRect, Qt::AlignVCenter | Qt::AlignLeft, label);
  p.setFont(countFont);
  p.setPen(theme::white(0.5));
  p.drawText(QRect(width() - kChipPad - countWidth, 0, countWidth, height()), Qt::AlignVCenter, countText);
}

void FcSceneTabChip::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && on_click_)
    on_click_(tab_.index);
}

QWidget* buildSceneTabsRow(const QList<SceneTab>& tabs, int current, std::function<void(int)> onClick) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("fcSceneTabsRow"));
  auto* layout = new WrapLayout(row, 8);
  // Compares the tab's own index, not its position in the list; without a match no chip is
  // selected.
  for (const SceneTab& tab : tabs) layout->addWidget(new FcSceneTabChip(tab, tab.index == current, onClick, row));
  return row;
}

}  // namespace zv::fc

#include "moc_fc_scene_tabs_row.cpp"
