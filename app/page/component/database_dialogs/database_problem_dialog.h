// Building blocks shared by the database problem dialogs: the card, the
// heading, the note boxes, the action row and the corner close button that
// ends the program.
#pragma once

#include <QColor>
#include <QFrame>
#include <QString>

#include <QFuture>
#include <QVariant>

#include <functional>
#include <optional>

class QPushButton;
class QVBoxLayout;
class QHBoxLayout;

namespace zv {

class DialogRoute;

// A modal card at most 560 wide with a scrollable column of content and a
// row of actions under it.
class DatabaseDialogCard : public QFrame {
  Q_OBJECT
 public:
  // `closeButton`: a 40 by 40 × over the top-right corner that runs
  // `onClose` (ending the program).
  DatabaseDialogCard(const QString& title, bool closeButton, std::function<void()> onClose = {});

  void addHeading(const QString& text);
  void addText(const QString& text, int pointSize = 14, bool bold = false);
  // A rounded box in `fill` with an optional bold first line.
  void addBox(const QString& title, const QString& text, const QColor& fill, const QColor& border);
  void addWidget(QWidget* widget);
  // Adds an action to the row, left to right.
  QPushButton* addAction(const QString& text, bool primary, std::function<void()> onClick,
                         const QColor& textColor = QColor());

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QVBoxLayout* content_;
  QHBoxLayout* actions_;
  QPushButton* close_ = nullptr;
};

// Shows `card` as a modal dialog route that a click outside cannot close.
QFuture<std::optional<QVariant>> showDatabaseDialog(QWidget* context,
                                                    const std::function<DatabaseDialogCard*(DialogRoute*)>& build);

// Ends the program at once with exit code 0 (the dialogs' close button).
void exitApplicationNow();

}  // namespace zv
