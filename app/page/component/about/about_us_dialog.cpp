/*
 * Builds the about dialog and runs the update check its button asks for. The constructor reads the
 * stored version name and the legal notice once, so later changes to either show only in a newly
 * opened dialog. The links open help documents by id, while the button passes the current
 * controller and the top-level window to checkForUpdates, whose result is handled asynchronously
 * and does not depend on the dialog still being open. showAboutUsDialog wraps the content in the
 * common frame and shows it as a route.
 */
#include "page/component/about/about_us_dialog.h"

#include "constants/theme.h"
#include "controller/app_controller/app_controller.h"
#include "page/component/about/app_logo.h"
#include "page/component/about/version_dialog.h"
#include "page/component/common/box_layouts.h"
#include "service/api/text_setting.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/view_util.h"
#include "storage/key_value_store.h"
#include "storage/storage_keys.h"

#include <QCoreApplication>
#include <QDate>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zv {

namespace {

// Declared ahead because the constructor's click handler calls it, while the definition follows in
// the second unnamed namespace.
void checkForUpdates(AppController* controller, QWidget* host);

// HexArgb keeps the alpha, which the default name() format drops: white at alpha 128 becomes
// #80ffffff, a form style sheets accept.
QString colourCss(const QColor& colour) { return colour.name(QColor::HexArgb); }

QLabel* makeLabel(const QString& text, double size, int weight, const QColor& colour) {
  auto* label = new QLabel(text);
  label->setFont(theme::font(size, weight));
  label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(colourCss(colour)));
  return label;
}

QWidget* makeRule(int width, int height, const QColor& colour) {
  auto* rule = new QWidget;
  rule->setFixedSize(width, height);
  rule->setAttribute(Qt::WA_StyledBackground);
  rule->setStyleSheet(QStringLiteral("background:%1;").arg(colourCss(colour)));
  return rule;
}

QPushButton* makeLink(const QString& text) {
  auto* link = new QPushButton(text);
  link->setFlat(true);
  link->setCursor(Qt::PointingHandCursor);
  link->setFont(theme::font(14));
  link->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:transparent;border:none;padding:0;}"
                                     "QPushButton:hover{color:#FFFFFF;}")
                          .arg(colourCss(theme::white(0.8))));
  return link;
}

// A read that throws a standard exception is logged and yields an empty string, so the dialog
// still opens, with a blank version label.
QString storedVersionName() {
  try {
    return readStoreText(QString::fromLatin1(storage_keys::kVersionName));
  } catch (const std::exception& e) {
    qWarning().noquote() << "[About] version name not readable:" << e.what();
    return {};
  }
}

}  // namespace

QString aboutLegalNotice() {
  // The year is taken at each call, so the fallback text follows the system clock.
  const QString fallback = QStringLiteral("Copyright © %1 卓维克 版权所有").arg(QDate::currentDate().year());
  return textSetting(kAboutLegalNoticeEnv, kAboutLegalNoticeKey, fallback);
}

AboutUsDialog::AboutUsDialog(QWidget* parent) : QWidget(parent) {
  setFixedWidth(500);
  auto* column = columnLayout(this, {35, 35, 35, 35}, 0);

  auto* head = new QHBoxLayout;
  head->setSpacing(15);
  auto* logo = new QLabel;
  logo->setFixedSize(90, 90);
  logo->setPixmap(appLogo(90));
  head->addWidget(logo, 0, Qt::AlignVCenter);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(10);
  auto* nameRow = new QHBoxLayout;
  nameRow->setSpacing(10);
  nameRow->addWidget(makeLabel(QStringLiteral("卓维克-AI实验室"), 24, 600, theme::kText));
  nameRow->addWidget(makeRule(1, 22, theme::white(0.15)), 0, Qt::AlignVCenter);
  version_ = makeLabel(storedVersionName(), 24, 600, theme::kText);
  version_->setObjectName(QStringLiteral("aboutVersionName"));
  nameRow->addWidget(version_);
  nameRow->addStretch(1);
  titles->addLayout(nameRow);
  notice_ = makeLabel(aboutLegalNotice(), 13, 400, theme::white(0.5));
  // The notice has to wrap: of the 500 wide dialog, 430 remain between the margins, and the logo
  // with its spacing takes another 105, leaving 325 for the text.
  notice_->setWordWrap(true);
  titles->addWidget(notice_);
  head->addLayout(titles, 1);
  // Adding the finished row to the dialog's layout gives the logo and labels above their parent;
  // until then no widget owns them.
  column->addLayout(head);
  column->addSpacing(40);

  auto* actions = new QHBoxLayout;
  actions->setSpacing(20);
  userAgreement_ = makeLink(QStringLiteral("用户协议"));
  connect(userAgreement_, &QPushButton::clicked, this,
          [this] { ViewUtil::openHelperDocFromUi(this, QStringLiteral("0001")); });
  actions->addWidget(userAgreement_);
  actions->addWidget(makeRule(1, 14, theme::white(0.15)), 0, Qt::AlignVCenter);
  privacy_ = makeLink(QStringLiteral("隐私协议"));
  connect(privacy_, &QPushButton::clicked, this, [this] { ViewUtil::openHelperDocFromUi(this, QStringLiteral("0002")); });
  actions->addWidget(privacy_);
  actions->addWidget(makeRule(1, 14, theme::white(0.15)), 0, Qt::AlignVCenter);
  auto* emptyBox = new QWidget;  // keeps one more gap before the button
  emptyBox->setFixedSize(0, 0);
  // An empty widget still counts as a layout item, so the gap before the button is 20 + 0 + 20 =
  // 40 instead of 20.
  actions->addWidget(emptyBox);
  checkUpdate_ = makeFilledButton(QStringLiteral("检查更新"));
  checkUpdate_->setObjectName(QStringLiteral("aboutCheckUpdate"));
  checkUpdate_->setFixedHeight(36);
  connect(checkUpdate_, &QPushButton::clicked, this, [this] {
    // The controller is looked up at the click, not at construction, so the dialog can be built
    // without one; the click then only logs a warning.
    if (AppController* controller = AppController::current()) {
      checkForUpdates(controller, window());
    } else {
      qWarning().noquote() << "[About] no application controller to check for updates";
    }
  });
  actions->addWidget(checkUpdate_, 1);
  column->addLayout(actions);
}

namespace {

// The requested check: the loading overlay meanwhile, then the version
// dialog for a newer release or a message that there is none, on [host].
void checkForUpdates(AppController* controller, QWidget* host) {
  // Each showLoading here is matched by the hideLoading in the continuation, so two checks in a
  // row leave no overlay behind.
  ViewUtil::showLoading();
  // Both objects may be destroyed while the request runs; the guarded pointers turn null then, and
  // the continuation tests them before use.
  QPointer<AppController> guarded(controller);
  QPointer<QWidget> context(host);
  // The application as context, so the overlay goes even when the dialog
  // or the controller is gone by then.
  controller->checkVersion().then(QCoreApplication::instance(), [guarded, context](bool newer) {
    // Comes before the context test, because the overlay must go even when there is no longer a
    // window to show a result on.
    ViewUtil::hideLoading();
    if (!context) return;
    if (newer && guarded && guarded->version()) {
      showVersionDialog(context, *guarded->version(), guarded->versionDetails());
      return;
    }
    ViewUtil::showInfoBar({.content = QStringLiteral("当前已经是最新版本"),
                           .severity = InfoBarSeverity::success,
                           .context = context});
  });
}

}  // namespace

void showAboutUsDialog(QWidget* context) {
  showMyDialog(context, [](DialogRoute*) -> QWidget* {
    CommonDialogConfig config;
    // Equals the fixed width of AboutUsDialog; change the two together, or the content no longer
    // fits the frame exactly.
    config.maxWidth = 500;
    config.maxHeight = 800;
    config.showHeader = false;
    config.showCloseButton = true;
    config.draggable = true;
    return new CommonDialog(config, new AboutUsDialog);
  });
}

}  // namespace zv

#include "moc_about_us_dialog.cpp"
