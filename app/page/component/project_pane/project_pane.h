// The project pane of a tool in the navigation rail: a header, then the
// project list as a grid of cards with the create card first, a progress
// ring while the list loads and a single create tile while there is none.
// Photos and folders dropped on the list propose a new project. A tool
// derives from it, gives its texts and card size, and makes its cards and
// dialogs; the layout, the states and the drop handling are the same for all.
#pragma once

#include <QFuture>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

#include "page/component/project_pane/project_name_dialogs.h"
#include "utils/project_list_pane_drop.h"

class QGridLayout;
class QHBoxLayout;
class QStackedWidget;

namespace zv {

class DesktopImageDropTarget;

// What a tool's pane shows around its cards.
struct ProjectPaneLook {
  // Object names are made from it: <prefix>PaneTitle, <prefix>ProjectGrid,
  // <prefix>EmptyCreateTile.
  QString namePrefix;
  QString title;
  QString subtitle;
  // Every card of the grid, the create card included, has this size.
  QSize cardSize;
};

// The object name of every pane's "？ 使用教程" button, which the shell's
// GPU tip keeps clear of.
inline constexpr const char* kPaneHelpButtonName = "paneHelpButton";

class ProjectPane : public QWidget {
  Q_OBJECT
 public:
  DesktopImageDropTarget* dropTarget() const { return drop_target_; }
  // The number of card columns the current width gives.
  int columnCount() const;

  // Opens the tool's create dialog, named [initialName] and importing
  // [importPaths] into the new project.
  virtual void openCreateDialog(const QString& initialName, const QStringList& importPaths) = 0;

 protected:
  explicit ProjectPane(ProjectPaneLook look, QWidget* parent = nullptr);

  // Beside the title, in order (a badge).
  void addTitleBadge(QWidget* badge);
  // At the header's right, aligned with its top (a help button).
  void setHeaderAction(QWidget* action);
  // "使用教程" at the header's right, opening the help document [docId].
  void setHelpButton(const QString& docId);

  // Lays out the state of the list again; a tool calls it after every
  // change of its list and once its constructor has set everything up.
  void rebuild();

  virtual bool isLoading() const = 0;
  virtual int projectCount() const = 0;
  virtual QWidget* makeCreateCard(QWidget* parent) = 0;
  // The card of the project at [index] of the list, newest first.
  virtual QWidget* makeProjectCard(int index, QWidget* parent) = 0;
  // Brings [card], laid for the project now at [index], up to date in
  // place; false when it cannot, and a new card takes its place. A change
  // of the list that keeps its length then touches no card that shows the
  // same (a tool's list changes with every save of a project's state).
  virtual bool updateProjectCard(QWidget* card, int index) {
    Q_UNUSED(card);
    Q_UNUSED(index);
    return false;
  }
  // What a drop of files and folders on the list does; most tools answer
  // with proposeFromDrop.
  virtual QFuture<void> readDrop(const QStringList& paths) = 0;

  using DropReader = std::function<std::optional<NamedImagePathsDropParse>(const QList<DroppedItem>& items)>;
  // Reads the dropped paths with [read] on a worker thread (it walks
  // folders), then, while the pane is still shown, opens the create dialog
  // with the proposed name and photos, or shows [nothing] as a warning.
  QFuture<void> proposeFromDrop(const QStringList& paths, DropReader read, ProjectBarText nothing);

  void resizeEvent(QResizeEvent* event) override;

 private:
  enum Page { kLoadingPage, kGridPage, kEmptyPage };

  ProjectPaneLook look_;
  QHBoxLayout* title_row_;
  QHBoxLayout* header_row_;
  QStackedWidget* body_;
  QWidget* grid_host_;
  QGridLayout* grid_;
  DesktopImageDropTarget* drop_target_;
  int laid_columns_ = 0;
  int laid_count_ = 0;
};

}  // namespace zv
