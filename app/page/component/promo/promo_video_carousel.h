// The looping playlist of the three promotional videos of the remote-pick
// promotion. Plays from creation to removal; without a video backend, or
// without the video files, it shows the still picture instead.
#pragma once

#include "page/component/promo/promo_video_view.h"

#include <QList>
#include <QUrl>

namespace zv {

// `assets/videos/carousel-1.mp4` .. `-3.mp4` beside the program.
QList<QUrl> promoCarouselSources();
// `assets/images/login_bg.jpg` beside the program (null when missing).
QImage promoStillPicture();

class PromoVideoCarousel : public PromoVideoView {
  Q_OBJECT
 public:
  explicit PromoVideoCarousel(QWidget* parent = nullptr, QList<QUrl> sources = promoCarouselSources());
  // Whether the videos play (a backend exists and the files are there).
  bool isPlaying() const { return playing_; }

 private:
  bool playing_ = false;
};

}  // namespace zv
