#include "page/login_page/login_page.h"

#include "page/component/promo/animated_background.h"
#include "page/component/window_chrome/my_title_bar.h"
#include "page/component/feedback/view_util.h"
#include "page/login_page/login_controller.h"
#include "page/login_page/login_dialogs.h"
#include "page/login_page/login_form.h"
#include "service/api/backend_address.h"

#include <QDebug>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace zv {

namespace {

QWidget* loginLeft() {
  auto* left = new AnimatedBackground(BackgroundFit::cover, Qt::AlignCenter);
  left->setObjectName(QStringLiteral("LoginLeft"));
  auto* v = new QVBoxLayout(left);
  v->setContentsMargins(0, 0, 0, 60);
  v->addStretch();
  auto* row = new QHBoxLayout;
  row->addStretch();
  for (const char* name : {"人脸分片", "合照换脸", "合影名单采集", "AI修图", "各种AI效率工具"}) {
    auto* label = new QLabel(QStringLiteral("◆ ") + QString::fromUtf8(name), left);
    label->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.85);font-size:13px;"));
    row->addWidget(label);
    row->addSpacing(14);
  }
  row->addStretch();
  v->addLayout(row);
  return left;
}

}  // namespace

LoginPage::LoginPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("LoginPage"));
  prepare();
}

LoginPage::~LoginPage() { delete controller_; }

void LoginPage::prepare() {
  controller_ = new LoginController([] { return backendBaseUrl(); });
  controller_->setAccountChooser([this](const QList<PhotogSimple>& accounts) {
    return showSelectPhotogAccountDialog(this, accounts);
  });
  QPointer<LoginPage> self(this);
  connect(controller_, &LoginController::notice, this, [self](LoginController::Notice kind, const QString& text) {
    if (!self) return;
    InfoBarOptions o;
    o.content = text;
    o.severity = kind == LoginController::Notice::Warning ? InfoBarSeverity::warning : InfoBarSeverity::error;
    o.context = QPointer<QWidget>(self.data());
    ViewUtil::showInfoBar(o);
  });
  connect(controller_, &LoginController::noPermissionNotice, this, [self](const QString& text) {
    if (!self) return;
    InfoBarOptions o;
    o.content = text;
    o.severity = InfoBarSeverity::warning;
    o.seconds = 5;
    o.context = QPointer<QWidget>(self.data());
    ViewUtil::showInfoBar(o);
  });

  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(0);
  h->addWidget(loginLeft(), 1);
  auto* right = new QWidget(this);
  auto* rv = new QVBoxLayout(right);
  rv->setContentsMargins(0, 0, 0, 0);
  auto* titleBar = new MyTitleBar(false, true, false, {}, right);
  titleBar->setFixedHeight(42);
  rv->addWidget(titleBar);
  rv->addStretch();
  form_ = new LoginForm(controller_, [this] { emit entered(); }, right);
  auto* centre = new QHBoxLayout;
  centre->addStretch();
  centre->addWidget(form_);
  centre->addStretch();
  rv->addLayout(centre);
  rv->addStretch();
  rv->addSpacing(42);
  h->addWidget(right, 1);

  controller_->onInit();
  controller_->onReady();
}

void LoginPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0x10, 0x10, 0x12));
}

}  // namespace zv
