#include "page/login_page/login_form.h"

#include "page/component/controls/app_buttons.h"
#include "page/component/feedback/view_util.h"
#include "page/login_page/login_controller.h"
#include "page/login_page/login_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace zv {

namespace {

const char* kTabStyle =
    "QPushButton{background:transparent;border:none;font-size:16px;padding:6px 0;color:rgba(255,255,255,%1);"
    "border-bottom:2px solid %2;}";
const char* kEditStyle =
    "QLineEdit{background:#1E1E21;border:1px solid #333338;border-radius:6px;color:white;font-size:14px;"
    "padding:0 10px;min-height:42px;}QLineEdit:focus{border-color:#00E64B;}";

QLineEdit* digitsEdit(const QString& placeholder, int maxLength, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setPlaceholderText(placeholder);
  edit->setMaxLength(maxLength);
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), edit));
  edit->setStyleSheet(QString::fromLatin1(kEditStyle));
  return edit;
}

}  // namespace

LoginForm::LoginForm(LoginController* controller, std::function<void()> enterApp, QWidget* parent)
    : QWidget(parent), controller_(controller), enter_app_(std::move(enterApp)) {
  setFixedWidth(320);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(18);

  auto* tabs = new QHBoxLayout;
  main_tab_ = new QPushButton(QStringLiteral("主账号登录"), this);
  staff_tab_ = new QPushButton(QStringLiteral("子账号登录"), this);
  for (QPushButton* t : {main_tab_, staff_tab_}) {
    t->setCursor(Qt::PointingHandCursor);
    tabs->addWidget(t);
  }
  tabs->addStretch();
  tabs->setSpacing(24);
  connect(main_tab_, &QPushButton::clicked, this, [this] { controller_->changeLoginType(1); });
  connect(staff_tab_, &QPushButton::clicked, this, [this] { controller_->changeLoginType(2); });
  v->addLayout(tabs);

  auto* mobileRow = new QHBoxLayout;
  mobileRow->setSpacing(6);
  prefix_ = new QComboBox(this);
  prefix_->setFixedHeight(44);
  prefix_->setStyleSheet(QStringLiteral("QComboBox{background:#1E1E21;border:1px solid #333338;border-radius:6px;"
                                        "color:white;padding:0 8px;}QComboBox QAbstractItemView{background:#2A2A2E;color:white;}"));
  connect(prefix_, &QComboBox::activated, this, [this](int i) { controller_->setMobileNumPrefix(prefix_->itemData(i).toString()); });
  mobile_ = digitsEdit(QStringLiteral("输入手机号"), 12, this);
  mobile_->setText(controller_->mobileNum());
  connect(mobile_, &QLineEdit::textChanged, controller_, &LoginController::setMobileNum);
  connect(controller_, &LoginController::mobileNumReplaced, mobile_, [this](const QString& t) {
    mobile_->setText(t);
    mobile_->setCursorPosition(t.size());
  });
  mobileRow->addWidget(prefix_);
  mobileRow->addWidget(mobile_, 1);
  v->addLayout(mobileRow);

  auto* codeRow = new QHBoxLayout;
  code_ = digitsEdit(QStringLiteral("输入短信中的验证码"), 6, this);
  connect(code_, &QLineEdit::textChanged, controller_, &LoginController::setCode);
  code_button_ = new QPushButton(this);
  code_button_->setCursor(Qt::PointingHandCursor);
  code_button_->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;color:#00E64B;font-size:13px;}"));
  connect(code_button_, &QPushButton::clicked, this, &LoginForm::pressCodeButton);
  codeRow->addWidget(code_, 1);
  codeRow->addWidget(code_button_);
  v->addLayout(codeRow);
  connect(controller_, &LoginController::focusCode, this, [this] {
    if (code_->text() != controller_->code()) code_->setText(controller_->code());
    code_->setFocus();
  });

  login_button_ = makeFilledButton(QStringLiteral("登录"), this, 15);
  login_button_->setFixedHeight(46);
  connect(login_button_, &QPushButton::clicked, this, &LoginForm::performLogin);
  v->addWidget(login_button_);

  agree_row_ = new QWidget(this);
  auto* agreeLayout = new QHBoxLayout(agree_row_);
  agreeLayout->setContentsMargins(0, 0, 0, 0);
  agreeLayout->setSpacing(4);
  agree_ = new QCheckBox(QStringLiteral("已阅读并同意卓维克-AI实验室"), agree_row_);
  agree_->setStyleSheet(QStringLiteral("QCheckBox{color:#AAAAAA;font-size:12px;}"));
  connect(agree_, &QCheckBox::toggled, controller_, &LoginController::setAgreed);
  auto* link = new QLabel(QStringLiteral("<a href=\"0001\" style=\"color:#00E64B;text-decoration:none\">《用户协议》</a>"), agree_row_);
  link->setStyleSheet(QStringLiteral("font-size:12px;"));
  link->setCursor(Qt::PointingHandCursor);
  connect(link, &QLabel::linkActivated, link, [link](const QString& id) { ViewUtil::openHelperDocFromUi(link, id); });
  agreeLayout->addWidget(agree_);
  agreeLayout->addWidget(link);
  agreeLayout->addStretch();
  v->addWidget(agree_row_);

  shake_ = new QVariantAnimation(this);
  shake_->setStartValue(0.0);
  shake_->setEndValue(1.0);
  shake_->setDuration(500);
  connect(shake_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    const int dx = static_cast<int>(std::lround(10 * std::sin(value.toDouble() * 8 * M_PI)));
    agree_row_->setContentsMargins(std::max(0, dx), 0, std::max(0, -dx), 0);
  });
  connect(controller_, &LoginController::shakeAgreement, this, [this] {
    shake_->stop();
    shake_->start();
  });
  connect(controller_, &LoginController::changed, this, &LoginForm::refresh);
  refresh();
  mobile_->setFocus();
}

void LoginForm::refresh() {
  const bool mainTab = controller_->loginType() == 1;
  main_tab_->setStyleSheet(QString::fromLatin1(kTabStyle).arg(mainTab ? "1.0" : "0.5", mainTab ? "#00E64B" : "transparent"));
  staff_tab_->setStyleSheet(QString::fromLatin1(kTabStyle).arg(mainTab ? "0.5" : "1.0", mainTab ? "transparent" : "#00E64B"));
  prefix_->blockSignals(true);
  prefix_->clear();
  for (const MobileNumPrefix& p : controller_->prefixList()) {
    prefix_->addItem(QStringLiteral("+%1（%2）").arg(p.prefix, p.name), p.prefix);
  }
  const int current = prefix_->findData(controller_->mobileNumPrefix());
  if (current >= 0) prefix_->setCurrentIndex(current);
  prefix_->blockSignals(false);
  code_button_->setText(controller_->codeButtonText());
  login_button_->setEnabled(!controller_->loggingIn());
  login_button_->setText(controller_->loggingIn() ? QStringLiteral("◌ 登录") : QStringLiteral("登录"));
  if (agree_->isChecked() != controller_->agreed()) agree_->setChecked(controller_->agreed());
  if (code_->text() != controller_->code()) code_->setText(controller_->code());
}

void LoginForm::pressCodeButton() {
  if (controller_->agreed()) {
    controller_->getValidateCode();
    return;
  }
  QPointer<LoginForm> self(this);
  showAgreementDialog(this).then(this, [self](bool accepted) {
    if (!self || !accepted) return;
    self->controller_->setAgreed(true);
    self->controller_->getValidateCode();
  });
}

void LoginForm::performLogin() {
  if (controller_->loggingIn()) return;
  QPointer<LoginForm> self(this);
  controller_->login().then(this, [self](bool entered) {
    if (self && entered && self->enter_app_) self->enter_app_();
  });
}

void LoginForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    performLogin();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace zv
