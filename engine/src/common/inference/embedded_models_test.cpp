/*
 * Exercises opening, lookup and reading of model bundles on files written by the fixtures, some of
 * them deliberately damaged. Since opening reports failure only through the log and through
 * missing entries, most tests start a log capture and then check both. Bundle and key are
 * process-wide, so the fixture resets them around each of its tests; the parser test at the end
 * works on plain bytes and needs neither.
 */
#include "common/inference/embedded_models.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "common/inference/error_text.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "common/log/log_capture.hpp"

namespace zv::embedded_models {
namespace {

using inference_testing::model_path;
using inference_testing::read_bytes;
using inference_testing::write_bundle;
using log::Level;

// Opening a path that does not exist is how a bundle gets closed here. The key is set anew each
// time because some tests replace it.
class EmbeddedModelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_bundle_key(inference_testing::kTestBundleKey);
    init_embedded_bundle("/nonexistent/zvai.bin");  // start with no bundle
  }
  void TearDown() override { init_embedded_bundle("/nonexistent/zvai.bin"); }

  // Three entries for three cases: a real model file, a path stored with a backslash, and an entry
  // with no content.
  std::string good_bundle() {
    return write_bundle("good.bin", R"("entries": [
      {"path": "antelopev2/double.onnx", "file": ")" + model_path("double.onnx") + R"("},
      {"path": "chinese_ner\\tokenizer.json", "text": "{\"model\": {}}"},
      {"path": "empty.bin", "text": ""}])");
  }
};

TEST_F(EmbeddedModelsTest, OpensListsAndReadsEntries) {
  log::testing::ScopedCapture capture;
  const std::string path = good_bundle();
  init_embedded_bundle(path);
  EXPECT_EQ(capture.count(Level::Info, "[ZVAI] load start path=" + path), 1u);
  EXPECT_EQ(capture.count(Level::Info, "[ZVAI] ready ver=2 entries=3 total="), 1u);

  EXPECT_TRUE(embedded_model_exists("antelopev2/double.onnx"));
  EXPECT_TRUE(embedded_model_exists("antelopev2\\double.onnx"));
  // Only separators are normalized; a different case or a leading "./" names another entry.
  EXPECT_FALSE(embedded_model_exists("AntelopeV2/double.onnx"));
  EXPECT_FALSE(embedded_model_exists("./antelopev2/double.onnx"));

  auto model = read_entry("antelopev2\\double.onnx");
  ASSERT_TRUE(model.has_value());
  EXPECT_EQ(*model, read_bytes(model_path("double.onnx")));
  // Stored with "\", found with either separator, sealed with the "/" form.
  auto tok = read_entry("chinese_ner/tokenizer.json");
  ASSERT_TRUE(tok.has_value());
  EXPECT_EQ(std::string(tok->begin(), tok->end()), "{\"model\": {}}");
  // An empty entry has to come back as a value holding no bytes, unlike the absent one below.
  auto empty = read_entry("empty.bin");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
  EXPECT_FALSE(read_entry("absent.onnx").has_value());
}

TEST_F(EmbeddedModelsTest, SecondOpenOfSamePathIsSkipped) {
  const std::string path = good_bundle();
  init_embedded_bundle(path);
  // Started after the first opening, so a "load start" line could only come from the second.
  log::testing::ScopedCapture capture;
  // Repeated separators name the same path ("\\" only separates on Windows).
  std::string other_spelling = path;
  // Doubles the last slash, as in "dir//good.bin". The empty part is dropped when paths are
  // compared, so both spellings match.
  other_spelling.replace(other_spelling.rfind('/'), 1, "//");
  init_embedded_bundle(other_spelling);
  EXPECT_EQ(capture.count(Level::Info, "[ZVAI] skip already_loaded entries=3 path="), 1u);
  EXPECT_EQ(capture.count("load start"), 0u);
  EXPECT_TRUE(embedded_model_exists("empty.bin"));
}

TEST_F(EmbeddedModelsTest, MissingPathDropsBundleSilently) {
  init_embedded_bundle(good_bundle());
  // Shows that a bundle was open, without which the checks after the missing path would prove
  // nothing.
  ASSERT_TRUE(embedded_model_exists("empty.bin"));
  log::testing::ScopedCapture capture;
  init_embedded_bundle(inference_testing::tmp_dir("bundles") + "/missing.bin");
  EXPECT_FALSE(embedded_model_exists("empty.bin"));
  EXPECT_FALSE(read_entry("empty.bin").has_value());
  EXPECT_TRUE(capture.records().empty());
}

// Each row breaks one rule of the format. A count of 3 over a single entry runs out of bytes at
// the second path length, and the two spellings of "a/b" collapse into one map entry, giving
// header=2 map=1.
TEST_F(EmbeddedModelsTest, BrokenBundlesAreRefusedWithTheirText) {
  const std::string one = R"({"path": "a.onnx", "text": "x"})";
  struct Case {
    const char* name;
    std::string spec;
    const char* expected;
  } cases[] = {
      {"magic.bin", R"("magic": "ZVAX", "entries": [)" + one + "]", "zvai.bin 魔数无效"},
      {"version.bin", R"("version": 3, "entries": [)" + one + "]", "zvai.bin 版本不支持: 3（需要 v2）"},
      {"count.bin", R"("count": 3, "entries": [)" + one + "]", "TOC 截断(path_len)"},
      {"dup.bin", R"("entries": [{"path": "a\\b", "text": "1"}, {"path": "a/b", "text": "2"}])",
       "TOC 条目数不一致: header=2 map=1"},
      {"extra.bin", R"("toc_extra": 5, "entries": [)" + one + "]", "TOC 尾部多余 5 字节"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write_bundle(c.name, c.spec);
    // A fresh capture for each row, so that the expected count of 1 is not disturbed by earlier
    // rows.
    log::testing::ScopedCapture capture;
    init_embedded_bundle(path);
    EXPECT_EQ(capture.count(Level::Warn, "[ZVAI] 加载失败 "), 1u);
    EXPECT_EQ(capture.count(Level::Warn, c.expected), 1u);
    EXPECT_FALSE(embedded_model_exists("a.onnx"));
  }
}

TEST_F(EmbeddedModelsTest, HeaderSizesAreCheckedAgainstTheFile) {
  const std::string path = good_bundle();
  auto bytes = read_bytes(path);
  // A zero in `keep` leaves the file at full length, and a zero in `toc_len` leaves the header
  // field alone. The rows cover a file of 20 bytes, below the 28 of the header, a table length far
  // beyond the file, and one of 8, too short to hold the 16-byte tag.
  struct Case {
    const char* name;
    size_t keep;
    uint32_t toc_len;
    const char* expected;
  } cases[] = {
      {"short.bin", 20, 0, "读文件头"},
      {"huge_toc.bin", 0, 0xFFFFFFF0u, "读 TOC 密文: TOC 长度 4294967280 超出文件大小"},
      {"tiny_toc.bin", 0, 8, "TOC 解密失败: 密文过短"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto b = bytes;
    if (c.keep) b.resize(c.keep);
    if (c.toc_len) {
      // Writes the length little-endian at header bytes 24 to 27, so 8 becomes 08 00 00 00.
      for (int i = 0; i < 4; ++i) b[24 + i] = static_cast<uint8_t>(c.toc_len >> (8 * i));
    }
    const std::string broken = inference_testing::tmp_dir("bundles") + "/" + c.name;
    inference_testing::write_bytes(broken, b);
    log::testing::ScopedCapture capture;
    init_embedded_bundle(broken);
    EXPECT_EQ(capture.count(Level::Warn, c.expected), 1u);
    EXPECT_FALSE(embedded_model_exists("empty.bin"));
  }
}

TEST_F(EmbeddedModelsTest, WrongKeyFailsTheTableTag) {
  const std::string path = good_bundle();
  // This key has the required 32 characters, so it passes the length check and fails at the tag.
  // The key "short" is turned away by its length before any decryption.
  set_bundle_key("another-key-0123456789abcdef0123");
  log::testing::ScopedCapture capture;
  init_embedded_bundle(path);
  EXPECT_EQ(capture.count(Level::Warn, "TOC 解密失败: AES-GCM 解密失败"), 1u);
  set_bundle_key("short");
  init_embedded_bundle(write_bundle("k.bin", R"("entries": [])"));
  EXPECT_EQ(capture.count(Level::Warn, "TOC 解密失败: 密钥长度无效"), 1u);
}

TEST_F(EmbeddedModelsTest, OnlyTheHandedKeyOpensAndItIsNeverLogged) {
  const std::string path = good_bundle();
  ::setenv("ZV_BUNDLE_KEY", inference_testing::kTestBundleKey, 1);  // the application's business, not ours
  log::testing::ScopedCapture capture;
  // The variable set above holds the right key, yet the empty key handed over decides, and opening
  // fails.
  init_embedded_bundle(path, "");
  EXPECT_EQ(capture.count(Level::Warn, "TOC 解密失败: 密钥长度无效"), 1u);
  EXPECT_FALSE(embedded_model_exists("empty.bin"));
  // The failed attempt left no bundle open, so the same path is loaded now and not skipped.
  init_embedded_bundle(path, inference_testing::kTestBundleKey);
  EXPECT_TRUE(embedded_model_exists("empty.bin"));
  EXPECT_TRUE(read_entry("antelopev2/double.onnx").has_value());
  EXPECT_FALSE(capture.contains(inference_testing::kTestBundleKey));
  ::unsetenv("ZV_BUNDLE_KEY");
}

// The table is intact, so the bundle opens and the damage shows only when records are read.
// Counting refusals instead of naming the entry keeps the test independent of the order in which
// records were written: one fails, the other two still read.
TEST_F(EmbeddedModelsTest, FlippedEntryByteIsNeverLoaded) {
  const std::string path = good_bundle();
  auto bytes = read_bytes(path);
  bytes[bytes.size() - 40] ^= 0x01;  // inside the last record written (empty.bin's neighbour data)
  const std::string tampered = inference_testing::tmp_dir("bundles") + "/tampered.bin";
  inference_testing::write_bytes(tampered, bytes);
  init_embedded_bundle(tampered);
  log::testing::ScopedCapture capture;
  int refused = 0;
  for (const char* p : {"antelopev2/double.onnx", "chinese_ner/tokenizer.json", "empty.bin"}) {
    if (!read_entry(p).has_value()) ++refused;
  }
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(capture.count(Level::Warn, "[ZVAI] 读取条目失败 "), 1u);
  EXPECT_EQ(capture.count(Level::Warn, ": AES-GCM 解密失败"), 1u);
}

// Opening does not compare entry offsets with the file size, so the entry is listed as existing,
// and the shifted offset is caught at the read.
TEST_F(EmbeddedModelsTest, EntryPastEndOfFileFailsRead) {
  init_embedded_bundle(write_bundle("shift.bin", R"("offset_shift": 100000, "entries": [{"path": "a.onnx", "text": "x"}])"));
  log::testing::ScopedCapture capture;
  EXPECT_TRUE(embedded_model_exists("a.onnx"));
  EXPECT_FALSE(read_entry("a.onnx").has_value());
  EXPECT_EQ(capture.count(Level::Warn, "[ZVAI] 读取条目失败 a.onnx: 读取条目密文失败"), 1u);
}

TEST(BundleToc, ParsesAndRefusesTruncatedTables) {
  // Path length 2, the path "a\", offset 1 and size 17 take 2 + 2 + 12 = 16 bytes. One byte is too
  // short for the length field, and ten end inside the entry. The backslash comes back as "a/".
  const std::vector<uint8_t> plain = {2, 0, 'a', '\\', 1, 0, 0, 0, 0, 0, 0, 0, 17, 0, 0, 0};
  auto map = parse_toc(plain, 1);
  ASSERT_TRUE(map.ok());
  EXPECT_EQ(map->at("a/").offset, 1u);
  EXPECT_EQ(map->at("a/").size, 17u);
  EXPECT_EQ(parse_toc(std::span(plain).first(1), 1).message(), "TOC 截断(path_len)");
  EXPECT_EQ(parse_toc(std::span(plain).first(10), 1).message(), "TOC 截断(entry)");
  // An empty table is valid when the count is 0.
  EXPECT_TRUE(parse_toc({}, 0).ok());
  // Well formed in length, 2 + 1 + 12 = 15 bytes, so the refusal comes from the byte 0xFF, which
  // cannot occur in UTF-8.
  const std::vector<uint8_t> bad_utf8 = {1, 0, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0, 17, 0, 0, 0};
  EXPECT_EQ(error_text::top_level(parse_toc(bad_utf8, 1).message()), "TOC 路径非 UTF-8");
}

}  // namespace
}  // namespace zv::embedded_models
