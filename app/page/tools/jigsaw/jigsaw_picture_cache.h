// The pictures the jigsaw dialog paints (photos at the preview's decode
// width, PSD masks and previews, rendered SVG thumbnails), decoded on a
// worker and kept by key while the dialog is open.
#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

namespace zv::jigsaw {

class JigsawPictureCache : public QObject {
  Q_OBJECT
 public:
  explicit JigsawPictureCache(QObject* parent = nullptr) : QObject(parent) {}

  // The picture under [key], or a null image while [decode] runs on a worker
  // (started on the first ask) or when it failed.
  QImage picture(const QString& key, const std::function<QImage()>& decode);
  bool failed(const QString& key) const { return failed_.contains(key); }
  // Every ask so far has been answered.
  bool idle() const { return pending_.isEmpty(); }

  // A photo at most [width] wide, upright; none for a damaged file.
  static std::function<QImage()> photoAtWidth(const QString& path, int width);
  static std::function<QImage()> wholeFile(const QString& path);
  // A PSD slot's mask with its alpha raised by 8 %.
  static std::function<QImage()> boostedMask(const QString& path);

 signals:
  void arrived();

 private:
  QHash<QString, QImage> images_;
  QSet<QString> pending_;
  QSet<QString> failed_;
  QStringList order_;  // oldest first
};

}  // namespace zv::jigsaw
