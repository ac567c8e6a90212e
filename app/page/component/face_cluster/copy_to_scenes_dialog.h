// "复制到场景": the scenes the selected photos can be copied to, each with a
// check box; "复制" hands the ticked scene ids over in the order they were
// ticked, after the dialog has closed.
#pragma once

#include "data/face_cluster/fc_records.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace zv {

class CopyToScenesBody : public QWidget {
  Q_OBJECT
 public:
  CopyToScenesBody(const QList<fc::FcSceneClusterRow>& targets, QWidget* parent = nullptr);

  // The ticked ids in the order they were ticked.
  const QList<qint64>& chosen() const { return chosen_; }
  void toggle(qint64 id);
  void chooseAll();
  void chooseNone();
  QPushButton* copyButton() const { return copy_; }
  QPushButton* cancelButton() const { return cancel_; }
  QLabel* countLabel() const { return count_; }
  // clamp(50 x targets + 64, 200, 380).
  static int listHeight(int targets);

 signals:
  void chosenChanged();

 private:
  void refresh();

  QList<fc::FcSceneClusterRow> targets_;
  QList<qint64> chosen_;
  QLabel* count_;
  QPushButton* copy_;
  QPushButton* cancel_;
  QWidget* list_;
};

// Opens the dialog over [context]'s window; [onCopy] runs with the chosen
// ids after it closed.
void showCopyToScenesDialog(QWidget* context, const QList<fc::FcSceneClusterRow>& targets,
                            std::function<void(QList<qint64>)> onCopy);

}  // namespace zv
