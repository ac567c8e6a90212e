#include "page/component/controls/picker_file_dialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace zv {

PickerFileDialog::PickerFileDialog(QWidget* parent, const QString& title) : QFileDialog(parent, title) {}

void PickerFileDialog::accept() {
  // Names typed into the name field, quoted as the dialog quotes several,
  // are what 打开 takes: the dialog matches the text against the list anew
  // at each key, toggling rows on and off, and took only the rows left
  // selected (two of seven typed).
  auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  auto* list = findChild<QAbstractItemView*>(QStringLiteral("listView"));
  if (name && list && list->selectionModel() && name->text().contains(QLatin1Char('"'))) {
    list->selectionModel()->clearSelection();
  }
  // A folder typed into the name field stays selected in its parent once
  // the dialog has entered it: among the files clicked since, it made 打开
  // enter that folder again instead of taking them.
  if (auto* view = findChild<QAbstractItemView*>(QStringLiteral("listView")); view && view->selectionModel()) {
    QItemSelectionModel* selection = view->selectionModel();
    const QModelIndex shown = view->rootIndex();
    QItemSelection elsewhere;
    bool inShown = false;
    for (const QModelIndex& row : selection->selectedRows()) {
      if (row.parent() == shown) {
        inShown = true;
      } else {
        elsewhere.select(row, row);
      }
    }
    if (inShown && !elsewhere.isEmpty()) {
      selection->select(elsewhere, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    }
  }
  QFileDialog::accept();
  // Entered a typed folder: the name completion's list would stay open
  // over it and take the next click in the folder for its own close.
  QPointer<PickerFileDialog> self(this);
  QTimer::singleShot(0, this, [self] {
    auto* name = self ? self->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    if (name && self->isVisible() && name->completer() && name->completer()->popup()) name->completer()->popup()->hide();
  });
}

}  // namespace zv

#include "moc_picker_file_dialog.cpp"
