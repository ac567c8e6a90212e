// Pieces the pick settings dialogs share: the 50-high header with its
// title, help mark and close cross, labels, the filled button, the info
// bars, and the small dialog of one text box with two buttons (new preset,
// category, service and tag names).
#pragma once

#include <QColor>
#include <QFuture>
#include <QString>
#include <QStringList>

#include <functional>

#include "page/component/dialog/common_dialog.h"
#include "page/component/feedback/info_bar_text.h"
#include "page/pick_photo/pane/pp_settings_text_box_style.h"

class QLabel;
class QLayout;
class QScrollArea;
class QPushButton;
class QWidget;

namespace zv {

QWidget* ppSettingsHeader(QWidget* parent, const QString& title, const QStringList& tipLines,
                          std::function<void()> onClose, QWidget* extra = nullptr);
QLabel* ppSettingsLabel(const QString& text, QWidget* parent, int pixelSize = 14, int weight = 400,
                        const QString& colour = QStringLiteral("white"));
QPushButton* ppFilledButton(const QString& text, QWidget* parent, int height = 36);
QPushButton* ppGreenTextButton(const QString& text, QWidget* parent);
// Empties a layout that is filled again; the old widgets leave at once.
void ppClearLayout(QLayout* layout);
// The standard dialog frame around [body], without its drop shadow: over
// the black barrier a shadow shows nothing, and it re-blurs the whole
// dialog on every repaint of any box in these large, often edited forms.
CommonDialog* ppSettingsDialogFrame(const CommonDialogConfig& config, QWidget* body);
// A tab's content in a scroll area of its own.
QScrollArea* ppSettingsScroll(QWidget* content, QWidget* parent);
void ppSettingsInfo(QWidget* context, const QString& text, InfoBarSeverity severity);

struct PpTextPrompt {
  QString objectName;  // of the prompt's body
  QString title;
  QString placeholder;
  QString initial;
  QString acceptText = QStringLiteral("确定");
  int maxLength = 0;
  double maxWidth = 368;
  // Called with the text on accept; true closes the prompt.
  std::function<bool(const QString& text)> onAccept;
  // Instead of onAccept, for work that decides later: [close] ends the
  // prompt (nothing once it is gone).
  std::function<void(const QString& text, std::function<void()> close)> onAcceptLater;
};
QFuture<void> ppShowTextPrompt(QWidget* context, PpTextPrompt prompt);

}  // namespace zv
