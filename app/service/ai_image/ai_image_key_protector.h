// Stored API keys in protected form: "enc:v1:" followed by Base64 of a
// 12-byte nonce, the AES-256-GCM ciphertext and its 16-byte tag. The
// 256-bit data key lives in the system keyring, or where none answers in a
// file only its owner may read (the token stores of session_token_vault.h).
#pragma once

#include "service/api/session_token_vault.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

namespace zv {

class AiImageKeyProtector {
 public:
  static constexpr const char* kPrefix = "enc:v1:";

  static AiImageKeyProtector& instance();

  // Where the data key is kept; resets the loaded key (tests point these at
  // a folder of their own).
  void useBackends(std::unique_ptr<TokenBackend> primary, std::unique_ptr<TokenBackend> fallback);
  static QString defaultKeyFilePath();

  // Loads the data key, making one on first use; later calls return the
  // same future. Fails (StateError with a Chinese text) when no store can
  // hold a key or the key file exists but does not read.
  QFuture<void> ready();
  bool isReady() const { return key_.size() == 32; }

  static bool isProtected(const QString& stored) { return stored.startsWith(QLatin1String(kPrefix)); }
  // "" stays ""; throws when the key is not loaded.
  QString protect(const QString& plain) const;
  // A protected value decrypted, an unprotected one (older versions) as it
  // is; none when a protected value does not open with this key.
  std::optional<QString> unprotect(const QString& stored) const;

 private:
  AiImageKeyProtector();
  void moveKeyToKeyring(const QString& encoded);

  std::unique_ptr<TokenBackend> primary_;
  std::unique_ptr<TokenBackend> fallback_;
  QByteArray key_;
  std::optional<QFuture<void>> load_;
};

}  // namespace zv
