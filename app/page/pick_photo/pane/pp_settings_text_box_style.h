// The one text box look of the pick settings forms: a one-line box on a
// faint panel with the placeholder at 30 % white, an optional prefix and
// suffix that always show, and a bottom line only while it has the focus.
#pragma once

#include <QFrame>
#include <QString>

#include <functional>
#include <optional>

#include "page/component/screen_util/input_formatters.h"

class QLabel;
class QLineEdit;

namespace zv {

struct PpTextBoxOptions {
  bool autofocus = false;
  std::optional<NonNegativeDecimalTextInputFormatter> decimal;
  std::optional<NonNegativeIntTextInputFormatter> integer;
  int maxLength = 0;  // 0: no limit
  QString prefix;
  QString suffix;
  int height = 36;
  std::function<void(const QString&)> onChanged;  // user edits only
  std::function<void()> onEditingComplete;
  std::function<void()> onSubmitted;
};

class PpSettingsTextBox : public QFrame {
  Q_OBJECT
 public:
  PpSettingsTextBox(const QString& text, const QString& placeholder, const PpTextBoxOptions& options,
                    QWidget* parent = nullptr);
  QLineEdit* edit() const { return edit_; }
  QString text() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void restyle(bool focused);
  QLineEdit* edit_;
};

namespace PpSettingsTextBoxStyle {
PpSettingsTextBox* textBox(QWidget* parent, const QString& text, const QString& placeholder,
                           const PpTextBoxOptions& options = {});
}  // namespace PpSettingsTextBoxStyle

}  // namespace zv
