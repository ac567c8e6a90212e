// The chained error texts that reach the application as EngineException.
#include <gtest/gtest.h>

#include "common/inference/error_text.hpp"

namespace zv {
namespace {

// One chain built from the inside out, with the full message expected at the end.
struct ChainCase {
  const char* name;
  std::vector<const char*> layers;  // innermost first; each wraps the previous
  std::string text;
};

// Covers both layouts: a single cause indented by four spaces, and numbered causes whose further
// lines are indented by seven.
TEST(ErrorTextChain, LaysOutCausesAsTheApplicationReadsThem) {
  const ChainCase cases[] = {
      {"bare", {"A"}, "A"},
      {"one cause", {"B", "A"}, "A\n\nCaused by:\n    B"},
      {"two causes", {"C", "B", "A"}, "A\n\nCaused by:\n    0: B\n    1: C"},
      {"one cause of two lines", {"B1\nB2", "A"}, "A\n\nCaused by:\n    B1\n    B2"},
      {"numbered multi-line", {"C", "B1\nB2", "A"}, "A\n\nCaused by:\n    0: B1\n       B2\n    1: C"},
      {"deep multi-line", {"D1\nD2\nD3", "C", "B", "A"},
       "A\n\nCaused by:\n    0: B\n    1: C\n    2: D1\n       D2\n       D3"},
  };
  for (const auto& c : cases) {
    Error e = make_error(c.layers[0]);
    // Each round parses the text of the round before. With layers C, B, A, the second text holds C
    // unnumbered; the third must move it to number 1 behind B.
    for (size_t i = 1; i < c.layers.size(); ++i) e = error_text::with_context(c.layers[i], e);
    EXPECT_EQ(e.message, c.text) << c.name;
  }
}

// Round trip through both layouts: a cause of two lines must come back as one entry, not two,
// whether numbered or alone.
TEST(ErrorTextChain, CausesReadBackWhatWithContextWrote) {
  const Error inner = error_text::with_context("B1\nB2", make_error("C"));
  const Error outer = error_text::with_context("A", inner);
  EXPECT_EQ(error_text::top_level(outer.message), "A");
  EXPECT_EQ(error_text::causes(outer.message), (std::vector<std::string>{"B1\nB2", "C"}));
  EXPECT_EQ(error_text::causes(error_text::with_context("A", make_error("B1\nB2")).message),
            std::vector<std::string>{"B1\nB2"});
  // chain joins causes with ": " but leaves a line break inside a cause as it is.
  EXPECT_EQ(error_text::chain(outer.message), "A: B1\nB2: C");
}

}  // namespace
}  // namespace zv
