// "复制到人物": ticks one or more other persons; the selected photos are
// copied to them (the current person's faces on them).
#pragma once

#include "data/face_cluster/fc_records.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace zv::fc {

class FcClusteredController;

class CopyToPersonsDialog : public QWidget {
  Q_OBJECT
 public:
  // [onCopy] gets the ticked ids in ticking order after [close].
  CopyToPersonsDialog(QList<ClusterModel> targets, std::function<void(QList<qint64>)> onCopy,
                      std::function<void()> close, QWidget* parent = nullptr);

  const QList<qint64>& ticked() const { return ticked_; }
  void toggle(qint64 id);
  void tickAll();
  void clearTicks();
  QLabel* countLabel() const { return count_; }
  QPushButton* copyButton() const { return copy_; }
  // The list's height for [targets] rows.
  static int listHeightFor(int targets);

 private:
  void redraw();

  QList<ClusterModel> targets_;
  std::function<void(QList<qint64>)> on_copy_;
  std::function<void()> close_;
  QList<qint64> ticked_;
  QLabel* count_;
  QPushButton* copy_;
  QList<std::pair<qint64, QWidget*>> rows_;
};

// The confirmed persons other than the current one, in list order; with
// none an info bar says so and no dialog opens.
void showCopyToPersonsDialog(QWidget* context, FcClusteredController* controller);

}  // namespace zv::fc
