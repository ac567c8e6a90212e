/*
 * Edits the package part of a set of pick rules, together with the packages stored for one owner.
 * The two kinds of data travel separately: rule edits go into the referenced PpPickRules and are
 * reported through on_changed_, while package edits are written to the database by coroutines.
 * After a package write the list is read again with reload(), and rebuildTiles() redraws it, so
 * packages_ is a copy of what was last read and is not edited in place. Changes that matter to an
 * open pick page are also passed on by notifyPickPage().
 */
#include "page/pick_photo/pane/pp_package_settings_section.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "controller/pick_photo/pick_photo_controller_registry.h"
#include "controller/pick_photo/pp_settings_edits.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/menu_entry.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/component/progress/progress_ring.h"
#include "page/component/settings/settings_dialog_switch.h"
#include "page/pick_photo/pane/pp_settings_dialog_parts.h"
#include "page/pick_photo/pane/pp_settings_text_box_style.h"
#include "page/pick_photo/pane/pp_upsell_package_tile.h"
#include "page/pick_photo/pane/pp_upsell_template_dialog.h"
#include "utils/pp_pick_quota.h"

namespace zv {

namespace {

QFrame* ppPackagePanel(QWidget* parent) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(QStringLiteral("ppPackagePanel"));
  // The selector names the panel, so the background and rounding do not spread to the labels and
  // boxes inside it.
  panel->setStyleSheet(QStringLiteral("#ppPackagePanel{background:rgba(255,255,255,0.05);border-radius:8px;}"));
  return panel;
}

}  // namespace

// [db] and [rules] are kept as references and must outlive the section. [onChanged] is called
// without a check, so it must be set.
PpPackageSettingsSection::PpPackageSettingsSection(AppDatabase& db, PpPickRules& rules, PpPackageOwner owner,
                                                   std::function<void()> onChanged, QWidget* parent)
    : QWidget(parent), db_(db), rules_(rules), owner_(owner), on_changed_(std::move(onChanged)) {
  setObjectName(QStringLiteral("ppPackageSection"));
  auto* column = columnLayout(this, {0, 0, 8, 24}, 12);
  column->addWidget(ppSettingsLabel(QStringLiteral("基础套餐"), this, 16, 600));
  QFrame* base = ppPackagePanel(this);
  auto* baseRow = rowLayout(base, {16, 12, 16, 12});
  baseRow->addWidget(ppSettingsLabel(QStringLiteral("可选张数"), base, 14));
  PpTextBoxOptions countOptions;
  countOptions.integer = ppNonNegativeIntInputFormatter;
  countOptions.onChanged = [this](const QString& text) {
    const QString t = text.trimmed();
    // Blank text clears the count, which is different from a typed 0: "" stores no value, "0"
    // stores zero and " 12 " stores 12.
    rules_.baseSelectableCount = t.isEmpty() ? std::nullopt : std::optional<qint64>(t.toLongLong());
    on_changed_();
  };
  // The text is filled in once here. refresh() leaves both text boxes alone, so it does not
  // disturb what is being typed.
  base_count_ = PpSettingsTextBoxStyle::textBox(
      base, rules_.baseSelectableCount ? QString::number(*rules_.baseSelectableCount) : QString(),
      QStringLiteral("选填"), countOptions);
  base_count_->edit()->setObjectName(QStringLiteral("ppBaseCount"));
  base_count_->setFixedWidth(100);
  baseRow->addWidget(base_count_);
  baseRow->addWidget(ppSettingsLabel(QStringLiteral("张"), base, 14, 400, QStringLiteral("#A1A7A8")));
  baseRow->addStretch(1);
  column->addWidget(base);

  auto* upsellRow = new QHBoxLayout;
  upsellRow->addWidget(ppSettingsLabel(QStringLiteral("二销套餐"), this, 16, 600));
  upsellRow->addSpacing(12);
  upsell_ = new SettingsDialogSwitch(this);
  upsell_->setObjectName(QStringLiteral("ppUpsellSwitch"));
  upsell_->setCheckable(true);
  upsellRow->addWidget(upsell_);
  upsell_text_ = ppSettingsLabel(QString(), this, 13, 400, QStringLiteral("rgba(255,255,255,0.65)"));
  upsellRow->addWidget(upsell_text_);
  upsellRow->addStretch(1);
  column->addLayout(upsellRow);
  connect(upsell_, &QAbstractButton::clicked, this, [this](bool on) {
    rules_.upsellEnabled = on ? 1 : 0;
    refresh();
    on_changed_();
  });

  QFrame* panel = ppPackagePanel(this);
  upsell_panel_ = panel;
  auto* p = columnLayout(panel, {16, 12, 16, 12}, 10);
  auto* perRow = new QHBoxLayout;
  perRow->addWidget(ppSettingsLabel(QStringLiteral("单张加片"), panel, 14, 600));
  perRow->addSpacing(10);
  perRow->addWidget(ppSettingsLabel(QStringLiteral("超过可选张数后，每张加收:"), panel, 13, 400,
                                    QStringLiteral("rgba(255,255,255,0.5)")));
  PpTextBoxOptions priceOptions;
  priceOptions.decimal = ppPriceYuanInputFormatter;
  priceOptions.suffix = QStringLiteral("元");
  priceOptions.onChanged = [this](const QString& text) {
    // Text that gives no amount is stored as 0; unlike the base count, this rule has no unset
    // state here.
    rules_.upsellPerPhotoExtra = ppParseYuanToCents(text).value_or(0);
    on_changed_();
  };
  per_photo_ = PpSettingsTextBoxStyle::textBox(panel, ppYuanText(rules_.upsellPerPhotoExtra), QStringLiteral("选填"),
                                               priceOptions);
  per_photo_->edit()->setObjectName(QStringLiteral("ppPerPhotoExtra"));
  per_photo_->setFixedWidth(120);
  perRow->addWidget(per_photo_);
  perRow->addStretch(1);
  p->addLayout(perRow);
  auto* pkgRow = new QHBoxLayout;
  pkgRow->addWidget(ppSettingsLabel(QStringLiteral("优惠套餐"), panel, 14, 600));
  add_button_ = ppGreenTextButton(QStringLiteral("+ 添加套餐"), panel);
  add_button_->setObjectName(QStringLiteral("ppAddPackage"));
  connect(add_button_, &QPushButton::clicked, this, &PpPackageSettingsSection::showAddMenu);
  pkgRow->addWidget(add_button_);
  pkgRow->addStretch(1);
  allow_multi_ = new QCheckBox(QStringLiteral("套餐可多选"), panel);
  allow_multi_->setObjectName(QStringLiteral("ppAllowMulti"));
  allow_multi_->setStyleSheet(QStringLiteral("QCheckBox{color:white;}"));
  connect(allow_multi_, &QCheckBox::clicked, this, [this](bool on) {
    // The click has already flipped the box, so a refusal has to flip it back. setChecked() does
    // not emit clicked, so this does not run the handler again.
    if (!setAllowMulti(on)) allow_multi_->setChecked(!on);
  });
  pkgRow->addWidget(allow_multi_);
  p->addLayout(pkgRow);
  list_ = new QWidget(panel);
  list_column_ = columnLayout(list_, {0, 0, 0, 0}, 8);
  p->addWidget(list_);
  column->addWidget(panel);
  column->addStretch(1);
  // The switches can be shown at once from the rules, while the package list has to come from the
  // database and fills in later.
  refresh();
  reload();
}

// Shows the switch rules as they stand. Only the exact value 1 counts as on here; the panel with
// the extra price and the packages is hidden otherwise, with its contents kept.
void PpPackageSettingsSection::refresh() {
  upsell_->setChecked(rules_.upsellEnabled == 1);
  upsell_text_->setText(rules_.upsellEnabled == 1 ? QStringLiteral("已开启") : QStringLiteral("已关闭"));
  upsell_panel_->setVisible(rules_.upsellEnabled == 1);
  allow_multi_->setChecked(rules_.upsellPackagesAllowMulti == 1);
}

// Shows the progress ring, then starts reading the list. The returned future finishes once the
// tiles are rebuilt; callers that need the new list must await it.
QFuture<void> PpPackageSettingsSection::reload() {
  loading_ = true;
  rebuildTiles();
  loaded_ = loadPackages();
  return loaded_;
}

AsyncTask<void> PpPackageSettingsSection::loadPackages() {
  QFuture<QList<PpUpsellPackageFields>> listed = ppListOwnerPackages(db_, owner_);
  packages_ = co_await listed;
  // Has to be cleared before rebuildTiles(), which would otherwise draw the ring again instead of
  // the list just read.
  loading_ = false;
  rebuildTiles();
}

// Draws one of three states: the ring while loading, a note when there are no packages, or a tile
// for each package. Loading is tested first, so during a reload the ring replaces the old tiles
// although packages_ still holds them.
void PpPackageSettingsSection::rebuildTiles() {
  ppClearLayout(list_column_);
  if (loading_) {
    list_column_->addWidget(new ProgressRing(24, 3, list_), 0, Qt::AlignCenter);
    return;
  }
  if (packages_.isEmpty()) {
    QLabel* none = ppSettingsLabel(QStringLiteral("暂无套餐，请添加"), list_, 13, 400, QStringLiteral("#A1A7A8"));
    none->setObjectName(QStringLiteral("ppNoPackages"));
    list_column_->addWidget(none);
    return;
  }
  for (const PpUpsellPackageFields& f : packages_) {
    PpUpsellPackageTileActions a;
    const qint64 id = f.id;
    a.toggleRequired = [this, id] { toggleRequired(id); };
    a.toggleRecommended = [this, id] { toggleRecommended(id); };
    // The edit action carries its own copy of the fields, as the loop's reference would not
    // outlast a reload that replaces packages_. The other actions carry just the id and look up or
    // remove by it.
    a.edit = [this, f] { openForm(f); };
    a.remove = [this, id] { removePackage(id); };
    list_column_->addWidget(new PpUpsellPackageTile(f, std::move(a), list_));
  }
}

// Returns a copy, so a caller can change a field and write it without touching packages_. Gives
// nothing when the id is not in the list last read.
std::optional<PpUpsellPackageFields> PpPackageSettingsSection::findPackage(qint64 id) const {
  for (const PpUpsellPackageFields& f : packages_) {
    if (f.id == id) return f;
  }
  return std::nullopt;
}

// Takes the fields by value so the coroutine keeps its own copy while the write is pending.
AsyncTask<void> PpPackageSettingsSection::writeFields(PpUpsellPackageFields f) {
  QFuture<void> w = ppUpdateOwnerPackage(db_, owner_, f);
  co_await w;
}

// Does nothing for an owner with a presetId, or when no controller is found for the project, so
// callers can await it after a change without checking either case.
AsyncTask<void> PpPackageSettingsSection::notifyPickPage() {
  if (owner_.presetId) co_return;
  if (PickPhotoController* c = pickPhotoControllers().findFor(owner_.projectId)) {
    co_await c->refreshUpsellPackagesAndSelection();
  }
}

// Asks for a refusal reason first, so a refused toggle shows a warning and writes nothing.
// Otherwise the order is write, notify, reload: both later steps come after the write has finished
// and can see its result.
AsyncTask<void> PpPackageSettingsSection::toggleRequired(qint64 id) {
  if (const std::optional<QString> refusal = ppRequiredToggleRefusal(packages_, id, rules_.upsellPackagesAllowMulti)) {
    ppSettingsInfo(this, *refusal, InfoBarSeverity::warning);
    co_return;
  }
  std::optional<PpUpsellPackageFields> found = findPackage(id);
  if (!found) co_return;
  // A value above 0 becomes 0 and anything else becomes 1, so repeated toggles go 0, 1, 0.
  found->isRequired = found->isRequired > 0 ? 0 : 1;
  co_await writeFields(*found);
  co_await notifyPickPage();
  QFuture<void> again = reload();
  co_await again;
}

// Flips the mark the same way as toggleRequired(), but has no refusal rule and does not notify the
// pick page.
AsyncTask<void> PpPackageSettingsSection::toggleRecommended(qint64 id) {
  std::optional<PpUpsellPackageFields> found = findPackage(id);
  if (!found) co_return;
  found->isRecommended = found->isRecommended > 0 ? 0 : 1;
  co_await writeFields(*found);
  QFuture<void> again = reload();
  co_await again;
}

AsyncTask<void> PpPackageSettingsSection::removePackage(qint64 id) {
  const QString name = findPackage(id).value_or(PpUpsellPackageFields{}).name;
  bool confirmed = false;
  ConfirmDialogOptions o;
  o.content = QStringLiteral("确定删除「") + name + QStringLiteral("」？");
  // The callback writes to a local by reference. That holds because the coroutine stays suspended
  // here, with its locals alive, until the dialog's future finishes. Closing without confirming
  // leaves the flag false and nothing is removed.
  QFuture<void> asked = showConfirmDialog(this, [&confirmed] { confirmed = true; }, QStringLiteral("删除套餐"), o);
  co_await asked;
  if (!confirmed) co_return;
  QFuture<void> gone = ppRemoveOwnerPackage(db_, owner_, id);
  co_await gone;
  co_await notifyPickPage();
  QFuture<void> again = reload();
  co_await again;
}

// Returns false when the change is refused, with the rules untouched, so the caller can restore
// the checkbox. Only turning the option off can be refused, depending on the packages in the list.
bool PpPackageSettingsSection::setAllowMulti(bool on) {
  if (!on) {
    if (const std::optional<QString> refusal = ppAllowMultiOffRefusal(packages_)) {
      ppSettingsInfo(this, *refusal, InfoBarSeverity::warning);
      return false;
    }
  }
  rules_.upsellPackagesAllowMulti = on ? 1 : 0;
  refresh();
  on_changed_();
  // Not awaited, because the checkbox handler needs its answer right away. It comes after
  // on_changed_(), so the owner has heard of the new rule before the page is told to refresh.
  notifyPickPage();
  return true;
}

void PpPackageSettingsSection::showAddMenu() {
  // The button also counts as hidden when the panel around it is, so no menu opens while the
  // upsell rule is off.
  if (!add_button_->isVisible()) return;
  QMenu* menu = buildMenuFlyout({MenuEntry::item(QStringLiteral("从模板中选择"), [this] { pickTemplateAndAdd(); }),
                                 MenuEntry::item(QStringLiteral("新建套餐"), [this] { openForm(std::nullopt); })},
                                this);
  menu->setObjectName(QStringLiteral("ppAddPackageMenu"));
  // popup() returns at once with the menu still open, so the menu cannot be deleted here and
  // removes itself on closing.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(add_button_->mapToGlobal(QPoint(0, add_button_->height())));
}

AsyncTask<void> PpPackageSettingsSection::pickTemplateAndAdd() {
  QFuture<std::optional<PpUpsellTemplate>> picked = openPpUpsellTemplatePicker(this, db_);
  const std::optional<PpUpsellTemplate> t = co_await picked;
  // No template means the picker ended without a choice, and nothing is added.
  if (!t) co_return;
  co_await addFromTemplate(*t);
}

AsyncTask<void> PpPackageSettingsSection::addFromTemplate(PpUpsellTemplate t) {
  PpUpsellPackageFields f;
  f.copyFromTemplate(t, 0);
  QFuture<qint64> inserted = ppInsertOwnerPackage(db_, owner_, f);
  co_await inserted;
  co_await notifyPickPage();
  QFuture<void> again = reload();
  co_await again;
  // Shown after the reload, so the new package is already in the list when the message appears.
  ppSettingsInfo(this, QStringLiteral("已从模板添加套餐"), InfoBarSeverity::success);
}

// Opens the form to edit [existing], or to create a package when it is empty. The form gets a
// callback that brings the pick page and this list up to date after a save.
void PpPackageSettingsSection::openForm(std::optional<PpUpsellPackageFields> existing) {
  QPointer<PpPackageSettingsSection> self(this);
  const auto saved = [self]() -> QFuture<void> {
    // The section may be gone by the time the form saves; a finished future then lets the form
    // carry on with nothing to refresh.
    if (!self) return QtFuture::makeReadyFuture();
    // The pointer is passed as a parameter and not captured: parameters are copied into the
    // coroutine, while captures live in this temporary lambda, which is destroyed once the call
    // returns and may leave the coroutine still suspended.
    return [](QPointer<PpPackageSettingsSection> s) -> AsyncTask<void> {
      co_await s->notifyPickPage();
      // Checked again because the section can be destroyed while the pick page refreshes.
      if (!s) co_return;
      QFuture<void> again = s->reload();
      co_await again;
    }(self);
  };
  showUpsellPackageForm(this, db_, owner_, std::move(existing), rules_.upsellPackagesAllowMulti, saved);
}

}  // namespace zv

#include "moc_pp_package_settings_section.cpp"
