/*
 * Lets the user edit the image service settings for each model and stores them on request. The
 * widgets are a view of the draft: choosing a model or vendor changes the draft first, and
 * rebuild() then writes the draft back into the widgets. Typing goes the other way, from the field
 * into the draft, without a rebuild. Saving first asks the draft for either finished settings or a
 * warning text, and only finished settings are written, asynchronously. The function at the end
 * loads the stored settings, puts the widget into a modal route and turns its saved and cancelled
 * signals into the route's result.
 */
#include "page/component/common/ai_image_api_settings_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "page/component/common/ai_image_form_style.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/component/dialog/dialog_action_sized.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/view_util.h"
#include "service/ai_image/ai_image_endpoints.h"
#include "service/errors/error_format.h"
#include "service/model/async_task.h"
#include "utils/future_chain.h"

namespace zv {

namespace {

QLabel* aiSettingsCaption(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setStyleSheet(QStringLiteral("color: rgba(255,255,255,166); font-size: 13px; background: transparent;"));
  return label;
}

// The context is passed as a QPointer, so the options do not hold a dangling pointer if the widget
// goes away.
void aiSettingsWarn(QWidget* context, const QString& text) {
  InfoBarOptions o;
  o.content = text;
  o.severity = InfoBarSeverity::warning;
  o.context = QPointer<QWidget>(context);
  ViewUtil::showInfoBar(o);
}

}  // namespace

QString AiImageApiSettingsDialog::vendorEntryText(const AiImageApiVendor& vendor) {
  if (vendor.isNewCustomPlaceholder()) return vendor.vendor();
  QString text = vendor.vendor();
  if (!vendor.isOfficial()) text += QStringLiteral("  ·中转站");
  // The address the key goes to, so a listed name cannot stand for another host.
  if (!vendor.host().isEmpty()) text += QStringLiteral("  (") + vendor.host() + QLatin1Char(')');
  return text;
}

// Builds the widgets empty and connects them; their contents come from the rebuild() at the end.
// The settings go into the draft, so edits do not touch the caller's object.
AiImageApiSettingsDialog::AiImageApiSettingsDialog(const AiImageApiSettings& settings, AiImageModelPreset preset,
                                                   QWidget* parent)
    : QWidget(parent), draft_(settings, preset) {
  setMaximumWidth(440);
  setMinimumWidth(440);
  auto* column = columnLayout(this, {24, 16, 24, 20}, 10);

  auto* titleRow = new QHBoxLayout();
  auto* title = new QLabel(QStringLiteral("API 设置"), this);
  title->setStyleSheet(QStringLiteral("color: white; font-size: 18px; font-weight: 600; background: transparent;"));
  auto* help = new QLabel(QStringLiteral("<a href=\"#\" style=\"color:#00E64B;\">如何获取令牌？</a>"), this);
  help->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  help->setStyleSheet(QStringLiteral("background: transparent;"));
  connect(help, &QLabel::linkActivated, this, [this] { ViewUtil::openHelperDocFromUi(this, QStringLiteral("0010")); });
  titleRow->addWidget(title);
  titleRow->addStretch();
  titleRow->addWidget(help);
  column->addLayout(titleRow);

  column->addWidget(aiSettingsCaption(QStringLiteral("模型"), this));
  auto* tabRow = new QHBoxLayout();
  for (AiImageModelPreset p : kAiImageModelPresets) {
    auto* tab = makeStandardButton(presetLabel(p), this);
    tab->setCheckable(true);
    tab->setFixedHeight(36);
    tab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The preset's numeric value is the index, so the presets must stay within the two slots of
    // tabs_. A further preset needs a larger array.
    tabs_[int(p)] = tab;
    tabRow->addWidget(tab);
    connect(tab, &QPushButton::clicked, this, [this, p] {
      // A click flips the checked state of a checkable button by itself. rebuild() sets it again
      // from the draft, so clicking the active tab leaves it checked.
      draft_.switchModel(p);
      rebuild();
      focusKeyIfEmpty();
    });
  }
  column->addLayout(tabRow);

  column->addWidget(aiSettingsCaption(QStringLiteral("服务商"), this));
  auto* vendorRow = new QHBoxLayout();
  vendor_box_ = new QComboBox(this);
  vendor_box_->setFixedHeight(36);
  vendor_box_->setStyleSheet(QStringLiteral(
      "QComboBox { color: white; background: rgba(255,255,255,13); border: 1px solid rgba(255,255,255,46);"
      " border-radius: 6px; padding-left: 8px; }"));
  vendor_box_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  delete_button_ = makeStandardButton(QStringLiteral("🗑"), this);
  delete_button_->setToolTip(QStringLiteral("删除此服务商"));
  delete_button_->setFixedSize(36, 36);
  vendorRow->addWidget(vendor_box_);
  vendorRow->addWidget(delete_button_);
  column->addLayout(vendorRow);
  // activated reports a choice by the user, not a change made by setCurrentIndex(), so refilling
  // the list does not come back here. rebuilding_ guards against it a second time.
  connect(vendor_box_, &QComboBox::activated, this, [this](int index) {
    if (rebuilding_ || index < 0) return;
    // The list is fetched again because the draft may have changed since the connection was made.
    // The index fits as long as rebuild() filled the box from the same list in the same order.
    const QList<AiImageApiVendor> options = draft_.vendorOptions();
    if (index >= options.size()) return;
    draft_.changeVendor(options[index]);
    rebuild();
    focusKeyIfEmpty();
  });
  connect(delete_button_, &QPushButton::clicked, this, [this] { onDelete(); });

  // The name and URL rows share one container, so rebuild() can show or hide them together.
  custom_box_ = new QWidget(this);
  custom_box_->setStyleSheet(QStringLiteral("background: transparent;"));
  auto* customColumn = columnLayout(custom_box_, {0, 0, 0, 0}, 8);
  customColumn->addWidget(aiSettingsCaption(QStringLiteral("服务商名称"), custom_box_));
  name_field_ = AiImageFormStyle::inputBox({}, QStringLiteral("例如：我的中转站"), false,
                                           [this](const QString& t) { draft_.editCustomName(t); }, custom_box_);
  customColumn->addWidget(name_field_);
  customColumn->addWidget(aiSettingsCaption(QStringLiteral("Base URL"), custom_box_));
  // The callback uses key_field_, which is created further down. That works because it runs on
  // typing, after the constructor has finished.
  url_field_ = AiImageFormStyle::inputBox({}, QStringLiteral("https://api.example.com/v1"), false,
                                          [this](const QString& t) {
                                            draft_.editCustomBaseUrl(t);
                                            // Changing the URL can change which key the draft
                                            // reports, so the key field follows it. The comparison
                                            // avoids a needless setText(), which would move the
                                            // cursor. setText() does not emit textEdited, so the
                                            // key is not written back into the draft.
                                            if (key_field_->text() != draft_.apiKeyText()) {
                                              key_field_->setText(draft_.apiKeyText());
                                            }
                                          },
                                          custom_box_);
  customColumn->addWidget(url_field_);
  column->addWidget(custom_box_);

  hint_label_ = new QLabel(this);
  hint_label_->setWordWrap(true);
  hint_label_->setStyleSheet(
      QStringLiteral("color: #FFC34D; background: rgba(255,195,77,26); border-radius: 6px; padding: 8px; font-size: 12px;"));
  column->addWidget(hint_label_);

  column->addWidget(aiSettingsCaption(QStringLiteral("令牌"), this));
  key_field_ = AiImageFormStyle::inputBox({}, QStringLiteral("sk-..."), true,
                                          [this](const QString& t) { draft_.editApiKey(t); }, this);
  column->addWidget(key_field_);

  column->addSpacing(8);
  auto* buttons = new QHBoxLayout();
  cancel_button_ = makeStandardButton(QStringLiteral("取消"), this);
  save_button_ = makeFilledButton(QStringLiteral("保存"), this);
  dialogActionSized(cancel_button_);
  dialogActionSized(save_button_);
  buttons->addStretch();
  buttons->addWidget(cancel_button_);
  buttons->addWidget(save_button_);
  column->addLayout(buttons);
  connect(cancel_button_, &QPushButton::clicked, this, [this] { emit cancelled(); });
  connect(save_button_, &QPushButton::clicked, this, [this] { onSave(); });

  // Must come after all widgets have been created, because it writes to the tabs, the vendor box,
  // the fields and the hint.
  rebuild();
  // Inside the constructor the widget is not yet visible and focusKeyIfEmpty() would do nothing,
  // so the call is put off to the event loop. With this as context, the timer call is dropped if
  // the dialog is destroyed first.
  QTimer::singleShot(0, this, [this] { focusKeyIfEmpty(); });
}

QPushButton* AiImageApiSettingsDialog::tabButton(AiImageModelPreset preset) const { return tabs_[int(preset)]; }

// Copies the draft into the widgets. Call it after any change to the draft that did not come from
// typing in a field; it does not change the draft itself.
void AiImageApiSettingsDialog::rebuild() {
  rebuilding_ = true;
  const AiImageModelPreset active = draft_.activeModel();
  for (AiImageModelPreset p : kAiImageModelPresets) {
    QPushButton* tab = tabs_[int(p)];
    const bool configured = draft_.isConfigured(p);
    tab->setChecked(p == active);
    tab->setText(presetLabel(p) + (configured ? QString() : QStringLiteral("  未配置")));
    tab->setStyleSheet(p == active ? QStringLiteral("QPushButton { border: 1px solid #00E64B; color: #00E64B; }")
                                   : QStringLiteral("QPushButton { color: rgba(255,255,255,166); }"));
  }
  vendor_box_->clear();
  const QList<AiImageApiVendor> options = draft_.vendorOptions();
  for (const AiImageApiVendor& v : options) vendor_box_->addItem(vendorEntryText(v));
  // indexOf gives -1 when the selected vendor is not in the list; the max below turns that into 0,
  // the first entry.
  const qsizetype selected = options.indexOf(draft_.selectedOption());
  // The placeholder is last; indexOf on it matches by its base URL.
  vendor_box_->setCurrentIndex(draft_.selectedOption().isNewCustomPlaceholder() ? int(options.size() - 1)
                                                                               : int(std::max<qsizetype>(0, selected)));
  delete_button_->setVisible(draft_.isDeletableCustomVendor());
  custom_box_->setVisible(draft_.useCustomVendor());
  // With a listed vendor the hidden fields keep their old text; they are filled again from the
  // draft when a custom vendor is chosen.
  if (draft_.useCustomVendor()) {
    name_field_->setText(draft_.customNameText());
    url_field_->setText(draft_.customBaseUrlText());
  }
  // One label serves both hints. The official one comes first, and the relay hint is asked for
  // only when it is absent.
  std::optional<QString> hint = draft_.officialHint();
  if (!hint) hint = draft_.relayServiceBHint();
  hint_label_->setVisible(hint.has_value());
  hint_label_->setText(hint.value_or(QString()));
  if (key_field_->text() != draft_.apiKeyText()) key_field_->setText(draft_.apiKeyText());
  rebuilding_ = false;
}

void AiImageApiSettingsDialog::focusKeyIfEmpty() {
  // A key made of blanks counts as empty. A key that is already there keeps the focus from being
  // moved.
  if (isVisible() && key_field_->text().trimmed().isEmpty()) key_field_->setFocus(Qt::OtherFocusReason);
}

// Asks for confirmation first; the draft changes in the callback, after the user agrees. The
// stored settings are not written here, so the deletion lasts only if the user saves afterwards.
void AiImageApiSettingsDialog::onDelete() {
  if (!draft_.isDeletableCustomVendor()) return;
  const QString name = draft_.deletionName();
  ConfirmDialogOptions options;
  options.content = QStringLiteral("确定删除「") + name + QStringLiteral("」？");
  // The answer arrives later, when the dialog may be gone, so the callback checks a QPointer
  // instead of using this.
  QPointer<AiImageApiSettingsDialog> self(this);
  showConfirmDialog(
      this,
      [self] {
        if (!self) return;
        self->draft_.deleteActiveCustomVendor();
        self->rebuild();
      },
      QStringLiteral("删除服务商"), options);
}

void AiImageApiSettingsDialog::onSave() {
  // Ignores further clicks while a write is running, so two saves from this dialog do not overlap.
  if (saving_) return;
  std::variant<AiImageApiSettings, QString> outcome = draft_.save();
  // Runs for both outcomes, so the widgets show the draft as save() left it.
  rebuild();
  // A string means the draft could not be turned into settings. Nothing is written, saving_ stays
  // false and the user can correct the input and press save again.
  if (const QString* warning = std::get_if<QString>(&outcome)) {
    aiSettingsWarn(this, *warning);
    return;
  }
  saving_ = true;
  QPointer<AiImageApiSettingsDialog> self(this);
  whenFinished(
      this, std::get<AiImageApiSettings>(outcome).save(),
      [self] {
        if (!self) return;
        // Cleared before the signal, since a slot connected to saved() may close the dialog.
        self->saving_ = false;
        emit self->saved();
      },
      [self](std::exception_ptr error) {
        if (!self) return;
        // After a failed write the dialog stays open with the draft intact, and clearing the flag
        // allows another try.
        self->saving_ = false;
        ViewUtil::showInfoBar({formatUserError(QStringLiteral("API 设置保存失败："), error), std::nullopt, std::nullopt,
                               std::nullopt, QPointer<QWidget>(self.data()), {}, {}});
      });
}

QFuture<bool> showAiImageApiSettingsDialog(QWidget* context, AiImageModelPreset preset) {
  // The coroutine lambda captures nothing and takes its values as parameters. Parameters are
  // copied into the coroutine frame, while captures would live in the temporary lambda object,
  // which is gone once the call returns at the first suspension.
  return [](QPointer<QWidget> context, AiImageModelPreset preset) -> AsyncTask<bool> {
    QFuture<AiImageApiSettings> loading = AiImageApiSettings::load();
    const AiImageApiSettings settings = co_await loading;
    // The context widget may have been destroyed while the settings were loading; then no dialog
    // is shown and the result is false.
    if (!context) co_return false;
    const std::function<QWidget*(DialogRoute*)> build = [settings, preset](DialogRoute* route) {
      auto* body = new AiImageApiSettingsDialog(settings, preset);
      // The route is the receiver, so the connection ends with it and the lambda cannot run on a
      // deleted route.
      QObject::connect(body, &AiImageApiSettingsDialog::saved, route, [route] { route->pop(true); });
      QObject::connect(body, &AiImageApiSettingsDialog::cancelled, route, [route] { route->pop(false); });
      CommonDialogConfig config;
      // The body draws its own title row, so the frame's header is off; the maximum width matches
      // the body's fixed 440.
      config.showHeader = false;
      config.maxWidth = 440;
      return new CommonDialog(config, body);
    };
    QFuture<std::optional<QVariant>> shown = showMyDialog(context, build);
    const std::optional<QVariant> result = co_await shown;
    // A route closed without a value gives an empty optional, which counts as not saved.
    co_return result && result->toBool();
  }(context, preset);
}

}  // namespace zv

#include "moc_ai_image_api_settings_dialog.cpp"
