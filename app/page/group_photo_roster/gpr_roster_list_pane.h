// The right pane of the roster page: the person photos as tiles in three
// columns in seat order, a filter (all or unmatched), a name search and
// the no-hits text.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QStackedWidget;

namespace zv {

class GprProjectDetailController;

class GprRosterListPane : public QWidget {
  Q_OBJECT
 public:
  explicit GprRosterListPane(GprProjectDetailController* controller, QWidget* parent = nullptr);

  int filter() const { return filter_; }
  QString nameQuery() const { return query_; }
  void setFilter(int filter);
  void setNameQuery(const QString& query);
  // The person photo ids of the tiles, in their order.
  QList<qint64> shownIds() const { return shown_ids_; }
  QString filterLabel() const;

 private:
  void rebuild();

  QPointer<GprProjectDetailController> controller_;
  int filter_ = 0;
  QString query_;
  QList<qint64> shown_ids_;
  QComboBox* filter_box_;
  QLineEdit* search_;
  QStackedWidget* body_;
  QLabel* no_hits_;
  QLabel* empty_;
  QWidget* grid_host_;
  QGridLayout* grid_;
};

}  // namespace zv
