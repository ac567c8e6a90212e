#pragma once

// The encrypted model bundle `zvai.bin`: header (magic "ZVAI", version 2,
// entry count, nonce and length of the table of contents), the table of
// contents and the entries, each sealed with AES-256-GCM under the bundle
// key. Only the table is read at opening; entries are read on request.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace zv::embedded_models {

inline constexpr uint32_t kBundleVersion = 2;
inline constexpr std::string_view kTocLabel = "ZVAI-TOC-V2";  // associated data of the table
inline constexpr size_t kHeaderSize = 28;
inline constexpr size_t kTagSize = 16;
inline constexpr size_t kNonceSize = 12;

struct BundleTocEntry {
  uint64_t offset = 0;
  uint32_t size = 0;  // ciphertext plus tag
};

// The bundle key (32 ASCII characters, used as is) is a setting of the
// application, handed over with the opening; the engine reads no other
// source and never logs it. Empty until set.
void set_bundle_key(std::string key);

// Opens the bundle (see the operation `init_embedded_bundle`); never fails:
// a bundle that cannot be opened is logged and leaves no bundle open.
void init_embedded_bundle(const std::string& path);
// The same with the key the application hands over (set_bundle_key first).
void init_embedded_bundle(const std::string& path, std::string key);
bool embedded_model_exists(std::string_view path);
// The decrypted bytes of one entry; none when no bundle is open, the entry
// is absent, or reading or decrypting fails (logged).
std::optional<std::vector<uint8_t>> read_entry(std::string_view path);

std::string normalize_entry_path(std::string_view path);
Result<std::vector<uint8_t>> decrypt(std::span<const uint8_t> nonce, std::span<const uint8_t> data,
                                     std::span<const uint8_t> associated);
Result<std::map<std::string, BundleTocEntry>> parse_toc(std::span<const uint8_t> plain, uint32_t count);

}  // namespace zv::embedded_models
