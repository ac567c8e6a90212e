// The large button of the empty roster page that picks the group photo and
// starts its import; dimmed and inert while the roster is busy.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class QAbstractButton;

namespace zv {

class GprProjectDetailController;

class GprPickGroupPhotoButton : public QWidget {
  Q_OBJECT
 public:
  // [pickFile] asks for one image file (empty when none); the default is
  // the system picker for jpg, jpeg and png.
  explicit GprPickGroupPhotoButton(GprProjectDetailController* controller,
                                   std::function<QString(QWidget*)> pickFile = {}, QWidget* parent = nullptr);

  QAbstractButton* button() const { return button_; }
  // Picks a photo and imports it, unless the roster is busy.
  void pickOne();

 private:
  void follow();

  QPointer<GprProjectDetailController> controller_;
  std::function<QString(QWidget*)> pick_file_;
  QAbstractButton* button_;
};

}  // namespace zv
