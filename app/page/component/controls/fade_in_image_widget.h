// An image from a file or from bytes that fades in over a transparent
// placeholder, decoded on a worker at the size asked for or else at the
// widget's own size in device pixels. The decoded image is kept
// across updates and replaced only when the source or decode size changes.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QVariantAnimation>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace zv {

struct FadeInImageConfig {
  std::optional<QString> file;
  std::optional<QByteArray> bytes;  // wins over file
  std::optional<int> cacheWidth;
  std::optional<int> cacheHeight;
  Qt::AspectRatioMode fit = Qt::KeepAspectRatio;
  // A file cut short fails as a damaged one: the lenient reader would fill
  // its missing rows with grey. Costs a look at the file's end.
  bool refuseCutFile = false;
  // The stand-in of a picture that failed, given why a file failed in the
  // user's words ("图片已损坏或格式不受支持", "文件不存在"; empty for bytes).
  std::function<QWidget*(const QString& why)> errorBuilder;
};

class FadeInImageWidget : public QWidget {
  Q_OBJECT
 public:
  explicit FadeInImageWidget(const FadeInImageConfig& config, QWidget* parent = nullptr);
  ~FadeInImageWidget() override;
  void setConfig(const FadeInImageConfig& config);

  // Whether an update from [previous] to [next] needs a new decode: decode
  // size changed, a different byte buffer object, or a different file path.
  static bool needsProviderRebuild(const FadeInImageConfig& previous, const FadeInImageConfig& next);

  const QImage& image() const { return image_; }
  bool failed() const { return failed_; }
  // Why the file failed, as given to the error builder.
  const QString& failure() const { return failure_; }
  // A decode is under way.
  bool loading() const;
  int decodeCount() const { return decodes_; }
  // Decodes whose result came back, whether shown or dropped as stale.
  int settledCount() const { return settled_; }
  double opacity() const { return opacity_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void load();
  void showDecoded(const QImage& image, const QString& failure);
  FadeInImageConfig config_;
  quint64 request_ = 0;
  // The newest request, read by workers to skip a decode nobody waits for.
  std::shared_ptr<std::atomic<quint64>> latest_ = std::make_shared<std::atomic<quint64>>(0);
  int settled_ = 0;
  QImage image_;
  // image_ at the size last painted: a grid of large decodes repaints
  // without scaling each one again.
  QImage shown_;
  bool failed_ = false;
  QString failure_;
  int decodes_ = 0;
  double opacity_ = 0;
  QVariantAnimation fade_;
  QWidget* error_ = nullptr;
};

}  // namespace zv
