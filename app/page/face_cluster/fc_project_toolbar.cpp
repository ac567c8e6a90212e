/*
 * Turns the state of a project into a row of buttons in two steps: a pure function lists the
 * entries, and the widget builds one button for each of them. A new state that differs from the
 * shown one discards the whole row and builds it again, so no button is ever updated in place.
 * Each button carries its item in its click handler and reports it through one shared signal,
 * together with itself as the anchor for a menu. Buttons with an icon or ring draw their text in a
 * child label, the others use the button's own text.
 */
#include "page/face_cluster/fc_project_toolbar.h"

#include "constants/theme.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/progress/progress_ring.h"
#include "page/face_cluster/fc_toolbar_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <optional>
#include <utility>

namespace zv::fc {

QList<FcToolbarEntry> fcToolbarEntries(const FcToolbarState& s) {
  QList<FcToolbarEntry> out;
  if (s.imageCount <= 0) return out;
  // The count is shown in every state that has photos, while the import is offered just before
  // clustering. 48 photos and 2 target persons with clustering running give the count button and
  // then the running one.
  if (s.targetPersonCount > 0) {
    out << FcToolbarEntry{FcToolbarItem::targetPersonCount, QStringLiteral("%1个目标人物").arg(s.targetPersonCount)};
  } else if (!s.isClustering && !s.isClustered) {
    out << FcToolbarEntry{FcToolbarItem::targetPersonImport, QStringLiteral("目标人物")};
  }
  // Being clustered is looked at first, so a project that is both clustered and clustering shows
  // the finished set of actions, not the running button.
  if (!s.isClustered) {
    if (s.isClustering) {
      out << FcToolbarEntry{FcToolbarItem::running, QStringLiteral("处理中..."), false, false};
    } else {
      out << FcToolbarEntry{FcToolbarItem::start,
                            s.targetPersonCount < 1 ? QStringLiteral("开始分片") : QStringLiteral("按目标人物分片"), true};
    }
    return out;
  }
  out << FcToolbarEntry{FcToolbarItem::recluster, QStringLiteral("重新分片")}
      << FcToolbarEntry{FcToolbarItem::scenes, s.isSceneSplit ? QStringLiteral("编辑场景") : QStringLiteral("拆分场景")}
      << FcToolbarEntry{FcToolbarItem::naming, QStringLiteral("为人物命名")}
      << FcToolbarEntry{FcToolbarItem::exportAvatars, QStringLiteral("导出所有头像")}
      << FcToolbarEntry{FcToolbarItem::exportResult, QStringLiteral("导出分片结果"), true};
  return out;
}

QString fcToolbarObjectName(FcToolbarItem item) {
  switch (item) {
    case FcToolbarItem::targetPersonCount:
      return QStringLiteral("fcTargetPersonCountButton");
    case FcToolbarItem::targetPersonImport:
      return QStringLiteral("fcTargetPersonImportButton");
    case FcToolbarItem::start:
      return QStringLiteral("fcStartClusteringButton");
    case FcToolbarItem::running:
      return QStringLiteral("fcClusteringRunningButton");
    case FcToolbarItem::recluster:
      return QStringLiteral("fcReclusterButton");
    case FcToolbarItem::scenes:
      return QStringLiteral("fcScenesButton");
    case FcToolbarItem::naming:
      return QStringLiteral("fcNamingButton");
    case FcToolbarItem::exportAvatars:
      return QStringLiteral("fcExportAvatarsButton");
    case FcToolbarItem::exportResult:
      return QStringLiteral("fcExportButton");
  }
  // Reached just for a value outside the enumeration. The switch has no default, so a compiler can
  // warn when a new item lacks its name.
  return {};
}

namespace {

// The icon of an item and its size; none for the text-only buttons.
std::optional<std::pair<FcToolbarIcon, int>> iconOf(FcToolbarItem item) {
  switch (item) {
    case FcToolbarItem::targetPersonCount:
      return std::pair{FcToolbarIcon::people, 14};
    case FcToolbarItem::targetPersonImport:
      return std::pair{FcToolbarIcon::addPerson, 14};
    case FcToolbarItem::start:
      return std::pair{FcToolbarIcon::play, 12};
    case FcToolbarItem::recluster:
      return std::pair{FcToolbarIcon::refresh, 12};
    case FcToolbarItem::scenes:
      return std::pair{FcToolbarIcon::scenes, 12};
    case FcToolbarItem::naming:
      return std::pair{FcToolbarIcon::naming, 12};
    default:
      return std::nullopt;
  }
}

// The label lets mouse events through to the button beneath; otherwise a press on the icon or the
// words would not reach it.
QLabel* passiveLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  label->setStyleSheet(QStringLiteral("background:transparent;"));
  return label;
}

// The button's content as a row: [lead] (icon or ring) and the text, [gap] apart.
void fillRow(QPushButton* b, QWidget* lead, const QString& text, int gap, const QColor& colour) {
  auto* row = new QHBoxLayout(b);
  row->setContentsMargins(12, 0, 12, 0);
  row->setSpacing(gap);
  row->addWidget(lead);
  QLabel* label = passiveLabel(b);
  label->setObjectName(QStringLiteral("fcToolbarText"));
  label->setText(text);
  label->setFont(theme::font(13));
  label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(colour.name(QColor::HexArgb)));
  row->addWidget(label);
  // A push button derives its size hint from its own text, which is empty here, not from a layout
  // inside it. The row's width is therefore set as the minimum: for a 12 pixel icon, 12 + 12 + 5 +
  // the text + 12.
  b->setMinimumWidth(row->sizeHint().width());
}

QPushButton* makeButton(const FcToolbarEntry& e) {
  QPushButton* b = e.primary ? makeFilledButton(QString(), nullptr, 13) : makeStandardButton(QString(), nullptr, 13);
  b->setObjectName(fcToolbarObjectName(e.item));
  b->setFixedHeight(30);
  b->setEnabled(e.enabled);
  b->setAccessibleName(e.text);
  // Keeps the text readable in one place for both kinds of button, since text() is empty on those
  // with a row.
  b->setProperty("fcText", e.text);
  if (e.item == FcToolbarItem::running) {
    // A small ring and the text, 8 apart, inside the disabled button.
    fillRow(b, new ProgressRing(16, 2, b), e.text, 8, QColor(255, 255, 255, 153));
    return b;
  }
  b->setCursor(Qt::PointingHandCursor);
  const std::optional<std::pair<FcToolbarIcon, int>> icon = iconOf(e.item);
  if (!icon) {
    b->setText(e.text);
    return b;
  }
  const QColor colour = e.primary ? QColor(Qt::black) : QColor(Qt::white);
  QLabel* glyph = passiveLabel(b);
  glyph->setObjectName(QStringLiteral("fcToolbarIcon"));
  glyph->setFixedSize(icon->second, icon->second);
  glyph->setPixmap(fcToolbarIconPixmap(icon->first, icon->second, colour));
  fillRow(b, glyph, e.text, 5, colour);
  return b;
}

}  // namespace

FcProjectToolbar::FcProjectToolbar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("fcProjectToolbar"));
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(10);
  rebuild();
}

void FcProjectToolbar::setState(const FcToolbarState& state) {
  // An equal state keeps the existing buttons, so a change signal that alters none of these fields
  // does not replace a button the user is pressing.
  if (built_ && state == state_) return;
  state_ = state;
  rebuild();
}

QPushButton* FcProjectToolbar::button(FcToolbarItem item) const {
  for (const auto& [i, b] : buttons_) {
    if (i == item) return b;
  }
  return nullptr;
}

void FcProjectToolbar::rebuild() {
  built_ = true;
  // Deletion is deferred because a rebuild can start from the click of one of these very buttons,
  // which must outlive its own signal. Clearing the list at once keeps button() from returning one
  // that is on its way out.
  for (const auto& entry : buttons_) entry.second->deleteLater();
  buttons_.clear();
  while (QLayoutItem* item = row_->takeAt(0)) delete item;
  for (const FcToolbarEntry& e : fcToolbarEntries(state_)) {
    QPushButton* b = makeButton(e);
    b->setParent(this);
    row_->addWidget(b);
    buttons_.append({e.item, b});
    // Copied out of the entry, because the list it belongs to is gone after the loop while the
    // click handler lives as long as the button.
    const FcToolbarItem item = e.item;
    connect(b, &QPushButton::clicked, this, [this, item, b] { emit triggered(item, b); });
  }
}

}  // namespace zv::fc

#include "moc_fc_project_toolbar.cpp"
