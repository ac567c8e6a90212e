/*
 * Caches one session token in memory and persists it through one of two interchangeable backends,
 * the keyring first and a file as fallback. ready() runs a single load that picks the active
 * backend and fills the cache; store() changes the cache at once and writes to the backend the
 * load picked. The load and the writes are futures whose continuations run on qApp, so `dirty_`
 * and `loaded_` settle which token wins when a store and the load overlap.
 */
#include "service/api/session_token_vault.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent>

#include <qt6keychain/keychain.h>

namespace zv {

namespace {

constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
const QString kKeychainService = QStringLiteral("zorvik_ai");

// Gives a failure known at once the same form as a later one, so callers handle both through
// onFailed.
template <typename T>
QFuture<T> failedFuture(const QString& why) {
  return QtFuture::makeExceptionalFuture<T>(std::make_exception_ptr(std::runtime_error(why.toStdString())));
}

}  // namespace

FileTokenBackend::FileTokenBackend(QString path) : path_(std::move(path)) {}

QFuture<std::optional<QString>> FileTokenBackend::read() {
  QFile f(path_);
  // A missing file, like a blank one, means that no token is stored. Only a file that exists and
  // cannot be opened is a failure.
  if (!f.exists()) return QtFuture::makeReadyFuture(std::optional<QString>());
  if (!f.open(QIODevice::ReadOnly)) return failedFuture<std::optional<QString>>(f.errorString());
  const QString token = QString::fromUtf8(f.readAll()).trimmed();
  return QtFuture::makeReadyFuture(token.isEmpty() ? std::optional<QString>() : std::optional<QString>(token));
}

QFuture<void> FileTokenBackend::write(const QString& token) {
  // QSaveFile does not create directories, so the parent must exist before the open.
  QDir().mkpath(QFileInfo(path_).absolutePath());
  // Written beside the file and renamed over it, so a crash or a full disk
  // leaves the old token whole; the new file is owner-only before it holds
  // anything.
  QSaveFile f(path_);
  if (!f.open(QIODevice::WriteOnly)) return failedFuture<void>(f.errorString());
  if (!f.setPermissions(kOwnerOnly)) {
    f.cancelWriting();
    return failedFuture<void>(f.errorString());
  }
  const QByteArray bytes = token.toUtf8();
  // A short write skips commit(). The QSaveFile is then destroyed uncommitted, which discards the
  // new file and leaves the old one in place.
  if (f.write(bytes) != bytes.size() || !f.commit()) return failedFuture<void>(f.errorString());
  return QtFuture::makeReadyFuture();
}

QFuture<void> FileTokenBackend::erase() {
  QFile::remove(path_);
  return QtFuture::makeReadyFuture();
}

QFuture<std::optional<QString>> KeychainTokenBackend::read() {
  // The job finishes after this function has returned, so the lambda shares ownership of the
  // promise and keeps it alive until then.
  auto promise = std::make_shared<QPromise<std::optional<QString>>>();
  promise->start();
  auto* job = new QKeychain::ReadPasswordJob(kKeychainService);
  job->setAutoDelete(true);
  job->setKey(entry_);
  QObject::connect(job, &QKeychain::Job::finished, [promise](QKeychain::Job* j) {
    auto* rj = static_cast<QKeychain::ReadPasswordJob*>(j);
    if (j->error() == QKeychain::NoError) {
      promise->addResult(rj->textData().isEmpty() ? std::nullopt : std::optional<QString>(rj->textData()));
    } else if (j->error() == QKeychain::EntryNotFound) {
      // An empty keyring is a working one: this is a result, not an exception, so the vault stays
      // with the keyring. Other errors send ready() to the fallback.
      promise->addResult(std::nullopt);
    } else {
      promise->setException(std::make_exception_ptr(std::runtime_error(j->errorString().toStdString())));
    }
    promise->finish();
  });
  job->start();
  return promise->future();
}

QFuture<void> KeychainTokenBackend::write(const QString& token) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QKeychain::Job* job = nullptr;
  // An empty token deletes the entry instead of storing an empty secret; erase() relies on this.
  if (token.isEmpty()) {
    job = new QKeychain::DeletePasswordJob(kKeychainService);
    static_cast<QKeychain::DeletePasswordJob*>(job)->setKey(entry_);
  } else {
    auto* wj = new QKeychain::WritePasswordJob(kKeychainService);
    wj->setKey(entry_);
    wj->setTextData(token);
    job = wj;
  }
  job->setAutoDelete(true);
  QObject::connect(job, &QKeychain::Job::finished, [promise](QKeychain::Job* j) {
    // Deleting an entry that does not exist counts as success, so erasing twice does not fail.
    if (j->error() != QKeychain::NoError && j->error() != QKeychain::EntryNotFound) {
      promise->setException(std::make_exception_ptr(std::runtime_error(j->errorString().toStdString())));
    }
    promise->finish();
  });
  job->start();
  return promise->future();
}

QFuture<void> KeychainTokenBackend::erase() { return write(QString()); }

SessionTokenVault& SessionTokenVault::instance() {
  static SessionTokenVault vault;
  return vault;
}

// Only sets the backends. The load starts with the first ready() or store().
SessionTokenVault::SessionTokenVault() {
  useBackends(std::make_unique<KeychainTokenBackend>(), std::make_unique<FileTokenBackend>(defaultTokenFilePath()));
}

QString SessionTokenVault::defaultTokenFilePath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/session_token");
}

void SessionTokenVault::useBackends(std::unique_ptr<TokenBackend> primary, std::unique_ptr<TokenBackend> fallback) {
  primary_ = std::move(primary);
  fallback_ = std::move(fallback);
  // `active_` points into one of the two backends just replaced, so it must not outlive them.
  active_ = nullptr;
  token_.clear();
  dirty_ = false;
  loaded_ = false;
  load_.reset();
}

QFuture<void> SessionTokenVault::ready() {
  if (load_) return *load_;
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  // Set before a backend is asked, so a call made while the load is running gets the same future
  // and starts no second load.
  load_ = promise->future();
  // Each path of the load ends here. The backend, the cache and `loaded_` are set before the
  // promise finishes, so whoever waits on ready() sees them complete.
  auto finishWith = [this, promise](TokenBackend* backend, const std::optional<QString>& token) {
    active_ = backend;
    // A token stored while the load ran wins over the one read.
    if (!dirty_ && token) token_ = *token;
    loaded_ = true;
    promise->finish();
  };
  auto useFallback = [this, finishWith](const QString& why) {
    if (!why.isEmpty()) qDebug().noquote() << "[Session] keyring unavailable, using the owner-only file:" << why;
    fallback_->read()
        .then(qApp, [this, finishWith](std::optional<QString> t) { finishWith(fallback_.get(), t); })
        .onFailed(qApp, [this, finishWith](const std::exception& e) {
          qWarning().noquote() << "[Session] token file unreadable:" << e.what();
          // An unreadable file still completes the load, with no token, so that waiting requests
          // go on. The file stays the active backend for later stores.
          finishWith(fallback_.get(), std::nullopt);
        });
  };
  // Without a primary the file is used directly; the empty reason suppresses the log line about
  // the keyring.
  if (!primary_) {
    useFallback(QString());
  } else {
    primary_->read()
        .then(qApp, [this, finishWith](std::optional<QString> t) {
          // The keyring works: a token left in the fallback file is moved over.
          if (fallback_) {
            fallback_->read().then(qApp, [this, finishWith, t](std::optional<QString> old) {
              if (!t && old) {
                // The file goes only once the keyring took its token.
                primary_->write(*old)
                    .then(qApp, [this] { fallback_->erase(); })
                    .onFailed(qApp, [](const std::exception& e) {
                      qWarning().noquote() << "[Session] keyring write failed, token stays in its file:" << e.what();
                    });
              } else if (old) {
                fallback_->erase();
              }
              // The keyring's token comes first, then the file's: with an empty keyring and
              // "tok-1" in the file, the cache gets "tok-1". This does not wait for the move into
              // the keyring to finish.
              finishWith(primary_.get(), t ? t : old);
            }).onFailed(qApp, [this, finishWith, t](const std::exception&) { finishWith(primary_.get(), t); });
          } else {
            finishWith(primary_.get(), t);
          }
        })
        .onFailed(qApp, [useFallback](const std::exception& e) { useFallback(QString::fromUtf8(e.what())); });
  }
  return *load_;
}

void SessionTokenVault::store(const QString& token) {
  // The cache changes first, so token() returns the new value as soon as store() returns. `dirty_`
  // then keeps a load that is still running from replacing it with the older token it read.
  token_ = token;
  dirty_ = true;
  if (!loaded_) {
    // Persist once the backend is known.
    ready().then(qApp, [this] { persist(); });
    return;
  }
  persist();
}

void SessionTokenVault::persist() {
  if (!active_) return;
  // Taken when the write starts, not when store() was called: after two stores made before the
  // load finished, both writes carry the second token.
  const QString token = token_;
  auto warn = [](const std::exception& e) {
    qWarning().noquote() << "[Session] storing the session token failed:" << e.what();
  };
  // An empty token is a logout, so the entry is erased and not written as an empty string.
  QFuture<void> stored = token.isEmpty() ? active_->erase() : active_->write(token);
  // Nothing is left to fall back on when the file is already active or there is no fallback. A
  // failure is only logged, and the cache keeps the token for this run.
  if (active_ != primary_.get() || !fallback_) {
    stored.onFailed(qApp, warn);
    return;
  }
  // A keyring that answers reads but refuses writes: the file keeps the
  // token, and the next start reads it from there.
  stored.onFailed(qApp, [this, token, warn](const std::exception& e) {
    // `active_` stays on the keyring, so the next store tries it again first.
    qDebug().noquote() << "[Session] keyring refused the token, using the owner-only file:" << e.what();
    (token.isEmpty() ? fallback_->erase() : fallback_->write(token)).onFailed(qApp, warn);
  });
}

}  // namespace zv
