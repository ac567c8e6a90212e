// The look of the cloud AI screens' inputs: single-line fields, the prompt
// box and the two full-width buttons.
#pragma once

#include <QString>
#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace zv {

class AiImageFormStyle {
 public:
  // 40 high, transparent, placeholder white at 18 %; `masked` hides the
  // typed characters as "•".
  static QLineEdit* inputBox(const QString& text, const QString& placeholder, bool masked = false,
                             std::function<void(const QString&)> onChanged = {}, QWidget* parent = nullptr);
  // 6 to 8 lines, placeholder "描述选区内要生成的内容…".
  static QPlainTextEdit* promptBox(bool enabled, std::function<void(const QString&)> onChanged = {},
                                   QWidget* parent = nullptr);
  // Full width, 40 high: "取消重绘", and a filled one in the accent colour.
  static QPushButton* button(std::function<void()> onPressed, QWidget* parent = nullptr);
  static QPushButton* filledButton(const QString& text, std::function<void()> onPressed, QWidget* parent = nullptr);
};

}  // namespace zv
