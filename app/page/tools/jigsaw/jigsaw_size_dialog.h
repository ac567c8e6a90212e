// "尺寸设置": the jigsaw's output width and height typed in two boxes, tied
// by the starting ratio or, for a long strip, by its photos; saving hands
// the size to the controller.
#pragma once

#include <QPointer>
#include <QWidget>

#include "page/tools/jigsaw/jigsaw_preview_math.h"

class QLineEdit;
class QPushButton;

namespace zv {
class DialogRoute;
}

namespace zv::jigsaw {

class JigsawSizeDialogBody : public QWidget {
  Q_OBJECT
 public:
  JigsawSizeDialogBody(JigsawToolController* controller, std::function<void()> close, QWidget* parent = nullptr);
  QLineEdit* widthBox() const { return width_; }
  QLineEdit* heightBox() const { return height_; }
  QPushButton* lockButton() const { return lock_; }
  QPushButton* saveButton() const { return save_; }
  const JigsawSizeForm& form() const { return form_; }

 private:
  void show(const QString& warning, bool error);
  void refresh();
  QPointer<JigsawToolController> c_;
  std::function<void()> close_;
  JigsawSizeForm form_;
  QLineEdit* width_;
  QLineEdit* height_;
  QPushButton* lock_;
  QPushButton* save_;
};

JigsawSizeInputs jigsawSizeInputs(const JigsawToolController& c);
DialogRoute* showJigsawSizeDialog(QWidget* context, JigsawToolController* controller);

}  // namespace zv::jigsaw
