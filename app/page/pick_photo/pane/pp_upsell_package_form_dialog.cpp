/*
 * Edits one upsell package, new or existing, and stores it for its owner. ppAddPackageFormFields
 * builds the text fields and service chips, and the form body adds two switches and the save
 * button. Saving reads and checks the text, may compare a required package with the stored ones,
 * writes to the database, then starts the follow-up task and closes the route. A refusal or a
 * failed write leaves the form open with its entries for another try.
 */
#include "page/pick_photo/pane/pp_upsell_package_form_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "controller/pick_photo/pp_settings_edits.h"
#include "page/component/common/box_layouts.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/settings/settings_dialog_switch.h"
#include "page/pick_photo/pane/pp_settings_dialog_parts.h"
#include "page/pick_photo/pane/pp_settings_text_box_style.h"

namespace zv {

namespace {

QLabel* ppFormLabel(const QString& text, QWidget* parent) {
  return ppSettingsLabel(text, parent, 13, 400, QStringLiteral("#A1A7A8"));
}

// Runs after the form is gone: the owner reloads, then the success bar.
AsyncTask<void> ppFinishPackageSave(QPointer<QWidget> context, std::function<QFuture<void>()> saved) {
  if (saved) {
    QFuture<void> after = saved();
    co_await after;
  }
  ppSettingsInfo(context, QStringLiteral("已保存"), InfoBarSeverity::success);
}

}  // namespace

PpServiceChips::PpServiceChips(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ppServiceChips"));
  rowLayout(this, {0, 0, 0, 0}, 8);
}

// As with add and removeAll, the list is changed first and the chips are then made anew from it,
// so services_ is the one source of what is shown.
void PpServiceChips::setServices(QStringList services) {
  services_ = std::move(services);
  rebuild();
}

void PpServiceChips::add(const QString& service) {
  services_ << service;
  rebuild();
}

// Works by text and not by position: if the same service was added twice, the remove button on
// either chip takes both away.
void PpServiceChips::removeAll(const QString& service) {
  services_.removeAll(service);
  rebuild();
}

void PpServiceChips::rebuild() {
  // The cast relies on the constructor having given this widget a horizontal row layout.
  auto* row = static_cast<QHBoxLayout*>(layout());
  ppClearLayout(row);
  for (const QString& s : services_) {
    auto* holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("ppServiceChip"));
    QLabel* text = ppSettingsLabel(s, holder, 13);
    text->setStyleSheet(QStringLiteral("color:white;background:#38383B;border-radius:4px;padding:4px 10px;"));
    // The style sheet's padding counts in the size hint only once the label is polished, and the
    // fixed geometry below is worked out from that hint.
    text->ensurePolished();
    const QSize size = text->sizeHint();
    text->setGeometry(0, 6, size.width(), size.height());
    // The holder is 6 larger than the label each way, with the label pushed 6 down, to leave room
    // for the button over the top right corner. A label of 60 by 25 gives a holder of 66 by 31 and
    // a 16 pixel button at x 50, y 0, sticking out 6 to the right and 6 above.
    holder->setFixedSize(size.width() + 6, size.height() + 6);
    auto* dot = new QPushButton(QStringLiteral("×"), holder);
    dot->setObjectName(QStringLiteral("ppServiceChipRemove"));
    dot->setGeometry(size.width() + 6 - 16, 0, 16, 16);
    dot->setStyleSheet(QStringLiteral("QPushButton{background:rgba(255,255,255,0.7);color:black;border:none;"
                                      "border-radius:8px;font-size:11px;padding:0;}"));
    connect(dot, &QPushButton::clicked, this, [this, s] { removeAll(s); });
    row->addWidget(holder);
  }
  // Added after the chips on each rebuild, so that they stay packed to the left.
  row->addStretch(1);
}

PpPackageFormText PpPackageFormFields::text() const {
  return {name->text(), count->text(), price->text(), strike->text()};
}

// ppReadPackageForm yields either the values or a refusal text. The refusal is shown here as a
// warning, so a caller that gets nullopt just stops and need not report anything.
std::optional<PpPackageFormValues> PpPackageFormFields::read(QWidget* context) const {
  const std::variant<PpPackageFormValues, QString> read = ppReadPackageForm(text());
  if (const QString* refusal = std::get_if<QString>(&read)) {
    ppSettingsInfo(context, *refusal, InfoBarSeverity::warning);
    return std::nullopt;
  }
  return std::get<PpPackageFormValues>(read);
}

PpPackageFormFields ppAddPackageFormFields(QVBoxLayout* column, QWidget* parent, const QString& prefix,
                                           const PpUpsellPackageFields& start) {
  // Adds a label, a box and a gap to the column, so the order of the calls is the order on screen.
  // The options come in by value, which lets the height be set here and priceOptions serve two
  // fields. Object names are prefix plus name, such as "ppPackage" and "Name" giving
  // "ppPackageName".
  const auto field = [&](const QString& label, const QString& name, const QString& text, const QString& placeholder,
                         PpTextBoxOptions o) {
    column->addWidget(ppFormLabel(label, parent));
    o.height = 38;
    PpSettingsTextBox* box = PpSettingsTextBoxStyle::textBox(parent, text, placeholder, o);
    box->edit()->setObjectName(prefix + name);
    column->addWidget(box);
    column->addSpacing(6);
    return box;
  };
  PpPackageFormFields f;
  f.name = field(QStringLiteral("套餐名称"), QStringLiteral("Name"), start.name, QStringLiteral("套餐名称，如：满5赠1"), {});
  PpTextBoxOptions countOptions;
  countOptions.integer = ppNonNegativeIntInputFormatter;
  countOptions.suffix = QStringLiteral("张");
  f.count = field(QStringLiteral("照片张数"), QStringLiteral("Count"), ppCountText(start.photoCount),
                  QStringLiteral("套餐照片张数"), countOptions);
  column->addWidget(ppFormLabel(QStringLiteral("附赠服务"), parent));
  f.chips = new PpServiceChips(parent);
  f.chips->setServices(start.services);
  column->addWidget(f.chips);
  QPushButton* addService = ppGreenTextButton(QStringLiteral("+添加"), parent);
  addService->setObjectName(prefix + QStringLiteral("AddService"));
  // The service prompt is answered later, when the form may already be closed; the weak pointer
  // then turns the answer into a no-op.
  QPointer<PpServiceChips> chips(f.chips);
  QObject::connect(addService, &QPushButton::clicked, parent, [parent, chips] {
    ppAskForService(parent, [chips](const QString& s) {
      if (chips) chips->add(s);
    });
  });
  column->addWidget(addService, 0, Qt::AlignLeft);
  PpTextBoxOptions priceOptions;
  priceOptions.decimal = ppPriceYuanInputFormatter;
  priceOptions.prefix = QStringLiteral("¥");
  f.price = field(QStringLiteral("套餐价格"), QStringLiteral("Price"), ppYuanText(start.priceCents),
                  QStringLiteral("套餐价格"), priceOptions);
  f.strike = field(QStringLiteral("划线价格"), QStringLiteral("Strike"), ppYuanText(start.strikePriceCents),
                   QStringLiteral("可选，不填则不展示"), priceOptions);
  return f;
}

void ppAskForService(QWidget* context, std::function<void(const QString&)> onAdd) {
  PpTextPrompt prompt;
  prompt.objectName = QStringLiteral("ppServicePrompt");
  prompt.title = QStringLiteral("附赠服务");
  prompt.placeholder = QStringLiteral("服务名称");
  prompt.acceptText = QStringLiteral("添加");
  // Surrounding spaces are cut, and a blank entry adds nothing yet still returns true like a real
  // one. onAdd is called without a check, so it must not be empty.
  prompt.onAccept = [onAdd = std::move(onAdd)](const QString& text) {
    const QString name = text.trimmed();
    if (!name.isEmpty()) onAdd(name);
    return true;
  };
  ppShowTextPrompt(context, std::move(prompt));
}

PpUpsellPackageFormBody::PpUpsellPackageFormBody(AppDatabase& db, PpPackageOwner owner,
                                                 std::optional<PpUpsellPackageFields> existing, int allowMulti,
                                                 std::function<QFuture<void>()> onSaved, QWidget* parent)
    : QWidget(parent),
      db_(db),
      owner_(owner),
      existing_(std::move(existing)),
      allow_multi_(allowMulti),
      on_saved_(std::move(onSaved)) {
  setObjectName(QStringLiteral("ppUpsellPackageForm"));
  setFixedWidth(440);
  auto* column = columnLayout(this, {20, 20, 20, 20}, 8);
  // Read from existing_ because the parameter was moved from above. A new package starts from the
  // default field values.
  const PpUpsellPackageFields start = existing_.value_or(PpUpsellPackageFields{});
  fields_ = ppAddPackageFormFields(column, this, QStringLiteral("ppPackage"), start);
  auto* line = new QFrame(this);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background:rgba(255,255,255,0.1);"));
  column->addWidget(line);
  // Builds one switch row and returns the switch for save to read. The state is set before toggled
  // is connected, so the label gets its first text by itself; later changes go through the
  // handler, which ends with the label.
  const auto mark = [&](const QString& label, const QString& name, bool on) {
    auto* row = new QHBoxLayout;
    row->addWidget(ppSettingsLabel(label, this, 14));
    row->addStretch(1);
    auto* s = new SettingsDialogSwitch(this);
    s->setObjectName(name);
    s->setCheckable(true);
    s->setChecked(on);
    QLabel* yes = ppSettingsLabel(on ? QStringLiteral("是") : QStringLiteral("否"), this, 13);
    connect(s, &QAbstractButton::toggled, yes, [yes](bool v) { yes->setText(v ? QStringLiteral("是") : QStringLiteral("否")); });
    row->addWidget(s);
    row->addWidget(yes);
    column->addLayout(row);
    return s;
  };
  // The stored marks are integers: above 0 shows as on, and save writes back exactly 1 or 0.
  recommended_ = mark(QStringLiteral("是否推荐"), QStringLiteral("ppPackageRecommended"), start.isRecommended > 0);
  required_ = mark(QStringLiteral("是否必选"), QStringLiteral("ppPackageRequired"), start.isRequired > 0);
  column->addSpacing(12);
  QPushButton* saveButton = ppFilledButton(QStringLiteral("保存"), this, 40);
  saveButton->setObjectName(QStringLiteral("ppPackageSave"));
  connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
  column->addWidget(saveButton);
}

AsyncTask<void> PpUpsellPackageFormBody::save() {
  // Ignores further clicks while a save is waiting on the database. The flag is set before the
  // first co_await and cleared on the paths that keep the form open; after a successful write it
  // stays set, as the form is closing.
  if (saving_) co_return;
  const std::optional<PpPackageFormValues> read = fields_.read(this);
  if (!read) co_return;
  const PpPackageFormValues v = *read;
  saving_ = true;
  // An id of 0 stands for a package that is not stored yet.
  const qint64 editedId = existing_ ? existing_->id : 0;
  // The stored packages are fetched only for a required package with allow_multi_ below 1. With
  // allow_multi_ at 1, or the switch off, the save goes straight to the write.
  if (required_->isChecked() && allow_multi_ < 1) {
    QFuture<QList<PpUpsellPackageFields>> listed = ppListOwnerPackages(db_, owner_);
    const QList<PpUpsellPackageFields> stored = co_await listed;
    if (const std::optional<QString> refusal = ppRequiredSaveRefusal(stored, editedId, true, allow_multi_)) {
      saving_ = false;
      ppSettingsInfo(this, *refusal, InfoBarSeverity::warning);
      co_return;
    }
  }
  // Starting from the existing record keeps its id, and whatever else the form does not edit, for
  // the update.
  PpUpsellPackageFields f = existing_.value_or(PpUpsellPackageFields{});
  f.name = v.name;
  f.photoCount = v.photoCount;
  f.services = fields_.chips->services();
  f.priceCents = v.priceCents;
  f.strikePriceCents = v.strikePriceCents;
  f.isRecommended = recommended_->isChecked() ? 1 : 0;
  f.isRequired = required_->isChecked() ? 1 : 0;
  try {
    if (existing_) {
      QFuture<void> w = ppUpdateOwnerPackage(db_, owner_, f);
      co_await w;
    } else {
      QFuture<qint64> w = ppInsertOwnerPackage(db_, owner_, f);
      co_await w;
    }
  } catch (const std::exception&) {
    // Clearing the flag lets the user press save again.
    saving_ = false;
    ppSettingsInfo(this, QStringLiteral("保存套餐失败"), InfoBarSeverity::error);
    co_return;
  }
  // window() and on_saved_ are read while the form still exists, so this comes before the pop. The
  // window serves as context because the form itself is about to go.
  ppFinishPackageSave(QPointer<QWidget>(window()), on_saved_);
  popCurrentRoute(this);
}

QFuture<void> showUpsellPackageForm(QWidget* context, AppDatabase& db, PpPackageOwner owner,
                                    std::optional<PpUpsellPackageFields> existing, int allowMulti,
                                    std::function<QFuture<void>()> onSaved) {
  const bool editing = existing.has_value();
  // The database is captured by reference and must outlive the dialog; the other captures are
  // copies. An existing package selects the edit title here and the update in save, and without
  // one the form creates a package.
  auto future = showMyDialog(context, [&db, owner, existing, allowMulti, onSaved, editing](DialogRoute*) -> QWidget* {
    CommonDialogConfig config;
    config.maxWidth = 440;
    config.maxHeight = 720;
    config.title = editing ? QStringLiteral("编辑套餐") : QStringLiteral("新建套餐");
    config.showCloseButton = true;
    config.backgroundColor = QColor(0x18, 0x18, 0x1A);
    return ppSettingsDialogFrame(config, new PpUpsellPackageFormBody(db, owner, existing, allowMulti, onSaved));
  });
  // Completes on closing whether or not anything was saved; only onSaved tells the caller about a
  // stored package.
  return future.then([](std::optional<QVariant>) {});
}

}  // namespace zv

#include "moc_pp_upsell_package_form_dialog.cpp"
