/*
 * Builds the login form and ties it to the controller in both directions. Edits, tabs and the
 * check box write into the controller; its changed() signal brings refresh(), which redraws tabs,
 * prefix, code button, login button and ring from its state. Mobile number, focus and shaking have
 * signals of their own. Pressing the button or Enter runs performLogin(), which calls enterApp
 * once the controller reports success. The controller is held as a plain pointer, so it must
 * outlive the form's use of it.
 */
#include "page/login_page/login_form.h"

#include "constants/theme.h"
#include "page/component/common/box_layouts.h"
#include "page/component/window_chrome/window_glyph.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/controls/my_drop_down_button.h"
#include "page/component/progress/progress_ring.h"
#include "page/component/feedback/view_util.h"
#include "page/login_page/login_controller.h"
#include "page/login_page/login_dialogs.h"
#include "page/login_page/login_tab.h"

#include <QCheckBox>
#include <QFrame>
#include <QPainter>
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

// The frame draws the box; the edit inside it has no border of its own, so
// the prefix button and the code button sit inside the box.
const char* kBoxStyle =
    "QFrame#loginInputBox{background:#1E1E21;border:1px solid #333338;border-radius:6px;}";
// The minimum height of 42 matches the inside of the box: 44 less a margin of 1 above and below.
const char* kEditStyle =
    "QLineEdit{background:transparent;border:none;color:white;font-size:14px;padding:0 10px;min-height:42px;}";

// The object name must match the selector in kBoxStyle, or the box loses its border and
// background. Callers cast the layout to QHBoxLayout, so it has to stay a horizontal row.
QFrame* inputBox(QWidget* parent) {
  auto* box = new QFrame(parent);
  box->setObjectName(QStringLiteral("loginInputBox"));
  box->setStyleSheet(QString::fromLatin1(kBoxStyle));
  box->setFixedHeight(44);
  rowLayout(box, {1, 1, 1, 1}, 0);
  return box;
}

// "+86" and a chevron: the face of the prefix drop-down.
class PrefixFace : public QAbstractButton {
 public:
  explicit PrefixFace(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFont(theme::font(14));
  }
  // The extra 34 covers what paintEvent() places around the text: 12 before it, a gap of 4, 12 for
  // the chevron and 6 left at the right edge. The two must change together.
  QSize sizeHint() const override { return {QFontMetrics(font()).horizontalAdvance(text()) + 34, 42}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(font());
    p.setPen(Qt::white);
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    p.drawText(QRect(12, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    paintWindowGlyph(p, WindowGlyph::chevronDown, QRectF(12 + textWidth + 4, 0, 12, height()), 8,
                     QColor(255, 255, 255, 160));
    p.setPen(QColor(0x33, 0x33, 0x38));
    // A separator on the right edge, 12 short of top and bottom, between the prefix and the
    // number.
    p.drawLine(width() - 1, 12, width() - 1, height() - 12);
  }
};

// The validator refuses typed characters that aren't digits and is owned by the edit. The pattern
// also matches an empty text, so the field can be cleared.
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
  auto* v = columnLayout(this, {0, 0, 0, 0}, 18);

  auto* tabs = new QHBoxLayout;
  main_tab_ = new LoginTab(QStringLiteral("主账号登录"), this);
  staff_tab_ = new LoginTab(QStringLiteral("子账号登录"), this);
  for (LoginTab* t : {main_tab_, staff_tab_}) tabs->addWidget(t);
  tabs->addStretch();
  tabs->setSpacing(24);
  connect(main_tab_, &QAbstractButton::clicked, this, [this] { controller_->changeLoginType(1); });
  connect(staff_tab_, &QAbstractButton::clicked, this, [this] { controller_->changeLoginType(2); });
  v->addLayout(tabs);

  QFrame* mobileBox = inputBox(this);
  auto* mobileRow = static_cast<QHBoxLayout*>(mobileBox->layout());
  // The drop-down calls this to make its face, passing the function that opens the menu.
  // refreshPrefixes() relies on the face being a QAbstractButton.
  prefix_ = new MyDropDownButton([](QWidget* context, std::function<void()> open) -> QWidget* {
    auto* face = new PrefixFace(context);
    QObject::connect(face, &QAbstractButton::clicked, face, [open] { open(); });
    return face;
  }, {}, mobileBox);
  prefix_->setObjectName(QStringLiteral("loginPrefixButton"));
  mobile_ = digitsEdit(QStringLiteral("输入手机号"), 12, mobileBox);
  // Shows a number the controller already has; one restored later arrives through
  // mobileNumReplaced.
  mobile_->setText(controller_->mobileNum());
  connect(mobile_, &QLineEdit::textChanged, controller_, &LoginController::setMobileNum);
  connect(controller_, &LoginController::mobileNumReplaced, mobile_, [this](const QString& t) {
    mobile_->setText(t);
    mobile_->setCursorPosition(t.size());
  });
  mobileRow->addWidget(prefix_);
  mobileRow->addWidget(mobile_, 1);
  v->addWidget(mobileBox);

  QFrame* codeBox = inputBox(this);
  auto* codeRow = static_cast<QHBoxLayout*>(codeBox->layout());
  code_ = digitsEdit(QStringLiteral("输入短信中的验证码"), 6, codeBox);
  connect(code_, &QLineEdit::textChanged, controller_, &LoginController::setCode);
  code_button_ = new QPushButton(codeBox);
  code_button_->setObjectName(QStringLiteral("loginCodeButton"));
  code_button_->setCursor(Qt::PointingHandCursor);
  code_button_->setStyleSheet(
      QStringLiteral("QPushButton{background:transparent;border:none;color:#00E64B;font-size:13px;padding:0 12px;}"));
  connect(code_button_, &QPushButton::clicked, this, &LoginForm::pressCodeButton);
  codeRow->addWidget(code_, 1);
  codeRow->addWidget(code_button_);
  v->addWidget(codeBox);
  // After a refused login focusCode comes before changed(), so the cleared code is copied here as
  // well, ahead of the focus.
  connect(controller_, &LoginController::focusCode, this, [this] {
    if (code_->text() != controller_->code()) code_->setText(controller_->code());
    code_->setFocus();
  });

  login_button_ = makeFilledButton(QStringLiteral("登录"), this, 15);
  login_button_->setObjectName(QStringLiteral("loginButton"));
  login_button_->setFixedHeight(46);
  connect(login_button_, &QPushButton::clicked, this, &LoginForm::performLogin);
  login_ring_ = new ProgressRing(16, 2, login_button_);
  // The ring lies on top of the button, so mouse events have to pass through it.
  login_ring_->setAttribute(Qt::WA_TransparentForMouseEvents);
  login_ring_->setColor(QColor(0x10, 0x10, 0x12));
  login_ring_->hide();
  // No layout manages the ring, so the form watches the button's resize events to place it again.
  login_button_->installEventFilter(this);
  v->addWidget(login_button_);

  agree_row_ = new QWidget(this);
  auto* agreeLayout = rowLayout(agree_row_, {0, 0, 0, 0}, 4);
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
    // Four full swings of up to 10 pixels in half a second. At 0.0625 the sine is 1, so dx is 10
    // and becomes the left margin; at 0.1875 it is -1 and the right margin gets 10. At 1.0 the
    // sine is back at 0 and both margins vanish.
    const int dx = static_cast<int>(std::lround(10 * std::sin(value.toDouble() * 8 * M_PI)));
    agree_row_->setContentsMargins(std::max(0, dx), 0, std::max(0, -dx), 0);
  });
  connect(controller_, &LoginController::shakeAgreement, this, [this] {
    // start() does nothing on a running animation, so it is stopped first to make a second press
    // shake from the beginning.
    shake_->stop();
    shake_->start();
  });
  connect(controller_, &LoginController::changed, this, &LoginForm::refresh);
  // Shows the state the controller already had, as no changed() may follow for it.
  refresh();
  mobile_->setFocus();
}

// Runs on every changed(), each countdown tick included, so it must be cheap to repeat and must
// not disturb typing.
void LoginForm::refresh() {
  const bool mainTab = controller_->loginType() == 1;
  main_tab_->setActive(mainTab);
  staff_tab_->setActive(!mainTab);
  refreshPrefixes();
  code_button_->setText(controller_->codeButtonText());
  login_button_->setEnabled(!controller_->loggingIn());
  login_ring_->setVisible(controller_->loggingIn());
  placeLoginRing();
  // Ticking the box calls setAgreed(), which emits changed() and leads back here; the comparison
  // finds both sides equal and ends the round.
  if (agree_->isChecked() != controller_->agreed()) agree_->setChecked(controller_->agreed());
  // Written only on a difference, because setText() would move the cursor to the end while the
  // user edits.
  if (code_->text() != controller_->code()) code_->setText(controller_->code());
}

void LoginForm::refreshPrefixes() {
  auto* face = static_cast<QAbstractButton*>(prefix_->face());
  const QString current = controller_->mobileNumPrefix();
  face->setText(QStringLiteral("+") + current);
  // The size hint depends on the text: "+852" is wider than "+86", and the row has to be told.
  face->updateGeometry();
  QList<MenuEntry> entries;
  for (const MobileNumPrefix& p : controller_->prefixList()) {
    // Copied for the lambda: p refers to an entry of the controller's list, which a later reply
    // may replace while the menu item still exists.
    const QString prefix = p.prefix;
    entries << MenuEntry::item(QStringLiteral("+%1（%2）").arg(prefix, p.name), [this, prefix] {
      controller_->setMobileNumPrefix(prefix);
    }, prefix == current);
  }
  prefix_->setItems(entries);
}

// Before the centred text, as a small ring of its own.
void LoginForm::placeLoginRing() {
  // The text is centred in the button, so its left edge follows from the two widths. With a button
  // of 320, a text of 30 and a ring of 16, x is 145 - 16 - 8 = 121.
  const int textWidth = QFontMetrics(login_button_->font()).horizontalAdvance(login_button_->text());
  const int x = (login_button_->width() - textWidth) / 2 - login_ring_->width() - 8;
  login_ring_->move(x, (login_button_->height() - login_ring_->height()) / 2);
}

// Only observes: the event goes on to the base class, so the button still handles its own resize.
bool LoginForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == login_button_ && event->type() == QEvent::Resize) placeLoginRing();
  return QWidget::eventFilter(watched, event);
}

// A code is requested only with consent. Without it the dialog asks first, and accepting also
// ticks the check box, through setAgreed(), changed() and refresh().
void LoginForm::pressCodeButton() {
  if (controller_->agreed()) {
    controller_->getValidateCode();
    return;
  }
  QPointer<LoginForm> self(this);
  showAgreementDialog(this).then(this, [self](bool accepted) {
    // The form may be gone by the time the dialog closes, hence the check before its controller is
    // used.
    if (!self || !accepted) return;
    self->controller_->setAgreed(true);
    self->controller_->getValidateCode();
  });
}

void LoginForm::performLogin() {
  // The disabled button stops clicks, but the Enter key comes here directly, so a running login
  // has to be tested for again.
  if (controller_->loggingIn()) return;
  QPointer<LoginForm> self(this);
  controller_->login().then(this, [self](bool entered) {
    // The value is true only after the account has been saved, so the app can read it on entry. A
    // false needs nothing here, as the controller has already told the user.
    if (self && entered && self->enter_app_) self->enter_app_();
  });
}

// Return and the keypad's Enter submit like the button; other keys keep their usual handling.
void LoginForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    performLogin();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace zv

#include "moc_login_form.cpp"
