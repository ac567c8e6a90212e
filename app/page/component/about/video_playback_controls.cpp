/*
 * Builds a row with a play button, a seek bar and a time label, and keeps it in step with a media
 * player. User actions go straight to the player; its change signals come back through sync(),
 * which reads the whole state anew. The player is held weakly and may be missing, in which case
 * the row is disabled and shows zeros. While the user drags the handle, seeking_ keeps playback
 * from moving it.
 */
#include "page/component/about/video_playback_controls.h"

#include "constants/theme.h"
#include "page/component/common/box_layouts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QSlider>
#include <QStyle>
#include <QToolButton>

namespace zv {

namespace {
// Cuts to whole seconds and counts negative times as 0: 65999 ms gives "1:05". There is no hours
// part, so one hour reads "60:00".
QString clock(qint64 ms) {
  const qint64 s = qMax<qint64>(0, ms) / 1000;
  return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}
}  // namespace

VideoPlaybackControls::VideoPlaybackControls(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("VideoPlaybackControls"));
  auto* row = rowLayout(this, {8, 4, 8, 4}, 8);
  play_ = new QToolButton(this);
  play_->setObjectName(QStringLiteral("videoPlayPause"));
  play_->setAutoRaise(true);
  play_->setCursor(Qt::PointingHandCursor);
  play_->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  seek_ = new QSlider(Qt::Horizontal, this);
  seek_->setObjectName(QStringLiteral("videoSeek"));
  seek_->setStyleSheet(QStringLiteral(
      "QSlider::groove:horizontal{height:4px;background:rgba(255,255,255,0.2);border-radius:2px;}"
      "QSlider::sub-page:horizontal{background:#00E64B;border-radius:2px;}"
      "QSlider::handle:horizontal{width:10px;margin:-3px 0;border-radius:5px;background:white;}"));
  time_ = new QLabel(timeText(0, 0), this);
  time_->setFont(theme::font(11));
  time_->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.7);background:transparent;"));
  row->addWidget(play_);
  row->addWidget(seek_, 1);
  row->addWidget(time_);
  connect(play_, &QToolButton::clicked, this, [this] {
    if (!player_) return;
    if (player_->playbackState() == QMediaPlayer::PlayingState) {
      player_->pause();
    } else {
      // At the end, play starts from the beginning again.
      if (player_->mediaStatus() == QMediaPlayer::EndOfMedia) player_->setPosition(0);
      player_->play();
    }
  });
  connect(seek_, &QSlider::sliderPressed, this, [this] { seeking_ = true; });
  connect(seek_, &QSlider::sliderReleased, this, [this] {
    // Cleared before the jump, so that the position change it causes can move the handle again.
    seeking_ = false;
    if (player_) player_->setPosition(seek_->value());
  });
  // Starts in the disabled state. It comes last because sync() uses the button, the slider and the
  // label.
  setPlayer(nullptr);
}

QString VideoPlaybackControls::timeText(qint64 positionMs, qint64 durationMs) {
  return clock(positionMs) + QStringLiteral(" / ") + clock(durationMs);
}

void VideoPlaybackControls::setPlayer(QMediaPlayer* player) {
  // Stops the earlier player from driving this row, and keeps the connections from doubling when
  // the same player is set again.
  if (player_) player_->disconnect(this);
  // A player without a working backend is treated like no player.
  player_ = player && player->isAvailable() ? player : nullptr;
  setEnabled(player_ != nullptr);
  if (player_) {
    connect(player_, &QMediaPlayer::playbackStateChanged, this, &VideoPlaybackControls::sync);
    connect(player_, &QMediaPlayer::positionChanged, this, &VideoPlaybackControls::sync);
    connect(player_, &QMediaPlayer::durationChanged, this, &VideoPlaybackControls::sync);
  }
  sync();
}

void VideoPlaybackControls::sync() {
  const bool playing = player_ && player_->playbackState() == QMediaPlayer::PlayingState;
  play_->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
  play_->setToolTip(playing ? QStringLiteral("暂停") : QStringLiteral("播放"));
  const qint64 duration = player_ ? player_->duration() : 0;
  const qint64 position = player_ ? player_->position() : 0;
  // The range is set before the value, because a slider clamps its value to the current range:
  // with the old maximum of 0, a position of 5000 would end up at 0. The slider takes int, so
  // milliseconds are capped at INT_MAX, about 24.8 days.
  seek_->setRange(0, int(qMin<qint64>(duration, INT_MAX)));
  if (!seeking_) seek_->setValue(int(qMin<qint64>(position, INT_MAX)));
  // Also updated during a drag, so the label keeps showing the playback position and not the
  // handle's.
  time_->setText(timeText(position, duration));
}

}  // namespace zv

#include "moc_video_playback_controls.cpp"
