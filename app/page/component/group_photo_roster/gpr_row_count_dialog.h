// The dialog that ends a group-photo import: it shows how many rows were
// found, lets the photographer correct the count and switch the row lines,
// and re-seats the faces on "好的".
#pragma once

#include <QFuture>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

namespace zv {

class GprProjectDetailController;

class GprRowCountDialog : public QWidget {
  Q_OBJECT
 public:
  // [found] rows were seated; the count may go from 1 to [maxRows].
  GprRowCountDialog(int found, int maxRows, int chosen, QWidget* parent = nullptr);

  int chosen() const { return chosen_; }
  bool lines() const;
  QPushButton* minusButton() const { return minus_; }
  QPushButton* plusButton() const { return plus_; }
  QPushButton* okButton() const { return ok_; }
  QCheckBox* linesBox() const { return lines_; }
  QLabel* countLabel() const { return count_; }

 signals:
  void confirmed();

 private:
  void step(int delta);
  void refresh();

  int max_rows_;
  int chosen_;
  QPushButton* minus_;
  QPushButton* plus_;
  QLabel* count_;
  QCheckBox* lines_;
  QPushButton* ok_;
};

// Reloads the controller and, with faces to seat, asks for the row count;
// "好的" re-seats with the chosen count when it differs and sets the row
// lines. Esc changes nothing. Completes when all of it is done.
QFuture<void> runGprRowConnectCheckPrompt(QWidget* context, GprProjectDetailController* controller);

}  // namespace zv
