/*
 * Picks the carousel's sources and still picture, and decides once, in the constructor, whether
 * the videos play. Fit and still go to the base view before the checks, so both early returns
 * leave a picture to paint. Playback starts after the files are found and a backend reports itself
 * available.
 */
#include "page/component/promo/promo_video_carousel.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>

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

// The installed picture when there is one, else our own drawing, so the
// backgrounds are never empty.
QImage promoStillPicture() {
  QImage installed(besideProgram(QStringLiteral("assets/images/login_bg.jpg")));
  if (!installed.isNull()) return installed;
  // Rendered once and kept for later calls, while the installed picture is read again on each
  // call.
  static const QImage drawn = [] {
    QSvgRenderer drawing(QStringLiteral(":/assets/images/login_bg.svg"));
    if (!drawing.isValid()) return QImage();
    QImage picture(drawing.defaultSize(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so it is filled before the drawing goes over it.
    picture.fill(Qt::black);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    drawing.render(&painter);
    return picture;
  }();
  return drawn;
}

PromoVideoCarousel::PromoVideoCarousel(QWidget* parent, QList<QUrl> sources) : PromoVideoView(parent) {
  setObjectName(QStringLiteral("promoVideoCarousel"));
  setFit(Fit::cover);
  setStill(promoStillPicture());
  bool filesThere = !sources.isEmpty();
  // One missing local file turns playback off for the whole list; a URL that is not local passes
  // unchecked.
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

#include "moc_promo_video_carousel.cpp"
