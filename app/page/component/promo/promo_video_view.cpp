/*
 * Plays a list of sources through one media player and paints the latest decoded frame itself.
 * playLoop creates the player, sink and audio output on first use and keeps them for later calls.
 * Frames from the sink land in frame_, and the end of a source leads through advance to playIndex.
 * paintEvent prefers frame_ and falls back to still_.
 */
#include "page/component/promo/promo_video_view.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPainter>
#include <QPainterPath>
#include <QVideoFrame>
#include <QVideoSink>

namespace zv {

namespace {

// Qt picks its GStreamer backend on Linux by default, which crashes when the
// GStreamer plugins it needs are missing; the FFmpeg backend ships with Qt.
// Chosen before the first player exists, unless the environment chose.
void preferBundledMediaBackend() {
  // A static initialiser, so the choice is made once per process and later calls do nothing.
  static const bool chosen = [] {
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    return true;
  }();
  Q_UNUSED(chosen);
}

}  // namespace

PromoVideoView::PromoVideoView(QWidget* parent) : QWidget(parent) {
  preferBundledMediaBackend();
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

PromoVideoView::~PromoVideoView() { stop(); }

bool PromoVideoView::videoBackendAvailable() {
  // Callable before a view exists, so the backend is chosen here too, ahead of the probe player.
  preferBundledMediaBackend();
  QMediaPlayer probe;
  return probe.isAvailable();
}

void PromoVideoView::setStill(const QImage& still) {
  still_ = still;
  update();
}

double PromoVideoView::aspectRatio() const {
  if (!frame_.isNull() && frame_.height() > 0) return double(frame_.width()) / frame_.height();
  return 16.0 / 9.0;
}

int PromoVideoView::heightForWidth(int width) const { return qRound(width / aspectRatio()); }

void PromoVideoView::playOnce(const QUrl& source) {
  playLoop({source});
  // Cleared after playLoop, which sets it to true. At the end of the source advance sees false and
  // returns, so the last frame stays.
  loop_ = false;
}

void PromoVideoView::playLoop(const QList<QUrl>& sources) {
  loop_ = true;
  sources_ = sources;
  if (sources_.isEmpty()) return;
  if (!player_) {
    player_ = new QMediaPlayer(this);
    if (!player_->isAvailable()) {
      // No backend: the still picture stays.
      index_ = 0;
      return;
    }
    sink_ = new QVideoSink(this);
    player_->setVideoSink(sink_);
    if (!QMediaDevices::audioOutputs().isEmpty()) {
      audio_ = new QAudioOutput(this);
      player_->setAudioOutput(audio_);
    }
    connect(sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
      const QImage image = frame.toImage();
      // An unconvertible frame is dropped and the picture before it stays.
      if (image.isNull()) return;
      const bool firstFrame = frame_.isNull();
      frame_ = image;
      // The first frame can change aspectRatio from 16:9, so the layout has to ask for the height
      // again.
      if (firstFrame) updateGeometry();
      update();
    });
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
      if (status == QMediaPlayer::EndOfMedia) advance();
    });
  }
  playIndex(0);
}

void PromoVideoView::advance() {
  if (sources_.isEmpty() || !loop_) return;
  // Wraps around: with three sources, index 2 gives (2 + 1) % 3 = 0. A single source starts itself
  // again.
  playIndex((index_ + 1) % sources_.size());
}

void PromoVideoView::playIndex(int index) {
  index_ = index;
  emit sourceStarted(index);
  if (!player_ || !player_->isAvailable()) return;
  player_->setSource(sources_[index]);
  player_->play();
}

void PromoVideoView::stop() {
  if (player_) player_->stop();
}

void PromoVideoView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), radius_, radius_);
  p.setClipPath(clip);
  p.fillRect(rect(), background_);
  const QImage& image = frame_.isNull() ? still_ : frame_;
  if (image.isNull()) return;
  QSizeF size = image.size();
  // Cover fills both sides and lets the clip cut the excess: 1600 x 900 in a 640 x 640 view
  // becomes about 1138 x 640, starting near x = -249.
  size.scale(QSizeF(this->size()), fit_ == Fit::cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
  const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
  p.drawImage(target, image);
}

}  // namespace zv

#include "moc_promo_video_view.cpp"
