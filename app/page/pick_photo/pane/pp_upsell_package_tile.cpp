#include "page/pick_photo/pane/pp_upsell_package_tile.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSizePolicy>
#include <QVBoxLayout>

#include "page/component/common/box_layouts.h"
#include "page/component/controls/menu_entry.h"
#include "page/pick_photo/pane/pp_settings_dialog_parts.h"
#include "utils/pp_pick_quota.h"

namespace zv {

namespace {

QLabel* ppTileBadge(const QString& text, const QString& colour, QWidget* parent) {
  QLabel* b = ppSettingsLabel(text, parent, 11, 600);
  b->setStyleSheet(QStringLiteral("color:white;background:%1;border-radius:3px;padding:1px 5px;").arg(colour));
  return b;
}

}  // namespace

QWidget* ppServiceChip(const QString& text, QWidget* parent) {
  QLabel* chip = ppSettingsLabel(text, parent, 12);
  chip->setStyleSheet(QStringLiteral("color:#00E64B;background:rgba(0,230,75,0.15);border-radius:10px;padding:2px 8px;"));
  return chip;
}

QPushButton* ppHoverMoreButton(QWidget* parent, const QString& name) {
  auto* more = new QPushButton(QStringLiteral("⋯"), parent);
  more->setObjectName(name);
  more->setFixedSize(28, 28);
  more->setStyleSheet(QStringLiteral("QPushButton{color:white;background:transparent;border:none;font-size:16px;}"));
  QSizePolicy keep = more->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  more->setSizePolicy(keep);
  more->hide();
  return more;
}

void ppAddPriceLabels(QVBoxLayout* column, QWidget* parent, qint64 cents, std::optional<qint64> strikeCents,
                      int priceSize, int strikeSize, const QString& prefix) {
  QLabel* price = ppSettingsLabel(QStringLiteral("¥") + ppPickFormatYuanFromCents(cents), parent, priceSize, 700,
                                  QStringLiteral("#00E64B"));
  price->setObjectName(prefix + QStringLiteral("Price"));
  column->addWidget(price, 0, Qt::AlignRight);
  if (!strikeCents || *strikeCents <= 0) return;
  QLabel* strike = ppSettingsLabel(QStringLiteral("¥") + ppPickFormatYuanFromCents(*strikeCents), parent, strikeSize,
                                   400, QStringLiteral("rgba(255,255,255,0.45)"));
  strike->setObjectName(prefix + QStringLiteral("Strike"));
  strike->setStyleSheet(strike->styleSheet() + QStringLiteral("text-decoration:line-through;"));
  column->addWidget(strike, 0, Qt::AlignRight);
}

PpUpsellPackageTile::PpUpsellPackageTile(const PpUpsellPackageFields& package, PpUpsellPackageTileActions actions,
                                         QWidget* parent)
    : HoverRepaint(parent), package_(package), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("ppUpsellPackageTile"));
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  auto* row = rowLayout(this, {14, 12, 14, 12});
  auto* left = new QVBoxLayout;
  left->setSpacing(6);
  auto* first = new QHBoxLayout;
  first->setSpacing(6);
  if (package_.isRequired > 0) first->addWidget(ppTileBadge(QStringLiteral("必选"), QStringLiteral("#E63D2E"), this));
  if (package_.isRecommended > 0) first->addWidget(ppTileBadge(QStringLiteral("推荐"), QStringLiteral("#C9A227"), this));
  QLabel* name = ppSettingsLabel(package_.name, this, 15, 600);
  name->setObjectName(QStringLiteral("ppUpsellPackageName"));
  first->addWidget(name, 1);
  left->addLayout(first);
  auto* count = ppSettingsLabel(QStringLiteral("照片张数: <span style='color:#00E64B'>%1</span>").arg(package_.photoCount),
                                this, 12, 400, QStringLiteral("#A1A7A8"));
  left->addWidget(count);
  if (!package_.services.isEmpty()) {
    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    for (const QString& s : package_.services) chips->addWidget(ppServiceChip(s, this));
    chips->addStretch(1);
    left->addLayout(chips);
  }
  row->addLayout(left, 1);
  auto* right = new QVBoxLayout;
  right->setSpacing(2);
  more_ = ppHoverMoreButton(this, QStringLiteral("ppUpsellPackageMore"));
  connect(more_, &QPushButton::clicked, this, [this] {
    showMenuAt(more_->mapToGlobal(QPoint(0, more_->height())));
  });
  right->addWidget(more_, 0, Qt::AlignRight);
  ppAddPriceLabels(right, this, package_.priceCents, package_.strikePriceCents, 20, 12,
                   QStringLiteral("ppUpsellPackage"));
  right->addStretch(1);
  row->addLayout(right);
}

QStringList PpUpsellPackageTile::menuTexts() const {
  return {package_.isRequired > 0 ? QStringLiteral("取消必选") : QStringLiteral("设为必选"),
          package_.isRecommended > 0 ? QStringLiteral("取消推荐") : QStringLiteral("设为推荐"), QStringLiteral("编辑"),
          QStringLiteral("删除")};
}

void PpUpsellPackageTile::showMenuAt(const QPoint& globalPos) {
  const QStringList texts = menuTexts();
  const QList<std::function<void()>> runs{actions_.toggleRequired, actions_.toggleRecommended, actions_.edit,
                                          actions_.remove};
  QList<MenuEntry> entries;
  for (int i = 0; i < texts.size(); ++i) entries << MenuEntry::item(texts[i], runs[i]);
  QMenu* menu = buildMenuFlyout(entries, this);
  menu->setObjectName(QStringLiteral("ppUpsellPackageMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(globalPos);
}

void PpUpsellPackageTile::hoverChanged() {
  more_->setVisible(isHovered());
}

void PpUpsellPackageTile::contextMenuEvent(QContextMenuEvent* event) { showMenuAt(event->globalPos()); }

void PpUpsellPackageTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, isHovered() ? 26 : 13));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

}  // namespace zv

#include "moc_pp_upsell_package_tile.cpp"
