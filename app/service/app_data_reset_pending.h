// The pending-reset marker `zorvik_ai_reset_pending.json`: what a data reset
// is about to delete, kept so the next start can finish what the running
// program could not delete.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace zv {

class AppDataResetPending {
 public:
  static constexpr const char* kMarkerName = "zorvik_ai_reset_pending.json";

  // `<application-support folder>/zorvik_ai_reset_pending.json`.
  static QString markerFile();

  // Writes the normalised paths (first occurrence kept, empty ones dropped)
  // as a JSON array, creating the folder and replacing an older marker.
  // Throws FileSystemError when the marker cannot be written.
  static void schedule(const QStringList& paths);

  // At start, before the storage opens: when the marker exists, deletes the
  // paths it lists that are also among `allowedPaths()`, then deletes the
  // marker. A path the program does not derive itself is never touched, so
  // an edited marker cannot delete anything else. Never throws; problems
  // are printed. Returns the paths it deleted.
  static QStringList applyIfNeeded();

  // The data folders and storage files of the candidate roots as this start
  // sees them (no probing, nothing created).
  static QStringList allowedPaths();

  // Tests replace the allowed paths; an empty function restores them.
  static void setAllowedPathsForTesting(std::function<QStringList()> provider);
};

}  // namespace zv
