#include "page/face_cluster/fc_project_toolbar.h"

#include "constants/theme.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/progress/progress_ring.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace zv::fc {

QList<FcToolbarEntry> fcToolbarEntries(const FcToolbarState& s) {
  QList<FcToolbarEntry> out;
  if (s.imageCount <= 0) return out;
  if (s.targetPersonCount > 0) {
    out << FcToolbarEntry{FcToolbarItem::targetPersonCount, QStringLiteral("%1个目标人物").arg(s.targetPersonCount)};
  } else if (!s.isClustering && !s.isClustered) {
    out << FcToolbarEntry{FcToolbarItem::targetPersonImport, QStringLiteral("目标人物")};
  }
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
  return {};
}

namespace {

// Icon glyphs drawn as text, 5 apart from the caption.
QString glyphOf(FcToolbarItem item) {
  switch (item) {
    case FcToolbarItem::targetPersonCount:
      return QStringLiteral("◎");
    case FcToolbarItem::targetPersonImport:
      return QStringLiteral("+");
    case FcToolbarItem::start:
      return QStringLiteral("▶");
    case FcToolbarItem::recluster:
      return QStringLiteral("↻");
    case FcToolbarItem::scenes:
      return QStringLiteral("▦");
    case FcToolbarItem::naming:
      return QStringLiteral("✎");
    default:
      return {};
  }
}

QPushButton* makeButton(const FcToolbarEntry& e) {
  const QString glyph = glyphOf(e.item);
  QPushButton* b = e.primary ? makeFilledButton(QString(), nullptr, 13) : makeStandardButton(QString(), nullptr, 13);
  b->setObjectName(fcToolbarObjectName(e.item));
  b->setFixedHeight(30);
  b->setEnabled(e.enabled);
  if (e.item == FcToolbarItem::running) {
    // A small ring and the text, 8 apart, inside the disabled button.
    auto* row = new QHBoxLayout(b);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    row->addWidget(new ProgressRing(16, 2, b));
    auto* label = new QLabel(e.text, b);
    label->setFont(theme::font(13));
    label->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.6);background:transparent;"));
    row->addWidget(label);
    b->setMinimumWidth(110);
    b->setAccessibleName(e.text);
    b->setProperty("fcText", e.text);
    return b;
  }
  b->setText(glyph.isEmpty() ? e.text : glyph + QStringLiteral(" ") + e.text);
  b->setProperty("fcText", e.text);
  b->setCursor(Qt::PointingHandCursor);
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
  for (const auto& entry : buttons_) entry.second->deleteLater();
  buttons_.clear();
  while (QLayoutItem* item = row_->takeAt(0)) delete item;
  for (const FcToolbarEntry& e : fcToolbarEntries(state_)) {
    QPushButton* b = makeButton(e);
    b->setParent(this);
    row_->addWidget(b);
    buttons_.append({e.item, b});
    const FcToolbarItem item = e.item;
    connect(b, &QPushButton::clicked, this, [this, item, b] { emit triggered(item, b); });
  }
}

}  // namespace zv::fc
