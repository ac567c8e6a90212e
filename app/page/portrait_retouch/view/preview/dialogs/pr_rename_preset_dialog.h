// "重命名预设": asks for a preset's new name, prefilled with the current
// one. Closes itself once the opener's `onRename` accepts the name.
#pragma once

#include <QFuture>
#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;
class QPushButton;

namespace zv {

class DialogRoute;

class PrRenamePresetDialog : public QWidget {
  Q_OBJECT
 public:
  // `onRename` answers true when the name was taken.
  PrRenamePresetDialog(const QString& currentName, std::function<QFuture<bool>(const QString& name)> onRename,
                       std::function<void()> close, QWidget* parent = nullptr);

  // Trims the name; an empty one does nothing. Otherwise awaits `onRename`
  // and closes on true while still shown.
  void confirm();

  QLineEdit* field() const { return field_; }
  QPushButton* confirmButton() const { return confirm_; }
  QPushButton* cancelButton() const { return cancel_; }

 private:
  std::function<QFuture<bool>(const QString&)> on_rename_;
  std::function<void()> close_;
  QLineEdit* field_;
  QPushButton* confirm_;
  QPushButton* cancel_;
};

DialogRoute* showPrRenamePresetDialog(QWidget* context, const QString& currentName,
                                      std::function<QFuture<bool>(const QString& name)> onRename);

}  // namespace zv
