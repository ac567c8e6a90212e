// The links of the help documents (id -> URL), loaded once per run and
// shared by every caller. Lives on the application's event loop.
#pragma once

#include "service/api/helper_service.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QPromise>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

class HelperDocsCache {
 public:
  // Where the list comes from; by default HelperService on the backend's
  // base address (backendBaseUrl(), read when the load starts).
  using DocsSource = std::function<QFuture<QList<HelperDocItem>>()>;

  static HelperDocsCache& instance();
  explicit HelperDocsCache(DocsSource source = {});

  // Waits for the one load of the list, started by the first call. Every
  // call gets a future of its own (a QFuture runs only one continuation),
  // all finishing with that load. A failed load is kept as it is: its error
  // reaches every caller, also later ones, and it is never started again; a
  // load that finds no documents leaves the cache empty for the run.
  QFuture<void> ensureLoaded();
  // The URL of [docId] from the loaded list (the last entry with that id);
  // none before the load has finished or when the list lacks the id.
  std::optional<QString> urlOf(const QString& docId) const;

  // Forgets the load and the links, and loads from [source] next time
  // (empty: the default). A load still running fills nothing any more.
  void testingReset(DocsSource source = {});

 private:
  struct State {
    QHash<QString, QString> urls;
    bool started = false;
    bool finished = false;
    std::exception_ptr error;
    std::vector<std::shared_ptr<QPromise<void>>> waiting;
  };
  static void finish(const std::shared_ptr<State>& state, std::exception_ptr error);

  DocsSource source_;
  std::shared_ptr<State> state_;
};

}  // namespace zv
