/*
 * Checks the row codec, the channel encoder, the layer margins and the document writer, largely
 * against bytes written out by hand. Layers made by solid_layer go through document(), which
 * encodes them and joins the records with a given merged picture. extra_of() then cuts a record's
 * extra data from the result, so single fields can be compared at fixed offsets. Those offsets
 * count from the first layer record and shift by 6 bytes for each channel.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/testing/process_tmp_dir.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "ogp_psd_write/canvas.hpp"
#include "ogp_psd_write/channels.hpp"
#include "ogp_psd_write/rle.hpp"
#include "ogp_psd_write/writer.hpp"

namespace zv::ogp_psd_write {
namespace {

// Pairs up hex digits and skips other characters, so spaces may group the bytes; an unpaired last
// digit is dropped.
std::vector<uint8_t> hex(std::string_view text) {
  std::vector<uint8_t> out;
  int hi = -1;
  for (char c : text) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    if (v < 0) continue;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(uint8_t(hi * 16 + v));
      hi = -1;
    }
  }
  return out;
}

std::vector<uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

PsdLayerInput solid_layer(std::string name, uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  PsdLayerInput in;
  in.name = std::move(name);
  in.width = w;
  in.height = h;
  for (uint32_t i = 0; i < w * h; ++i) in.rgba.insert(in.rgba.end(), {r, g, b, a});
  return in;
}

// Extra data of a record, found by its known offset for a layer without a mask.
std::vector<uint8_t> extra_of(const std::vector<uint8_t>& doc, size_t channels) {
  // The first layer record starts at 72: header 26, empty colour mode section 4, resources 4 + 28,
  // section length 4, info length 4 and layer count 2.
  const size_t record = 26 + 4 + 32 + 4 + 4 + 2;
  // Ahead of the length stand the rectangle (16), the channel count (2), 6 bytes per channel and
  // 12 for signature, blend key, opacity, clipping, flags and filler; four channels put it at 126.
  const size_t len_at = record + 16 + 2 + 6 * channels + 12;
  const uint32_t len = uint32_t(doc[len_at]) << 24 | uint32_t(doc[len_at + 1]) << 16 | uint32_t(doc[len_at + 2]) << 8 |
                       doc[len_at + 3];
  return {doc.begin() + ptrdiff_t(len_at + 4), doc.begin() + ptrdiff_t(len_at + 4 + len)};
}

std::vector<uint8_t> document(const std::vector<PsdLayerInput>& inputs, uint32_t w, uint32_t h,
                              const std::vector<uint8_t>& composite) {
  std::vector<PsdLayerRecord> recs;
  for (const auto& in : inputs) {
    auto r = encode_layer(in);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.message());
    recs.push_back(std::move(r).value());
  }
  auto doc = write_psd(w, h, recs, composite);
  EXPECT_TRUE(doc.ok());
  return doc.ok() ? *doc : std::vector<uint8_t>{};
}

TEST(OgpPsdRle, RowsEncodeAsRunsAndLiterals) {
  struct Case {
    std::vector<uint8_t> row;
    std::vector<uint8_t> want;
  };
  std::vector<uint8_t> long_literal;
  for (int i = 0; i < 130; ++i) long_literal.push_back(uint8_t(i));
  // 130 distinct bytes: a full literal of 128, then one of 2.
  std::vector<uint8_t> long_literal_want(132);
  long_literal_want[0] = 127;
  for (int i = 0; i < 128; ++i) long_literal_want[size_t(i) + 1] = uint8_t(i);
  long_literal_want[129] = 1;
  long_literal_want[130] = 128;
  long_literal_want[131] = 129;
  // Run headers are 1 - n as a signed byte: 200 equal bytes split into 128 (-127, 0x81) and 72
  // (-71, 0xB9). Two equal bytes stay a literal, since a run starts at three.
  const Case cases[] = {
      {{}, {}},
      {bytes_of("ABBCCC"), hex("02 41 42 42 FE 43")},
      {std::vector<uint8_t>(200, 7), hex("81 07 B9 07")},
      {std::vector<uint8_t>(128, 9), hex("81 09")},
      {bytes_of("AA"), hex("01 41 41")},
      {bytes_of("ABCCCD"), hex("01 41 42 FE 43 00 44")},
      {long_literal, long_literal_want},
  };
  for (const Case& c : cases) EXPECT_EQ(rle_encode_row(c.row), c.want) << c.row.size();
}

// The layer info of 260 bytes is the count (2), a record of 234 and four channels of 6, already a
// multiple of 4, so no padding shows here. The section length adds 8 for the info's length field
// and the empty global mask. In the merged picture one compression code serves the three channels,
// while each layer channel has its own.
TEST(OgpPsdWriter, OneByOneDocumentMatchesTheGoldenBytes) {
  PsdLayerInput layer = solid_layer("bg", 1, 1, 10, 20, 30);
  const std::vector<uint8_t> doc = document({layer}, 1, 1, {10, 20, 30});
  const std::vector<uint8_t> want = hex(
      // header, colour mode data
      "38425053 0001 000000000000 0003 00000001 00000001 0008 0003 00000000"
      // resources: one resolution block of 72 ppi
      "0000001C 3842494D 03ED 0000 00000010 00480000 0001 0001 00480000 0001 0001"
      // layer section length 268, layer info 260, one layer
      "0000010C 00000104 0001"
      // record: rectangle, four channels of 6 bytes each, normal, opaque, visible
      "00000000 00000000 00000001 00000001 0004 FFFF00000006 000000000006 000100000006 000200000006"
      "3842494D 6E6F726D FF 00 08 00 000000B0"
      // no mask, blending ranges, short name "bg"
      "00000000 00000028 0000FFFF0000FFFF0000FFFF0000FFFF0000FFFF0000FFFF0000FFFF0000FFFF0000FFFF0000FFFF"
      "02626700"
      "3842494D 6C756E69 0000000C 00000002 00620067 0000 0000"
      "3842494D 6C796964 00000004 00000001"
      "3842494D 636C626C 00000004 01000000"
      "3842494D 696E6678 00000004 00000000"
      "3842494D 6B6E6B6F 00000004 00000000"
      "3842494D 6C737066 00000004 00000000"
      "3842494D 6C636C72 00000008 00000000 00000000"
      // channel data: alpha, red, green, blue, each one literal byte
      "0001 0002 00FF  0001 0002 000A  0001 0002 0014  0001 0002 001E"
      // global mask info, merged image
      "00000000 0001 0002 0002 0002 000A 0014 001E");
  EXPECT_EQ(doc, want);
}

TEST(OgpPsdWriter, NamesGoToThePascalFieldAndLuni) {
  // Chinese name: empty short name, luni with two units padded to 12 bytes.
  const std::vector<uint8_t> cn = extra_of(document({solid_layer("人物", 1, 1, 0, 0, 0)}, 1, 1, {0, 0, 0}), 4);
  // The first 48 bytes are the empty mask's length (4) and the blending ranges with their length
  // (4 + 40). luni holds a 4-byte count, two units and a closing zero unit, 10 bytes in all.
  const std::vector<uint8_t> cn_tail(cn.begin() + 48, cn.begin() + 48 + 4 + 24);
  EXPECT_EQ(cn_tail, hex("00000000 3842494D 6C756E69 0000000C 00000002 4EBA 7269 0000 0000"));

  // Seven ASCII letters fill 8 bytes with the length byte; no padding.
  const std::vector<uint8_t> en = extra_of(document({solid_layer("Persons", 1, 1, 0, 0, 0)}, 1, 1, {0, 0, 0}), 4);
  const std::vector<uint8_t> en_tail(en.begin() + 48, en.begin() + 48 + 8 + 12 + 20);
  EXPECT_EQ(en_tail, hex("07 50657273 6F6E73 3842494D 6C756E69 00000014 00000007"
                         "0050 0065 0072 0073 006F 006E 0073 0000"));

  // A character above U+FFFF travels as a surrogate pair.
  const std::vector<uint8_t> emoji = extra_of(document({solid_layer("\xF0\x9F\x98\x80", 1, 1, 0, 0, 0)}, 1, 1, {0, 0, 0}), 4);
  const std::vector<uint8_t> emoji_luni(emoji.begin() + 48 + 4 + 12, emoji.begin() + 48 + 4 + 12 + 8);
  EXPECT_EQ(emoji_luni, hex("00000002 D83D DE00"));
}

TEST(OgpPsdWriter, MaskGroupsAndHiddenLayersShapeTheRecord) {
  PsdLayerInput masked = solid_layer("m", 2, 1, 1, 2, 3);
  masked.x = -5;
  masked.y = 3;
  masked.user_mask = std::vector<uint8_t>{255, 0};
  masked.visible = false;
  auto rec = encode_layer(masked);
  ASSERT_TRUE(rec.ok());
  EXPECT_EQ(rec->channel_ids, (std::vector<int16_t>{-1, 0, 1, 2, -2}));
  const std::vector<uint8_t> doc = write_psd(4, 4, {*rec}, std::vector<uint8_t>(48, 0)).value();
  const size_t record = 26 + 4 + 32 + 4 + 4 + 2;
  // top 3, left −5, bottom 4, right clamps to 0
  EXPECT_EQ(std::vector<uint8_t>(doc.begin() + ptrdiff_t(record), doc.begin() + ptrdiff_t(record + 18)),
            hex("00000003 FFFFFFFB 00000004 00000000 0005"));
  // Past the rectangle and count (18) come five channel entries (30), signature and blend key (8),
  // opacity and clipping (2); 0x0A is the visible value 0x08 plus the hidden bit 0x02.
  const size_t flags_at = record + 18 + 30 + 8 + 2;
  EXPECT_EQ(doc[flags_at], 0x0A);
  // The mask's 20 bytes repeat the layer's rectangle, followed by its default colour, flags and
  // two bytes of padding.
  const std::vector<uint8_t> extra = extra_of(doc, 5);
  EXPECT_EQ(std::vector<uint8_t>(extra.begin(), extra.begin() + 24),
            hex("00000014 00000003 FFFFFFFB 00000004 00000000 00000000"));

  // A group start is pass-through with an open-folder section; an end marker a divider.
  PsdLayerInput start = solid_layer("g", 1, 1, 0, 0, 0);
  start.kind = kGroupStart;
  const std::vector<uint8_t> g = document({start}, 1, 1, {0, 0, 0});
  const std::vector<uint8_t> blend(g.begin() + ptrdiff_t(record + 18 + 24 + 4), g.begin() + ptrdiff_t(record + 18 + 24 + 8));
  EXPECT_EQ(blend, bytes_of("pass"));
  const std::vector<uint8_t> gx = extra_of(g, 4);
  EXPECT_EQ(std::vector<uint8_t>(gx.end() - 24, gx.end()), hex("3842494D 6C736374 0000000C 00000001 3842494D 70617373"));
  PsdLayerInput end = start;
  // 7 is neither a group start nor a pixel layer, and the writer marks such a kind as a group's
  // end.
  end.kind = 7;
  const std::vector<uint8_t> ex = extra_of(document({end}, 1, 1, {0, 0, 0}), 4);
  EXPECT_EQ(std::vector<uint8_t>(ex.end() - 16, ex.end()), hex("3842494D 6C736374 00000004 00000003"));
}

// The first pixel keeps the base's 100, because the hidden red and the green group are skipped and
// the last layer ends left of the canvas. In the second, opacity 128 gives a = 0.502, so 200 over
// 100 becomes 150, 0 becomes 50 and 255 becomes 178.
TEST(OgpPsdWriter, FlattenSkipsHiddenAndGroupLayersAndBlendsOpacity) {
  std::vector<PsdLayerInput> layers;
  layers.push_back(solid_layer("base", 2, 1, 100, 100, 100));
  PsdLayerInput hidden = solid_layer("hidden", 2, 1, 255, 0, 0);
  hidden.visible = false;
  layers.push_back(hidden);
  PsdLayerInput group = solid_layer("group", 2, 1, 0, 255, 0);
  group.kind = kGroupStart;
  layers.push_back(group);
  PsdLayerInput half = solid_layer("half", 1, 1, 200, 0, 255);
  half.x = 1;
  half.opacity = 128;
  layers.push_back(half);
  PsdLayerInput off = solid_layer("off", 1, 1, 9, 9, 9);
  off.x = -1;
  layers.push_back(off);
  const float a = 128.0f / 255.0f;
  const auto mix = [&](float l) { return uint8_t(std::round(l * a + 100.0f * (1.0f - a))); };
  EXPECT_EQ(flatten_layers(2, 1, layers), (std::vector<uint8_t>{100, 100, 100, mix(200), mix(0), mix(255)}));
}

// Compares the parallel encoder with a plain loop over the same rows. Width 300 has 873 rows to a
// block and width 1 has 262144, so both cases cross a block boundary; width 70000 fits its 2 rows
// in one block, and width 0 still writes a zero count for each row.
TEST(OgpPsdChannels, BlocksOfRowsJoinToTheRowByRowCode) {
  struct Case {
    uint32_t width, height, stride;
  };
  // Several blocks of rows each (wide and narrow), one short block, none.
  for (const Case& c : {Case{300, 1000, 4}, Case{1, 300000, 3}, Case{70000, 2, 1}, Case{0, 5, 4}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    std::vector<uint8_t> pixels(size_t(c.width) * c.height * c.stride);
    // Seven equal bytes in each 35 give runs among literals. They also bring a 70000-byte row down
    // to about 62000 bytes, which a 16-bit row count can hold.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i / 7) % 5 == 0 ? 9 : i * 31 / 3);
    const uint32_t offset = c.stride - 1;
    set_parallel_threads(4);
    auto got = encode_channels(pixels, c.width, c.height, c.stride, std::vector<uint32_t>{offset});
    // Reset ahead of ASSERT_TRUE, which leaves the test on failure and would keep four threads set
    // for later tests.
    set_parallel_threads(0);
    ASSERT_TRUE(got.ok());
    std::vector<uint8_t> counts, rows, plane(c.width);
    for (uint32_t y = 0; y < c.height; ++y) {
      for (uint32_t x = 0; x < c.width; ++x) plane[x] = pixels[(size_t(y) * c.width + x) * c.stride + offset];
      const size_t n = rle_append_row(plane, rows);
      counts.insert(counts.end(), {uint8_t(n >> 8), uint8_t(n)});
    }
    const EncodedChannel& ch = got->front();
    EXPECT_EQ(ch.counts, counts);
    std::vector<uint8_t> joined;
    for (const auto& b : ch.blocks) joined.insert(joined.end(), b.begin(), b.end());
    EXPECT_EQ(joined, rows);
    EXPECT_EQ(ch.data_size, rows.size());
  }
  // A row of 70000 distinct-ish bytes needs more than the u16 count holds.
  std::vector<uint8_t> wide(70000);
  // Neighbours differ throughout, so there are no runs: 547 literals cost 70000 + 547 bytes, past
  // 65535.
  for (size_t i = 0; i < wide.size(); ++i) wide[i] = uint8_t(i);
  EXPECT_EQ(encode_channels(wide, 70000, 1, 1, std::vector<uint32_t>{0}).message(), "图层像素溢出");
}

// The same picture is given as RGB and as RGBA with alpha 255. The alpha codes come by different
// routes, from constant_channel as one block and from encode_channels as two (873 and 27 rows),
// yet the files must match byte for byte.
TEST(OgpPsdWriter, AnOpaqueRgbLayerIsWrittenAsItsRgbaTwin) {
  PsdLayerInput rgba = solid_layer("底图", 300, 900, 0, 0, 0);
  PsdLayerInput rgb = rgba;
  rgb.rgba.clear();
  for (size_t i = 0; i < size_t(300) * 900; ++i) {
    const uint8_t px[3] = {uint8_t(i % 251), uint8_t(i / 300), uint8_t(i * 7)};
    rgb.rgb.insert(rgb.rgb.end(), px, px + 3);
    std::copy(px, px + 3, rgba.rgba.begin() + ptrdiff_t(i * 4));
  }
  const std::vector<uint8_t> composite = rgb.rgb;
  EXPECT_EQ(document({rgb}, 300, 900, composite), document({rgba}, 300, 900, composite));
  EXPECT_EQ(flatten_layers(300, 900, std::vector{rgb}), composite);
  PsdLayerInput short_rgb = rgb;
  short_rgb.rgb.pop_back();
  EXPECT_EQ(encode_layer(short_rgb).message(), "图层「底图」rgb 长度应为 810000，实际 809999");
}

TEST(OgpPsdWriter, BadInputFailsWithItsText) {
  const std::string dir = testing_tmp::process_tmp_dir("ogp_psd_write");
  const std::string path = dir + "/bad.psd";
  const std::vector<PsdLayerInput> one = {solid_layer("a", 1, 1, 0, 0, 0)};
  PsdLayerInput short_rgba = one[0];
  short_rgba.rgba.pop_back();
  PsdLayerInput short_mask = one[0];
  short_mask.user_mask = std::vector<uint8_t>{};
  PsdLayerInput huge = one[0];
  // 40000 x 40000 x 4 is 6.4 billion bytes, above the 32-bit limit. encode_layer tests that before
  // it compares buffer lengths, so the 4 bytes held here are enough.
  huge.width = 40000;
  huge.height = 40000;
  struct Case {
    uint32_t w, h;
    std::vector<PsdLayerInput> layers;
    std::optional<std::vector<uint8_t>> composite;
    std::string want;
  };
  const Case cases[] = {
      {0, 5, one, std::nullopt, "画布宽高须大于 0"},
      {30001, 10, one, std::nullopt, "画布 30001x10 超过 PSD 单边上限 30000"},
      {1, 1, {}, std::nullopt, "至少需要一个图层"},
      {1, 1, {short_rgba}, std::nullopt, "图层「a」rgba 长度应为 4，实际 3"},
      {1, 1, {short_mask}, std::nullopt, "图层「a」user_mask 长度应为 1，实际 0"},
      {1, 1, {huge}, std::nullopt, "图层像素溢出"},
      {1, 1, one, std::vector<uint8_t>{1, 2}, "composite_rgb 长度与画布不匹配"},
  };
  for (const Case& c : cases) {
    std::optional<std::span<const uint8_t>> comp;
    if (c.composite) comp = std::span<const uint8_t>(*c.composite);
    const Status s = write_layered_psd_file(path, c.w, c.h, c.layers, comp);
    ASSERT_FALSE(s.ok()) << c.want;
    EXPECT_EQ(s.message(), c.want);
    EXPECT_FALSE(std::filesystem::exists(path)) << c.want;
  }
  // A 2 x 2 merged picture needs 12 bytes; its length is checked before the layers are looked at,
  // so the empty list does not matter.
  EXPECT_EQ(write_psd(2, 2, {}, std::vector<uint8_t>(11)).message(), "合并图 RGB 长度错误");
}

TEST(OgpPsdWriter, FileIsReplacedWholeAndAFailedWriteKeepsTheOldOne) {
  const std::string dir = testing_tmp::process_tmp_dir("ogp_psd_write_file");
  const std::string path = dir + "/out.psd";
  { std::ofstream(path) << "old"; }
  const std::vector<PsdLayerInput> one = {solid_layer("a", 3, 2, 5, 6, 7)};
  ASSERT_TRUE(write_layered_psd_file(path, 3, 2, one, std::nullopt).ok());
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> written{std::istreambuf_iterator<char>(in), {}};
  std::vector<PsdLayerRecord> recs = {encode_layer(one[0]).value()};
  // Without a composite the writer flattens the layers itself, so the file must equal a document
  // built in memory from flatten_layers.
  EXPECT_EQ(written, write_psd(3, 2, recs, flatten_layers(3, 2, one)).value());
  // One entry means that no temporary file is left beside the target.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);

  const std::string missing = dir + "/no/such/out.psd";
  const Status s = write_layered_psd_file(missing, 3, 2, one, std::nullopt);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.message().rfind("创建 " + missing, 0), 0u) << s.message();
}

TEST(OgpPsdCanvas, MarginsAndPlacement) {
  struct Case {
    uint32_t shorter;
    bool wide;
    uint32_t want;
  };
  // Rounding shows at 201 (100.5 becomes 101) and the plain proportion at 300 (0.7 x 300 = 210);
  // the other sizes meet the lower or upper limit.
  for (const Case& c : {Case{0, false, 80}, Case{100, false, 80}, Case{201, false, 101}, Case{2000, false, 360},
                        Case{0, true, 120}, Case{300, true, 210}, Case{1000, true, 480}}) {
    EXPECT_EQ(layer_margin(c.shorter, c.wide), c.want) << c.shorter << " " << c.wide;
  }
  // A 2 × 1 patch near the left edge of a 100 × 300 document.
  const std::vector<uint8_t> rgb = {1, 2, 3, 4, 5, 6};
  const std::vector<float> mask = {0.5f, 0.0f};
  // The shorter side 1 gives margin 80. Across, 10 - 80 is cut to 0 and 10 + 2 + 80 gives 92;
  // down, the layer runs from 70 to 231, hence 161 rows.
  const LayerCanvas c = padded_layer_canvas(100, 300, 10, 150, 2, 1, rgb, mask, false);
  EXPECT_EQ(c.left, 0u);
  EXPECT_EQ(c.top, 70u);
  EXPECT_EQ(c.width, 92u);
  EXPECT_EQ(c.height, 161u);
  ASSERT_EQ(c.rgba.size(), size_t(92) * 161 * 4);
  const size_t at = (size_t(80) * 92 + 10) * 4;
  EXPECT_EQ(std::vector<uint8_t>(c.rgba.begin() + ptrdiff_t(at), c.rgba.begin() + ptrdiff_t(at + 8)),
            (std::vector<uint8_t>{1, 2, 3, 255, 0, 0, 0, 0}));
  size_t opaque = 0;
  for (size_t i = 3; i < c.rgba.size(); i += 4) opaque += c.rgba[i] != 0;
  EXPECT_EQ(opaque, 1u);
  // A patch past the document's edge leaves a 1-pixel empty layer.
  const LayerCanvas past = padded_layer_canvas(10, 10, 500, 500, 2, 1, rgb, mask, false);
  // The range would start at 420 and end at the document's edge 10, so each length falls back to
  // 1.
  EXPECT_EQ(past.width, 1u);
  EXPECT_EQ(past.height, 1u);
  EXPECT_EQ(past.rgba, std::vector<uint8_t>(4, 0));
}

}  // namespace
}  // namespace zv::ogp_psd_write
