/*
 * Builds the login screen: an animated half with a row of feature names on the left, the form on
 * the right and a title bar across both. The constructor hands over to prepare(), which settles
 * the window shape, creates the controller, ties its notices to info bars, lays out the halves and
 * starts the controller last. A login that stored the account comes back through the callback
 * given to the form and leaves the page as the entered signal. The page's destructor deletes the
 * controller.
 */
#include "page/login_page/login_page.h"

#include "page/component/common/box_layouts.h"
#include "page/component/promo/animated_background.h"
#include "iconfont/icon_font.h"
#include "page/component/window_chrome/my_title_bar.h"
#include "page/component/window_chrome/window_glyph.h"
#include "page/component/feedback/view_util.h"
#include "page/component/window/desktop_window.h"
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

#include <optional>

namespace zv {

namespace {

// The small icon before a feature name; the tools entry has the grid glyph.
class FeatureGlyph : public QWidget {
 public:
  explicit FeatureGlyph(QWidget* parent) : QWidget(parent) { setFixedSize(16, 16); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintWindowGlyph(p, WindowGlyph::gridView, QRectF(rect()), 14, QColor(255, 255, 255, 217));
  }
};

// An entry without an icon name gets the painted grid glyph instead; both variants are 16 px, so
// the labels line up alike.
QWidget* featureIcon(std::optional<IconNames> icon, QWidget* parent) {
  if (!icon) return new FeatureGlyph(parent);
  return new IconFont(*icon, QStringLiteral("#FFFFFF"), 16, parent);
}

QWidget* loginLeft() {
  auto* left = new AnimatedBackground(BackgroundFit::cover, Qt::AlignCenter);
  left->setObjectName(QStringLiteral("LoginLeft"));
  // The 30 % black veil over the animation, holding the feature row.
  auto* veil = new QWidget(left);
  veil->setObjectName(QStringLiteral("LoginLeftVeil"));
  veil->setAttribute(Qt::WA_StyledBackground);
  veil->setStyleSheet(QStringLiteral("QWidget#LoginLeftVeil{background:rgba(0,0,0,77);}"));
  auto* fill = columnLayout(left, {0, 0, 0, 0});
  fill->addWidget(veil);
  // The stretch above the row and the bottom margin of 60 hold it 60 px over the lower edge at any
  // window height.
  auto* v = columnLayout(veil, {0, 0, 0, 60});
  v->addStretch();
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  row->addStretch();
  const struct {
    const char* name;
    std::optional<IconNames> icon;
  } features[] = {{"人脸分片", IconNames::renlianfenpian},
                  {"合照换脸", IconNames::hezhaohuanlian},
                  {"合影名单采集", IconNames::heyingmingdan},
                  {"AI修图", IconNames::renxiangcuxiu},
                  {"各种AI效率工具", std::nullopt}};
  // The 16 px gap goes before each entry but the first, so no gap hangs at either end and the two
  // outer stretches centre the row exactly.
  bool first = true;
  for (const auto& f : features) {
    if (!first) row->addSpacing(16);
    first = false;
    row->addWidget(featureIcon(f.icon, veil));
    row->addSpacing(4);
    auto* label = new QLabel(QString::fromUtf8(f.name), veil);
    label->setObjectName(QStringLiteral("LoginFeature"));
    label->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.85);font-size:13px;background:transparent;"));
    row->addWidget(label);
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

// Child widgets are deleted later, by QWidget's destructor, so the form outlives the controller it
// points to and must not use it while being destroyed.
LoginPage::~LoginPage() { delete controller_; }

void LoginPage::prepare() {
  // Whoever navigates here, the page itself makes sure of its window shape.
  if (!DesktopWindow::matchesLoginSize()) DesktopWindow::applyLogin();
  // The address is passed as a function, so it is looked up when the controller calls it and not
  // fixed here.
  controller_ = new LoginController([] { return backendBaseUrl(); });
  controller_->setAccountChooser([this](const QList<PhotogSimple>& accounts) {
    return showSelectPhotogAccountDialog(this, accounts);
  });
  // Turns null once the page is destroyed; the handlers then return early and never give an info
  // bar a dead widget as its context.
  QPointer<LoginPage> self(this);
  connect(controller_, &LoginController::notice, this, [self](LoginController::Notice kind, const QString& text) {
    if (!self) return;
    InfoBarOptions o;
    o.content = text;
    // Any kind other than Warning is shown as an error, a kind added later included.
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

  auto* h = rowLayout(this, {0, 0, 0, 0}, 0);
  h->addWidget(loginLeft(), 1);
  auto* right = new QWidget(this);
  auto* rv = columnLayout(right, {0, 0, 0, 0});
  // 42 px is the title bar's height. The same space at the bottom keeps the form centred on the
  // whole window and not on the part under the bar.
  rv->addSpacing(42);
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

  // Across the whole window, over both halves: the window moves by either.
  title_bar_ = new MyTitleBar(false, true, false, {}, this);
  // The bar belongs to no layout: resizeEvent() sets its geometry, and raise() keeps it above both
  // halves so that it receives the mouse there.
  title_bar_->setObjectName(QStringLiteral("LoginTitleBar"));
  title_bar_->setFixedHeight(42);
  title_bar_->raise();

  // Last on purpose: the notices are connected and the form exists, so whatever the controller
  // emits from here on has a receiver.
  controller_->onInit();
  controller_->onReady();
}

void LoginPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A resize may arrive before prepare() has created the bar.
  if (!title_bar_) return;
  title_bar_->setGeometry(0, 0, width(), 42);
  title_bar_->raise();
}

void LoginPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0x10, 0x10, 0x12));
}

}  // namespace zv

#include "moc_login_page.cpp"
