#include "page/component/common/promo_video_carousel.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace zv {

namespace {
QString besideProgram(const QString& relative) {
  return QDir(QCoreApplication::applicationDirPath()).filePath(relative);
}
}  // namespace

QList<QUrl> promoCarouselSources() {
  QList<QUrl> sources;
  for (int i = 1; i <= 3; ++i) {
    sources << QUrl::fromLocalFile(besideProgram(QStringLiteral("assets/videos/carousel-%1.mp4").arg(i)));
  }
  return sources;
}

QImage promoStillPicture() { return QImage(besideProgram(QStringLiteral("assets/images/login_bg.jpg"))); }

PromoVideoCarousel::PromoVideoCarousel(QWidget* parent, QList<QUrl> sources) : PromoVideoView(parent) {
  setObjectName(QStringLiteral("promoVideoCarousel"));
  setFit(Fit::cover);
  setStill(promoStillPicture());
  bool filesThere = !sources.isEmpty();
  for (const QUrl& url : sources) filesThere = filesThere && (!url.isLocalFile() || QFileInfo::exists(url.toLocalFile()));
  if (!filesThere) {
    qDebug().noquote() << QStringLiteral("宣传视频文件缺失，显示静态图片");
    return;
  }
  if (!videoBackendAvailable()) {
    qDebug().noquote() << QStringLiteral("没有可用的视频播放后端，显示静态图片");
    return;
  }
  playing_ = true;
  playLoop(sources);
}

}  // namespace zv
