// The click-to-edit name under a person photo of the roster list: a tap
// turns it into a text box; Enter or leaving the box submits it.
#pragma once

#include <QFuture>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace zv {

class EditableGprIdNameWidget : public QWidget {
  Q_OBJECT
 public:
  // [onSubmit] gets the id and the trimmed name, or none for a blank entry.
  using Submit = std::function<QFuture<void>(qint64 id, std::optional<QString> name)>;
  EditableGprIdNameWidget(qint64 id, const QString& name, Submit onSubmit, QWidget* parent = nullptr);

  // New inputs from the creator; ignored while the name is being edited.
  void setInputs(qint64 id, const QString& name);

  bool isEditing() const { return editing_; }
  QString text() const;
  QLineEdit* editor() const { return editor_; }
  QLabel* label() const { return label_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void startEditing();
  void submitEdit();
  void showMode();

  qint64 id_;
  QString name_;
  Submit on_submit_;
  bool editing_ = false;
  QLabel* label_;
  QLineEdit* editor_;
};

}  // namespace zv
