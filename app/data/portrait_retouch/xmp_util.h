// A photo's retouch state in its sidecar file `<project>/xmp/<imageId>.xmp`.
// Writes of one photo run one after another in the order they were asked
// for, each to a temporary file renamed into place, so the newest state is
// the one left on disk and a crash never leaves a cut-off file. A load or
// delete of a photo waits for that photo's pending saves first. The
// application's store finishes its queued writes when the application
// object goes, before main returns.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QThreadPool>

#include <functional>

#include "data/portrait_retouch/pr_adjust_state.h"
#include "utils/keyed_serial_queue.h"

namespace zv {

class XmpUtil {
 public:
  // Writes `bytes` to `path` as a whole; throws on failure.
  using Writer = std::function<void(const QString& path, const QByteArray& bytes)>;

  // The store the application uses.
  static XmpUtil& instance();
  // A store with its own queue; an empty writer writes through a temporary
  // file renamed into place.
  explicit XmpUtil(Writer writer = {});

  static QString xmpDir(const QString& projectPath);
  static QString xmpPath(const QString& projectPath, qint64 imageId);

  // The default state when there is no usable sidecar (missing, unreadable,
  // not UTF-8, nothing that matches); never fails for those.
  QFuture<PrAdjustState> load(const QString& projectPath, qint64 imageId);
  // Creates the xmp folder when needed and writes the whole sidecar;
  // failures (FileSystemError) reach the caller.
  QFuture<void> save(const QString& projectPath, qint64 imageId, const PrAdjustState& state);
  // Removes the sidecar when it exists; failures reach the caller.
  QFuture<void> remove(const QString& projectPath, qint64 imageId);

  // The default writer: a temporary file beside `path`, renamed over it.
  static void writeAtomically(const QString& path, const QByteArray& bytes);

  // Blocks until the store has no queued or running work left.
  void finishWrites();

 private:
  Writer writer_;
  // Sidecar work has threads of its own: a slow disk never waits behind
  // (or holds up) the shared pool, and photos are written side by side.
  QThreadPool pool_;
  KeyedSerialQueue queue_{&pool_};
};

}  // namespace zv
