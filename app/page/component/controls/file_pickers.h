// The program's file and folder pickers: the toolkit's own dialog, so it is
// dark like the pages and speaks the interface language, starting in the
// folder last chosen for the same purpose, else the user's Pictures folder.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

namespace zv {

// What a picker is for; each remembers its own last folder.
// The retouch pages' photos apart from other features' photos: a
// photographer keeps retouch work in folders of its own.
enum class PickerPurpose { photos, exportFolder, spreadsheet, referencePhotos, retouchPhotos };

// The pickers' filter texts: "照片 (*.jpg *.png)" from extensions given as
// ".jpg"; "Excel 表格 (*.xlsx)".
QString photoPickerFilter(const QStringList& extensions);
QString spreadsheetPickerFilter(bool alsoXls = false);

QString pickFolder(QWidget* parent, PickerPurpose purpose, const QString& title = {});
QStringList pickOpenFiles(QWidget* parent, PickerPurpose purpose, const QString& filter, const QString& title = {});
QString pickOpenFile(QWidget* parent, PickerPurpose purpose, const QString& filter, const QString& title = {});
// `suggestedName` is a file name or a whole path.
QString pickSaveFile(QWidget* parent, PickerPurpose purpose, const QString& suggestedName, const QString& filter,
                     const QString& title = {});

// The folder a picker of `purpose` opens in: the last one chosen when it
// still exists, else Pictures, else the home folder.
QString pickerStartFolder(PickerPurpose purpose);
// The folder last chosen for `purpose` when it still exists; empty otherwise.
QString rememberedPickerFolder(PickerPurpose purpose);
// Remembers the folder of a choice (the folder itself, or a file's folder).
void rememberPickerChoice(PickerPurpose purpose, const QString& chosenPath);

}  // namespace zv
