// Keeps the session token of the logged-in account out of the settings file:
// in the system keyring where one runs, else in a file only its owner may
// read. The token is cached in memory; requests wait for the first load.
#pragma once

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

namespace zv {

class TokenBackend {
 public:
  virtual ~TokenBackend() = default;
  // nullopt when nothing is stored. Fails (exception) when the backend is
  // not usable.
  virtual QFuture<std::optional<QString>> read() = 0;
  virtual QFuture<void> write(const QString& token) = 0;
  virtual QFuture<void> erase() = 0;
};

// A file of its own, created with owner-only permissions.
class FileTokenBackend : public TokenBackend {
 public:
  explicit FileTokenBackend(QString path);
  QFuture<std::optional<QString>> read() override;
  QFuture<void> write(const QString& token) override;
  QFuture<void> erase() override;
  const QString& path() const { return path_; }

 private:
  QString path_;
};

// The system keyring through QtKeychain.
class KeychainTokenBackend : public TokenBackend {
 public:
  // `entry`: the name of the secret within the application's keyring service.
  explicit KeychainTokenBackend(QString entry = QStringLiteral("session_token")) : entry_(std::move(entry)) {}
  QFuture<std::optional<QString>> read() override;
  QFuture<void> write(const QString& token) override;
  QFuture<void> erase() override;

 private:
  QString entry_;
};

class SessionTokenVault {
 public:
  static SessionTokenVault& instance();

  // The cached token ("" when none). Before the load finished it is "".
  QString token() const { return token_; }
  bool isLoaded() const { return loaded_; }
  // Starts the one load on the first call; later calls return it.
  QFuture<void> ready();
  // Updates the cache at once and persists in the background.
  void store(const QString& token);
  void clear() { store(QString()); }

  // The keyring when it answers, else `fallback`. Resets the vault.
  void useBackends(std::unique_ptr<TokenBackend> primary, std::unique_ptr<TokenBackend> fallback);
  static QString defaultTokenFilePath();

 private:
  SessionTokenVault();
  void persist();

  std::unique_ptr<TokenBackend> primary_;
  std::unique_ptr<TokenBackend> fallback_;
  TokenBackend* active_ = nullptr;
  QString token_;
  bool dirty_ = false;
  bool loaded_ = false;
  std::optional<QFuture<void>> load_;
};

}  // namespace zv
