/*
 * Keeps the bundle key behind a mutex and opens AES-256-GCM data with it. Each decryption works on
 * its own copy of the key, so a 32-byte key has to be set before the first one.
 */
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>
#include <mutex>

#include "common/inference/embedded_models.hpp"

namespace zv::embedded_models {
namespace {

std::mutex g_key_mu;
std::string g_key;  // as the application handed it; never logged

std::string bundle_key() {
  std::lock_guard lock(g_key_mu);
  return g_key;
}

}  // namespace

// The old bytes are wiped before the assignment, which may release their buffer uncleared. The
// length is not checked here; decrypt refuses a key of the wrong size.
void set_bundle_key(std::string key) {
  std::lock_guard lock(g_key_mu);
  OPENSSL_cleanse(g_key.data(), g_key.size());
  g_key = std::move(key);
}

// `data` is ciphertext followed by the tag: 20 bytes yield 4 of plaintext, exactly 16 an empty
// result.
Result<std::vector<uint8_t>> decrypt(std::span<const uint8_t> nonce, std::span<const uint8_t> data,
                                     std::span<const uint8_t> associated) {
  if (data.size() < kTagSize) return make_error("密文过短");
  const std::string key = bundle_key();
  if (key.size() != 32 || nonce.size() != kNonceSize) return make_error("密钥长度无效");

  std::vector<uint8_t> out(data.begin(), data.end() - kTagSize);
  std::vector<uint8_t> tag(data.end() - kTagSize, data.end());
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int len = 0;
  // The nonce length must be set after the cipher is chosen and before the nonce is passed. A null
  // output pointer marks associated data, which goes in ahead of the ciphertext.
  bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) == 1 &&
            EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                               nonce.data()) == 1 &&
            EVP_DecryptUpdate(ctx.get(), nullptr, &len, associated.data(), static_cast<int>(associated.size())) == 1;
  ok = ok && (out.empty() || EVP_DecryptUpdate(ctx.get(), out.data(), &len, out.data(),
                                               static_cast<int>(out.size())) == 1);
  // The final step compares the tag, so it must be set first.
  ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag.data()) == 1;
  ok = ok && EVP_DecryptFinal_ex(ctx.get(), out.data() + out.size(), &len) == 1;
  if (!ok) {
    OPENSSL_cleanse(out.data(), out.size());  // never hand out unauthenticated bytes
    return make_error("AES-GCM 解密失败");
  }
  return out;
}

}  // namespace zv::embedded_models
