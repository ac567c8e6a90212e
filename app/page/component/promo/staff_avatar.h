// The round avatar of a sub-account: a placeholder avatar shows the
// nickname's initial on white; any other avatar shows the image from the
// shared image cache, fetched for twice the avatar's size.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace zv {

class CustomCachedNetworkImage;

// The initial: the capitalised nickname's first character when it is above
// code 255 or the nickname is one unit long, else its first two characters.
QString cutStringByType(const QString& nickname);

class StaffAvatar : public QWidget {
  Q_OBJECT
 public:
  StaffAvatar(const QString& avatarUrl, const QString& nickname, double size = 24, QWidget* parent = nullptr);
  bool isPlaceholder() const { return placeholder_; }
  QString initial() const { return initial_; }
  // The round image of a non-placeholder avatar; null for a placeholder.
  CustomCachedNetworkImage* imageView() const { return image_; }
  // Shows [image] in place of the fetched one (tests); ignored for a placeholder.
  void setImage(const QImage& image);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool placeholder_;
  QString initial_;
  CustomCachedNetworkImage* image_ = nullptr;
};

}  // namespace zv
