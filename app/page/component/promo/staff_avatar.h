// The round avatar of a sub-account: a placeholder avatar shows the
// nickname's initial on white; any other avatar shows the given image.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace zv {

// The initial: the capitalised nickname's first character when it is above
// code 255 or the nickname is one unit long, else its first two characters.
QString cutStringByType(const QString& nickname);

class StaffAvatar : public QWidget {
  Q_OBJECT
 public:
  StaffAvatar(const QString& avatarUrl, const QString& nickname, double size = 24, QWidget* parent = nullptr);
  bool isPlaceholder() const { return placeholder_; }
  QString initial() const { return initial_; }
  // The avatar image once the caller's image loader has it (left empty on failure).
  void setImage(const QImage& image);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool placeholder_;
  QString initial_;
  QImage image_;
};

}  // namespace zv
