#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "engine_api.h"
#include "engine_binding.h"

// The process-wide bridge entry: unbound until init succeeds, then bound for
// the life of the process.
class EngineLib {
 public:
  static EngineLib& instance();

  bool isBound() const { return api_ != nullptr; }

  // The API object; throws EngineStateError at once while unbound.
  EngineApiImpl& api();

  // Binds to an opened library: compares the content hash, registers the
  // posting function, the runtime data and the shutdown hook. Throws
  // EngineStateError when already bound or the hashes differ, and the lookup
  // failure when an export is missing.
  void init(EngineBinding binding);

 private:
  EngineLib() = default;
  std::unique_ptr<QObject> context_;
  std::unique_ptr<EngineApiImpl> api_;
};

// Shortcut every operation wrapper starts with.
inline EngineApiImpl& engineApi() { return EngineLib::instance().api(); }

// The files this build ships beside the program, with their minimum sizes.
struct EngineReleaseFile {
  const char* name;
  qint64 minBytes;
};
inline constexpr EngineReleaseFile kEngineReleaseFiles[] = {
    {"libzorvik_ai_native.so", 262144},
    {"libonnxruntime.so.1", 1048576},
};
// System libraries probed only to explain a failed load.
inline constexpr const char* kEngineSystemProbes[] = {"libvulkan.so.1", "libstdc++.so.6"};

// The repair text when release files are missing or too short, else nothing.
std::optional<QString> checkEngineReleaseFiles(const QString& folder);
// The user's text for a failed load or binding.
QString engineLoadFailedMessage(const QStringList& missingSystemLibraries);
QStringList missingSystemLibraries();

// Loads and binds the engine library from `folder` (the program's folder
// when empty). Completes at once when already bound. Fails with an
// EngineStateError carrying the Chinese help text.
QFuture<void> initEngineLib(const QString& folder = {});
