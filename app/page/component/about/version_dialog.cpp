/*
 * Shows a newer release with its notes, pictures and optional video, and decides what the update
 * button does with the download link. The constructor builds the whole content from the version
 * and its details, keeping only the version and a count of pictures. On update the dialog closes
 * first; an https link to an installer then goes to the download dialog, while other links go
 * through openExternalUrl. The link and image size helpers are free functions that need no dialog,
 * and the opener can be replaced process-wide.
 */
#include "page/component/about/version_dialog.h"

#include "constants/theme.h"
#include "page/component/common/box_layouts.h"
#include "page/component/promo/promo_video_view.h"
#include "page/component/about/video_playback_controls.h"
#include "page/component/window_chrome/window_glyph.h"
#include "page/component/about/version_dialog_download.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/network_image/custom_cached_network_image.h"
#include "page/component/controls/thin_scroll_bar_style.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace zv {

namespace {

constexpr int kNoteImageWidth = 440;
constexpr double kNoteImageRequestWidth = 500;

// The static lives in a function and is returned by reference, so the setter assigns to the same
// object that openExternalUrl tests; it starts out empty.
ExternalUrlOpener& openerOverride() {
  static ExternalUrlOpener opener;
  return opener;
}

// A release-note picture from the shared image cache, rounded, at the size
// its URL names.
QWidget* noteImage(const QString& url) {
  auto* image = new CustomCachedNetworkImage(url, kNoteImageRequestWidth, kNoteImageWidth,
                                             qMax(1, qRound(releaseNoteImageHeight(url))), ImageFit::fill);
  image->setCornerRadius(6);
  return image;
}

// Adds to the caller's picture count rather than setting it, so one counter can run through
// several blocks.
QWidget* noteBlock(const VersionDetail& detail, int* imageCount) {
  auto* block = new QWidget;
  auto* column = columnLayout(block, {0, 0, 0, 0}, 10);
  auto* title = new QLabel(QStringLiteral("<span style='color:#FFFFFF;font-size:8px'>●</span>&nbsp;&nbsp;") +
                           detail.title.toHtmlEscaped());
  title->setTextFormat(Qt::RichText);
  title->setFont(theme::font(15, 700));
  title->setStyleSheet(QStringLiteral("color:#FFFFFF;background:transparent;"));
  title->setWordWrap(true);
  column->addWidget(title);
  if (detail.content && !detail.content->isEmpty()) {
    auto* content = new QLabel(QStringLiteral("<div align='justify'>") +
                               detail.content->toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) +
                               QStringLiteral("</div>"));
    content->setTextFormat(Qt::RichText);
    content->setWordWrap(true);
    content->setFont(theme::font(13));
    content->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.6);background:transparent;"));
    column->addWidget(content);
  }
  if (detail.imageUrl && !detail.imageUrl->isEmpty()) {
    // One field can hold several addresses: "a.png, b.png" gives two pictures, the space being
    // trimmed away.
    for (const QString& url : detail.imageUrl->split(QLatin1Char(','))) {
      column->addWidget(noteImage(url.trimmed()));
      ++*imageCount;
    }
  }
  return block;
}

}  // namespace

// A path of /Setup.EXE followed by ?x=1 passes, while /get?f=setup.exe does not, as its path is
// only /get. An invalid URL leaves the path empty and so fails.
bool isDirectInstallerUrl(const QString& url) {
  const QUrl parsed(url, QUrl::TolerantMode);
  const QString path = parsed.isValid() ? parsed.path().toLower() : QString();
  return path.endsWith(QStringLiteral(".exe"));
}

bool isDownloadableInstallerUrl(const QString& url) {
  return isDirectInstallerUrl(url) && QUrl(url, QUrl::TolerantMode).scheme().toLower() == QStringLiteral("https");
}

double releaseNoteImageHeight(const QString& url) {
  const QStringList parts = url.split(QLatin1Char('-'));
  // The size is the last part but one between dashes: "pic-880x660-1.png" gives 880x660 and a
  // height of 660 * 440 / 880 = 330. A URL without a dash takes 720x720 and so gives 440.
  const QString size = parts.size() >= 2 ? parts[parts.size() - 2] : QStringLiteral("720x720");
  const QStringList sides = size.split(QLatin1Char('x'));
  bool okW = false;
  bool okH = false;
  const double w = sides.size() == 2 ? sides.first().toInt(&okW) : 0;
  const double h = sides.size() == 2 ? sides.last().toInt(&okH) : 0;
  // A URL that names no size must not break the dialog.
  if (!okW || !okH || w <= 0) return kNoteImageWidth * 9.0 / 16.0;
  return h * kNoteImageWidth / w;
}

void setExternalUrlOpenerForTesting(ExternalUrlOpener opener) { openerOverride() = std::move(opener); }

bool openExternalUrl(const QUrl& url) {
  if (openerOverride()) return openerOverride()(url);
  return QDesktopServices::openUrl(url);
}

// The parameter is moved into version_ before the body runs, so the body must read version_ and
// not the emptied parameter.
VersionDialog::VersionDialog(Version version, QList<VersionDetail> details, QWidget* parent)
    : QWidget(parent), version_(std::move(version)) {
  setFixedWidth(500);
  auto* column = columnLayout(this, {24, 28, 24, 24}, 8);

  auto* title = new QLabel(QStringLiteral("发现新版本 v") + version_.versionName);
  title->setObjectName(QStringLiteral("versionTitle"));
  title->setFont(theme::font(22, 700));
  title->setStyleSheet(QStringLiteral("color:#FFFFFF;background:transparent;"));
  column->addWidget(title);
  auto* date = new QLabel(QStringLiteral("更新于 ") +
                          QDateTime::fromMSecsSinceEpoch(version_.createTime).toString(QStringLiteral("yyyy-MM-dd")));
  date->setObjectName(QStringLiteral("versionDate"));
  date->setFont(theme::font(13));
  date->setStyleSheet(QStringLiteral("color:#00E64B;background:transparent;"));
  column->addWidget(date);
  column->addSpacing(12);

  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setMaximumHeight(520);
  scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}") + thinScrollBarStyle());
  auto* content = new QWidget;
  content->setStyleSheet(QStringLiteral("background:transparent;"));
  auto* notes = columnLayout(content, {0, 0, 0, 0}, 30);
  if (version_.videoUrl && !version_.videoUrl->isEmpty()) {
    // The user watches it on purpose: once, with the controls under it.
    auto* frame = new QWidget;
    frame->setObjectName(QStringLiteral("versionVideoFrame"));
    frame->setAttribute(Qt::WA_StyledBackground);
    // The selector names the frame's object name, so the black rounded background applies to the
    // frame alone and not to the controls inside it. Renaming the object would lose the style.
    frame->setStyleSheet(QStringLiteral("QWidget#versionVideoFrame{background:black;border-radius:8px;}"));
    auto* frameColumn = columnLayout(frame, {0, 0, 0, 0}, 0);
    video_ = new PromoVideoView;
    video_->setObjectName(QStringLiteral("versionVideo"));
    video_->setFit(PromoVideoView::Fit::contain);
    video_->setBackground(Qt::black);
    // 452 is the fixed width of 500 less the side margins of 24 each; at 16:9 that makes 254
    // pixels.
    video_->setFixedHeight(qRound(452 * 9.0 / 16.0));
    frameColumn->addWidget(video_);
    controls_ = new VideoPlaybackControls(frame);
    frameColumn->addWidget(controls_);
    notes->addWidget(frame);
    video_->playOnce(QUrl(*version_.videoUrl));
    controls_->setPlayer(video_->player());
  }
  if (!details.isEmpty()) {
    auto* blocks = new QVBoxLayout;
    blocks->setSpacing(20);
    // Each block adds to the same imageCount_, which ends as the total for all details.
    for (const VersionDetail& detail : details) blocks->addWidget(noteBlock(detail, &imageCount_));
    notes->addLayout(blocks);
  }
  // Takes up spare height, so short notes stay at the top of the scroll area.
  notes->addStretch(1);
  scroll->setWidget(content);
  column->addWidget(scroll, 1);
  column->addSpacing(16);

  update_ = makeFilledButton(QStringLiteral(" 立即更新"));
  update_->setIcon(windowGlyphIcon(WindowGlyph::download, 18, QColor(0x10, 0x10, 0x12)));
  update_->setIconSize(QSize(18, 18));
  update_->setObjectName(QStringLiteral("versionUpdate"));
  update_->setFixedHeight(50);
  connect(update_, &QPushButton::clicked, this, &VersionDialog::onUpdate);
  column->addWidget(update_);
}

// The child widgets still exist at this point, as QWidget deletes them after this body. video_ is
// null when the version has no video.
VersionDialog::~VersionDialog() {
  if (video_) video_->stop();
}

void VersionDialog::onUpdate() {
  // Closing the route may destroy this dialog, so the window and the version are copied first and
  // no member is touched after the pop.
  QPointer<QWidget> window = this->window();
  const Version version = version_;
  // When the dialog is not inside a route there is nothing to pop, so it is only hidden.
  if (!popCurrentRoute(this)) hide();
  if (isDownloadableInstallerUrl(version.downUrl)) {
    // The window may have gone together with the dialog; without one no download is started.
    if (window) showVersionDownloadDialog(window, version.downUrl, version.versionName);
    return;
  }
  openExternalUrl(QUrl(version.downUrl, QUrl::TolerantMode));
}

QFuture<void> showVersionDialog(QWidget* context, const Version& version, const QList<VersionDetail>& details) {
  // Captures copies, so the builder does not rely on the caller's references staying valid.
  auto future = showMyDialog(context, [version, details](DialogRoute*) -> QWidget* {
    CommonDialogConfig config;
    config.maxWidth = 500;
    config.maxHeight = 700;
    config.showHeader = false;
    config.showCloseButton = true;
    return new CommonDialog(config, new VersionDialog(version, details));
  });
  // Drops the route's optional result, leaving callers a future that only tells when the dialog
  // has closed.
  return future.then([](std::optional<QVariant>) {});
}

}  // namespace zv

#include "moc_version_dialog.cpp"
