// Play or pause, a seek bar and the time, for a media player: the controls
// under a video the user watches on purpose (release videos).
#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QMediaPlayer;
class QSlider;
class QToolButton;

namespace zv {

class VideoPlaybackControls : public QWidget {
  Q_OBJECT
 public:
  explicit VideoPlaybackControls(QWidget* parent = nullptr);

  // Follows [player]; without one (no video backend) the controls are disabled.
  void setPlayer(QMediaPlayer* player);

  QToolButton* playButton() const { return play_; }
  QSlider* seekBar() const { return seek_; }
  QLabel* timeLabel() const { return time_; }

  // "m:ss / m:ss".
  static QString timeText(qint64 positionMs, qint64 durationMs);

 private:
  void sync();

  QPointer<QMediaPlayer> player_;
  QToolButton* play_;
  QSlider* seek_;
  QLabel* time_;
  bool seeking_ = false;
};

}  // namespace zv
