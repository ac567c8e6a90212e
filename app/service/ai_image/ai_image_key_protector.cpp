/*
 * Encrypts API keys for storage with AES-256-GCM under one random data key. ready() loads that key
 * once, from the system keyring or else from a key file, and makes a new one when neither holds a
 * usable key. protect() and unprotect() work synchronously on the loaded key, so ready() has to
 * finish before them. A new key is put into use only after a store has accepted it, and the file
 * copy is erased only after the keyring has given the same key back.
 */
#include "service/ai_image/ai_image_key_protector.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPromise>
#include <QStandardPaths>

#include "utils/data_errors.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace zv {

namespace {

// The sealed form is nonce, ciphertext, tag, so sealing adds 28 bytes: a 20-byte text becomes 48
// bytes, or 64 characters of Base64. Changing any of these sizes makes values already stored
// unreadable.
constexpr int kAiKeyBytes = 32;
constexpr int kAiNonceBytes = 12;
constexpr int kAiTagBytes = 16;
constexpr const char* kAiNoKeyStoreText = "无法保存 API 令牌的加密密钥：系统钥匙串与密钥文件都无法写入，请检查配置文件夹的写入权限";
constexpr const char* kAiKeyFileUnreadableText = "API 令牌的密钥文件无法读取，请检查配置文件夹的权限";

// Frees the context on every way out, including the throws below. `ctx` is null when allocation
// fails, so users test it first.
struct CipherCtx {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

// A fresh random nonce is drawn for each call because GCM must not use one twice with the same
// key. Sealing the same text again therefore gives a different result.
QByteArray sealAesGcm(const QByteArray& key, const QByteArray& plain) {
  QByteArray nonce(kAiNonceBytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kAiNonceBytes) != 1) {
    throw std::runtime_error("no random bytes for the key nonce");
  }
  CipherCtx c;
  QByteArray cipher(plain.size() + kAiTagBytes, '\0');
  int len = 0;
  int total = 0;
  auto* out = reinterpret_cast<unsigned char*>(cipher.data());
  // The cipher is chosen first without key or nonce, because the nonce length has to be set before
  // the nonce itself is handed over.
  if (!c.ctx || EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kAiNonceBytes, nullptr) != 1 ||
      EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                         reinterpret_cast<const unsigned char*>(nonce.constData())) != 1 ||
      EVP_EncryptUpdate(c.ctx, out, &len, reinterpret_cast<const unsigned char*>(plain.constData()),
                        int(plain.size())) != 1) {
    throw std::runtime_error("AES-GCM encryption failed");
  }
  total = len;
  // The tag exists only after the final step. It is written straight behind the ciphertext, in the
  // kAiTagBytes reserved when the buffer was made.
  if (EVP_EncryptFinal_ex(c.ctx, out + total, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kAiTagBytes, out + total + len) != 1) {
    throw std::runtime_error("AES-GCM encryption failed");
  }
  total += len;
  cipher.resize(total + kAiTagBytes);
  return nonce + cipher;
}

// Gives nothing when the data is too short, was changed, or was sealed with another key. The
// shortest valid input is 28 bytes, the sealed form of an empty text.
std::optional<QByteArray> openAesGcm(const QByteArray& key, const QByteArray& sealed) {
  if (sealed.size() < kAiNonceBytes + kAiTagBytes) return std::nullopt;
  const QByteArray nonce = sealed.left(kAiNonceBytes);
  const QByteArray cipher = sealed.mid(kAiNonceBytes, sealed.size() - kAiNonceBytes - kAiTagBytes);
  QByteArray tag = sealed.right(kAiTagBytes);
  CipherCtx c;
  QByteArray plain(cipher.size() + 16, '\0');
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  int len = 0;
  if (!c.ctx || EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kAiNonceBytes, nullptr) != 1 ||
      EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                         reinterpret_cast<const unsigned char*>(nonce.constData())) != 1 ||
      EVP_DecryptUpdate(c.ctx, out, &len, reinterpret_cast<const unsigned char*>(cipher.constData()),
                        int(cipher.size())) != 1) {
    return std::nullopt;
  }
  int total = len;
  // The final step is where the tag is checked. What was decrypted before it is unverified, so it
  // must not be returned until this succeeds.
  if (EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kAiTagBytes, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(c.ctx, out + total, &len) != 1) {
    return std::nullopt;
  }
  total += len;
  plain.resize(total);
  return plain;
}

// An empty result means that there is no usable key: nothing was stored, or the text does not
// decode to exactly 32 bytes.
QByteArray decodeDataKey(const std::optional<QString>& stored) {
  if (!stored) return {};
  const QByteArray key = QByteArray::fromBase64(stored->toLatin1());
  return key.size() == kAiKeyBytes ? key : QByteArray();
}

QByteArray newDataKey() {
  QByteArray key(kAiKeyBytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kAiKeyBytes) != 1) {
    throw std::runtime_error("no random bytes for the data key");
  }
  return key;
}

}  // namespace

AiImageKeyProtector& AiImageKeyProtector::instance() {
  static AiImageKeyProtector protector;
  return protector;
}

AiImageKeyProtector::AiImageKeyProtector() {
  useBackends(std::make_unique<KeychainTokenBackend>(QStringLiteral("ai_image_api_key")),
              std::make_unique<FileTokenBackend>(defaultKeyFilePath()));
}

QString AiImageKeyProtector::defaultKeyFilePath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/ai_image_api_key");
}

// Takes ownership of both stores and forgets the loaded key, so the next ready() loads again.
// `primary` may be null, which means the file alone is used; `fallback` is called without a check
// and must not be null.
void AiImageKeyProtector::useBackends(std::unique_ptr<TokenBackend> primary, std::unique_ptr<TokenBackend> fallback) {
  primary_ = std::move(primary);
  fallback_ = std::move(fallback);
  key_.clear();
  load_.reset();
}

QFuture<void> AiImageKeyProtector::ready() {
  // Callers during and after the load share one future. A failed load is kept as well, until
  // useBackends() resets it.
  if (load_) return *load_;
  // Held by the callbacks through a shared pointer, because a QPromise cannot be copied and one
  // destroyed before it finishes cancels its future.
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  load_ = promise->future();
  auto fail = [promise](const char* why) {
    promise->setException(std::make_exception_ptr(StateError(QString::fromUtf8(why))));
    promise->finish();
  };
  auto done = [this, promise](const QByteArray& key) {
    // Set before the promise finishes, so that whoever waited finds the key in place.
    key_ = key;
    promise->finish();
  };
  // The file store: its key, or a new one written there.
  auto useFile = [this, done, fail] {
    fallback_->read()
        .then(qApp,
              [this, done, fail](std::optional<QString> stored) {
                QByteArray key = decodeDataKey(stored);
                if (!key.isEmpty()) return done(key);
                key = newDataKey();
                // The new key counts as loaded only once it is written. Otherwise values could be
                // sealed with a key that is gone after a restart.
                fallback_->write(QString::fromLatin1(key.toBase64()))
                    .then(qApp, [done, key] { done(key); })
                    .onFailed(qApp, [fail](const std::exception& e) {
                      qWarning().noquote() << "[AI重绘] the API key file cannot be written:" << e.what();
                      fail(kAiNoKeyStoreText);
                    });
              })
        .onFailed(qApp, [fail](const std::exception& e) {
          // A file that exists but does not read must not be replaced by a new
          // key: every key sealed with the old one would be lost.
          qWarning().noquote() << "[AI重绘] the API key file cannot be read:" << e.what();
          fail(kAiKeyFileUnreadableText);
        });
  };
  if (!primary_) {
    useFile();
    return *load_;
  }
  primary_->read()
      .then(qApp,
            [this, done, fail, useFile](std::optional<QString> stored) {
              // A usable key in the keyring settles it, and the file is not read.
              const QByteArray key = decodeDataKey(stored);
              if (!key.isEmpty()) return done(key);
              // The keyring answers but holds nothing: a key kept in the file
              // while it did not answer stays in use; else a new one. Either
              // way the key is in the file before anything is sealed with it,
              // so a keyring that reads but refuses writes loses nothing.
              fallback_->read()
                  .then(qApp,
                        [this, done, fail](std::optional<QString> old) {
                          const QByteArray kept = decodeDataKey(old);
                          if (!kept.isEmpty()) {
                            // The load finishes before the move to the keyring starts. Callers
                            // need not wait for it, and if the move fails the key is still in the
                            // file.
                            done(kept);
                            moveKeyToKeyring(QString::fromLatin1(kept.toBase64()));
                            return;
                          }
                          const QByteArray k = newDataKey();
                          const QString encoded = QString::fromLatin1(k.toBase64());
                          fallback_->write(encoded)
                              .then(qApp, [this, done, k, encoded] {
                                done(k);
                                moveKeyToKeyring(encoded);
                              })
                              .onFailed(qApp, [this, done, fail, k, encoded](const std::exception& e) {
                                qWarning().noquote() << "[AI重绘] the API key file cannot be written:" << e.what();
                                // Only the keyring is left to hold the key.
                                primary_->write(encoded)
                                    .then(qApp, [done, k] { done(k); })
                                    .onFailed(qApp, [fail](const std::exception& e) {
                                      qWarning().noquote() << "[AI重绘] keyring write failed:" << e.what();
                                      fail(kAiNoKeyStoreText);
                                    });
                              });
                        })
                  .onFailed(qApp, [useFile](const std::exception&) { useFile(); });
            })
      .onFailed(qApp, [useFile](const std::exception& e) {
        qDebug().noquote() << "[AI重绘] keyring unavailable, API keys sealed with the owner-only key file:" << e.what();
        // The key stays in the file for now. A later load that finds the keyring answering but
        // empty picks it up there and moves it.
        useFile();
      });
  return *load_;
}

// Runs after the load has finished, so failures are only logged and the key in use is not
// affected.
void AiImageKeyProtector::moveKeyToKeyring(const QString& encoded) {
  // The file copy goes only once the keyring gives the key back.
  primary_->write(encoded)
      .then(qApp,
            [this, encoded] {
              primary_->read()
                  .then(qApp,
                        [this, encoded](std::optional<QString> back) {
                          // A write reported as successful is not enough: the file is erased only
                          // when the text read back is identical, as it may be the only other
                          // copy.
                          if (back && *back == encoded) {
                            fallback_->erase();
                          } else {
                            qWarning().noquote() << "[AI重绘] the keyring does not keep the key, it stays in its file";
                          }
                        })
                  .onFailed(qApp, [](const std::exception& e) {
                    qWarning().noquote() << "[AI重绘] keyring read-back failed, key stays in its file:" << e.what();
                  });
            })
      .onFailed(qApp, [](const std::exception& e) {
        qWarning().noquote() << "[AI重绘] keyring write failed, key stays in its file:" << e.what();
      });
}

// Empty text stays empty and gets no prefix. Without a loaded key this throws rather than return
// the plain text, which a caller might store as if it were sealed.
QString AiImageKeyProtector::protect(const QString& plain) const {
  if (plain.isEmpty()) return plain;
  if (!isReady()) throw std::runtime_error("API key store not loaded");
  return QLatin1String(kPrefix) + QString::fromLatin1(sealAesGcm(key_, plain.toUtf8()).toBase64());
}

// Text that isProtected() does not recognise comes back unchanged. An empty optional means that
// the key is not loaded or that the value does not open with it; the caller cannot tell which from
// the result.
std::optional<QString> AiImageKeyProtector::unprotect(const QString& stored) const {
  if (!isProtected(stored)) return stored;
  if (!isReady()) return std::nullopt;
  const QByteArray sealed = QByteArray::fromBase64(stored.mid(int(qstrlen(kPrefix))).toLatin1());
  std::optional<QByteArray> plain = openAesGcm(key_, sealed);
  if (!plain) return std::nullopt;
  return QString::fromUtf8(*plain);
}

}  // namespace zv
