// The JPEG embedded in a camera RAW file, fading in once read: a faint box
// with a placeholder icon when it cannot be read (or the file is no RAW
// file), a small progress ring while it loads.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace zv {

class FadeInImageWidget;
class ProgressRing;

class PrEmbeddedRawJpegFadeIn : public QWidget {
  Q_OBJECT
 public:
  using Loader = std::function<QFuture<QByteArray>(const QString& rawPath)>;

  PrEmbeddedRawJpegFadeIn(QString path, int decodeWidth, Qt::AspectRatioMode fit, QWidget* parent = nullptr);
  // Loads again when the path or the decode width changed; a result for an
  // earlier path is dropped.
  void setSource(const QString& path, int decodeWidth);

  bool failed() const { return failed_; }
  bool loaded() const { return bytes_.has_value(); }

  // The engine's reading of embedded JPEGs; tests replace it, an empty
  // function restores the engine.
  static void setLoaderForTesting(Loader loader);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void load();
  void layoutChildren();

  QString path_;
  int decode_width_;
  Qt::AspectRatioMode fit_;
  std::optional<QByteArray> bytes_;
  bool failed_ = false;
  quint64 request_ = 0;
  ProgressRing* ring_;
  FadeInImageWidget* image_ = nullptr;
};

}  // namespace zv
