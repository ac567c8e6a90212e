#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace zv {

// The export folder's name part for a project name: path and reserved
// characters become "_", trimmed, "export" for nothing, at most 80 units.
QString spSanitizeExportFolderName(const QString& projectName);

// Creates "<name>_AI挑图导出" in `destination`, or the first free one of
// "_1" … "_9999" after it; none when no name could be created.
std::optional<QString> spAllocateExportSubdir(const QString& destination, const QString& projectName);

// Copies "<stem>.<ext>" from `fromFolder` into `toFolder` (replacing a file
// of that name) for the first extension found, each tried in lower case
// first, then upper case. False when none exists; FileSystemError when the
// copy fails.
bool spCopySameStemFile(const QString& fromFolder, const QStringList& extensions, const QString& toFolder,
                        const QString& stem);

// What copying one photo did.
struct SpExportedPhoto {
  bool copied = false;  // false: its file is gone
  bool jpgCompanion = false;
  bool rawCompanion = false;
};

// Copies the photo into `exportFolder` under its name, or "stem_1" …
// "stem_9999" when taken, and with companions on and a companion folder
// given, the JPEG of a RAW photo or the RAW of any other from there.
// Blocking: run it off the event loop. FileSystemError when a copy fails.
SpExportedPhoto spExportOnePhoto(const QString& exportFolder, const QString& photoPath, bool withCompanions,
                                 const QString& companionFolder);

// "已导出至 <folder>" with the companion counts in brackets when any.
QString spExportDoneText(const QString& folder, int jpgCompanions, int rawCompanions);

}  // namespace zv
