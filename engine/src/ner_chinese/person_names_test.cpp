// Person names from text lines, on a small generated name model whose
// labels follow its tokens (see testing/make_ner_model.py).
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/inference/model_loader.hpp"
#include "common/inference/model_registry.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "common/log/log_capture.hpp"
#include "ner_chinese/ner_tokenizer.hpp"
#include "ner_chinese/person_names.hpp"

namespace zv {
namespace {

using std::nullopt;
using Names = std::vector<std::optional<std::string>>;

// The models are generated on the first call and kept for the rest of the process, so the Python
// script runs once however many tests load a file. A script that fails ends the whole test program
// instead of one test, since without its output no model test can mean anything.
const std::string& ner_dir() {
  static const std::string dir = [] {
    const std::string out = inference_testing::tmp_dir("ner_model");
    const std::string cmd = std::string("/usr/bin/python3 ") + ZV_SOURCE_DIR +
                            "/engine/src/ner_chinese/testing/make_ner_model.py '" + out + "'";
    if (std::system(cmd.c_str()) != 0) std::abort();
    return out;
  }();
  return dir;
}

class PersonNamesTest : public ::testing::Test {
 protected:
  // The registry outlives a single test, so it is emptied on both sides: a model left loaded would
  // reach the next test, and the one that expects no model would then find names.
  void SetUp() override { inference_testing::reset_registry(); }
  void TearDown() override { inference_testing::reset_registry(); }
  static void load(const std::string& file) {
    // A failed ASSERT returns from this helper only; the calling test carries on and fails again
    // at its own checks.
    ASSERT_TRUE(api::load_model("chinese_ner", ner_dir() + "/" + file, "").ok());
  }
};

TEST_F(PersonNamesTest, SpansFiltersAndTheLongestName) {
  load("model.onnx");
  // One character and twenty more make 21, just over the limit of 20.
  const std::string long_name = "张" + [] {
    std::string s;
    for (int i = 0; i < 20; ++i) s += "三";
    return s;
  }();
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> found;
  };
  // In "张三是王五伟" the third character closes the first span, leaving candidates of 2 and 3
  // characters, and the later but longer one wins. The "明亮" row passes only through the second
  // attempt, with the hint in front of the text.
  const std::vector<Case> cases = {
      {"a two-character name", "张三是的", "张三"},
      {"one character is too short", "张是", nullopt},
      {"longest wins even second", "张三是王五伟", "王五伟"},
      {"equal lengths: the first", "张三伟是王五伟", "张三伟"},
      {"a begin closes the open span", "张三李五", "张三"},
      {"continuations alone form a name", "三伟", "三伟"},
      {"21 characters are too long", long_name, nullopt},
      {"only the hinted form is tagged", "明亮", "明亮"},
      {"blank", " \u3000 ", nullopt},
      {"untrimmed text keeps its name", "  张三  ", "张三"},
  };
  Names expect;
  std::vector<std::string> texts;
  for (const auto& c : cases) {
    texts.push_back(c.text);
    expect.push_back(c.found);
  }
  // The whole table goes through one call, so this also checks that the results keep the order of
  // the texts and that an entry without a name does not shift its neighbours.
  const Names got = ner_chinese::extract_names(texts);
  ASSERT_EQ(got.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(got[i], expect[i]) << cases[i].name;
  EXPECT_TRUE(ner_chinese::extract_names({}).empty());
}

TEST_F(PersonNamesTest, TextsPastTheTokenLimitLoseTheirNames) {
  load("model.onnx");
  std::string text;
  for (int i = 0; i < 600; ++i) text += "是";
  // The same 600 filler characters stand before the name in one text and after it in the other, so
  // only the name's position can explain the different results.
  EXPECT_EQ(ner_chinese::extract_names({text + "张三", "张三" + text}), (Names{nullopt, "张三"}));
}

TEST_F(PersonNamesTest, LabelsAlongTheSecondDimensionAndAWrongRank) {
  load("model_transposed.onnx");
  EXPECT_EQ(ner_chinese::extract_names({"是张三"}), (Names{"张三"}));
  inference_testing::reset_registry();
  load("model_rank2.onnx");
  const auto handle = model_registry::get_model_handle("chinese_ner");
  // The direct call shows the error text, which the batch call below turns into an empty entry.
  const auto direct = ner_chinese::extract_person_names(*handle->ner, "张三");
  ASSERT_FALSE(direct.ok());
  // Two characters and the two special tokens give 4 positions with 9 scores each; the leading
  // dimension of 1 is absent.
  EXPECT_NE(direct.message().find("中文 NER logits 维度异常: [4, 9]"), std::string::npos) << direct.message();
  EXPECT_EQ(ner_chinese::extract_names({"张三"}), (Names{nullopt}));
}

TEST_F(PersonNamesTest, WithoutTheModelEveryEntryIsEmptyWithOneWarning) {
  log::testing::ScopedCapture capture;
  EXPECT_EQ(ner_chinese::extract_names({"张三", "李五"}), (Names{nullopt, nullopt}));
  EXPECT_EQ(capture.count(log::Level::Warn, "[NER] chinese_ner 未加载，返回全 None"), 1u);
}

TEST(NerTokenizer, ByteOffsetsAndSpecialTokens) {
  const std::string json = R"({"post_processor": {"type": "BertProcessing", "cls": ["[CLS]", 2], "sep": ["[SEP]", 3]},
    "model": {"vocab": {"[UNK]": 1, "[CLS]": 2, "[SEP]": 3, "张": 7, "ab": 8, "##c": 9}}})";
  auto t = ner_chinese::Tokenizer::from_json(json);
  ASSERT_TRUE(t.ok()) << t.message();
  const auto enc = t->encode("张 ABc，x");
  // The space gives no token, "AB" matches the lower-case "ab", and "c" continues it as "##c". The
  // comma and the x are not in the vocabulary and become 1. Offsets count bytes of the original
  // text, so 张 takes 0 to 3 and the full-width comma 7 to 10; the special tokens carry the empty
  // range.
  EXPECT_EQ(enc.ids, (std::vector<uint32_t>{2, 7, 8, 9, 1, 1, 3}));
  const std::vector<std::pair<size_t, size_t>> offsets = {{0, 0}, {0, 3}, {4, 6}, {6, 7}, {7, 10}, {10, 11}, {0, 0}};
  EXPECT_EQ(enc.offsets, offsets);
  EXPECT_FALSE(ner_chinese::Tokenizer::from_json("{}").ok());
  EXPECT_FALSE(ner_chinese::Tokenizer::from_json("not json").ok());
}

TEST(NerSpans, LabelReadingAndSpanBuilding) {
  // [1, 2, 3]: two tokens of three labels; the tie keeps the lower label.
  const auto labels = ner_chinese::token_labels({1, 2, 3}, {0.1f, 0.7f, 0.7f, 0.9f, 0.0f, 0.1f}, 2);
  ASSERT_TRUE(labels.ok());
  EXPECT_EQ(*labels, (std::vector<uint32_t>{1, 0}));
  const std::vector<ner_chinese::Span> offsets = {{0, 0}, {0, 3}, {3, 6}, {6, 9}, {9, 12}, {0, 0}};
  // Label 2 at the fifth position has no open span to extend, so it starts one of its own.
  EXPECT_EQ(ner_chinese::build_spans({0, 1, 2, 0, 2, 0}, offsets),
            (std::vector<ner_chinese::Span>{{0, 6}, {9, 12}}));
  EXPECT_EQ(ner_chinese::build_spans({0, 1, 1, 2, 0, 0}, offsets),
            (std::vector<ner_chinese::Span>{{0, 3}, {3, 9}}));
  // A span off a character boundary is skipped.
  EXPECT_EQ(ner_chinese::pick_name("张三李", {{1, 6}, {3, 9}}), std::optional<std::string>("三李"));
}

}  // namespace
}  // namespace zv
