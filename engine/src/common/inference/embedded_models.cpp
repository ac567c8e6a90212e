/*
 * Opens the encrypted model bundle and serves its entries by path. Opening reads the header,
 * decrypts and parses the table of contents, and stores path and table in one process-wide state
 * behind a mutex. A lookup asks that table only; a read copies the entry's position out of it,
 * reopens the file and decrypts that single record. The key must be set before the bundle is
 * opened, and failures end up as log lines and an empty state or result, not as errors to the
 * caller.
 */
#include "common/inference/embedded_models.hpp"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "common/inference/error_text.hpp"
#include "common/inference/poison_mutex.hpp"
#include "common/log/log.hpp"
#include "zorvik/bridge/wire_codec.hpp"

namespace zv::embedded_models {
namespace {

constexpr std::string_view kTarget = "zorvik_ai_native::common::embedded_models";

// An opened bundle is just its table and path. The file is not held open, so it has to stay in
// place for as long as entries are read.
struct EmbeddedBundle {
  std::string path;
  std::map<std::string, BundleTocEntry> entries;
  uint32_t toc_len = 0;
};

// `mu` guards `bundle`; an empty optional means that no bundle is open.
struct BundleState {
  PoisonMutex mu;
  std::optional<EmbeddedBundle> bundle;
};

BundleState& state() {
  static BundleState s;
  return s;
}

// Little-endian whatever the host's byte order: 02 00 00 00 gives 2. The cast keeps the top byte
// from being shifted into the sign bit of an int.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint64_t le64(const uint8_t* p) { return le32(p) | static_cast<uint64_t>(le32(p + 4)) << 32; }

// Splits on both separators and drops empty parts, so "/a//b" and "/a\b/" both give "/", "a", "b".
// Case and "." parts are kept, which makes such spellings different paths.
std::vector<std::string> components(std::string_view path) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!cur.empty()) out.push_back(std::move(cur));
      // A moved-from string has no guaranteed content, so it is cleared before the next part is
      // collected.
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  // A leading separator makes the path absolute; keep that apart.
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) out.insert(out.begin(), "/");
  return out;
}

std::string sys_error() { return std::strerror(errno); }

// Reads exactly `n` bytes, or fails with the short-read cause.
Status read_exact(std::ifstream& in, uint8_t* out, size_t n) {
  in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n));
  if (static_cast<size_t>(in.gcount()) != n) return make_error("failed to fill whole buffer");
  return ok_status();
}

// `file_size` must be at least kHeaderSize, or the subtraction in the table length check would
// wrap; init_embedded_bundle sees to that before calling.
Result<EmbeddedBundle> load(const std::string& path, uint64_t file_size) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return error_text::with_context("打开 " + path, sys_error());
  uint8_t header[kHeaderSize];
  if (auto st = read_exact(in, header, kHeaderSize); !st.ok()) return error_text::with_context("读文件头", st.error());
  if (std::memcmp(header, "ZVAI", 4) != 0) return make_error("zvai.bin 魔数无效");
  const uint32_t version = le32(header + 4);
  if (version != kBundleVersion) {
    return make_error("zvai.bin 版本不支持: " + std::to_string(version) + "（需要 v" + std::to_string(kBundleVersion) +
                      "）");
  }
  const uint32_t count = le32(header + 8);
  // Header offsets: magic 0, version 4, count 8, nonce 12 to 23, table length 24, 28 bytes in all.
  const std::span<const uint8_t> nonce(header + 12, kNonceSize);
  const uint32_t toc_len = le32(header + 24);
  // Sizes come before authentication: check them against the file first.
  if (toc_len > file_size - kHeaderSize) {
    return error_text::with_context("读 TOC 密文", "TOC 长度 " + std::to_string(toc_len) + " 超出文件大小 " +
                                                      std::to_string(file_size));
  }
  std::vector<uint8_t> cipher(toc_len);
  if (auto st = read_exact(in, cipher.data(), toc_len); !st.ok()) {
    return error_text::with_context("读 TOC 密文", st.error());
  }
  auto plain = decrypt(nonce, cipher,
                       std::span(reinterpret_cast<const uint8_t*>(kTocLabel.data()), kTocLabel.size()));
  if (!plain.ok()) return error_text::with_context("TOC 解密失败", plain.error());
  auto entries = parse_toc(*plain, count);
  if (!entries.ok()) return entries.error();
  // Paths that become equal after normalizing share one map slot, so "a\b" and "a/b" under a count
  // of 2 leave one entry and the bundle is refused.
  if (entries->size() != count) {
    return make_error("TOC 条目数不一致: header=" + std::to_string(count) + " map=" + std::to_string(entries->size()));
  }
  return EmbeddedBundle{path, std::move(entries).value(), toc_len};
}

// A record is the nonce followed by `entry.size` bytes of ciphertext and tag. The normalized path
// is its associated data, so a record read under another entry's path fails the tag check.
Result<std::vector<uint8_t>> read_record(const std::string& bundle_path, const std::string& key,
                                         const BundleTocEntry& entry) {
  std::ifstream in(bundle_path, std::ios::binary);
  if (!in) return error_text::with_context("打开 " + bundle_path, sys_error());
  std::error_code ec;
  const uint64_t file_size = std::filesystem::file_size(bundle_path, ec);
  if (ec) return error_text::with_context("打开 " + bundle_path, ec.message());
  in.seekg(static_cast<std::streamoff>(entry.offset));
  if (!in) return error_text::with_context("seek 条目失败", sys_error());
  // Widened first, so that a size near the 32-bit limit plus the nonce cannot wrap.
  const uint64_t record = static_cast<uint64_t>(entry.size) + kNonceSize;
  // Seeking past the end may succeed, hence the comparison with the real size, made before the
  // buffer is allocated. The offset is tested first to keep the subtraction from wrapping: in a
  // 1000-byte file, offset 990 leaves 10 bytes, too few for a record of 29.
  if (entry.offset > file_size || record > file_size - entry.offset) {
    return error_text::with_context("读取条目密文失败", "条目超出文件末尾");
  }
  std::vector<uint8_t> buf(record);
  if (auto st = read_exact(in, buf.data(), buf.size()); !st.ok()) {
    return error_text::with_context("读取条目密文失败", st.error());
  }
  return decrypt(std::span(buf.data(), kNonceSize), std::span(buf.data() + kNonceSize, entry.size),
                 std::span(reinterpret_cast<const uint8_t*>(key.data()), key.size()));
}

}  // namespace

std::string normalize_entry_path(std::string_view path) {
  std::string out(path);
  for (auto& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

// Each entry is a 2-byte path length, the path, an 8-byte offset and a 4-byte size, so a 2-byte
// path takes 16 bytes. `pos` moves only past entries that were checked to fit, so it cannot exceed
// the table's size and the subtractions stay valid.
Result<std::map<std::string, BundleTocEntry>> parse_toc(std::span<const uint8_t> plain, uint32_t count) {
  std::map<std::string, BundleTocEntry> entries;
  size_t pos = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (plain.size() - pos < 2) return make_error("TOC 截断(path_len)");
    const size_t len = plain[pos] | plain[pos + 1] << 8;
    if (plain.size() - pos < 2 + len + 12) return make_error("TOC 截断(entry)");
    const std::string_view path(reinterpret_cast<const char*>(plain.data() + pos + 2), len);
    if (!wire::is_valid_utf8(path)) return error_text::with_context("TOC 路径非 UTF-8", "invalid utf-8 sequence");
    const uint8_t* p = plain.data() + pos + 2 + len;
    entries.insert_or_assign(normalize_entry_path(path), BundleTocEntry{le64(p), le32(p + 8)});
    pos += 2 + len + 12;
  }
  // Bytes left over after `count` entries mean that header and table disagree.
  if (pos != plain.size()) return make_error("TOC 尾部多余 " + std::to_string(plain.size() - pos) + " 字节");
  return entries;
}

void init_embedded_bundle(const std::string& path) {
  const auto start = std::chrono::steady_clock::now();
  auto& s = state();
  // Held for the whole load, so lookups wait for the new state. The clock started before this, so
  // the logged time includes waiting for the lock.
  auto lock = s.mu.lock_or_throw();
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  // A path that does not exist closes the current bundle without a log line.
  if (ec || !std::filesystem::exists(status)) {
    s.bundle.reset();
    return;
  }
  // The same path is not read again while its bundle is open, even if the file has changed.
  if (s.bundle && components(s.bundle->path) == components(path)) {
    log::info(kTarget, "[ZVAI] skip already_loaded entries=" + std::to_string(s.bundle->entries.size()) +
                           " path=" + path);
    return;
  }
  log::info(kTarget, "[ZVAI] load start path=" + path);
  // Anything but a regular file counts as size 0 and fails below as a short header.
  const uint64_t size = std::filesystem::is_regular_file(status) ? std::filesystem::file_size(path, ec) : 0;
  auto elapsed = [&] {
    return std::to_string(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  };
  Result<EmbeddedBundle> loaded =
      size < kHeaderSize ? Result<EmbeddedBundle>(error_text::with_context("读文件头", "failed to fill whole buffer"))
                         : load(path, size);
  // A failed load also drops the bundle that was open before.
  if (!loaded.ok()) {
    log::warn(kTarget, "[ZVAI] 加载失败 " + elapsed() + "ms: " + error_text::chain(loaded.message()));
    s.bundle.reset();
    return;
  }
  s.bundle = std::move(loaded).value();
  char kb[32];
  std::snprintf(kb, sizeof kb, "%.1f", (s.bundle->toc_len + kHeaderSize) / 1024.0);
  log::info(kTarget, "[ZVAI] ready ver=" + std::to_string(kBundleVersion) + " entries=" +
                         std::to_string(s.bundle->entries.size()) + " total=" + elapsed() + "ms toc_kb=" + kb);
}

void init_embedded_bundle(const std::string& path, std::string key) {
  set_bundle_key(std::move(key));
  init_embedded_bundle(path);
}

bool embedded_model_exists(std::string_view path) {
  const std::string key = normalize_entry_path(path);
  auto& s = state();
  auto lock = s.mu.lock_or_throw();
  return s.bundle && s.bundle->entries.count(key) > 0;
}

// An entry without content returns an empty vector, which is distinct from nullopt.
std::optional<std::vector<uint8_t>> read_entry(std::string_view path) {
  const std::string key = normalize_entry_path(path);
  BundleTocEntry entry;
  std::string bundle_path;
  {
    auto& s = state();
    auto lock = s.mu.lock_or_throw();
    if (!s.bundle) return std::nullopt;
    auto it = s.bundle->entries.find(key);
    if (it == s.bundle->entries.end()) return std::nullopt;
    entry = it->second;
    bundle_path = s.bundle->path;
  }
  // Runs on the copies, outside the lock, so a slow disk does not hold up other lookups, and a
  // bundle opened meanwhile does not change this path or position.
  auto bytes = read_record(bundle_path, key, entry);
  if (!bytes.ok()) {
    log::warn(kTarget, "[ZVAI] 读取条目失败 " + key + ": " + error_text::chain(bytes.message()));
    return std::nullopt;
  }
  return std::move(bytes).value();
}

}  // namespace zv::embedded_models
