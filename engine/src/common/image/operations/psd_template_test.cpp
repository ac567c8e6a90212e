/*
 * Checks template parsing from file to result: the tests build PSD files from fixture layers or
 * with the layered writer, save them under the test directory and compare the parsed slots, masks
 * and preview with expected values. Fixture layers are given bottom first while slots come back
 * top first, so expected slot orders are the reverse of the lists passed in. Some checks go to
 * outside programs, pngcheck, ImageMagick's identify and Python's psd-tools, whose standard output
 * is compared as text. Files share one directory under fixed names, so a name used twice would be
 * overwritten.
 */
#include "common/image/operations/psd_template.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/image/file_bytes.hpp"
#include "common/image/operations/image_file_ops.hpp"
#include "common/image/png_decode.hpp"
#include "common/image/png_encode.hpp"
#include "common/image/psd_reader.hpp"
#include "common/image/psd_test_fixtures.hpp"
#include "ogp_psd_write/writer.hpp"

namespace {

using namespace zv::psd::testing;
using zv::psd_template::parse_template;

std::string template_tmp(const std::string& name) {
  const std::string dir = std::string(ZV_TEST_TMP_DIR) + "/psd_template";
  std::filesystem::create_directories(dir);
  return dir + "/" + name;
}

std::string template_write(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = template_tmp(name);
  EXPECT_TRUE(zv::image_ops::write_output_file(path, bytes));
  return path;
}

// bottom_first is the order within the file; the reader lists layers the other way round, so the
// last element here becomes layer 0.
std::string write_psd(const std::string& name, std::vector<TestLayer> bottom_first, uint32_t w, uint32_t h) {
  TestDocument d;
  d.width = w;
  d.height = h;
  d.layers = layer_section(bottom_first).b;
  return template_write(name, psd_bytes(d));
}

// ASSERT needs a function returning void, so a failed decode is only recorded here and the caller
// goes on with an empty image.
zv::DecodedImage png(const std::vector<uint8_t>& bytes) {
  auto d = zv::image_utils::decode_png_native(bytes);
  EXPECT_TRUE(d) << d.message();
  return d ? *d : zv::DecodedImage{};
}

// Captures standard output and drops the exit status, so a command that succeeds quietly has to
// print its own marker, as with && echo ok. A command that can't be started gives an empty string.
std::string run(const std::string& cmd) {
  std::string out;
  if (FILE* f = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    pclose(f);
  }
  return out;
}

TEST(PsdTemplate, SlotOfTheWorkedExampleHasAnOpaqueWhiteMask) {
  auto slot = solid_layer("照片1", 50, 40, 200, 100, 10, 20, 30);
  auto below = solid_layer("背景", 0, 0, 1000, 800, 200, 200, 200);
  const auto path = write_psd("example.psd", {below, slot}, 1000, 800);
  auto r = parse_template(path);
  ASSERT_TRUE(r) << r.message();
  EXPECT_EQ(r->width, 1000u);
  EXPECT_EQ(r->height, 800u);
  ASSERT_EQ(r->slots.size(), 1u);
  const auto& s = r->slots[0];
  EXPECT_EQ(s.name, "照片1");
  EXPECT_EQ(std::vector<float>({s.left, s.top, s.width, s.height}), std::vector<float>({50, 40, 200, 100}));
  auto mask = png(s.mask_png);
  ASSERT_EQ(mask.layout, zv::PixelLayout::Rgba8);
  // The file holds grey and alpha, which the decoder widens to four bytes a pixel: 200 × 100 × 4 =
  // 80,000 bytes, all 255.
  EXPECT_EQ(mask.bytes, std::vector<uint8_t>(200 * 100 * 4, 255));
  // As the application's tools see the files it stores.
  const auto mask_path = template_write("example_mask.png", s.mask_png);
  EXPECT_EQ(run("pngcheck -q '" + mask_path + "' >/dev/null 2>&1 && echo ok"), "ok\n");
  // Stored as grey and alpha: white everywhere, opaque here.
  EXPECT_EQ(run("identify -format '%w %h %[channels] %[fx:minima.a] %[fx:minima.r]' '" + mask_path + "'"),
            "200 100 graya 1 1");
  const auto preview_path = template_write("example_preview.png", r->preview_png);
  EXPECT_EQ(run("identify -format '%w %h' '" + preview_path + "'"), "1000 800");
}

// Top first, the layers are 我的照片 (0), 阴影 clipped (1), 圆形照片 (2), 相片 (3), 装饰 clipped (4) and 照片空
// (5). The slots' runs are therefore {0, 1}, {2} and {5}: 装饰 falls to 相片 and doesn't touch 照片空.
TEST(PsdTemplate, SlotsByNameOrderAndClippingRuns) {
  // Top first: 我的照片 with a layer clipped below it, a circle slot, 相片
  // (no slot) with a clipped layer, and a transparent slot at the bottom.
  auto empty_slot = solid_layer("照片空", -5, 10, 30, 20, 0, 0, 0, 0);
  auto clipped_above = solid_layer("装饰", 0, 0, 8, 8, 1, 2, 3);
  clipped_above.clipping = 1;
  TestLayer circle = solid_layer("圆形照片", 40, 40, 21, 21, 9, 9, 9);
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 21; ++x) {
      // Distance from the centre pixel (10, 10), turned into a soft edge. The centre clamps to
      // 255, (0, 10) at d = 10 gives 0.5 × 255 = 127, and the corner at d ≈ 14.1 clamps to 0. The
      // middle of each side stays above 0, so the bounding box is the full 21 × 21.
      const double d = std::hypot(x - 10.0, y - 10.0);
      circle.channels[3].data[size_t(y * 21 + x)] = uint8_t(std::clamp((10.5 - d) * 255.0, 0.0, 255.0));
    }
  auto not_slot = solid_layer("相片", 0, 0, 100, 100, 5, 5, 5);
  auto top = solid_layer("我的照片", 70, 5, 10, 10, 5, 5, 5);
  // The clipped layer sits below the top slot, with no base between them.
  auto clipped_below_top = solid_layer("阴影", 60, 0, 40, 30, 5, 5, 5);
  clipped_below_top.clipping = 1;
  const auto path =
      write_psd("slots.psd", {empty_slot, clipped_above, not_slot, circle, clipped_below_top, top}, 100, 100);
  auto r = parse_template(path);
  ASSERT_TRUE(r) << r.message();
  ASSERT_EQ(r->slots.size(), 3u);
  EXPECT_EQ(r->slots[0].name, "我的照片");
  EXPECT_EQ(r->slots[1].name, "圆形照片");
  EXPECT_EQ(r->slots[2].name, "照片空");
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(r->slots[i].index, i);
  // The top slot's run takes in the clipped layer below it.
  const auto& t = r->slots[0];
  // The union of columns 70..79, rows 5..14 and columns 60..99, rows 0..29, which is the clipped
  // layer's rectangle.
  EXPECT_EQ(std::vector<float>({t.left, t.top, t.width, t.height}), std::vector<float>({60, 0, 40, 30}));
  // A circle: its bounding box, with soft edge values carried into the mask.
  const auto& c = r->slots[1];
  EXPECT_EQ(std::vector<float>({c.left, c.top, c.width, c.height}), std::vector<float>({40, 40, 21, 21}));
  auto cm = png(c.mask_png);
  EXPECT_EQ(cm.bytes[(10 * 21 + 10) * 4 + 3], 255);
  EXPECT_EQ(cm.bytes[3], 0);
  const uint8_t edge = cm.bytes[(10 * 21 + 0) * 4 + 3];
  EXPECT_GT(edge, 0);
  EXPECT_LT(edge, 255);
  // A transparent slot: its own rectangle clamped to the document, and a
  // transparent mask.
  const auto& e = r->slots[2];
  // Left -5 is raised to 0 while the width stays the layer's full 30.
  EXPECT_EQ(std::vector<float>({e.left, e.top, e.width, e.height}), std::vector<float>({0, 10, 30, 20}));

  // The clipped layer below a slot joins its run.
  auto alone = parse_template(write_psd("alone.psd", {clipped_above, empty_slot}, 100, 100));
  ASSERT_TRUE(alone) << alone.message();
  // The opaque 8 × 8 layer is now in the transparent slot's run, and its pixels alone decide the
  // rectangle; the slot's own 30 × 20 isn't used.
  const auto& a = alone->slots.at(0);
  EXPECT_EQ(std::vector<float>({a.left, a.top, a.width, a.height}), std::vector<float>({0, 0, 8, 8}));
  // This decodes e, the transparent slot of the first file: 30 × 20 pixels, none with any alpha.
  const auto em = png(e.mask_png);
  size_t opaque = 0;
  for (size_t i = 3; i < em.bytes.size(); i += 4) opaque += em.bytes[i] != 0;
  EXPECT_EQ(em.bytes.size(), 30u * 20 * 4);
  EXPECT_EQ(opaque, 0u);

  // No slot is no error.
  auto none = parse_template(write_psd("none.psd", {not_slot}, 100, 100));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->slots.empty());
  EXPECT_EQ(png(none->preview_png).width, 100u);
}

// Filling draws from the template's pixels instead of decoding its PNGs,
// so they must be what those PNGs decode to: an opaque composite (an RGB
// preview) and one with alpha, a soft slot and one reaching past the edge.
TEST(PsdTemplate, PixelsForFillingAreWhatTheParsedPngsDecodeTo) {
  for (uint16_t channels : {uint16_t(3), uint16_t(4)}) {
    SCOPED_TRACE(channels);
    TestDocument d;
    d.width = 37;
    d.height = 23;
    d.channels = channels;
    std::vector<uint8_t> planes(size_t(d.width) * d.height * channels);
    // Values wrap at 256, and i / 37 adds the row number, so neighbouring columns and neighbouring
    // rows both differ.
    for (size_t i = 0; i < planes.size(); ++i) planes[i] = uint8_t(i * 7 + i / 37);
    d.image_data = Bytes().u16(0).raw(planes).b;
    TestLayer soft = solid_layer("照片软", 5, 3, 20, 12, 10, 20, 30);
    // i × 13 wraps at 256 and over these 240 pixels is 0 only at i = 0, so the alpha varies from
    // pixel to pixel while the bounding box still spans all 20 × 12.
    for (size_t i = 0; i < soft.channels[3].data.size(); ++i) soft.channels[3].data[i] = uint8_t(i * 13);
    // Bottom first again. The last layer covers columns 30..41 and rows 18..26, of which 7 × 5
    // pixels lie inside the 37 × 23 document.
    d.layers = layer_section({solid_layer("背景", 0, 0, 37, 23, 1, 2, 3), soft,
                              solid_layer("照片出界", 30, 18, 12, 9, 0, 0, 0)})
                   .b;
    const auto path = template_write("pixels_" + std::to_string(channels) + ".psd", psd_bytes(d));
    auto parsed = parse_template(path);
    auto pixels = zv::psd_template::parse_template_pixels(path);
    ASSERT_TRUE(parsed) << parsed.message();
    ASSERT_TRUE(pixels) << pixels.message();
    EXPECT_EQ(pixels->width, parsed->width);
    EXPECT_EQ(pixels->height, parsed->height);
    // to_rgba8 brings an RGB preview to four bytes a pixel, so one comparison serves both channel
    // counts.
    EXPECT_EQ(pixels->composite_rgba, zv::to_rgba8(png(parsed->preview_png)).bytes);
    ASSERT_EQ(pixels->slots.size(), 2u);
    ASSERT_EQ(parsed->slots.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      const auto& a = pixels->slots[i];
      const auto& b = parsed->slots[i];
      EXPECT_EQ(std::vector<float>({a.left, a.top, a.width, a.height}),
                std::vector<float>({b.left, b.top, b.width, b.height}));
      std::vector<uint8_t> rgba;
      for (size_t k = 0; k < a.mask_gray_alpha.size(); k += 2)
        rgba.insert(rgba.end(), {a.mask_gray_alpha[k], a.mask_gray_alpha[k], a.mask_gray_alpha[k],
                                 a.mask_gray_alpha[k + 1]});
      EXPECT_EQ(rgba, zv::to_rgba8(png(b.mask_png)).bytes) << i;
    }
  }
}

TEST(PsdTemplate, BadFilesFailWithTheirTexts) {
  const auto short_file = template_write("short.psd", {'8', 'B', 'P'});
  const auto jpeg = template_write("photo.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16});
  EXPECT_EQ(parse_template(short_file).message(), "不是有效的 PSD 文件: " + short_file);
  EXPECT_EQ(parse_template(jpeg).message(), "不是有效的 PSD 文件: " + jpeg);
  // This text comes from reading the file, so only its presence is checked.
  EXPECT_FALSE(parse_template(template_tmp("missing.psd")).message().empty());
  TestDocument deep;
  deep.depth = 32;
  EXPECT_NE(parse_template(template_write("deep.psd", psd_bytes(deep))).message().find("Only 8 and 16 bit depths"),
            std::string::npos);
  TestDocument huge;
  huge.width = 20000;
  huge.height = 20000;
  // RLE data opens with a two-byte length for each row of each channel: 3 × 20000 × 2 = 120,000
  // bytes, all zero here. The header can thus claim 400,000,000 pixels, over the limit of
  // 100,000,000, in a small file.
  huge.image_data = Bytes().u16(1).raw(std::vector<uint8_t>(3 * 20000 * 2, 0)).b;
  EXPECT_NE(parse_template(template_write("huge.psd", psd_bytes(huge))).message().find("PSD 模板尺寸过大"), std::string::npos);
}

// Files of the landed writer (groups, masks, RLE) read as psd-tools reads them.
TEST(PsdTemplate, WriterFilesMatchPsdTools) {
  namespace w = zv::ogp_psd_write;
  auto layer = [](std::string name, int32_t x, int32_t y, uint32_t wd, uint32_t ht, uint8_t kind = w::kPixelLayer) {
    w::PsdLayerInput l;
    l.name = std::move(name);
    l.x = x, l.y = y, l.width = wd, l.height = ht, l.kind = kind;
    if (kind == w::kPixelLayer) {
      l.rgba.resize(size_t(wd) * ht * 4);
      for (size_t i = 0; i < l.rgba.size(); ++i) l.rgba[i] = uint8_t(i % 4 == 3 ? 255 : (i * 7) % 251);
    }
    return l;
  };
  std::vector<w::PsdLayerInput> layers;
  layers.push_back(layer("背景", 0, 0, 64, 48));
  // The list is bottom first, so a group's end mark precedes its layers and its start mark follows
  // them: 照片A and 隐藏 belong to 组一.
  layers.push_back(layer("组一", 0, 0, 0, 0, w::kGroupEnd));
  layers.push_back(layer("照片A", 4, 6, 20, 10));
  // 20 × 10 = 200 mask bytes, all 255, which hide nothing, so the slot's mask is expected to be
  // fully opaque at the end.
  layers.back().user_mask = std::vector<uint8_t>(200, 255);
  layers.push_back(layer("隐藏", 30, 2, 10, 30));
  layers.back().visible = false;
  layers.push_back(layer("组一", 0, 0, 0, 0, w::kGroupStart));
  layers.push_back(layer("照片B", 40, 20, 24, 28));
  const auto path = template_tmp("writer.psd");
  ASSERT_TRUE(w::write_layered_psd_file(path, 64, 48, layers, std::nullopt));

  auto bytes = zv::image_utils::read_file_bytes(path);
  ASSERT_TRUE(bytes);
  auto doc = zv::psd::read_document(*bytes);
  ASSERT_TRUE(doc) << doc.message();
  std::ostringstream ours;
  // right and bottom are inclusive here and exclusive in psd-tools, hence the + 1 on both.
  for (const auto& l : doc->layer_section.layers)
    ours << l.name << ' ' << l.left << ' ' << l.top << ' ' << l.right + 1 << ' ' << l.bottom + 1 << ' '
         << (l.visible ? 1 : 0) << ' ' << (l.parent_group_id ? doc->layer_section.groups.at(*l.parent_group_id).name : "-")
         << '\n';
  // Group entries are skipped because the parsed list holds them apart from the layers, each of
  // which names its group instead.
  const std::string script =
      "import sys\nfrom psd_tools import PSDImage\n"
      "for l in reversed(list(PSDImage.open(sys.argv[1]).descendants())):\n"
      "  if l.is_group(): continue\n"
      "  print(l.name, l.left, l.top, l.right, l.bottom, int(l.visible), l.parent.name if l.parent.kind == 'group' else '-')\n";
  std::ofstream(template_tmp("layers.py")) << script;
  // psd-tools lists bottom first; ours top first.
  std::string theirs = run("/usr/bin/python3 '" + template_tmp("layers.py") + "' '" + path + "'");
  std::istringstream lines(theirs);
  std::vector<std::string> v;
  for (std::string line; std::getline(lines, line);) v.push_back(line);
  std::string theirs_top_first;
  // The script has already reversed the listing, so the lines are joined in the order they arrive.
  for (auto it = v.begin(); it != v.end(); ++it) theirs_top_first += *it + "\n";
  EXPECT_EQ(ours.str(), theirs_top_first);
  ASSERT_EQ(doc->layer_section.group_order.size(), 1u);

  // Pixels of the RLE channels and the slot's mask.
  auto r = parse_template(path);
  ASSERT_TRUE(r) << r.message();
  ASSERT_EQ(r->slots.size(), 2u);
  EXPECT_EQ(r->slots[0].name, "照片B");
  const auto& a = r->slots[1];
  EXPECT_EQ(std::vector<float>({a.left, a.top, a.width, a.height}), std::vector<float>({4, 6, 20, 10}));
  EXPECT_EQ(png(a.mask_png).bytes, std::vector<uint8_t>(20 * 10 * 4, 255));
}

}  // namespace
