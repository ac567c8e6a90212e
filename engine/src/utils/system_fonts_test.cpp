#include "utils/system_fonts.hpp"

#include <gtest/gtest.h>

namespace zv::system_fonts {
namespace {

FaceRecord face(std::vector<std::string> names, uint16_t weight, FontStyle style = FontStyle::Normal,
                std::string file = "") {
  FaceRecord f;
  f.families = std::move(names);
  f.weight = weight;
  f.style = style;
  f.file = std::move(file);
  return f;
}

TEST(SystemFonts, WeightsNormaliseToHundreds) {
  const std::pair<uint32_t, uint16_t> cases[] = {{0, 100},   {50, 100},  {100, 100}, {449, 400},
                                                 {450, 500}, {950, 900}, {4294967295u, 900}};
  for (const auto& [in, out] : cases) EXPECT_EQ(normalise_weight(in), out) << in;
}

TEST(SystemFonts, CssMatchingPrefersRegularBelow500AndBoldAbove) {
  const std::vector<FaceRecord> faces = {face({"Demo"}, 400), face({"Demo"}, 700), face({"Other"}, 400),
                                         face({"Slanted"}, 400, FontStyle::Italic)};
  EXPECT_EQ(match_face(faces, "Demo", 500), std::optional<size_t>(0));
  EXPECT_EQ(match_face(faces, "Demo", 600), std::optional<size_t>(1));
  EXPECT_EQ(match_face(faces, "Demo", 100), std::optional<size_t>(0));
  EXPECT_EQ(match_face(faces, "demo", 400), std::nullopt);
  EXPECT_EQ(match_face(faces, "Slanted", 400), std::optional<size_t>(3));
}

TEST(SystemFonts, TrimsUnicodeSpaceAndListsInstalledFamilies) {
  EXPECT_EQ(trim_unicode_space("\xE3\x80\x80 Noto Sans CJK SC \t"), "Noto Sans CJK SC");
  EXPECT_EQ(trim_unicode_space("   "), "");
  EXPECT_FALSE(load_system_font_bytes("  ", 400).has_value());
  const auto families = list_system_font_families();
  EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
  EXPECT_EQ(std::adjacent_find(families.begin(), families.end()), families.end());
  const auto& db = font_database();
  if (db.empty()) GTEST_SKIP() << "no fonts installed";
  const std::string name = db.front().families.front();
  auto bytes = load_system_font_bytes(" " + name + " ", 400);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_GT(bytes->size(), 1000u);
}

}  // namespace
}  // namespace zv::system_fonts
