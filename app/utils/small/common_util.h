#pragma once

#include <QString>

#include <optional>

namespace zv {

// Size and file-name helpers shared by the screens.
class CommonUtil {
 public:
  // `url` with the image service's thumbnail query for `width` logical
  // pixels at `pixelRatio` (screens pass shellPixelRatio()), never wider than
  // the width named in the URL.
  static QString scaleImage(const QString& url, double width, double pixelRatio);
  // "<w>x<h>" named in the URL, or "720x720".
  static QString getSizeStr(const QString& url);
  // Display height for a width of 440; nullopt when the size text is not two
  // integers joined by "x".
  static std::optional<double> getPhotoHeight(const QString& url);
  // "12.35MB" from 0.9 MB up, else "900KB".
  static QString getFileSize(qint64 bytes);
  // jpg, jpeg or png in any case, and not a dot file.
  static bool isValidJpgFile(const QString& name);
};

}  // namespace zv
