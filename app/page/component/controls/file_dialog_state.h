// What Qt's own file dialog remembers between dialogs (last folder, folder
// history, view mode, sidebar places and width, list columns), kept without
// a wait for the disk on the interface thread. The toolkit writes it into
// the user's Qt settings file (QtProject.conf) whenever a file dialog is
// destroyed, and that write syncs the file to the disk on the destroying
// thread: on a busy disk it held the interface for up to a second after each
// pick. The program holds the newest state it handed over: a new dialog
// starts from it, not from a file the writer may not have reached yet, and
// the toolkit reads the file only before the program's first dialog ends.
#pragma once

#include <QFuture>
#include <QString>
#include <QVariantHash>

class QFileDialog;
class QWidget;

namespace zv {

// A toolkit file dialog over [parent] that starts from the newest state the
// program holds (the file's, before any dialog of the program has ended).
QFileDialog* newFileDialogWithNewestState(QWidget* parent, const QString& title);

// Destroys `dialog` (on the interface thread, as every widget) with the
// toolkit's settings write caught in memory, keeps it as the newest state
// and has a background writer merge it into the user's Qt settings file.
// The writer works one write at a time in order and each write takes the
// newest state when it starts, so an older state never lands over a newer
// one; the file is replaced whole, never left half written. The application
// waits for the writer at its end. A failure is logged, naming the file.
void deleteFileDialogKeepingItsState(QFileDialog* dialog);

// The last write handed to the background writer (finished when none was):
// true once it reached the file.
QFuture<bool> lastFileDialogStateWrite();

// Writes `values` as the keys of `group` into the INI settings file at
// `path`, keeping its other keys and groups, under the lock the toolkit's
// own writers of that file take (other Qt programs share it), and syncs it
// to the disk. Blocks for the disk: never call it on the interface thread.
// Returns false, with `error` saying why, when the file cannot be written.
bool mergeSettingsGroup(const QString& path, const QString& group, const QVariantHash& values, QString* error);

}  // namespace zv
