/*
 * Runs modal dialogs for choosing folders, files to open and save targets, each starting in the
 * folder last used for the same purpose. The public pickers build a dialog with makePickerDialog,
 * set its mode and filter, and pass it to runPicker, which executes it, destroys it and stores the
 * chosen folder. That folder lives in the application storage under a key per purpose, so one
 * purpose does not move another's start. While the storage is closed nothing is remembered and the
 * fallback folder is used. Cancelling comes back as an empty string or list.
 */
#include "page/component/controls/file_pickers.h"

#include "page/component/controls/file_dialog_state.h"
#include "storage/app_storage.h"
#include "utils/save_file_name.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QStandardPaths>
#include <QTreeView>

#include <memory>

namespace zv {

namespace {

// These keys name values that outlive the program's run: changing one orphans the folder stored
// under it, and sharing one would make two purposes overwrite each other.
QString pickerStorageKey(PickerPurpose purpose) {
  switch (purpose) {
    case PickerPurpose::photos:
      return QStringLiteral("picker_last_dir_photos");
    case PickerPurpose::exportFolder:
      return QStringLiteral("picker_last_dir_export");
    case PickerPurpose::spreadsheet:
      return QStringLiteral("picker_last_dir_spreadsheet");
    case PickerPurpose::referencePhotos:
      return QStringLiteral("picker_last_dir_reference_photos");
    case PickerPurpose::retouchPhotos:
      return QStringLiteral("picker_last_dir_retouch_photos");
  }
  return {};
}

// The Pictures location can be reported without existing on the disk, hence the isDir check before
// the home folder is taken instead.
QString pickerFallbackFolder() {
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (!pictures.isEmpty() && QFileInfo(pictures).isDir()) return pictures;
  return QDir::homePath();
}

// The file list's type, size and date columns in the interface's language:
// the toolkit formats them with the system's locale, not the program's, and
// its Chinese translations lack the folder type.
class PickerListColumns : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  // Replaces only the display text; other roles, such as icons and alignment, and the name column
  // go to the base class. A folder's size and an invalid date do so too, by leaving the switch.
  QVariant data(const QModelIndex& index, int role) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || !files || !index.isValid()) return QIdentityProxyModel::data(index, role);
    // The file model accepts only its own indexes, so the proxy's index is mapped before any
    // query.
    const QModelIndex source = mapToSource(index);
    switch (index.column()) {
      case 1:
        if (!files->isDir(source)) return QLocale().formattedDataSize(files->size(source));
        break;
      case 2:
        if (files->isDir(source)) return QStringLiteral("文件夹");
        break;
      case 3: {
        const QDateTime when = files->lastModified(source);
        if (when.isValid()) return QLocale().toString(when, QStringLiteral("yyyy/MM/dd HH:mm"));
        break;
      }
      default:
        break;
    }
    return QIdentityProxyModel::data(index, role);
  }
};

// The toolkit's dialog, never the platform's: that one ignores the program's
// dark palette and language.
QFileDialog* makePickerDialog(QWidget* parent, PickerPurpose purpose, const QString& title) {
  QFileDialog* dialog = newFileDialogWithNewestState(parent, title);
  // Set before the tree view is looked up below, since the dialog's own widgets exist only when it
  // isn't native.
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->setProxyModel(new PickerListColumns(dialog));
  // Room for the names beside the whole size, date and time.
  dialog->resize(860, 540);
  if (auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
    // Sections 1 and 3 are the size and date columns that PickerListColumns formats.
    list->header()->resizeSection(1, 90);
    list->header()->resizeSection(3, 140);
  }
  // Replaces whatever folder the dialog took from its restored state, so the purpose's own folder
  // wins.
  dialog->setDirectory(pickerStartFolder(purpose));
  dialog->setObjectName(QStringLiteral("zvFilePicker"));
  return dialog;
}

// Takes over the dialog: the selection is read before it is destroyed, and the caller's pointer is
// dead on return. With several files the first decides the remembered folder; a cancel leaves the
// old one.
QStringList runPicker(QFileDialog* dialog, PickerPurpose purpose) {
  QStringList chosen;
  if (dialog->exec() == QDialog::Accepted) chosen = dialog->selectedFiles();
  deleteFileDialogKeepingItsState(dialog);
  if (!chosen.isEmpty()) rememberPickerChoice(purpose, chosen.first());
  return chosen;
}

}  // namespace

// Each extension must bring its dot: ".jpg" and ".png" give "照片 (*.jpg *.png)".
QString photoPickerFilter(const QStringList& extensions) {
  QStringList globs;
  for (const QString& ext : extensions) globs.append(QLatin1Char('*') + ext);
  return QStringLiteral("照片 (%1)").arg(globs.join(QLatin1Char(' ')));
}

QString spreadsheetPickerFilter(bool alsoXls) {
  return alsoXls ? QStringLiteral("Excel 表格 (*.xlsx *.xls)") : QStringLiteral("Excel 表格 (*.xlsx)");
}

// Empty also when the stored folder has since been deleted or its drive is gone, so callers need
// no check of their own.
QString rememberedPickerFolder(PickerPurpose purpose) {
  if (!isAppStorageOpen()) return {};
  const std::optional<QString> last = appStorage().readString(pickerStorageKey(purpose));
  return last && QFileInfo(*last).isDir() ? *last : QString();
}

QString pickerStartFolder(PickerPurpose purpose) {
  const QString last = rememberedPickerFolder(purpose);
  return last.isEmpty() ? pickerFallbackFolder() : last;
}

void rememberPickerChoice(PickerPurpose purpose, const QString& chosenPath) {
  if (chosenPath.isEmpty() || !isAppStorageOpen()) return;
  const QFileInfo info(chosenPath);
  // A folder is stored itself, a file by its parent: "/a/b/c.jpg" stores "/a/b". A save name that
  // doesn't exist yet counts as a file.
  const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
  appStorage().write(pickerStorageKey(purpose), folder);
}

QString pickFolder(QWidget* parent, PickerPurpose purpose, const QString& title) {
  QFileDialog* dialog = makePickerDialog(parent, purpose, title.isEmpty() ? QStringLiteral("选择文件夹") : title);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly, true);
  const QStringList chosen = runPicker(dialog, purpose);
  return chosen.isEmpty() ? QString() : chosen.first();
}

QStringList pickOpenFiles(QWidget* parent, PickerPurpose purpose, const QString& filter, const QString& title) {
  QFileDialog* dialog = makePickerDialog(parent, purpose, title.isEmpty() ? QStringLiteral("选择文件") : title);
  dialog->setFileMode(QFileDialog::ExistingFiles);
  dialog->setNameFilter(filter);
  return runPicker(dialog, purpose);
}

QString pickOpenFile(QWidget* parent, PickerPurpose purpose, const QString& filter, const QString& title) {
  QFileDialog* dialog = makePickerDialog(parent, purpose, title.isEmpty() ? QStringLiteral("选择文件") : title);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setNameFilter(filter);
  const QStringList chosen = runPicker(dialog, purpose);
  return chosen.isEmpty() ? QString() : chosen.first();
}

// Each round builds a new dialog, because runPicker destroys the last one. The folder of a first
// choice is already remembered even if the second round is cancelled.
QString pickSaveFile(QWidget* parent, PickerPurpose purpose, const QString& suggestedName, const QString& filter,
                     const QString& title) {
  QString suggestion = suggestedName;
  for (;;) {
    QFileDialog* dialog = makePickerDialog(parent, purpose, title.isEmpty() ? QStringLiteral("保存文件") : title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(filter);
    // A name without a dot gets the type's extension inside the dialog, so
    // its question about replacing a file asks about the file written.
    auto selected = std::make_shared<QString>(dialog->selectedNameFilter());
    // A type without extensions yields an empty suffix, and the dialog then adds none.
    const auto suffixFor = [](const QString& type) { return saveFilterExtensions(type).value(0); };
    dialog->setDefaultSuffix(suffixFor(*selected));
    QObject::connect(dialog, &QFileDialog::filterSelected, dialog, [dialog, selected, suffixFor](const QString& type) {
      *selected = type;
      dialog->setDefaultSuffix(suffixFor(type));
    });
    if (!suggestion.isEmpty()) dialog->selectFile(suggestion);
    const QStringList chosen = runPicker(dialog, purpose);
    if (chosen.isEmpty()) return {};
    const QString named = savePathWithFilterExtension(chosen.first(), *selected);
    // An unchanged name was already confirmed in the dialog, and a free one replaces nothing. If
    // "/d/a.b" becomes "/d/a.b.xlsx" and that exists, the dialog only asked about "/d/a.b", so the
    // loop goes round again.
    if (named == chosen.first() || !QFileInfo::exists(named)) return named;
    // A dotted name whose extended form is taken: shown again with the
    // extension, the dialog asks before that file is replaced.
    suggestion = named;
  }
}

}  // namespace zv
