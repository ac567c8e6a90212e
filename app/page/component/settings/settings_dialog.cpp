/*
 * Shows a two-page settings window whose page and footer are rebuilt on each menu choice, so edits
 * live only in the current page until they are saved. Selecting a menu entry sets selected_, and
 * rebuildPage() and rebuildFooter() then read it. Saving compares the page's switch with the
 * stored preference, writes only a difference and then asks for a restart. A reset goes through a
 * confirmation first, closes this dialog and hands the window underneath to startReset_. Both
 * paths take the window before closing, because the next dialog is shown over it.
 */
#include "page/component/settings/settings_dialog.h"

#include "constants/theme.h"
#include "page/component/common/box_layouts.h"
#include "page/component/settings/app_reset_confirm_dialog.h"
#include "page/component/settings/app_reset_progress_dialog.h"
#include "page/component/settings/restart_required_dialog.h"
#include "page/component/settings/settings_dialog_panels.h"
#include "page/component/window_chrome/window_buttons.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_action_sized.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/view_util.h"
#include "service/performance_settings.h"
#include "utils/future_chain.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zv {

namespace {

// The unchecked state has a transparent left border as wide as the green one, so the label does
// not shift when an entry is checked.
const QString kMenuStyle = QStringLiteral(
    "QPushButton{text-align:left;padding-left:18px;border:none;border-left:2px solid transparent;"
    "background:transparent;color:rgba(255,255,255,0.6);}"
    "QPushButton:hover{background:rgba(255,255,255,0.04);color:rgba(255,255,255,0.8);}"
    "QPushButton:checked{background:rgba(255,255,255,0.08);border-left:2px solid #00E64B;color:#FFFFFF;"
    "font-weight:600;}");

// The footer buttons carry no inner spacing of their own.
QPushButton* footerButton(QPushButton* button) {
  button->setFixedWidth(104);
  // Appended to the sheet the button came with, so its other styling is kept.
  button->setStyleSheet(button->styleSheet() + QStringLiteral("QPushButton{padding:0;}"));
  dialogActionSized(button);
  return button;
}

}  // namespace

SettingsDialog::SettingsDialog(std::function<void(QWidget*)> startReset, QWidget* parent)
    : QWidget(parent), startReset_(std::move(startReset)) {
  // An empty function is replaced here, so onResetPressed() can call startReset_ without a check.
  if (!startReset_) startReset_ = [](QWidget* window) { showAppResetProgressDialog(window); };
  setFixedSize(720, 520);
  auto* column = columnLayout(this, {0, 0, 0, 0}, 0);

  auto* header = new QWidget;
  header->setFixedHeight(50);
  auto* headerRow = rowLayout(header, {20, 0, 8, 0});
  auto* title = new QLabel(QStringLiteral("设置"));
  title->setFont(theme::font(16, 600));
  title->setStyleSheet(QStringLiteral("color:#FFFFFF;background:transparent;"));
  headerRow->addWidget(title);
  headerRow->addStretch(1);
  auto* closeButton = new WindowGlyphButton(WindowGlyph::close);
  closeButton->setObjectName(QStringLiteral("settingsClose"));
  connect(closeButton, &QAbstractButton::clicked, this, &SettingsDialog::onCancel);
  headerRow->addWidget(closeButton);
  column->addWidget(header);

  auto* body = rowLayout(nullptr, {0, 0, 0, 0}, 0);
  auto* sidebar = new QWidget;
  sidebar->setFixedWidth(160);
  auto* menu = columnLayout(sidebar, {0, 8, 0, 8}, 2);
  // The order must follow the Menu enum: selectMenu() compares a button's index with int(menu), so
  // performance is 0 and system is 1.
  const QList<QPair<Menu, QString>> entries{{Menu::performance, QStringLiteral("性能设置")},
                                            {Menu::system, QStringLiteral("系统设置")}};
  for (const auto& [entry, label] : entries) {
    auto* button = new QPushButton(label);
    button->setCheckable(true);
    button->setFixedHeight(40);
    button->setFont(theme::font(14));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(kMenuStyle);
    connect(button, &QPushButton::clicked, this, [this, entry = entry] { selectMenu(entry); });
    menu->addWidget(button);
    menuButtons_ << button;
  }
  menu->addStretch(1);
  body->addWidget(sidebar);
  pageHost_ = new QWidget;
  columnLayout(pageHost_, {0, 0, 0, 0});
  body->addWidget(pageHost_, 1);
  column->addLayout(body, 1);

  auto* separator = new QFrame;
  separator->setFixedHeight(1);
  separator->setStyleSheet(QStringLiteral("background:rgba(255,255,255,0.08);border:none;"));
  column->addWidget(separator);
  auto* footerBox = new QWidget;
  footer_ = rowLayout(footerBox, {20, 12, 20, 12}, 12);
  column->addWidget(footerBox);

  // Comes last, because it uses menuButtons_, pageHost_ and footer_, which are set up above.
  selectMenu(Menu::performance);
}

// Also runs when the selected entry is clicked again. The click itself has unchecked that button,
// and the loop checks it again; the page is still rebuilt, which resets its switch.
void SettingsDialog::selectMenu(Menu menu) {
  selected_ = menu;
  for (int i = 0; i < menuButtons_.size(); ++i) menuButtons_[i]->setChecked(i == int(menu));
  rebuildPage();
  rebuildFooter();
}

void SettingsDialog::rebuildPage() {
  // A fresh page each time, so an unsaved switch change is dropped.
  if (page_) {
    pageHost_->layout()->removeWidget(page_);
    // Deletion waits for the event loop, so the old page is hidden at once and does not show
    // beside the new one.
    page_->hide();
    page_->deleteLater();
  }
  if (selected_ == Menu::performance) {
    performance_ = new PerformanceSettingsPanel;
    page_ = performance_;
  } else {
    // onSave() takes a null performance_ to mean that there is nothing to save. system_ needs no
    // such reset: as a guarded pointer it turns null when its panel is deleted.
    performance_ = nullptr;
    system_ = new SystemSettingsPanel;
    connect(system_, &SystemSettingsPanel::resetPressed, this, &SettingsDialog::onResetPressed);
    page_ = system_;
  }
  pageHost_->layout()->addWidget(page_);
}

void SettingsDialog::rebuildFooter() {
  // takeAt() hands over the layout item but not its widget, so the two are disposed of separately.
  // The stretch is an item without a widget.
  while (QLayoutItem* item = footer_->takeAt(0)) {
    if (QWidget* old = item->widget()) {
      old->hide();
      old->deleteLater();
    }
    delete item;
  }
  footer_->addStretch(1);
  if (selected_ == Menu::system) {
    auto* closeButton = footerButton(makeStandardButton(QStringLiteral("关闭")));
    connect(closeButton, &QPushButton::clicked, this, &SettingsDialog::onCancel);
    footer_->addWidget(closeButton);
    return;
  }
  auto* cancel = footerButton(makeStandardButton(QStringLiteral("取消")));
  connect(cancel, &QPushButton::clicked, this, &SettingsDialog::onCancel);
  auto* save = footerButton(makeFilledButton(QStringLiteral("保存设置")));
  connect(save, &QPushButton::clicked, this, &SettingsDialog::onSave);
  footer_->addWidget(cancel);
  footer_->addWidget(save);
}

// Lists the buttons from left to right. The stretch has no widget and fails the cast, and replaced
// buttons that still await deletion are no longer in the layout.
QList<QPushButton*> SettingsDialog::footerButtons() const {
  QList<QPushButton*> buttons;
  for (int i = 0; i < footer_->count(); ++i) {
    if (auto* b = qobject_cast<QPushButton*>(footer_->itemAt(i)->widget())) buttons << b;
  }
  return buttons;
}

// Replaces QWidget::close() for calls made in this class. If no route can be popped for this
// widget, it is just hidden.
void SettingsDialog::close() {
  if (!popCurrentRoute(this)) hide();
}

void SettingsDialog::onCancel() { close(); }

void SettingsDialog::onSave() {
  if (!performance_) {
    close();
    return;
  }
  const bool chosen = performance_->gpuAcceleration();
  // An unchanged switch writes nothing, even if no choice was ever stored. If an unset preference
  // loads as on and the switch is still on, both sides are true and the dialog closes without a
  // restart prompt.
  if (chosen == PerformanceSettings::gpuPrefForLoad()) {
    close();
    return;
  }
  PerformanceSettings::write(chosen);
  // Read before close(), while this widget still sits in the window; the guard covers the window
  // going away in the meantime.
  QPointer<QWidget> window = this->window();
  close();
  if (window) showRestartRequiredDialog(window);
}

void SettingsDialog::onResetPressed() {
  // The answer comes later, when the dialog or its window may have been destroyed, so both are
  // held as guarded pointers.
  QPointer<SettingsDialog> self(this);
  QPointer<QWidget> window = this->window();
  whenFinished(
      this, showAppResetConfirmDialog(this),
      [self, window](bool confirmed) {
        if (!confirmed || !self) return;
        // A local copy, because the member goes with the dialog and the call comes after close().
        const auto startReset = self->startReset_;
        self->close();
        if (window) startReset(window);
      },
      [](std::exception_ptr) {});
}

QFuture<void> showSettingsDialog(QWidget* context, std::function<void(QWidget*)> startReset) {
  auto future = showMyDialog(context, [startReset](DialogRoute*) -> QWidget* {
    CommonDialogConfig config;
    // The limits equal the fixed 720 x 520 size of SettingsDialog, which draws its own title row,
    // so the frame's header is off.
    config.maxWidth = 720;
    config.maxHeight = 520;
    config.showHeader = false;
    config.backgroundColor = QColor(0x1C, 0x1C, 0x1E);
    config.border = true;
    return new CommonDialog(config, new SettingsDialog(startReset));
  });
  return future.then([](std::optional<QVariant>) {});
}

}  // namespace zv

#include "moc_settings_dialog.cpp"
