// The right pane of the roster page: the person photos as tiles in three
// columns in seat order, a filter (all or unmatched), a name search (a
// dialog, then a chip of the keyword) and the no-hits text.
#pragma once

#include <QFuture>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "page/group_photo_roster/gpr_roster_actions.h"

class QGridLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;

namespace zv {

class AppFlyoutController;
class GprEmptyIdImportGuide;
class GprRosterFilterButton;
class GprProjectDetailController;
class GprRosterSearchControl;

class GprRosterListPane : public QWidget {
  Q_OBJECT
 public:
  GprRosterListPane(GprProjectDetailController* controller, GprRosterPickers pickers, QWidget* parent = nullptr);

  QPushButton* importButton() const { return import_; }
  QPushButton* clearButton() const { return clear_; }
  QPushButton* emptyImportButton() const { return empty_import_; }
  GprEmptyIdImportGuide* guide() const { return guide_; }

  int filter() const { return filter_; }
  QString nameQuery() const { return query_; }
  void setFilter(int filter);
  void setNameQuery(const QString& query);
  // The person photo ids of the tiles, in their order.
  QList<qint64> shownIds() const { return shown_ids_; }
  QString filterLabel() const;
  GprRosterSearchControl* searchControl() const { return search_; }
  GprRosterFilterButton* filterButton() const { return filter_button_; }
  // The filter's menu under its button; null while the roster is busy or
  // the button is not laid out.
  QMenu* openFilterMenu();
  // "按名字搜索"; nothing while the roster is busy. Completes once the
  // dialog closed and its answer applied.
  QFuture<void> openNameSearch();

 private:
  void rebuild();

  QPointer<GprProjectDetailController> controller_;
  int filter_ = 0;
  QString query_;
  QList<qint64> shown_ids_;
  GprRosterFilterButton* filter_button_;
  AppFlyoutController* filter_flyout_;
  GprRosterSearchControl* search_;
  QStackedWidget* body_;
  QLabel* no_hits_;
  QWidget* empty_;
  GprRosterPickers pickers_;
  QPushButton* import_;
  QPushButton* clear_;
  QPushButton* empty_import_;
  GprEmptyIdImportGuide* guide_;
  QWidget* grid_host_;
  QGridLayout* grid_;
};

}  // namespace zv
