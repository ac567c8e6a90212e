// "选择人物": picks the confirmed persons of a project that take part in an
// export. Opened with the current choice (empty: nothing chosen yet, which
// selects every person once loaded); returns the chosen ids in the order
// they were chosen, or none when cancelled.
#pragma once

#include "data/face_cluster/fc_records.h"

#include <QFuture>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace zv {

class PersonSelectorDialog : public QWidget {
  Q_OBJECT
 public:
  // [loadPersons] gives the persons in the order to show; [close] pops the
  // route with the chosen ids or none.
  PersonSelectorDialog(std::function<QFuture<QList<fc::ClusterModel>>()> loadPersons, QList<qint64> initialSelectedIds,
                       std::function<void(std::optional<QList<qint64>>)> close, QWidget* parent = nullptr);

  bool isLoading() const { return loading_; }
  const QList<fc::ClusterModel>& persons() const { return persons_; }
  const QList<qint64>& selectedIds() const { return selected_; }
  bool isAllSelected() const;
  void toggleSelection(qint64 id);
  void toggleSelectAll();
  QLabel* countLabel() const { return count_; }
  QWidget* selectAllToggle() const { return select_all_; }
  QPushButton* confirmButton() const { return confirm_; }
  QWidget* cell(qint64 id) const;

 private:
  void redraw();
  void confirm();

  std::function<void(std::optional<QList<qint64>>)> close_;
  QList<fc::ClusterModel> persons_;
  // Insertion-ordered: the order of choosing is the order returned.
  QList<qint64> selected_;
  bool loading_ = true;
  QLabel* count_;
  QWidget* select_all_;
  QStackedWidget* body_;
  QGridLayout* grid_;
  QPushButton* confirm_;
};

QFuture<std::optional<QList<qint64>>> showPersonSelectorDialog(
    QWidget* context, QList<qint64> initialSelectedIds,
    std::function<QFuture<QList<fc::ClusterModel>>()> loadPersons);

}  // namespace zv
