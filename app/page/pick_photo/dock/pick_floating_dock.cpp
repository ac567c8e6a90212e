/*
 * Draws the floating bar that sums up the current pick, and runs the two dialogs reached from it:
 * the package list and the confirmation summary. The controller holds the pick, the packages and
 * the phase. Clicks change it or open a dialog, and its changed signal brings the new state back
 * through PickFloatingDock::refresh() and the open list's follow(). The free helpers at the top
 * turn that state into a count, quota, total and chosen packages, so the dock and the summary show
 * the same figures. Confirming first passes the quota check, then the package gate, then the
 * summary dialog.
 */
#include "page/pick_photo/dock/pick_floating_dock.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>

#include "constants/theme.h"
#include "controller/pick_photo/pick_photo_controller.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/pick_photo/dock/pick_dock_chips_strip.h"
#include "page/pick_photo/widgets/pp_upsell_package_pick_tile.h"
#include "utils/pp_pick_quota.h"

namespace zv {

namespace {

constexpr int kPickDockMaxWidth = 800;
constexpr int kPickDockBottom = 36;

// Empty until the controller has settings. Callers hand the empty value on to the quota functions
// rather than stopping here.
std::optional<PpQuotaSettings> pickDockQuota(const PickPhotoController& c) {
  if (!c.settings()) return std::nullopt;
  return c.settings()->quota();
}

// Walks the offered packages and not the selected ids, so the result keeps the controller's
// package order whatever order they were chosen in, and a selected id that is no longer offered
// drops out.
QList<PpProjectUpsellPackage> pickDockSelectedPackages(const PickPhotoController& c) {
  QList<PpProjectUpsellPackage> out;
  for (const PpProjectUpsellPackage& p : c.upsellPackages()) {
    if (c.selectedUpsellPackageIds().contains(p.id)) out << p;
  }
  return out;
}

// Takes the picked count and quota as well as the chosen ids, so the result is not simply the sum
// of the chosen prices. With one free photo, three picked and a chosen package of two photos at
// 10000 cents, it is 10000, shown as ¥100.
qint64 pickDockTotalCents(const PickPhotoController& c) {
  return ppPickExtraTotalCentsWithSelection(c.selectedUpsellPackageIds(), pickFloatingDockPickedCount(c),
                                            pickDockQuota(c), ppQuotaPackages(c.upsellPackages()));
}

QString pickYuan(qint64 cents) { return QStringLiteral("¥") + ppPickFormatYuanFromCents(cents); }

// A small green coupon with its two notches, for the "优惠套餐" link.
QIcon pickDockCouponIcon() {
  // Painted on 32 by 24 device pixels at a scale of 2 and then marked with a pixel ratio of 2. The
  // coordinates below therefore lie in a 16 by 12 space, which is the icon size the package button
  // sets.
  QPixmap pixmap(QSize(32, 24));
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(2, 2);
  QPainterPath coupon;
  coupon.addRoundedRect(QRectF(0.5, 1, 15, 10), 2, 2);
  QPainterPath notches;
  // Both circles are centred on the coupon's edges, at y 1 and y 11, so subtracting them cuts a
  // half circle 2 deep into the top and the bottom.
  notches.addEllipse(QPointF(5, 1), 2, 2);
  notches.addEllipse(QPointF(5, 11), 2, 2);
  p.fillPath(coupon.subtracted(notches), theme::kAccentGreen);
  pixmap.setDevicePixelRatio(2);
  return QIcon(pixmap);
}

QFrame* pickDockDivider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFixedSize(1, 28);
  line->setStyleSheet(QStringLiteral("background:rgba(255,255,255,0.15);"));
  return line;
}

// One label and value row of the summary.
QWidget* pickConfirmKvRow(const QString& label, const QString& value, bool emphasize, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* h = rowLayout(row, {0, 0, 0, 0});
  auto* l = new QLabel(label, row);
  // A fixed label width lines up the values of all rows. The value takes the remaining width and
  // wraps there.
  l->setFixedWidth(76);
  l->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.6);"));
  auto* v = new QLabel(value, row);
  v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  v->setWordWrap(true);
  v->setFont(emphasize ? theme::font(16, 700) : theme::font(14));
  v->setStyleSheet(emphasize ? QStringLiteral("color:#00E64B;") : QStringLiteral("color:white;"));
  h->addWidget(l);
  h->addWidget(v, 1);
  return row;
}

// Reads the controller once, when it is called: the widget has no connection to it and does not
// follow later changes. It is built without a parent and handed to the confirm dialog as its
// content.
QWidget* pickSummaryContent(const PickPhotoController& c) {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("pickConfirmSummary"));
  box->setMinimumWidth(340);
  auto* column = columnLayout(box, {0, 0, 0, 0}, 12);
  auto* question = new QLabel(QStringLiteral("你确定真的选好了吗？"), box);
  question->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.8);"));
  column->addWidget(question);
  auto* frame = new QWidget(box);
  frame->setObjectName(QStringLiteral("pickConfirmFrame"));
  frame->setAttribute(Qt::WA_StyledBackground);
  frame->setStyleSheet(QStringLiteral("#pickConfirmFrame{border:1px solid rgba(255,255,255,0.12);border-radius:8px;}"));
  auto* rows = columnLayout(frame, {14, 12, 14, 12}, 8);
  auto divider = [frame, rows] {
    auto* line = new QFrame(frame);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:rgba(255,255,255,0.1);"));
    rows->addWidget(line);
  };
  rows->addWidget(pickConfirmKvRow(QStringLiteral("已选张数"),
                                   QString::number(pickFloatingDockPickedCount(c)) + QStringLiteral(" 张"), false, frame));
  const QList<PpProjectUpsellPackage> selected = pickDockSelectedPackages(c);
  if (!selected.isEmpty()) {
    divider();
    auto* title = new QLabel(QStringLiteral("已选套餐"), frame);
    title->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.6);"));
    rows->addWidget(title);
    for (const PpProjectUpsellPackage& p : selected) rows->addWidget(pickConfirmKvRow(p.name, pickYuan(p.priceCents), false, frame));
  }
  // The amount due gets a row of its own only when it is above zero, so a pick with nothing to pay
  // shows no total, just as in the dock.
  const qint64 total = pickDockTotalCents(c);
  if (total > 0) {
    divider();
    rows->addWidget(pickConfirmKvRow(QStringLiteral("需支付"), pickYuan(total), true, frame));
  }
  column->addWidget(frame);
  return box;
}

// The coupons of the package dialog; the one asked for is brought into view
// once the dialog is on screen.
class PickUpsellPackageDialogList : public QScrollArea {
 public:
  PickUpsellPackageDialogList(PickPhotoController* controller, std::optional<qint64> target, QWidget* parent)
      : QScrollArea(parent), controller_(controller), target_(target) {
    setObjectName(QStringLiteral("pickUpsellPackageList"));
    setFrameShape(QFrame::NoFrame);
    // Lets the body follow the viewport's width, so the tiles are laid out to fit and the list
    // scrolls vertically.
    setWidgetResizable(true);
    // The dialog's own dark behind the coupons, whose notches are cut in it.
    setStyleSheet(QStringLiteral("#pickUpsellPackageList,#pickUpsellPackageBody{background:%1;}")
                      .arg(theme::kDeepBackground.name()));
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("pickUpsellPackageBody"));
    body->setAttribute(Qt::WA_StyledBackground);
    auto* column = columnLayout(body, {16, 8, 16, 16}, 6);
    for (const PpProjectUpsellPackage& p : controller_->upsellPackages()) {
      // The tap handler captures the id and the controller by value, because p is a reference that
      // ends with the loop. It only toggles the selection in the controller; follow() then brings
      // the tiles into line.
      const qint64 id = p.id;
      PickPhotoController* c = controller_;
      auto* tile = new PpUpsellPackagePickTile(p, controller_->selectedUpsellPackageIds().contains(id),
                                               [c, id] { c->toggleSelectedUpsellPackage(id); }, body);
      tiles_ << tile;
      column->addWidget(tile);
    }
    // Takes up spare height, so a short list keeps its tiles together at the top.
    column->addStretch();
    setWidget(body);
    scroll_ = new QVariantAnimation(this);
    scroll_->setObjectName(QStringLiteral("pickUpsellPackageScroll"));
    scroll_->setDuration(kPickPackageScrollMs);
    scroll_->setEasingCurve(QEasingCurve::OutCubic);
    // The animation moves nothing by itself; each step it reports is written to the scroll bar
    // here.
    connect(scroll_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { verticalScrollBar()->setValue(v.toInt()); });
    connect(controller_, &PickPhotoController::changed, this, [this] { follow(); });
  }

 protected:
  void showEvent(QShowEvent* event) override {
    QScrollArea::showEvent(event);
    if (!target_) return;
    // After the first frame, when the tiles have their places.
    QPointer<PickUpsellPackageDialogList> self(this);
    QTimer::singleShot(0, this, [self, t = *target_] {
      if (self) self->scrollTo(t);
    });
    // Only the first show scrolls; a later one leaves the list where the user put it. The timer's
    // lambda already holds its own copy of the id, so the member can be emptied before the timer
    // fires.
    target_.reset();
  }

 private:
  // Updates the selected state of the existing tiles. The tiles themselves are built once, in the
  // constructor, and are not added or removed here.
  void follow() {
    for (PpUpsellPackagePickTile* t : tiles_) t->setSelected(controller_->selectedUpsellPackageIds().contains(t->package().id));
  }
  // An id that matches no tile falls through the loop, and the list stays where it is.
  void scrollTo(qint64 id) {
    for (PpUpsellPackagePickTile* t : tiles_) {
      if (t->package().id != id) continue;
      // Applies any pending layout now, because the tile's y read below would otherwise be from
      // before it.
      if (QLayout* l = widget()->layout()) l->activate();
      QScrollBar* bar = verticalScrollBar();
      // Leaves 8 % of the view above the tile. In a view 500 high, a tile at y 600 gives 600 - 40
      // = 560; if the bar ends at 450, the target is 450 and the list stops at its end.
      const int to = std::clamp(t->y() - int(viewport()->height() * 0.08), 0, bar->maximum());
      // Stopped before new end points are set, so a scroll still running gives way to one that
      // starts from the bar's present position.
      scroll_->stop();
      scroll_->setStartValue(bar->value());
      scroll_->setEndValue(to);
      scroll_->start();
      return;
    }
  }

  PickPhotoController* controller_;
  // Empty when no package was asked for, and emptied by the first show.
  std::optional<qint64> target_;
  QList<PpUpsellPackagePickTile*> tiles_;
  QVariantAnimation* scroll_;
};

}  // namespace

// Mode 1 counts starred or flagged photos; any other mode counts the selected ones. Visibility,
// quota checks, total and summary all go through this count, so a change here reaches all of them.
int pickFloatingDockPickedCount(const PickPhotoController& controller) {
  return controller.pickMode() == 1 ? controller.getStarOrFlagPhotoCount() : controller.getSelectedCount();
}

bool pickFloatingDockVisible(const PickPhotoController& controller) { return pickFloatingDockPickedCount(controller) > 0; }

void openPickUpsellPackageDialog(QWidget* context, PickPhotoController* controller, std::optional<qint64> target) {
  // The dialog's builder holds a guarded pointer. If the controller is gone when it runs, the
  // dialog shows the same empty notice as for a controller without packages.
  QPointer<PickPhotoController> guarded(controller);
  showMyDialog(context, [guarded, target](DialogRoute* route) -> QWidget* {
    CommonDialogConfig config;
    config.maxWidth = 560;
    config.maxHeight = 600;
    config.title = QStringLiteral("选择套餐");
    config.showCloseButton = true;
    config.backgroundColor = theme::kDeepBackground;
    config.expandBody = true;
    QWidget* body = nullptr;
    if (!guarded || guarded->upsellPackages().isEmpty()) {
      auto* none = new QLabel(QStringLiteral("暂无可选套餐"));
      none->setObjectName(QStringLiteral("pickNoPackages"));
      none->setAlignment(Qt::AlignCenter);
      none->setMinimumHeight(400);
      none->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.5);"));
      body = none;
    } else {
      body = new PickUpsellPackageDialogList(guarded, target, nullptr);
      body->setMinimumSize(528, 520);
    }
    Q_UNUSED(route);
    return new CommonDialog(config, body);
  });
}

// Returns a finished future both when there is nothing to confirm and when the package dialog is
// opened instead, so a finished future does not mean the pick was confirmed. The controller must
// not be null, as it is read at once.
QFuture<void> confirmPickFloatingWithSummaryDialog(QWidget* context, PickPhotoController* controller) {
  const int n = pickFloatingDockPickedCount(*controller);
  const int phase = controller->project().pickPhase;
  const std::optional<PpQuotaSettings> quota = pickDockQuota(*controller);
  const QList<PpQuotaPackage> packages = ppQuotaPackages(controller->upsellPackages());
  // Stops on an empty pick, a phase already confirmed, or a count the quota blocks. The dock hides
  // or disables its button on the same conditions, but this function is public and checks them
  // itself.
  if (n == 0 || phase == kPpPhasePicked || phase == kPpPhaseDone || ppPickFloatingPickConfirmBlocked(n, quota, packages)) {
    return QtFuture::makeReadyFuture();
  }
  // Any message from the gate means the chosen packages do not fit the pick yet. The text itself
  // is not used; the package dialog opens, and the user has to confirm again afterwards.
  if (ppPickConfirmPackageGateMessage(controller->selectedUpsellPackageIds(), n, quota, packages)) {
    openPickUpsellPackageDialog(context, controller);
    return QtFuture::makeReadyFuture();
  }
  ConfirmDialogOptions options;
  options.contentWidget = pickSummaryContent(*controller);
  options.titleSize = 18;
  options.maxWidth = 420;
  options.confirmText = QStringLiteral("确定");
  options.cancelText = QStringLiteral("再想想");
  QPointer<PickPhotoController> guarded(controller);
  return showConfirmDialog(
      context,
      [guarded] {
        // Runs when the user accepts, which may be long after this function returned, so the
        // controller is checked again.
        if (guarded) guarded->confirmPickFloating();
      },
      QStringLiteral("确认选片"), options);
}

// The controller is borrowed, not owned: the buttons and refresh() use the plain pointer, so it
// has to outlive them. All child widgets are created before the closing refresh(), which touches
// nearly all of them.
PickFloatingDock::PickFloatingDock(PickPhotoController* controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
  setObjectName(QStringLiteral("pickFloatingDock"));
  // A QWidget subclass does not paint a style sheet background without this attribute.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#pickFloatingDock{background:rgba(40,40,44,0.92);border:1px solid rgba(255,255,255,0.1);"
                               "border-radius:14px;}"));
  setMinimumHeight(60);
  setMaximumHeight(100);
  auto* row = rowLayout(this, {22, 12, 16, 12}, 14);
  count_ = new QLabel(this);
  count_->setObjectName(QStringLiteral("pickDockCount"));
  count_->setTextFormat(Qt::RichText);
  count_->setStyleSheet(QStringLiteral("color:white;"));
  row->addWidget(count_);
  // Stands before the chips only while packages are chosen.
  chips_divider_ = pickDockDivider(this);
  chips_divider_->setObjectName(QStringLiteral("pickDockChipsDivider"));
  row->addWidget(chips_divider_);
  chips_ = new PickDockChipsStrip(this);
  row->addWidget(chips_, 1);
  row->addWidget(pickDockDivider(this));
  confirmed_ = new QLabel(QStringLiteral("已确认"), this);
  confirmed_->setObjectName(QStringLiteral("pickDockConfirmed"));
  confirmed_->setStyleSheet(QStringLiteral("color:#00E64B;"));
  row->addWidget(confirmed_);
  revoke_ = makeStandardButton(QStringLiteral("撤销"), this, 13);
  revoke_->setObjectName(QStringLiteral("pickDockRevoke"));
  revoke_->setFixedHeight(28);
  connect(revoke_, &QPushButton::clicked, this, [this] { controller_->revokePickFloating(); });
  row->addWidget(revoke_);
  packages_ = new QPushButton(QStringLiteral("优惠套餐"), this);
  packages_->setIcon(pickDockCouponIcon());
  packages_->setIconSize(QSize(16, 12));
  packages_->setObjectName(QStringLiteral("pickDockPackages"));
  packages_->setCursor(Qt::PointingHandCursor);
  packages_->setStyleSheet(QStringLiteral("QPushButton{color:#00E64B;background:transparent;border:none;}"));
  connect(packages_, &QPushButton::clicked, this, [this] { openPickUpsellPackageDialog(this, controller_); });
  row->addWidget(packages_);
  confirm_ = makeFilledButton(QStringLiteral("选好了"), this, 14);
  confirm_->setObjectName(QStringLiteral("pickDockConfirm"));
  confirm_->setFixedSize(100, 30);
  connect(confirm_, &QPushButton::clicked, this, &PickFloatingDock::startConfirmation);
  row->addWidget(confirm_);
  connect(controller_, &PickPhotoController::changed, this, &PickFloatingDock::refresh);
  refresh();
}

// The returned future is dropped; the dock redraws when the controller emits changed.
void PickFloatingDock::startConfirmation() { confirmPickFloatingWithSummaryDialog(this, controller_); }

namespace {

// A package's chip: its name in white, cut to keep the chip within 150
// pixels, then its price in green. The labels let clicks through to the chip.
QPushButton* pickDockPackageChip(QWidget* parent, const QString& name, const QString& price) {
  constexpr int kChipMaxWidth = 150;
  constexpr int kChipPadX = 8;
  constexpr int kChipGap = 4;
  auto* chip = new QPushButton(parent);
  chip->setObjectName(QStringLiteral("pickDockPackageChip"));
  chip->setCursor(Qt::PointingHandCursor);
  chip->setStyleSheet(QStringLiteral("QPushButton{background:rgba(255,255,255,0.08);border:none;border-radius:10px;}"));
  auto* line = rowLayout(chip, {kChipPadX, 2, kChipPadX, 2}, kChipGap);
  auto* priceLabel = new QLabel(price, chip);
  priceLabel->setObjectName(QStringLiteral("pickDockChipPrice"));
  priceLabel->setStyleSheet(QStringLiteral("color:#00E64B;background:transparent;"));
  // The price is never cut, so its label is made first and the name gets what is left: a price 40
  // wide leaves 150 - 16 - 4 - 40 = 90 for the name. The floor of 0 covers a very wide price.
  const int nameRoom = std::max(0, kChipMaxWidth - 2 * kChipPadX - kChipGap - priceLabel->sizeHint().width());
  auto* nameLabel = new QLabel(chip);
  nameLabel->setObjectName(QStringLiteral("pickDockChipName"));
  nameLabel->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
  nameLabel->setText(nameLabel->fontMetrics().elidedText(name, Qt::ElideRight, nameRoom));
  // The name goes into the layout first, although the price label was created before it.
  for (QLabel* l : {nameLabel, priceLabel}) {
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(l);
  }
  // Carries the full name, which the visible label may have cut.
  chip->setAccessibleName(name + QLatin1Char(' ') + price);
  // QPushButton works out its size hint from its own text and icon, both absent here, so the size
  // is taken from the inner layout.
  const QSize want = line->sizeHint();
  chip->setFixedSize(std::min(kChipMaxWidth, want.width()), want.height());
  return chip;
}

}  // namespace

// Rebuilds the whole display from the controller on every change, chips included, so no pointer to
// a chip may be kept across a call.
void PickFloatingDock::refresh() {
  const int n = pickFloatingDockPickedCount(*controller_);
  setVisible(n > 0);
  // A hidden dock keeps its old text and chips; the next refresh with a picked photo replaces
  // them.
  if (n == 0) return;
  const std::optional<PpQuotaSettings> quota = pickDockQuota(*controller_);
  const QList<PpQuotaPackage> packages = ppQuotaPackages(controller_->upsellPackages());
  const qint64 big = ppPickOptionalSelectableCount(quota, controller_->totalCount(), packages);
  const qint64 total = pickDockTotalCents(*controller_);
  QString text = QStringLiteral("已选&nbsp;&nbsp;<span style=\"color:#00E64B;font-size:22px;font-weight:700;\">%1</span> / %2")
                     .arg(n)
                     .arg(big);
  if (total > 0) {
    // The label shows rich text, so the formatted amount is escaped before it goes in.
    text += QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;合计 <span style=\"color:#00E64B;\">%1</span>").arg(pickYuan(total).toHtmlEscaped());
  }
  count_->setText(text);
  QHBoxLayout* chipRow = chips_->row();
  // Empties the row, including the stretch at its end, whose item has no widget; deleting null is
  // harmless. A layout item does not own its widget, so both are deleted, the widget first because
  // it is reached through the item.
  while (QLayoutItem* item = chipRow->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const QList<PpProjectUpsellPackage> chosen = pickDockSelectedPackages(*controller_);
  chips_divider_->setVisible(!chosen.isEmpty());
  for (const PpProjectUpsellPackage& p : chosen) {
    QPushButton* chip = pickDockPackageChip(chips_->content(), p.name, pickYuan(p.priceCents));
    const qint64 id = p.id;
    connect(chip, &QPushButton::clicked, this, [this, id] { openPickUpsellPackageDialog(this, controller_, id); });
    chipRow->addWidget(chip);
  }
  // The stretch goes back in after the chips and keeps them packed to the left.
  chipRow->addStretch();
  const int phase = controller_->project().pickPhase;
  const bool confirmed = phase == kPpPhasePicked || phase == kPpPhaseDone;
  confirmed_->setVisible(confirmed);
  revoke_->setVisible(confirmed);
  // The link is offered when at least one package is optional; with required ones alone there is
  // nothing to choose.
  const bool optional = std::any_of(controller_->upsellPackages().cbegin(), controller_->upsellPackages().cend(),
                                    [](const PpProjectUpsellPackage& p) { return p.isRequired == 0; });
  packages_->setVisible(!confirmed && optional);
  confirm_->setVisible(!confirmed);
  confirm_->setEnabled(!ppPickFloatingPickConfirmBlocked(n, quota, packages));
  // Comes last, because the height is taken from the size hint, which depends on the text and
  // chips just set.
  place();
}

// Uses the parent's current size and does not watch it, so whoever resizes the parent has to call
// this again.
void PickFloatingDock::place() {
  if (!parentWidget()) return;
  // Leaves 20 on either side of a narrow parent: 700 wide gives a dock of 660 at x 20, while 1000
  // wide gives the full 800 at x 100.
  const int w = std::min(kPickDockMaxWidth, parentWidget()->width() - 40);
  const int h = std::clamp(sizeHint().height(), 60, 100);
  setGeometry((parentWidget()->width() - w) / 2, parentWidget()->height() - kPickDockBottom - h, w, h);
  // Puts the dock above its sibling widgets, which would otherwise cover it if they were created
  // or raised later.
  raise();
}

}  // namespace zv

#include "moc_pick_floating_dock.cpp"
