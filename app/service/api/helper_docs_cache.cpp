/*
 * Turns one request for the help documents into an id-to-URL map that many callers can wait for.
 * ensureLoaded() gives each call its own promise and runs the source on the first; finish() then
 * records the outcome in the shared State and settles the waiting promises. urlOf() only reads the
 * map and does not wait. There is no lock, so calls belong on the event loop's thread, where the
 * watcher's handler also runs.
 */
#include "service/api/helper_docs_cache.h"

#include "service/api/backend_address.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFutureWatcher>

#include <stdexcept>
#include <utility>

namespace zv {

namespace {

QFuture<QList<HelperDocItem>> fromBackend() { return HelperService(backendBaseUrl()).getDocs(); }

void settle(QPromise<void>& promise, const std::exception_ptr& error) {
  if (error) promise.setException(error);
  promise.finish();
}

void logFailure(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    qWarning().noquote() << "[HelperDocs] load failed:" << e.what();
  } catch (...) {
    qWarning().noquote() << "[HelperDocs] load failed";
  }
}

}  // namespace

HelperDocsCache& HelperDocsCache::instance() {
  static HelperDocsCache cache;
  return cache;
}

// Goes through testingReset() so that source_ is callable and state_ is non-null from the start.
HelperDocsCache::HelperDocsCache(DocsSource source) { testingReset(std::move(source)); }

void HelperDocsCache::testingReset(DocsSource source) {
  source_ = source ? std::move(source) : DocsSource(&fromBackend);
  state_ = std::make_shared<State>();
}

void HelperDocsCache::finish(const std::shared_ptr<State>& state, std::exception_ptr error) {
  if (error) logFailure(error);
  // The outcome is stored before any promise is settled: a continuation that runs inside settle()
  // and calls ensureLoaded() again gets a settled future instead of joining the waiting list.
  state->finished = true;
  state->error = error;
  for (const std::shared_ptr<QPromise<void>>& promise : std::exchange(state->waiting, {})) settle(*promise, error);
}

QFuture<void> HelperDocsCache::ensureLoaded() {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  const QFuture<void> mine = promise->future();
  if (state_->finished) {
    settle(*promise, state_->error);
    return mine;
  }
  state_->waiting.push_back(promise);
  if (state_->started) return mine;
  state_->started = true;

  // The handler below holds this State and not the cache, so after testingReset() a running load
  // still settles its own callers but writes to a State that urlOf() no longer reads.
  const std::shared_ptr<State> state = state_;
  QFuture<QList<HelperDocItem>> load;
  try {
    load = source_();
  } catch (...) {
    finish(state, std::current_exception());  // e.g. the storage is not open yet
    return mine;
  }
  // A watcher, not a continuation: the map is written on the event loop,
  // where it is read, and a cancelled load never reads a missing result.
  auto* watcher = new QFutureWatcher<QList<HelperDocItem>>(QCoreApplication::instance());
  // Connected before setFuture(), so the finished signal cannot be missed when the source returns
  // a future that is already done.
  QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, state] {
    watcher->deleteLater();
    QFuture<QList<HelperDocItem>> done = watcher->future();
    std::exception_ptr error;
    QList<HelperDocItem> docs;
    try {
      // Does not block, as the load has finished; it is here to rethrow the load's own exception,
      // so callers see that type and not the runtime_error below.
      done.waitForFinished();
      if (done.isCanceled() || done.resultCount() == 0) throw std::runtime_error("help documents: load cancelled");
      docs = done.result();
    } catch (...) {
      error = std::current_exception();
    }
    if (!error) {
      QHash<QString, QString> urls;
      for (const HelperDocItem& doc : docs) urls.insert(doc.id, doc.url);  // a later duplicate wins
      state->urls = std::move(urls);
    }
    finish(state, error);
  });
  watcher->setFuture(load);
  return mine;
}

std::optional<QString> HelperDocsCache::urlOf(const QString& docId) const {
  const auto it = state_->urls.constFind(docId);
  if (it == state_->urls.constEnd()) return std::nullopt;
  return *it;
}

}  // namespace zv
