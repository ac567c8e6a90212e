// "保存预设": asks for the name of a new preset. The opener's `onSave`
// checks and stores it and closes the dialog on success.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;
class QPushButton;

namespace zv {

class DialogRoute;

class PrSavePresetDialog : public QWidget {
  Q_OBJECT
 public:
  PrSavePresetDialog(std::function<void(const QString& name)> onSave, std::function<void()> close,
                     QWidget* parent = nullptr);

  // Trims the name; warns "请输入预设名称" when empty, else calls `onSave`
  // without closing.
  void submit();

  QLineEdit* field() const { return field_; }
  QPushButton* confirmButton() const { return confirm_; }
  QPushButton* cancelButton() const { return cancel_; }

 private:
  std::function<void(const QString&)> on_save_;
  std::function<void()> close_;
  QLineEdit* field_;
  QPushButton* confirm_;
  QPushButton* cancel_;
};

// Opens it modally over `context`'s window; the route closes it.
DialogRoute* showPrSavePresetDialog(QWidget* context, std::function<void(const QString& name)> onSave);

}  // namespace zv
