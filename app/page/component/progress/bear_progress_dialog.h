// The small modal card of long tasks: ring and running bear, an optional
// message and centred buttons.
#pragma once

#include <QFrame>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zv {

class BearProgressIndicator;

class BearProgressDialog : public QFrame {
  Q_OBJECT
 public:
  struct Config {
    std::optional<double> progress;  // fraction 0..1; none turns endlessly
    QString message;                 // hidden when empty
    bool showIndicator = true;
    double maxWidth = 220;  // 360 in one use
  };

  // [actions] are placed in the action row (ownership passes to the dialog).
  explicit BearProgressDialog(const Config& config, QList<QWidget*> actions = {}, QWidget* parent = nullptr);

  void setProgress(std::optional<double> progress);
  void setMessage(const QString& message);
  void setActions(QList<QWidget*> actions);

  BearProgressIndicator* indicator() const { return indicator_; }
  QLabel* messageLabel() const { return message_; }
  QWidget* actionRow() const { return actionRow_; }

  // A 200 x 40 standard button centred in a full-width box.
  static QWidget* cancelButton(std::function<void()> action);
  static QWidget* disabledCancelButton();
  static QWidget* dismissButton(std::function<void()> action, const QString& label = QStringLiteral("好的"));

 private:
  static QWidget* centeredAction(QPushButton* button);

  BearProgressIndicator* indicator_ = nullptr;
  QLabel* message_;
  QWidget* actionRow_;
  QVBoxLayout* actionLayout_;
};

}  // namespace zv
