// An image from a file or from bytes that fades in over a transparent
// placeholder, optionally decoded at a reduced size; a file is read and
// decoded on a worker. The decoded image is kept
// across updates and replaced only when the source or decode size changes.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <optional>

namespace zv {

struct FadeInImageConfig {
  std::optional<QString> file;
  std::optional<QByteArray> bytes;  // wins over file
  std::optional<int> cacheWidth;
  std::optional<int> cacheHeight;
  Qt::AspectRatioMode fit = Qt::KeepAspectRatio;
  std::function<QWidget*()> errorBuilder;
};

class FadeInImageWidget : public QWidget {
  Q_OBJECT
 public:
  explicit FadeInImageWidget(const FadeInImageConfig& config, QWidget* parent = nullptr);
  void setConfig(const FadeInImageConfig& config);

  // Whether an update from [previous] to [next] needs a new decode: decode
  // size changed, a different byte buffer object, or a different file path.
  static bool needsProviderRebuild(const FadeInImageConfig& previous, const FadeInImageConfig& next);

  const QImage& image() const { return image_; }
  bool failed() const { return failed_; }
  // A file's decode is under way.
  bool loading() const;
  int decodeCount() const { return decodes_; }
  double opacity() const { return opacity_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void load();
  void showDecoded(const QImage& image);
  FadeInImageConfig config_;
  quint64 request_ = 0;
  QImage image_;
  bool failed_ = false;
  int decodes_ = 0;
  double opacity_ = 0;
  QVariantAnimation fade_;
  QWidget* error_ = nullptr;
};

}  // namespace zv
