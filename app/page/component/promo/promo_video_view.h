// A video surface on QtMultimedia: a media player drawing into a video sink,
// painted with rounded corners over a dark fill. Without a usable video
// backend it shows its still picture (or stays dark without one).
#pragma once

#include <QImage>
#include <QList>
#include <QUrl>
#include <QWidget>

class QAudioOutput;
class QMediaPlayer;
class QVideoSink;

namespace zv {

class PromoVideoView : public QWidget {
  Q_OBJECT
 public:
  enum class Fit { cover, contain };

  explicit PromoVideoView(QWidget* parent = nullptr);
  ~PromoVideoView() override;

  void setFit(Fit fit) { fit_ = fit; }
  void setCornerRadius(double radius) { radius_ = radius; }
  void setBackground(const QColor& color) { background_ = color; }
  // Shown while no frame has arrived and whenever playback is impossible.
  void setStill(const QImage& still);

  // Plays the sources in order and starts again after the last one.
  void playLoop(const QList<QUrl>& sources);
  // Plays [source] once and stays on its last frame at the end.
  void playOnce(const QUrl& source);
  bool loops() const { return loop_; }
  void stop();

  // Whether this process can play video at all (a backend is installed).
  static bool videoBackendAvailable();
  bool hasFrame() const { return !frame_.isNull(); }
  int currentIndex() const { return index_; }
  QMediaPlayer* player() const { return player_; }
  // Width / height of the video once known, else 16:9.
  double aspectRatio() const;
  // Moves on as the end of a source does (also used by tests).
  void advance();

  QSize sizeHint() const override { return {640, 360}; }
  int heightForWidth(int width) const override;
  bool hasHeightForWidth() const override { return true; }

 signals:
  void sourceStarted(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void playIndex(int index);

  Fit fit_ = Fit::cover;
  double radius_ = 8;
  QColor background_{0x18, 0x18, 0x1A};
  QImage still_;
  QImage frame_;
  QList<QUrl> sources_;
  bool loop_ = true;
  int index_ = -1;
  QMediaPlayer* player_ = nullptr;
  QVideoSink* sink_ = nullptr;
  QAudioOutput* audio_ = nullptr;
};

}  // namespace zv
