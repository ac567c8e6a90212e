/*
 * Draws the start-up screen and keeps it in step with a SplashStartup. build() creates the widgets
 * once; start() attaches the sequence, whose changed signal calls render() to copy its state into
 * them. render() ends in placeLayers(), which sets geometry, visibility and stacking by hand
 * because the layers overlap and aren't in a common layout. Once a start-up is attached, the
 * layers stay hidden until prepareWindow() has given the window its splash shape.
 */
#include "page/splash_page/splash_page.h"

#include "constants/theme.h"
#include "page/component/common/box_layouts.h"
#include "page/component/promo/animated_background.h"
#include "page/component/about/app_logo.h"
#include "page/component/window_chrome/my_title_bar.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/window/desktop_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zv {

namespace {

// White text with its strength given as an alpha from 0 to 1. The label has no parent yet; the
// layout it is added to provides one.
QLabel* textLabel(const QString& text, int size, double opacity, int weight = 400) {
  auto* l = new QLabel(text);
  l->setFont(theme::font(size, weight));
  l->setStyleSheet(QStringLiteral("color:rgba(255,255,255,%1);background:transparent;").arg(opacity));
  return l;
}

}  // namespace

SplashPage::SplashPage(QWidget* parent) : QWidget(parent) { build(); }

void SplashPage::start(SplashSteps steps) {
  // A second call is ignored, so one page runs one start-up.
  if (startup_) return;
  startup_ = new SplashStartup(std::move(steps), this);
  connect(startup_, &SplashStartup::changed, this, &SplashPage::render);
  connect(startup_, &SplashStartup::leave, this, &SplashPage::leaveFor);
  // Waits for the next turn of the event loop. With the page as context the call is dropped if the
  // page is destroyed first. The window is shaped before initialize() so that the layers are
  // visible when the first states arrive.
  QTimer::singleShot(0, this, [this] {
    prepareWindow();
    startup_->initialize();
  });
}

void SplashPage::build() {
  setObjectName(QStringLiteral("SplashPage"));
  background_ = new AnimatedBackground(BackgroundFit::fitHeight, Qt::AlignRight | Qt::AlignVCenter, this);
  background_->setObjectName(QStringLiteral("SplashBackground"));
  // Left half: black at 95 % over the background, holding the content; the
  // pointer passes through it.
  shade_ = new QWidget(this);
  shade_->setAttribute(Qt::WA_StyledBackground);
  shade_->setAttribute(Qt::WA_TransparentForMouseEvents);
  shade_->setStyleSheet(QStringLiteral("background:rgba(0,0,0,242);"));
  content_ = new QWidget(this);
  content_->setObjectName(QStringLiteral("SplashContent"));
  content_->setAttribute(Qt::WA_TranslucentBackground);
  auto* column = columnLayout(content_, {30, 30, 30, 30}, 0);

  auto* head = new QHBoxLayout;
  head->setSpacing(10);
  auto* logo = new QLabel;
  logo->setFixedSize(48, 48);
  logo->setPixmap(appLogo(48));
  head->addWidget(logo);
  head->addWidget(textLabel(QStringLiteral("卓维克-AI实验室"), 20, 1.0, 600));
  head->addStretch(1);
  column->addLayout(head);
  column->addStretch(1);

  auto* statusRow = new QHBoxLayout;
  status_ = textLabel(QStringLiteral("正在启动AI实验室..."), 13, 1.0);
  status_->setObjectName(QStringLiteral("splashStatus"));
  status_->setWordWrap(true);
  detail_ = textLabel(QString(), 11, 0.6);
  statusRow->addWidget(status_, 1);
  statusRow->addWidget(detail_);
  column->addLayout(statusRow);

  progress_ = new QProgressBar;
  progress_->setTextVisible(false);
  progress_->setFixedHeight(4);
  // render() writes whole percents, so the range is 0 to 100.
  progress_->setRange(0, 100);
  progress_->setStyleSheet(QStringLiteral("QProgressBar{background:rgba(255,255,255,0.1);border:none;}"
                                          "QProgressBar::chunk{background:#00E64B;}"));
  column->addSpacing(8);
  column->addWidget(progress_);

  retry_ = makeFilledButton(QStringLiteral("重试"), nullptr, 14);
  retry_->setObjectName(QStringLiteral("splashRetry"));
  retry_->setFixedSize(120, 32);
  column->addSpacing(16);
  column->addWidget(retry_);
  connect(retry_, &QPushButton::clicked, this, [this] {
    // The page can be shown without start(), and then there is nothing to retry.
    if (startup_) startup_->retryStartup();
  });

  column->addSpacing(10);
  version_ = textLabel(QString(), 12, 0.4);
  column->addWidget(version_);
  column->addSpacing(4);
  column->addWidget(textLabel(QStringLiteral("© 卓维克-AI实验室 版权所有"), 12, 0.4));

  // Over the content, so a long download or a failure never leaves the user
  // without a way to move, minimise or close the window.
  title_bar_ = new MyTitleBar(false, true, false, {}, this);
  title_bar_->setObjectName(QStringLiteral("SplashTitleBar"));
  title_bar_->setFixedHeight(42);
  cover_ = new QWidget(this);
  cover_->setObjectName(QStringLiteral("SplashLeavingCover"));
  cover_->setAttribute(Qt::WA_StyledBackground);
  cover_->setStyleSheet(QStringLiteral("background:%1;").arg(theme::kBearBackground.name()));
  cover_->hide();
  // Must stay last: render() and the placeLayers() it calls use the labels, bar, button and layers
  // created above without null checks.
  render();
}

void SplashPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeLayers();
}

void SplashPage::placeLayers() {
  // Integer division: a width of 1001 gives a left half of 500 pixels.
  const QRect left(0, 0, width() / 2, height());
  background_->setGeometry(rect());
  shade_->setGeometry(left);
  content_->setGeometry(left);
  title_bar_->setGeometry(0, 0, width(), 42);
  cover_->setGeometry(rect());
  const bool leaving = startup_ && startup_->leaving();
  // Without a start-up the layers show at once; with one they wait for prepareWindow(), and until
  // then the fill from paintEvent() is what can be seen.
  const bool ready = window_ready_ || !startup_;
  background_->setVisible(ready);
  shade_->setVisible(ready);
  content_->setVisible(ready);
  title_bar_->setVisible(ready);
  // The order of the two raises matters: the title bar goes above the content, then the cover goes
  // above the title bar, so a leaving page is hidden entirely.
  title_bar_->raise();
  cover_->setVisible(leaving);
  cover_->raise();
}

void SplashPage::prepareWindow() {
  if (!DesktopWindow::matchesSplashSize()) DesktopWindow::applySplash();
  // Set before placeLayers(), which reads it to decide whether the layers may show.
  window_ready_ = true;
  placeLayers();
  update();
}

// Rebuilds the visible state from startup_ on each change. Before start() there is none, so the
// bar, detail, retry button and version are hidden and the status text is left alone.
void SplashPage::render() {
  const bool busy = startup_ && (startup_->downloading() || startup_->preparing());
  if (startup_) status_->setText(startup_->statusText());
  const std::optional<QString> detail = startup_ ? startup_->progressDetail() : std::nullopt;
  detail_->setText(busy && detail ? *detail : QString());
  detail_->setVisible(busy && detail.has_value());
  progress_->setVisible(busy);
  if (busy) {
    // The download fraction takes precedence if both phases report active.
    const double f = startup_->downloading() ? startup_->downloadProgress() : startup_->prepareProgress();
    // The fraction is cut to a whole percent and clamped: 0.456 shows 45, and 1.2 shows 100.
    progress_->setValue(qBound(0, int(f * 100), 100));
  }
  retry_->setVisible(startup_ && startup_->failed());
  const QString version = startup_ ? startup_->versionText() : QString();
  version_->setText(version);
  version_->setVisible(!version.isEmpty());
  placeLayers();
  update();
}

// Holds until the next render() with a start-up attached, which replaces it with that start-up's
// own text.
void SplashPage::setStatus(const QString& text) { status_->setText(text); }
QString SplashPage::status() const { return status_->text(); }

// Fills the page in the same colour as the leaving cover, so the view is the same plain surface
// before the layers appear and while the page leaves.
void SplashPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), theme::kBearBackground);
}

}  // namespace zv

#include "moc_splash_page.cpp"
