// The hover preview of a photo tile: once the pointer has rested on the tile
// for a while, a white card with the photo (its aspect ratio kept, the
// shorter side 300) floats beside the pointer with a soft shadow; leaving or
// pressing the tile hides it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QTimer>

#include <functional>
#include <optional>

class QWidget;

namespace zv {

class PhotoHoverPreview : public QObject {
  Q_OBJECT
 public:
  static constexpr int kDelayMs = 500;
  // [content] builds the picture at the size it is given, when the card opens;
  // null when there is nothing to show (the photo cannot be read), and no
  // card opens.
  PhotoHoverPreview(QWidget* tile, QSize size, std::function<QWidget*(QSize)> content);
  ~PhotoHoverPreview() override;

  // The card while it is shown, else null.
  QWidget* card() const { return card_; }
  const QTimer& timer() const { return timer_; }
  // Opens the card at once (what the timer does when it runs out).
  void show();
  void hide();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* tile_;
  QSize size_;
  std::function<QWidget*(QSize)> content_;
  QTimer timer_;
  QPointer<QWidget> card_;
};

// The preview's size: the photo's aspect ratio kept with the shorter side
// 300 (300 by 300 when a size is missing or not positive).
QSize fcHoverPreviewSize(std::optional<int> width, std::optional<int> height);

// A photo fitted (contain) into [size], decoded at most 1200 wide.
QWidget* fcPlainPhotoPreview(const QString& path, QSize size);

}  // namespace zv
