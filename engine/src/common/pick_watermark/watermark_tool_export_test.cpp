/*
 * Exports small generated photos into temporary directories and checks the files that come out, by
 * decoded pixels, by raw bytes and through the `exiftool` and `identify` programs. A typical case
 * fills a `WmSettings`, turns it into settings text with `json()`, hands that to the exporter and
 * compares the decoded result with an unmarked base through `changed_box`. PNG output can be
 * compared exactly, while JPEG output needs a tolerance. The last test goes through the engine's
 * dispatch and reads the posted reply instead of calling the exporter directly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "api/engine_exports.hpp"
#include "api/operation_id.hpp"
#include "bridge/testing/posted_messages.hpp"
#include "bridge/wire_writer.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/image_test_fixtures.hpp"
#include "common/image/operations/compress_tool.hpp"
#include "common/pick_watermark/cjk_font.hpp"
#include "common/pick_watermark/stamps.hpp"
#include "common/pick_watermark/watermark_tool_export.hpp"
#include "common/testing/tool_output.hpp"

namespace zv::pick_watermark {
namespace {

using namespace testing_image;
using testing_tools::shell_quoted;
using testing_tools::tool_output;

// The settings text the tool writes, with the fields a case changes.
struct WmSettings {
  int type = 0, layout = 0, cell = 4, opacity = 100;
  std::string text = "\"样片\"";  // JSON value as written
  std::string image = "null";
  int font = 50, scale = 100;
  // Kept as text and pasted in unquoted, so a case can write an integer such as -4, or a wrong
  // type such as a quoted "0.5", exactly as it should reach the parser.
  std::string angle = "0.0", nx = "0.5", ny = "0.5";
  int quality = 100;
  std::string json() const {
    // The refusal cases search this text for exact pieces such as `0, "imageScale`, so key order
    // and spacing matter. The fixed colour 4294901760 is 0xFFFF0000, opaque red.
    return "{\"wmType\": " + std::to_string(type) + ", \"wmLayout\": " + std::to_string(layout) +
           ", \"wmGridIndex\": " + std::to_string(cell) + ", \"wmOpacity\": " + std::to_string(opacity) +
           ", \"wmText\": " + text + ", \"wmTextColor\": 4294901760, \"wmImagePath\": " + image +
           ", \"fontSizeLogical\": " + std::to_string(font) + ", \"imageScalePercent\": " + std::to_string(scale) +
           ", \"angleDeg\": " + angle + ", \"customNormX\": " + nx + ", \"customNormY\": " + ny +
           ", \"jpgQuality\": " + std::to_string(quality) + "}";
  }
};

std::vector<uint8_t> file_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A failed decode is recorded as a test failure and gives an empty image, so callers that go on to
// index pixels check the size first or rely on the export having succeeded.
Rgb8Image decoded(const std::string& path) {
  auto d = image_utils::open_image(path);
  EXPECT_TRUE(d) << path << (d ? "" : ": " + d.message());
  return d ? to_rgb8(*d) : Rgb8Image{};
}

Rgb8Image flat(uint32_t w, uint32_t h, uint8_t v) { return {w, h, std::vector<uint8_t>(size_t(w) * h * 3, v)}; }

// The box around every pixel that differs from `base`; none when nothing does.
struct Box {
  // -1 marks "nothing changed", so comparing with `Box{}` asks whether any pixel differs at all.
  int64_t x0 = -1, y0 = -1, x1 = -1, y1 = -1;  // x1, y1 exclusive
  bool operator==(const Box&) const = default;
};
// `base` is read at the coordinates of `img`, so it must be at least as large. A channel must
// differ by more than `tolerance`: with 3, a step from 90 to 93 is ignored and one to 94 counts.
Box changed_box(const Rgb8Image& img, const Rgb8Image& base, int tolerance) {
  Box b;
  for (uint32_t y = 0; y < img.height; ++y)
    for (uint32_t x = 0; x < img.width; ++x) {
      const uint8_t *p = px(img, x, y), *q = px(base, x, y);
      bool differs = false;
      for (int k = 0; k < 3; ++k) differs |= std::abs(p[k] - q[k]) > tolerance;
      if (!differs) continue;
      // The first hit has to seed all four edges, since a minimum taken against the initial -1
      // would stay at -1.
      if (b.x0 < 0) b = {x, y, x + 1, y + 1};
      b.x0 = std::min<int64_t>(b.x0, x), b.y0 = std::min<int64_t>(b.y0, y);
      b.x1 = std::max<int64_t>(b.x1, x + 1), b.y1 = std::max<int64_t>(b.y1, y + 1);
    }
  return b;
}

// Adds the quotes without escaping anything, so `s` must not hold a quote or a backslash.
std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// A 2:1 opaque green picture, so its fitted size is known exactly.
std::string green_picture(const std::string& dir) {
  std::vector<uint8_t> rgba;
  for (int i = 0; i < 200 * 100; ++i) rgba.insert(rgba.end(), {0, 200, 0, 255});
  write_file(dir + "/logo.png", make_png(200, 100, true, 8, rgba));
  return dir + "/logo.png";
}

// Covers both accepted forms and one refusal for each kind of mistake: range, integer type,
// missing key, repeated key, number type and array length. Key names are case-sensitive, so
// `WmType` leaves `wmType` missing.
TEST(WatermarkToolExport, SettingsTextIsReadStrictly) {
  const WmSettings ok;
  struct Case {
    std::string text;
    std::string error;  // empty: accepted
  } cases[] = {
      {ok.json(), ""},
      {R"([0, 1, 4, 50, null, 4294967295, null, 50, 100, 30, 0.5, 0.5, 100])", ""},
      {[] { WmSettings s; s.angle = "-30"; return s.json(); }(), ""},
      {[] { WmSettings s; s.quality = 256; return s.json(); }(), "wm json: jpgQuality 超出范围"},
      {[] { WmSettings s; s.font = 0; return s.json().replace(s.json().find("0, \"imageScale"), 1, "5.0"); }(),
       "wm json: fontSizeLogical 须为整数"},
      {[] { WmSettings s; auto t = s.json(); return t.replace(t.find("\"wmType\""), 8, "\"WmType\""); }(),
       "wm json: 缺少 wmType"},
      {[] { WmSettings s; auto t = s.json(); return t.insert(1, "\"wmOpacity\": 5, "); }(), "wm json: 键重复: wmOpacity"},
      {[] { WmSettings s; auto t = s.json(); return t.replace(t.find("4294901760"), 10, "-1"); }(),
       "wm json: wmTextColor 超出范围"},
      {[] { WmSettings s; s.nx = "\"0.5\""; return s.json(); }(), "wm json: customNormX 须为数字"},
      {R"([0, 1, 4, 50, null, 4294967295, null, 50, 100, 30, 0.5, 0.5])", "wm json: 数组须恰有 13 个值，实有 12"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_wm_tool_export_json(c.text);
    EXPECT_EQ(parsed ? std::string() : parsed.message(), c.error) << c.text;
  }
  // The array form carries values that are easy to lose: 4294967295 does not fit a signed 32-bit
  // integer, null must leave the text unset, and the integer 30 must be taken as a float angle.
  auto array = parse_wm_tool_export_json(cases[1].text);
  ASSERT_TRUE(array);
  EXPECT_EQ(array->wm_layout, 1);
  EXPECT_EQ(array->wm_text_color, 4294967295u);
  EXPECT_FALSE(array->wm_text);
  EXPECT_FLOAT_EQ(array->angle_deg, 30.0f);
}

TEST(WatermarkToolExport, SizesFollowTheShorterSide) {
  struct Case {
    // Side 300 at 20 gives 6, raised to 10. Percent 500 is cut to 300, so side 3000 gives 900.
    // Side 8 is below the minimum of 10 and gives 8, and side 0 still gives 1.
    uint32_t side;
    int32_t percent;
    float px;
  } cases[] = {{300, 50, 15.0f}, {300, 20, 10.0f}, {300, 5, 10.0f},  {3000, 500, 900.0f},
               {8, 50, 8.0f},    {0, 50, 1.0f},    {4000, 300, 1200.0f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(wm_tool_text_px(c.side, c.percent), c.px) << c.side << " " << c.percent;
  // Both clamps are reached: 0.32 x 3000 = 960 is cut to 560, and 0.32 x 90 = 28.8 is raised to
  // 56. For the tiled unit, 0.21 x 800 = 168 lies inside its range and 0.21 x 4000 = 840 is cut to
  // 360.
  EXPECT_FLOAT_EQ(wm_tool_grid_unit(4000, 3000), 560.0f);
  EXPECT_FLOAT_EQ(wm_tool_grid_unit(100, 90), 56.0f);
  EXPECT_FLOAT_EQ(wm_tool_tiled_unit(1000, 800), 168.0f);
  EXPECT_FLOAT_EQ(wm_tool_tiled_unit(6000, 4000), 360.0f);
}

TEST(WatermarkToolExport, ZeroOpacityCopiesTheFileByteForByte) {
  const std::string dir = temp_dir("wm_tool_copy");
  Exiv2::ExifData exif;
  exif["Exif.Image.Make"] = "Canon";
  // Orientation 6 makes a copy distinguishable from a rewrite, because a rewrite would turn the
  // pixels upright and change the bytes.
  write_file(dir + "/in.jpg", with_orientation(with_exif(make_jpeg(pattern(64, 48)), exif), 6));
  // The extension has no say at opacity 0: even the .png outputs hold the JPEG's bytes. A negative
  // opacity counts as 0.
  for (const char* out : {"/out.jpg", "/out.png", "/out.PNG"})
    for (int opacity : {0, -5}) {
      WmSettings s;
      s.opacity = opacity;
      ASSERT_TRUE(export_watermark_tool_image(dir + "/in.jpg", dir + out, s.json())) << out;
      EXPECT_EQ(file_bytes(dir + out), file_bytes(dir + "/in.jpg")) << out << " " << opacity;
    }
  WmSettings s;
  s.opacity = 0;
  const Status missing = export_watermark_tool_image(dir + "/none.jpg", dir + "/x.jpg", s.json());
  ASSERT_FALSE(missing);
  // Only the prefix is compared, since the cause after it comes from the system; `rfind` at
  // position 0 is a starts-with test.
  EXPECT_EQ(missing.message().rfind("copy: ", 0), 0u) << missing.message();
  const Status bad = export_watermark_tool_image(dir + "/in.jpg", dir + "/y.jpg", "{}");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.message(), "wm json: 缺少 wmType");
  // Settings are refused before the output is touched, so no file may appear.
  EXPECT_FALSE(std::filesystem::exists(dir + "/y.jpg"));
}

// Blank text or an unreachable picture: the photo written upright without a
// watermark; JPEG keeps its EXIF (orientation reset), PNG carries none.
TEST(WatermarkToolExport, NothingToDrawRewritesTheUprightPhoto) {
  const std::string dir = temp_dir("wm_tool_plain");
  Exiv2::ExifData exif;
  exif["Exif.Image.Make"] = "Canon";
  exif["Exif.Image.Model"] = "EOS R5";
  // Orientation 6 asks for a quarter turn, so the stored 160 x 120 photo decodes as 120 x 160.
  exif["Exif.Image.Orientation"] = uint16_t(6);
  write_file(dir + "/in.jpg", with_exif(make_jpeg(pattern(160, 120)), exif));
  const Rgb8Image upright = decoded(dir + "/in.jpg");
  ASSERT_EQ(upright.width, 120u);
  // Blank text includes the ideographic space U+3000, not just ASCII blanks. The .webp case also
  // shows that an extension other than PNG gets JPEG data.
  struct Case {
    WmSettings s;
    const char* out;
  } cases[] = {
      {[] { WmSettings s; s.text = "\"  \u3000 \""; return s; }(), "/spaces.jpg"},
      {[] { WmSettings s; s.text = "null"; return s; }(), "/null.png"},
      {[&] { WmSettings s; s.type = 1; s.image = quoted(dir + "/gone.png"); return s; }(), "/gone.webp"},
      {[] { WmSettings s; s.type = 1; return s; }(), "/nopath.jpg"},
  };
  for (const auto& c : cases) {
    const std::string out = dir + c.out;
    const Status done = export_watermark_tool_image(dir + "/in.jpg", out, c.s.json());
    ASSERT_TRUE(done) << c.out << ": " << done.message();
    const Rgb8Image got = decoded(out);
    ASSERT_EQ(got.width, 120u) << c.out;
    ASSERT_EQ(got.height, 160u) << c.out;
    const bool png = std::string(c.out).ends_with(".png");
    // PNG must match the decoded input exactly; JPEG is encoded a second time and may drift by up
    // to 3 per channel.
    EXPECT_EQ(changed_box(got, upright, png ? 0 : 3), Box{}) << c.out;
    // Three `-s` flags print bare values, one per line, and absent tags print nothing, so the PNG
    // answer is its file type alone.
    const auto tags = tool_output("exiftool -s -s -s -FileType -Make -Orientation " + shell_quoted(out));
    ASSERT_TRUE(tags) << "exiftool did not run";
    EXPECT_EQ(*tags, png ? std::string("PNG\n") : std::string("JPEG\nCanon\nHorizontal (normal)\n")) << c.out;
  }
  // Sampling 1x1 for all three components means the colour channels are stored at full resolution.
  EXPECT_EQ(tool_output("identify -format '%[jpeg:sampling-factor] %Q' " + shell_quoted(dir + "/spaces.jpg")),
            "1x1,1x1,1x1 100");
}

// A JPEG whose EXIF block is broken is still stamped and written, by op 27
// and by the compression of op 12 alike.
TEST(WatermarkToolExport, APhotoWithABrokenExifBlockIsStillProcessed) {
  const std::string dir = temp_dir("wm_tool_broken_exif");
  // Three ways to break the TIFF header: an unknown byte-order mark, a first directory offset of
  // 0xFFFFFF00 in a 12-byte block, and a block that ends right after the mark.
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> blocks{
      {"mark", {'X', 'X', 0, '*', 0, 0, 0, 8, 0, 0, 0, 0}},
      {"past_end", {'M', 'M', 0, '*', 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0}},
      {"cut", {'M', 'M'}},
  };
  const Rgb8Image base = flat(160, 120, 90);
  for (const auto& [what, block] : blocks) {
    const std::string in = dir + "/" + what + ".jpg", out = dir + "/" + what + "_out.jpg";
    write_file(in, *image_utils::insert_exif_app1(make_jpeg(base), block));
    const Status done = export_watermark_tool_image(in, out, WmSettings{}.json());
    ASSERT_TRUE(done) << what << ": " << done.message();
    const Rgb8Image got = decoded(out);
    ASSERT_EQ(got.width, 160u) << what;
    ASSERT_EQ(got.height, 120u) << what;
    // The tolerance of 8 absorbs JPEG noise on the flat grey, so what remains must be the red
    // text.
    EXPECT_NE(changed_box(got, base, 8), Box{}) << what << ": no stamp";
    const auto errors = tool_output("exiftool -s -s -s -Error " + shell_quoted(out));
    ASSERT_TRUE(errors) << "exiftool did not run";
    EXPECT_EQ(*errors, "") << what;
    auto small = compress::compress_tool_image(in, dir, 80, 0, 90, 0);
    // The call's own outcome and the `success` flag inside its value are checked separately.
    ASSERT_TRUE(small.ok()) << what << ": " << small.message();
    EXPECT_TRUE(small->success) << what;
  }
}

TEST(WatermarkToolExport, PicturePlacementFollowsTheLayout) {
  const std::string dir = temp_dir("wm_tool_picture");
  const std::string logo = green_picture(dir);
  // PNG on both sides keeps the pixels exact, which allows the tolerance of 0 below.
  write_file(dir + "/in.png", make_png(1000, 800, false, 8, flat(1000, 800, 128).data));
  const Rgb8Image base = flat(1000, 800, 128);
  // Grid unit 0.32 x 800 = 256: the picture is 256 x 128.
  struct Case {
    // Grid cells keep a margin of 16, so cell 8 starts at 1000 - 16 - 256 = 728. Free positions
    // place a 256 x 256 square and centre the picture in it: at (1, 1) the square's top is 544,
    // and 64 more gives 608. At 400 % the picture is 1024 x 512, starting at x = -12, so both
    // sides are cut.
    const char* name;
    int type, layout, cell, scale;
    std::string nx, ny;
    Box box;
  } cases[] = {
      {"cell -3 is cell 0", 1, 0, -3, 100, "0.5", "0.5", {16, 16, 272, 144}},
      {"cell 12 is cell 8", 1, 0, 12, 100, "0.5", "0.5", {728, 656, 984, 784}},
      {"layout 5 is the grid, type 7 a picture", 7, 5, 4, 100, "0.5", "0.5", {372, 336, 628, 464}},
      {"custom (1, 1) centred in the box at the corner", 1, 2, 0, 100, "1.0", "1.0", {744, 608, 1000, 736}},
      {"custom clamped to (0, 0)", 1, 2, 0, 100, "-4", "-1", {0, 64, 256, 192}},
      {"400 % is wider than the photo and clipped", 1, 2, 0, 400, "0.5", "0.5", {0, 144, 1000, 656}},
  };
  for (const auto& c : cases) {
    WmSettings s;
    s.type = c.type, s.layout = c.layout, s.cell = c.cell, s.scale = c.scale, s.nx = c.nx, s.ny = c.ny;
    s.image = quoted(logo);
    const std::string out = dir + "/out.png";
    const Status done = export_watermark_tool_image(dir + "/in.png", out, s.json());
    ASSERT_TRUE(done) << c.name << ": " << done.message();
    const Rgb8Image got = decoded(out);
    EXPECT_EQ(changed_box(got, base, 0), c.box) << c.name;
    if (c.box.x1 - c.box.x0 == 256) {
      // The box's first pixel must be the picture's own green, which shows that full opacity
      // blends in none of the grey.
      EXPECT_EQ(px(got, uint32_t(c.box.x0), uint32_t(c.box.y0))[1], 200) << c.name;
    }
  }
  // Tiled, angle 0: turned 45 degrees and repeated over every quarter.
  WmSettings tiled;
  tiled.type = 1, tiled.layout = 1, tiled.image = quoted(logo), tiled.opacity = 50;
  ASSERT_TRUE(export_watermark_tool_image(dir + "/in.png", dir + "/tiled.png", tiled.json()));
  const Rgb8Image got = decoded(dir + "/tiled.png");
  for (uint32_t q = 0; q < 4; ++q) {
    const uint32_t x0 = q % 2 * 500, y0 = q / 2 * 400;
    size_t half_green = 0;
    for (uint32_t y = y0; y < y0 + 400; ++y)
      for (uint32_t x = x0; x < x0 + 500; ++x) half_green += px(got, x, y)[1] == 164 && px(got, x, y)[0] == 64;
    EXPECT_GT(half_green, 2000u) << "quarter " << q;
  }
  // A picture that exists but does not decode fails and writes nothing.
  write_file(dir + "/broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
  WmSettings broken;
  broken.type = 1, broken.image = quoted(dir + "/broken.png");
  // Unlike a missing file, which is skipped, a picture that is present but unreadable must stop
  // the export.
  EXPECT_FALSE(export_watermark_tool_image(dir + "/in.png", dir + "/broken_out.png", broken.json()));
  EXPECT_FALSE(std::filesystem::exists(dir + "/broken_out.png"));
}

TEST(WatermarkToolExport, TextLandsWhereTheLayoutPutsIt) {
  const std::string dir = temp_dir("wm_tool_text");
  write_file(dir + "/in.png", make_png(400, 300, false, 8, flat(400, 300, 128).data));
  const Rgb8Image base = flat(400, 300, 128);
  WmSettings corner;
  corner.layout = 2, corner.nx = "1", corner.ny = "1";
  const Status done = export_watermark_tool_image(dir + "/in.png", dir + "/corner.png", corner.json());
  // Text needs a Chinese system font; without one the test is skipped, and any other error still
  // fails it.
  if (!done && done.message() == "未找到系统中文字体") GTEST_SKIP() << done.message();
  ASSERT_TRUE(done) << done.message();
  const Box box = changed_box(decoded(dir + "/corner.png"), base, 0);
  // At (1, 1) the text ends flush with the photo's right and bottom edges, with no margin.
  EXPECT_EQ(box.x1, 400);
  EXPECT_EQ(box.y1, 300);
  EXPECT_LE(box.y1 - box.y0, 15);  // 50 thousandths of 300
  EXPECT_GE(box.y1 - box.y0, 8);
  EXPECT_GT(box.x1 - box.x0, 15);

  // Nine-grid cell 0 sits 16 from the top left; turned 90 degrees it stands.
  WmSettings grid;
  grid.cell = 0;
  ASSERT_TRUE(export_watermark_tool_image(dir + "/in.png", dir + "/grid.png", grid.json()));
  const Box flat_box = changed_box(decoded(dir + "/grid.png"), base, 0);
  EXPECT_EQ(flat_box.x0, 16);
  EXPECT_EQ(flat_box.y0, 16);
  grid.angle = "90.0";
  ASSERT_TRUE(export_watermark_tool_image(dir + "/in.png", dir + "/turned.png", grid.json()));
  const Box turned = changed_box(decoded(dir + "/turned.png"), base, 0);
  // A quarter turn swaps width and height, and two pixels of slack allow for the edges of the
  // turned stamp.
  EXPECT_NEAR(double(turned.y1 - turned.y0), double(flat_box.x1 - flat_box.x0), 2.0);
  EXPECT_NEAR(double(turned.x1 - turned.x0), double(flat_box.y1 - flat_box.y0), 2.0);
  // The colour's own alpha byte is ignored: the text is pure red at 100 %.
  const Rgb8Image red = decoded(dir + "/grid.png");
  size_t pure = 0;
  for (size_t i = 0; i + 2 < red.data.size(); i += 3) pure += red.data[i] == 255 && red.data[i + 1] == 0;
  EXPECT_GT(pure, 10u);

  // A text longer than a short string's inline room comes out as the
  // rasteriser draws it: pixel for pixel the stamp placed by hand.
  const std::string line = "样片 仅供选片 2026";
  WmSettings longer;
  longer.cell = 0;
  longer.text = quoted(line);
  ASSERT_TRUE(export_watermark_tool_image(dir + "/in.png", dir + "/long.png", longer.json()));
  const auto& font = shared_cjk_font();
  ASSERT_TRUE(font);
  // The size comes from the same helper: 50 thousandths of the shorter side 300 is 15 pixels.
  // Drawing at (16, 16) with full strength then repeats what cell 0 does at opacity 100.
  const auto stamp = render_text_rgba(**font, line, wm_tool_text_px(300, 50), 255, 0, 0);
  ASSERT_TRUE(stamp);
  Rgb8Image expected = base;
  blend_rgba_at(expected, *stamp, 16, 16, 1.0f);
  EXPECT_EQ(decoded(dir + "/long.png").data, expected.data);
}

// A machine without a Chinese font: the photo fails instead of going out
// without its text (a fresh process, so the font search runs again).
TEST(WatermarkToolExport, NoChineseFontFailsThePhoto) {
  // The threadsafe style starts the test binary anew for the child, so no font found by an earlier
  // test is still held in memory.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string dir = temp_dir("wm_tool_nofont");
  write_file(dir + "/in.jpg", make_jpeg(pattern(64, 48)));
  std::ofstream(dir + "/fonts.conf") << "<?xml version=\"1.0\"?><fontconfig></fontconfig>";
  const auto run = [&dir] {
    // Must be set before the export triggers the font search. It runs only in the child, so the
    // parent's environment stays as it was.
    setenv("FONTCONFIG_FILE", (dir + "/fonts.conf").c_str(), 1);
    const Status s = export_watermark_tool_image(dir + "/in.jpg", dir + "/out.jpg", WmSettings().json());
    // Exit code 0 stands for the whole expectation: the export failed, with this message, and left
    // no output file.
    std::exit(!s && s.message() == "未找到系统中文字体" && !std::filesystem::exists(dir + "/out.jpg") ? 0 : 1);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), ::testing::A<const std::string&>());
}

TEST(WatermarkToolExport, BridgeWritesAJpegWithTheExifKept) {
  using bridge::testing::PostedMessages;
  const std::string dir = temp_dir("wm_tool_bridge");
  Exiv2::ExifData exif;
  exif["Exif.Image.Make"] = "Nikon";
  exif["Exif.Image.Model"] = "Z 9";
  exif["Exif.Image.Orientation"] = uint16_t(8);
  write_file(dir + "/in.jpg", with_exif(make_jpeg(pattern(320, 200)), exif));
  const std::string logo = green_picture(dir);
  engine_register_post_function(&PostedMessages::post);
  // Sends one request as the application would and reduces the reply to a string: empty for
  // success, the error message for a reported error, "fault" for any other action code.
  const auto call = [](const std::string& in, const std::string& out, const std::string& json) {
    bridge::WireWriter args;
    args.string(in);
    args.string(out);
    args.string(json);
    const bridge::Message bytes = std::move(args).take();
    const auto n = int32_t(bytes.size());
    // One spare byte makes the buffer's capacity, n + 1, differ from its used length, n; both are
    // passed to the dispatch.
    uint8_t* buffer = engine_vec_new(n + 1);
    std::memcpy(buffer, bytes.data(), bytes.size());
    // A port of its own keeps this reply apart from those of other calls.
    const int64_t port = bridge::testing::fresh_port();
    engine_dispatch(int32_t(bridge::OperationId::image_utils_export_watermark_tool_image), port, buffer, n + 1, n);
    const auto replies = PostedMessages::get().wait(port);
    if (replies.empty()) return std::string("no reply");
    const auto& m = replies.front();
    if (m[0] == ZV_ACTION_OK) return std::string();
    wire::Reader r(m.data() + 1, m.size() - 1);
    return m[0] == ZV_ACTION_ERROR ? r.string() : std::string("fault");
  };
  WmSettings s;
  // The settings ask for quality 1, yet the file is expected at quality 100 below, and the .tif
  // name still yields a JPEG.
  s.type = 1, s.image = quoted(logo), s.cell = 8, s.quality = 1;
  ASSERT_EQ(call(dir + "/in.jpg", dir + "/out.tif", s.json()), "");
  const auto tags = tool_output("exiftool -s -s -s -FileType -Make -Model -Orientation -ImageSize " +
                                shell_quoted(dir + "/out.tif"));
  ASSERT_TRUE(tags) << "exiftool did not run";
  // Orientation 8 is another quarter turn, so the 320 x 200 photo comes out as 200 x 320 with its
  // orientation reset.
  EXPECT_EQ(*tags, "JPEG\nNikon\nZ 9\nHorizontal (normal)\n200x320\n");
  EXPECT_EQ(tool_output("identify -format '%[jpeg:sampling-factor] %Q' " + shell_quoted(dir + "/out.tif")),
            "1x1,1x1,1x1 100");
  EXPECT_EQ(call(dir + "/none.jpg", dir + "/none_out.jpg", s.json()).empty(), false);
  EXPECT_EQ(call(dir + "/in.jpg", dir + "/x.jpg", "[]").rfind("wm json: ", 0), 0u);
}

}  // namespace
}  // namespace zv::pick_watermark
