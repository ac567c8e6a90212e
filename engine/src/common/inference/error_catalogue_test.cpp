#include "common/inference/error_catalogue.hpp"

#include <gtest/gtest.h>

#include "common/inference/ai_engine_error.hpp"
#include "common/inference/error_text.hpp"

namespace zv {
namespace {

TEST(ErrorCatalogue, SelectionSizeRejection) {
  struct Case {
    uint32_t w, h;
    const char* text;
  } cases[] = {{10, 40, "OGP_AI_SIZE:selection_too_small"},
               {10, 60, "OGP_AI_SIZE:selection_aspect:4.0"},
               {0, 0, "OGP_AI_SIZE:selection_too_small"},
               {32, 112, "OGP_AI_SIZE:selection_aspect:3.5"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(optimal_group_photo::ai_selection_size_error(c.w, c.h).message, c.text);
  }
}

// The wrapped failure stays in the full text under "Caused by:", so a tag
// inside it is still found, while the top-level message is the context.
TEST(ErrorCatalogue, ContextShowsFirstAndKeepsTheCause) {
  const Error inner = ai_engine_error::model_load_failed_text("ocr", "模型文件不存在: /x", false);
  const Error e = errors::image_error_with_context("外层上下文", inner.message);
  EXPECT_EQ(error_text::top_level(e.message), "外层上下文");
  EXPECT_NE(e.message.find("\n\nCaused by:\n    [AI_ENGINE_MODEL_LOAD_FAILED:"), std::string::npos);
  EXPECT_TRUE(ai_engine_error::carries_code(e.message));
  EXPECT_EQ(error_text::chain(e.message).rfind("外层上下文: [AI_ENGINE_MODEL_LOAD_FAILED", 0), 0u);
  const Error io = errors::io_error_with_context("打开 /p", std::make_error_code(std::errc::no_such_file_or_directory));
  EXPECT_EQ(error_text::causes(io.message), std::vector<std::string>{"No such file or directory"});
}

}  // namespace
}  // namespace zv
