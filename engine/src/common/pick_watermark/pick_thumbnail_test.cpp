/*
 * Tests pick thumbnails from the size arithmetic up to the finished JPEG. The lower tests call the
 * sizing, the settings parser and the drawing directly and count coloured pixels on plain gray
 * images; the upper ones go through the bridge's dispatch call, or compare the thumbnail of a file
 * with that of its decoded pixels. Cases that need a Chinese system font are skipped where none is
 * installed. Output files are inspected with exiftool and ImageMagick's identify, which must be on
 * the machine.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "api/engine_exports.hpp"
#include "api/operation_id.hpp"
#include "bridge/testing/posted_messages.hpp"
#include "bridge/wire_writer.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/image_test_fixtures.hpp"
#include "common/image/operations/image_file_ops.hpp"
#include "common/pick_watermark/pick_thumbnail.hpp"
#include "common/testing/tool_output.hpp"

namespace zv::pick_watermark {
namespace {

using namespace testing_image;
using testing_tools::shell_quoted;
using testing_tools::tool_output;

// Fractions and caps stay unset, so the stamp takes the default sizes. Cell 8 is the bottom right
// one, and the colour's three bytes differ from each other so that swapped channels would show.
PickThumbWmJson text_settings(int32_t layout, int32_t opacity, std::string text = "仅供选片") {
  PickThumbWmJson s;
  s.enabled = true;
  s.wm_type = 2;  // anything but 1 is text
  s.wm_layout = layout;
  s.wm_grid_index = 8;
  s.wm_opacity = opacity;
  s.wm_text = std::move(text);
  s.wm_text_color = 0xFFE01020;
  return s;
}

// Equal channels of 128 make any drawn pixel easy to tell from the background.
Rgb8Image gray(uint32_t w, uint32_t h) { return {w, h, std::vector<uint8_t>(size_t(w) * h * 3, 128)}; }

bool near_colour(const uint8_t* p, uint32_t rgb, int tolerance) {
  return std::abs(p[0] - int(rgb >> 16 & 255)) <= tolerance && std::abs(p[1] - int(rgb >> 8 & 255)) <= tolerance &&
         std::abs(p[2] - int(rgb & 255)) <= tolerance;
}

// Pixels near `rgb` inside and outside the rectangle [x0, x1) x [y0, y1).
std::pair<size_t, size_t> colour_inside_outside(const Rgb8Image& img, uint32_t rgb, int tolerance, uint32_t x0,
                                                uint32_t y0, uint32_t x1, uint32_t y1) {
  // Pixels that match the colour are the only ones counted; blended edge pixels of a glyph fall in
  // neither number when the tolerance is 0.
  size_t in = 0, out = 0;
  for (uint32_t y = 0; y < img.height; ++y)
    for (uint32_t x = 0; x < img.width; ++x)
      if (near_colour(px(img, x, y), rgb, tolerance)) (x >= x0 && x < x1 && y >= y0 && y < y1 ? in : out)++;
  return {in, out};
}

TEST(PickThumbnail, ShrinksToTheEdgeKeepingTheAspect) {
  // The longer side becomes the edge and the other is rounded: 4000 * 1280 / 6000 = 853.33 gives
  // 853, while 5304 * 1280 / 7952 = 853.76 gives 854. A photo smaller than the edge is not
  // enlarged, and edge 0 still leaves one pixel each way.
  struct Case {
    uint32_t w, h, edge, ew, eh;
  } cases[] = {{6000, 4000, 1280, 1280, 853}, {4000, 6000, 1280, 853, 1280}, {4000, 3000, 1280, 1280, 960},
               {7952, 5304, 1280, 1280, 854}, {1000, 800, 1280, 1000, 800},  {6000, 4000, 0, 1, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(image_ops::shrunk_size(c.w, c.h, c.edge), std::pair(c.ew, c.eh)) << c.w << "x" << c.h << " " << c.edge;
}

TEST(PickThumbnail, StampSizeFollowsTheShortSide) {
  PickThumbWmJson app;
  // With these values a short side of 853 gives 0.32 * 853 = 272.96 in the grid and 0.21 * 853 =
  // 179.13 tiled, both below their caps. The text is 0.28 and 0.32 of that: 76.43 and 57.32.
  app.grid_short_side_frac = 0.32f, app.tiled_short_side_frac = 0.21f;
  app.grid_unit_cap = 560.0f, app.tiled_unit_cap = 360.0f;
  PickThumbWmJson defaults;
  struct Case {
    const char* name;
    PickThumbWmJson s;
    int32_t layout;
    uint32_t short_side;
    float unit, text;
  } cases[] = {
      {"application grid", app, 0, 853, 272.96f, 76.43f},
      {"application tiled", app, 1, 853, 179.13f, 57.32f},
      {"defaults grid", defaults, 0, 853, 221.78f, 62.10f},
      {"defaults tiled", defaults, 1, 853, 145.01f, 46.40f},
      {"small grid", defaults, 0, 100, 56.0f, 18.0f},
      {"small tiled", defaults, 1, 100, 36.0f, 14.0f},
  };
  for (auto c : cases) {
    c.s.wm_layout = c.layout;
    const ThumbStampSize got = thumb_stamp_size(c.s, c.short_side);
    EXPECT_NEAR(got.unit, c.unit, 0.005f) << c.name;
    EXPECT_NEAR(got.text_size, c.text, 0.005f) << c.name;
  }
  // Grid limits, one rule a row. A cap of 40 is under 56 and falls back to 520; 5000 is cut to
  // 2000, below the 2600 that 0.26 of 10000 asks for. A fraction of 0 means the default, 0.26 *
  // 1000 = 260; 0.9 is held to 0.55 and 0.01 lifted to 0.02.
  struct Limit {
    std::optional<float> frac, cap;
    uint32_t short_side;
    float unit;
  } limits[] = {{std::nullopt, 40.0f, 4000, 520.0f}, {std::nullopt, 5000.0f, 10000, 2000.0f},
                {std::nullopt, std::nullopt, 4000, 520.0f}, {0.0f, std::nullopt, 1000, 260.0f},
                {0.9f, 2000.0f, 1000, 550.0f},               {0.01f, std::nullopt, 10000, 200.0f}};
  for (const auto& l : limits) {
    PickThumbWmJson s;
    s.grid_short_side_frac = l.frac, s.grid_unit_cap = l.cap;
    EXPECT_NEAR(thumb_stamp_size(s, l.short_side).unit, l.unit, 0.01f) << l.short_side;
  }
}

TEST(PickThumbnail, SettingsTextIsReadStrictly) {
  // Holds exactly the required keys, so it is accepted when wrapped in braces alone. The colour is
  // 0xFFFF0000, which does not fit a signed 32-bit integer and so needs the unsigned field kind.
  const std::string base =
      R"("enabled": true, "wmType": 0, "wmLayout": 1, "wmGridIndex": 4, "wmOpacity": 30, "wmTextColor": 4294901760)";
  // Accepted: blanks around the value, unknown keys whatever they contain, a whole number in a
  // real field, and the array form. Refused: 30.0 or 3e1 in an integer field, a repeated or
  // missing required key, anything after the value, numbers just outside their type's range, wrong
  // kinds, and arrays of 11 or 13 values.
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {"{" + base + R"(, "wmText": " 仅供选片 ", "wmThumbGridUnitCap": 560.0, "wmThumbTiledUnitCap": 360})", true},
      {" {" + base + "} \n", true},
      {"{" + base + R"(, "extra": {"wmOpacity": 1.5, "a": [1, {}]}, "wmImagePath": null})", true},
      {R"([true, 0, 1, 4, 30, "仅供选片", 4294901760, null, 0.32, 0.21, 560.0, 360.0])", true},
      {R"({"enabled": true, "wmType": 0, "wmLayout": 1, "wmGridIndex": 4, "wmOpacity": 30.0, "wmTextColor": 1})",
       false},
      {R"({"enabled": true, "wmType": 0, "wmLayout": 1, "wmGridIndex": 4, "wmOpacity": 3e1, "wmTextColor": 1})",
       false},
      {"{" + base + R"(, "wmOpacity": 30})", false},
      {"{" + base + "} x", false},
      {"{" + base + "}{}", false},
      {R"({"enabled": true, "wmType": 0, "wmLayout": 1, "wmGridIndex": 4, "wmOpacity": 30})", false},
      {R"({"enabled": true, "wmType": 0, "wmLayout": 1, "wmGridIndex": 4, "wmOpacity": 30, "wmTextColor": -1})",
       false},
      {R"({"enabled": true, "wmType": 0, "wmLayout": 1, "wmGridIndex": 4, "wmOpacity": 30, "wmTextColor": 4294967296})",
       false},
      {R"({"enabled": true, "wmType": 2147483648, "wmLayout": 1, "wmGridIndex": 4, "wmOpacity": 30, "wmTextColor": 1})",
       false},
      {R"({"enabled": "true", "wmType": 0, "wmLayout": 1, "wmGridIndex": 4, "wmOpacity": 30, "wmTextColor": 1})",
       false},
      {"{" + base + R"(, "wmText": 5})", false},
      {"{" + base + R"(, "wmThumbGridUnitCap": "560"})", false},
      {"{" + base + R"(, "wmText": ["a"]})", false},
      {R"([true, 0, 1, 4, 30, "仅供选片", 4294901760, null, 0.32, 0.21, 560.0])", false},
      {R"([true, 0, 1, 4, 30, "仅供选片", 4294901760, null, 0.32, 0.21, 560.0, 360.0, 1])", false},
      {R"([true, 0, 1, 4, 30, [], 4294901760, null, 0.32, 0.21, 560.0, 360.0])", false},
      {"30", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto parsed = parse_pick_thumb_wm_json(c.text);
    EXPECT_EQ(parsed.ok(), c.ok) << c.text << (parsed ? "" : " -> " + parsed.message());
    // A refusal must carry the parser's own prefix, which the thumbnail code later puts behind its
    // own.
    if (!parsed) {
      EXPECT_EQ(parsed.message().rfind("水印设置无效: ", 0), 0u) << parsed.message();
    }
  }
  // cases[0] here and cases[3] below are picked by position, so new rows belong after them.
  auto full = parse_pick_thumb_wm_json(cases[0].text);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->wm_opacity, 30);
  EXPECT_EQ(full->wm_text_color, 4294901760u);
  // The parser keeps the blanks around the text; they are trimmed only when the stamp is made.
  EXPECT_EQ(full->wm_text, " 仅供选片 ");
  EXPECT_EQ(full->grid_unit_cap, std::optional<float>(560.0f));
  EXPECT_EQ(full->tiled_unit_cap, std::optional<float>(360.0f));
  EXPECT_FALSE(full->wm_image_path);
  auto array = parse_pick_thumb_wm_json(cases[3].text);
  ASSERT_TRUE(array);
  // The tenth and the fourth value of the array, which shows that the array is read in the field
  // table's order.
  EXPECT_EQ(array->tiled_short_side_frac, std::optional<float>(0.21f));
  EXPECT_EQ(array->wm_grid_index, 4);
}

TEST(PickThumbnail, TextStampAppearsOnlyWhereItIsPlaced) {
  Rgb8Image thumb = gray(1280, 853);
  const Status drawn = draw_pick_watermark(thumb, text_settings(0, 150));  // above 100 draws fully
  // Only the missing font skips the test; any other error fails it. Past this point the font is
  // known to be there, so the later drawings need no such check.
  if (!drawn && drawn.message() == "未找到系统中文字体") GTEST_SKIP() << drawn.message();
  ASSERT_TRUE(drawn) << drawn.message();
  // Cell 8, unit 221.78: the line ends 8 pixels from the right and bottom.
  const auto [in, out] = colour_inside_outside(thumb, 0xE01020, 0, 1280 - 8 - 222, 0, 1280 - 8, 853 - 8);
  // At full opacity the core of a stroke has exactly the text colour, hence the tolerance of 0.
  EXPECT_GT(in, 500u);
  EXPECT_EQ(out, 0u);
  // Catches what the colour count cannot: half-covered edge pixels left of the stamp, where x is
  // below 1280 - 8 - 222 = 1042. Red moves from 128 towards 224 with any ink, so one channel is
  // enough.
  size_t changed_outside = 0;
  for (uint32_t y = 0; y < 853; ++y)
    for (uint32_t x = 0; x < 1280 - 8 - 222; ++x) changed_outside += px(thumb, x, y)[0] != 128;
  EXPECT_EQ(changed_outside, 0u);

  // Layout 2 tiles like 1 does, since only 0 means a grid cell. The middle band of the picture,
  // rows 213 to 639, is cut into four blocks 320 wide, and each must hold ink, so the stamp really
  // repeats across the width.
  Rgb8Image tiled = gray(1280, 853);
  ASSERT_TRUE(draw_pick_watermark(tiled, text_settings(2, 100)));
  for (uint32_t bx = 0; bx < 4; ++bx) {
    const auto [block, rest] = colour_inside_outside(tiled, 0xE01020, 0, bx * 320, 213, bx * 320 + 320, 640);
    EXPECT_GT(block, 100u) << bx;
  }
  // Translucent: neither the colour nor the gray under the inked pixels.
  Rgb8Image faint = gray(1280, 853);
  ASSERT_TRUE(draw_pick_watermark(faint, text_settings(0, 30)));
  EXPECT_EQ(colour_inside_outside(faint, 0xE01020, 10, 0, 0, 1280, 853).first, 0u);
  // Per channel 0.3 * ink + 0.7 * 128: red 67.2 + 89.6 = 157 (9D), green 4.8 + 89.6 = 94 (5E),
  // blue 9.6 + 89.6 = 99 (63), give or take 1 for rounding.
  EXPECT_GT(colour_inside_outside(faint, 0x9D5E63, 1, 0, 0, 1280, 853).first, 100u);  // 0.3 red over gray

  // Opacity 0, a negative one that is clamped to 0, and a text of plain blanks around U+3000, the
  // ideographic space. Each is a success that must not touch a byte, and none of them needs a
  // font.
  for (const auto& s : {text_settings(0, 0), text_settings(0, -5), text_settings(0, 80, " \xE3\x80\x80 ")}) {
    Rgb8Image untouched = gray(64, 48);
    ASSERT_TRUE(draw_pick_watermark(untouched, s));
    EXPECT_EQ(untouched.data, gray(64, 48).data);
  }
  PickThumbWmJson off = text_settings(0, 80);
  off.enabled = false;
  Rgb8Image untouched = gray(64, 48);
  ASSERT_TRUE(draw_pick_watermark(untouched, off));
  EXPECT_EQ(untouched.data, gray(64, 48).data);
}

TEST(PickThumbnail, PictureStampIsFittedAndPlacedOrRefused) {
  const std::string dir = temp_dir("pick_wm_picture");
  Rgb8Image green{2000, 1000, {}};
  // One flat colour, so that compression hardly shifts it and a small tolerance can match every
  // pixel.
  for (size_t i = 0; i < size_t(2000) * 1000; ++i) green.data.insert(green.data.end(), {0, 200, 0});
  write_file(dir + "/logo.jpg", make_jpeg(green));
  PickThumbWmJson s = text_settings(0, 100);
  s.wm_type = 1;
  s.wm_image_path = dir + "/logo.jpg";
  // The unit is 0.32 * 853 = 272.96, which brings the 2000 x 1000 picture to 273 x 136. With the
  // margin of 8 it starts at 1280 - 8 - 273 = 999 and 853 - 8 - 136 = 709.
  s.grid_short_side_frac = 0.32f, s.grid_unit_cap = 560.0f;
  Rgb8Image thumb = gray(1280, 853);
  ASSERT_TRUE(draw_pick_watermark(thumb, s));
  // 273 x 136 in cell 8: from (999, 709) to 8 pixels before the edges.
  const auto [in, out] = colour_inside_outside(thumb, 0x00C800, 4, 999, 709, 1272, 845);
  // An exact count: the whole rectangle is covered, with no gap or soft border.
  EXPECT_EQ(in, size_t(273) * 136);
  EXPECT_EQ(out, 0u);
  // The pixel just left of the stamp's top left corner and the one diagonally past its bottom
  // right corner keep the gray.
  EXPECT_EQ(px(thumb, 998, 709)[0], 128);
  EXPECT_EQ(px(thumb, 1272, 845)[0], 128);

  // A thumbnail smaller than the least unit is clipped, not refused.
  Rgb8Image small = gray(40, 30);
  ASSERT_TRUE(draw_pick_watermark(small, s));
  EXPECT_NE(small.data, gray(40, 30).data);

  // The missing file is tried with both layouts, because the refusal has to come before the
  // placing.
  struct Refusal {
    std::optional<std::string> path;
    int32_t layout;
    std::string message;
  } refusals[] = {{std::nullopt, 0, "未指定水印图"},
                  {dir + "/gone.png", 0, "水印图不存在: " + dir + "/gone.png"},
                  {dir + "/gone.png", 1, "水印图不存在: " + dir + "/gone.png"}};
  for (const auto& r : refusals) {
    PickThumbWmJson bad = s;
    bad.wm_image_path = r.path;
    bad.wm_layout = r.layout;
    Rgb8Image untouched = gray(64, 48);
    const Status drawn = draw_pick_watermark(untouched, bad);
    // A success compares as an empty text and so fails against each expected message.
    EXPECT_EQ(drawn.ok() ? "" : drawn.message(), r.message);
    EXPECT_EQ(untouched.data, gray(64, 48).data);
  }
  // The file exists and starts like a PNG, so it passes the existence check and is refused only on
  // loading. The wording of that error is left open; the untouched pixels are what counts.
  write_file(dir + "/broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
  PickThumbWmJson broken = s;
  broken.wm_image_path = dir + "/broken.png";
  Rgb8Image untouched = gray(64, 48);
  EXPECT_FALSE(draw_pick_watermark(untouched, broken));
  EXPECT_EQ(untouched.data, gray(64, 48).data);
}

// One call of operation 108 through the bridge's entry point.
struct BridgeReply {
  bool ok = false;
  std::vector<uint8_t> jpeg;
  std::string error;
};

BridgeReply call_pick_thumbnail(const std::string& path, uint32_t edge, uint8_t quality,
                                const std::optional<std::string>& json) {
  using bridge::testing::PostedMessages;
  // Set before the dispatch, so that the reply has somewhere to go.
  engine_register_post_function(&PostedMessages::post);
  bridge::WireWriter args;
  // The arguments are written one after another without names; their order and widths have to
  // match what the operation reads.
  args.string(path);
  args.u32(edge);
  args.u8(quality);
  args.optional(json, [&](const std::string& t) { args.string(t); });
  const bridge::Message bytes = std::move(args).take();
  const auto n = int32_t(bytes.size());
  // Allocated one byte larger than the message; the dispatch below is given both the size n + 1
  // and the length n.
  uint8_t* buffer = engine_vec_new(n + 1);
  std::memcpy(buffer, bytes.data(), bytes.size());
  // A port of its own for each call keeps this reply apart from those of other calls.
  const int64_t port = bridge::testing::fresh_port();
  engine_dispatch(int32_t(bridge::OperationId::image_utils_resize_pick_thumb_with_watermark_json), port, buffer,
                  n + 1, n);
  const auto replies = PostedMessages::get().wait(port);
  BridgeReply out;
  // No reply leaves ok false and the error empty.
  if (replies.empty()) return out;
  const auto& m = replies.front();
  // The first byte is the outcome and the payload starts after it: the JPEG on success, the
  // message on an error. Any other outcome is reported as a fault without reading the payload.
  wire::Reader r(m.data() + 1, m.size() - 1);
  out.ok = m[0] == ZV_ACTION_OK;
  if (out.ok) out.jpeg = r.bytes();
  else out.error = m[0] == ZV_ACTION_ERROR ? r.string() : "fault";
  return out;
}

TEST(PickThumbnail, BridgeThumbnailIsUprightJpegWithTheNewSize) {
  const std::string dir = temp_dir("pick_wm_bridge");
  Exiv2::ExifData exif;
  exif["Exif.Image.Make"] = "Canon";
  // Orientation 6 is a quarter turn: the stored 1600 x 1200 is seen as 1200 x 1600, and shrunk to
  // an edge of 1280 that is 960 x 1280.
  write_file(dir + "/photo.jpg", with_orientation(with_exif(make_jpeg(pattern(1600, 1200)), exif), 6));
  const std::string json =
      R"({"enabled": true, "wmType": 0, "wmLayout": 1, "wmGridIndex": 4, "wmOpacity": 60, "wmText": "仅供选片",)"
      R"( "wmTextColor": 4294901760, "wmThumbGridShortSideFrac": 0.32, "wmThumbTiledShortSideFrac": 0.21,)"
      R"( "wmThumbGridUnitCap": 560.0, "wmThumbTiledUnitCap": 360.0})";
  const BridgeReply reply = call_pick_thumbnail(dir + "/photo.jpg", 1280, 82, json);
  if (!reply.ok && reply.error.find("未找到系统中文字体") != std::string::npos) GTEST_SKIP() << reply.error;
  ASSERT_TRUE(reply.ok) << reply.error;
  const std::string out = dir + "/thumb.jpg";
  write_file(out, reply.jpeg);
  const auto tags = tool_output("exiftool -s -s -s -Orientation -ImageSize " + shell_quoted(out));
  ASSERT_TRUE(tags) << "exiftool did not run";
  // The tag has to be normal as well as the pixels turned, or viewers would turn the picture a
  // second time.
  EXPECT_EQ(*tags, "Horizontal (normal)\n960x1280\n");
  const auto jpeg = tool_output("identify -format '%[jpeg:sampling-factor] %Q' " + shell_quoted(out));
  ASSERT_TRUE(jpeg) << "identify did not run";
  // 2x2 for the first component and 1x1 for the others is 4:2:0 chroma, and 82 is the quality
  // asked for.
  EXPECT_EQ(*jpeg, "2x2,1x1,1x1 82");
  auto decoded = image_utils::open_image(out);
  ASSERT_TRUE(decoded);
  const Rgb8Image thumb = to_rgb8(*decoded);
  // At opacity 60 the photo keeps 0.4 of its value, so a channel may be up to 102 away from pure
  // red; the wide tolerance allows for most of that.
  EXPECT_GT(colour_inside_outside(thumb, 0xFF0000, 90, 0, 0, 960, 1280).first, 1000u);  // red-tinted text pixels

  // Without settings: plain, no red anywhere; settings refused: no thumbnail.
  const BridgeReply plain = call_pick_thumbnail(dir + "/photo.jpg", 0, 0, std::nullopt);
  ASSERT_TRUE(plain.ok) << plain.error;
  write_file(dir + "/tiny.jpg", plain.jpeg);
  EXPECT_EQ(tool_output("identify -format '%wx%h %Q' " + shell_quoted(dir + "/tiny.jpg")), "1x1 1");
  const BridgeReply refused = call_pick_thumbnail(dir + "/photo.jpg", 1280, 82, R"({"enabled": true})");
  EXPECT_FALSE(refused.ok);
  // Both prefixes in turn: the thumbnail code's, then the settings parser's for the required keys
  // left out.
  EXPECT_EQ(refused.error.rfind("水印未绘制: 水印设置无效: ", 0), 0u) << refused.error;
  // A photo that cannot be opened fails before the watermark is looked at, so its message must not
  // blame the watermark.
  const BridgeReply missing = call_pick_thumbnail(dir + "/none.jpg", 1280, 82, json);
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error.find("水印未绘制"), std::string::npos) << missing.error;
  EXPECT_FALSE(missing.error.empty());
}

// A batch that already decoded the photo makes the thumbnail from that
// decode: the same bytes the pick server sends, or the same refusal.
TEST(PickThumbnail, ThumbnailOfADecodedPhotoIsTheOneOfItsFile) {
  const std::string dir = temp_dir("pick_wm_decoded");
  Exiv2::ExifData exif;
  exif["Exif.Image.Make"] = "Canon";
  write_file(dir + "/turned.jpg", with_orientation(with_exif(make_jpeg(pattern(1600, 1200)), exif), 6));
  // Fixed, uneven sample bytes: the remainder stays below 251, and the same input gives the same
  // file on each run.
  const auto samples = [](size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 37 % 251);
    return v;
  };
  // Four bytes a pixel here, 8-bit colour with alpha; the next has six, 16-bit colour without.
  // Both must be brought to 8-bit RGB alike on the two ways.
  write_file(dir + "/small.png", make_png(300, 200, true, 8, samples(size_t(300) * 200 * 4)));
  write_file(dir + "/deep.png", make_png(2000, 900, false, 16, samples(size_t(2000) * 900 * 6)));
  const std::string stamp = R"({"enabled": true, "wmType": 0, "wmLayout": 0, "wmGridIndex": 8, "wmOpacity": 80,)"
                            R"( "wmText": "仅供选片", "wmTextColor": 4294901760})";
  // Covers a turned photo with and without a stamp, one too small to shrink, deep samples, the 1 x
  // 1 result of edge 0, and settings that are refused.
  struct Case {
    const char* file;
    uint32_t edge;
    std::optional<std::string> json;
  } cases[] = {{"turned.jpg", 1280, std::nullopt}, {"turned.jpg", 700, stamp},   {"small.png", 1280, std::nullopt},
               {"deep.png", 1280, std::nullopt},   {"deep.png", 0, std::nullopt}, {"turned.jpg", 1280, R"({"enabled": true})"}};
  for (const Case& c : cases) {
    const std::string path = dir + "/" + c.file;
    auto decoded = image_utils::open_image(path);
    ASSERT_TRUE(decoded) << decoded.message();
    const auto own = resize_pick_thumb_with_watermark_json(path, c.edge, 82, c.json);
    // Only the stamped case depends on the font, so the loop goes on with the others instead of
    // skipping the test.
    if (!own && own.message().find("未找到系统中文字体") != std::string::npos) continue;
    const auto shared = pick_thumb_of_decoded(path, *decoded, c.edge, 82, c.json);
    // Success or failure must agree before the bytes or the messages are compared.
    ASSERT_EQ(shared.ok(), own.ok()) << c.file << " " << c.edge;
    if (own) EXPECT_TRUE(*shared == *own) << c.file << " " << c.edge;
    else EXPECT_EQ(shared.message(), own.message()) << c.file;
  }
}

}  // namespace
}  // namespace zv::pick_watermark
