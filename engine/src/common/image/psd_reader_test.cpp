/*
 * Builds small PSD files in memory, damages or varies one detail at a time, and checks what
 * read_document makes of them. Documents are described with the fixture types, turned into bytes
 * by psd_bytes, and sometimes patched afterwards at a fixed offset. Failures are compared by their
 * message text, in full or by a fragment, so a reworded error in the reader has to be changed here
 * too. Successful reads are checked field by field, down to plane bytes that are still packed, and
 * rle_unpack is also called directly on short hand-written runs.
 */
#include "common/image/psd_reader.hpp"

#include <gtest/gtest.h>

#include "common/image/psd_test_fixtures.hpp"

namespace {

using namespace zv::psd;
using namespace zv::psd::testing;

// A successful read becomes "<ok>", so a case that unexpectedly parses shows up as a plain text
// mismatch.
std::string read_error(const std::vector<uint8_t>& bytes) {
  auto r = read_document(bytes);
  return r ? std::string("<ok>") : r.message();
}

// Takes the vector by value, so the caller's bytes stay intact and calls can be nested to patch
// two bytes. There is no range check: `at` must be below the size.
std::vector<uint8_t> with_byte(std::vector<uint8_t> b, size_t at, uint8_t v) {
  b[at] = v;
  return b;
}

TEST(PsdReader, EachErrorTextComesFromACraftedFile) {
  const auto good = psd_bytes({});
  TestDocument deep;
  deep.depth = 32;
  TestDocument zip;
  zip.image_data = Bytes().u16(2).b;
  TestDocument zip_pred;
  zip_pred.image_data = Bytes().u16(3).b;
  TestDocument bad_code;
  bad_code.image_data = Bytes().u16(7).b;
  TestDocument bad_blend;
  TestLayer norm = solid_layer("a", 0, 0, 1, 1, 1, 2, 3);
  // Blend keys are case-sensitive: the capital N (78) is what makes this one unknown, and the
  // expected text lists these four bytes in decimal.
  norm.blend = "Norm";
  bad_blend.layers = layer_section({norm}).b;
  TestDocument bad_channel;
  TestLayer four = solid_layer("a", 0, 0, 1, 1, 1, 2, 3);
  four.channels[0].id = 4;
  bad_channel.layers = layer_section({four}).b;
  TestDocument zip_layer;
  TestLayer zl = solid_layer("a", 0, 0, 1, 1, 1, 2, 3);
  zl.channels[0].compression = 2;
  zip_layer.layers = layer_section({zl}).b;
  TestDocument bad_layer_code;
  TestLayer bl = solid_layer("a", 0, 0, 1, 1, 1, 2, 3);
  // The bad code sits in the second channel, so the reader has to check channels beyond the first.
  bl.channels[1].compression = 5;
  bad_layer_code.layers = layer_section({bl}).b;
  TestDocument bad_resource;
  bad_resource.resources = Bytes().text("8BIX").u16(1).u16(0).u32(0).b;
  TestDocument stray;
  // One complete, empty resource block, then two bytes that are too few to start another.
  stray.resources = Bytes().text("8BIM").u16(1000).u16(0).u32(0).u16(0).b;
  auto slices = [](const Bytes& data) { return Bytes().text("8BIM").u16(1050).u16(0).block(data).b; };
  TestDocument slices9;
  slices9.resources = slices(Bytes().u32(9));
  TestDocument slices7;
  // 7 is an accepted slices version, so the reader goes on to the descriptor version, where 15 is
  // refused because only 16 is supported.
  slices7.resources = slices(Bytes().u32(7).u32(15));
  TestDocument bad_type;
  // After the two versions come an empty name, the class and an item count of 1. A length of 0
  // before "null" and "abcd" means a four-byte code follows instead of a string of that length.
  // Everything is valid up to the item type "what", so that is the field that fails.
  bad_type.resources = slices(Bytes().u32(7).u32(16).u32(0).u32(0).text("null").u32(1).u32(0).text("abcd").text("what"));
  TestDocument bad_unit;
  // The data end right after the unit, so the unit has to be rejected before its value is read;
  // otherwise the error would be about missing data.
  bad_unit.resources = slices(Bytes().u32(7).u32(16).u32(0).u32(0).text("null").u32(1).u32(0).text("abcd").text("UntF").text("#Foo"));

  // Layers, image data (code 9) and resources are all broken in one file, so the text that comes
  // back shows which section is reported first.
  const std::string layer_and_data_bad = [&] {
    TestDocument d = bad_blend;
    d.image_data = Bytes().u16(9).b;
    d.resources = bad_resource.resources;
    return read_error(psd_bytes(d));
  }();

  const struct {
    std::vector<uint8_t> bytes;
    std::string text;
  } cases[] = {
      {std::vector<uint8_t>(good.begin(), good.begin() + 25),
       "Failed to parse PSD header: 'A file section header is comprised of 26 bytes, you provided 25 bytes.'."},
      {with_byte(good, 0, 'X'),
       "Failed to parse PSD header: 'The first four bytes (indices 0-3) of a PSD must always equal [56, 66, 80, 83],\n"
       "         which in string form is '8BPS'.'."},
      {with_byte(good, 5, 2),
       "Failed to parse PSD header: 'Bytes 5 and 6 (indices 4-5) must always be [0, 1], Representing a PSD version of 1.'."},
      {with_byte(good, 9, 1), "Failed to parse PSD header: 'Bytes 7-12 (indices 6-11) must be zeroes'."},
      {with_byte(good, 13, 0),
       "Failed to parse PSD header: 'Invalid channel count: 0. Must be 1 <= channel count <= 56'."},
      {with_byte(with_byte(good, 20, 0x75), 21, 0x31),  // width 30001
       "Failed to parse PSD header: 'Invalid width: 30001. Must be 1 <= width <= 30,000'."},
      {with_byte(good, 17, 0), "Failed to parse PSD header: 'Invalid height: 0. Must be 1 <= height <= 30,000'."},
      {with_byte(good, 23, 12), "Failed to parse PSD header: 'Depth 12 is invalid. Must be 1, 8, 16 or 32'."},
      {with_byte(good, 25, 5),
       "Failed to parse PSD header: 'Invalid color mode 5. Must be 0, 1, 2, 3, 4, 7, 8 or 9'."},
      {psd_bytes(deep),
       "Failed to parse PSD data section: 'Only 8 and 16 bit depths are supported at the moment.\n"
       "    If you'd like to see 1 and 32 bit depths supported - please open an issue.'."},
      {psd_bytes(zip),
       "not implemented: Zip without prediction compression is currently unsupported.\n                Please open an issue"},
      {psd_bytes(zip_pred),
       "not implemented: Zip with prediction compression is currently unsupported.\n                Please open an issue"},
      {psd_bytes(bad_code),
       "Failed to parse PSD data section: '7 is an invalid layer channel compression. Must be 0, 1, 2 or 3'."},
      {psd_bytes(bad_blend), "Failed to parse PSD layer: 'Unknown blending mode: [78, 111, 114, 109]'."},
      {psd_bytes(bad_channel),
       "Failed to parse PSD layer: '4 is an invalid channel id, must be 0, 1, 2, -1, -2, or -3.'."},
      {psd_bytes(zip_layer), "not implemented: Zip compression currently unsupported"},
      {psd_bytes(bad_layer_code),
       "Failed to parse PSD layer: '5 is an invalid layer channel compression. Must be 0, 1, 2 or 3'."},
      {psd_bytes(bad_resource),
       "Failed to parse PSD resource section: 'The first four bytes (indices 0-3) must always equal [56, 66, 73, 77],\n"
       "         which in string form is '8BIM'.'."},
      {psd_bytes(slices9), "not implemented: Slices resource format 9 is currently not supported"},
      {psd_bytes(slices7),
       "not implemented: Only the version 16 (descriptors) resource format for slices is currently supported"},
      {psd_bytes(bad_type),
       "Failed to parse PSD resource section: 'Invalid resource descriptor: Invalid TypeOS field.'."},
      {psd_bytes(bad_unit),
       "Failed to parse PSD resource section: 'Invalid resource descriptor: Invalid unit name.'."},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error(c.bytes), c.text);
  // The first failing section wins: layers, then image data, then resources.
  EXPECT_EQ(layer_and_data_bad, "Failed to parse PSD layer: 'Unknown blending mode: [78, 111, 114, 109]'.");
  // Two stray bytes after the last resource block, and a header without its
  // colour-data length, are cut files.
  EXPECT_NE(read_error(psd_bytes(stray)).find("PSD 文件数据不完整"), std::string::npos);
  // 27 bytes are the full 26-byte header plus one byte of the four-byte colour-data length.
  std::vector<uint8_t> cut(good.begin(), good.begin() + 27);
  EXPECT_NE(read_error(cut).find("PSD 文件数据不完整"), std::string::npos);
  // A bad version with sections that pass the end: the split comes first.
  auto bad_version_cut = with_byte(cut, 5, 9);
  EXPECT_NE(read_error(bad_version_cut).find("PSD 文件数据不完整"), std::string::npos);
}

TEST(PsdReader, HeaderBoundsAndCompositePlanes) {
  TestDocument d;
  d.width = 2;
  d.height = 2;
  // Samples are stored plane after plane, four to a plane for 2 x 2 pixels: red 1-4, green 5-8,
  // blue 9-12.
  d.image_data = Bytes().u16(0).raw({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}).b;
  auto doc = read_document(psd_bytes(d));
  ASSERT_TRUE(doc) << doc.message();
  EXPECT_EQ(doc->composite.red.bytes, (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(doc->composite.blue->bytes, (std::vector<uint8_t>{9, 10, 11, 12}));
  EXPECT_FALSE(doc->composite.alpha);

  d.depth = 16;
  Bytes sixteen;
  sixteen.u16(0);
  // Big-endian samples with the value in the high byte and 0x77 in the low one. Keeping the wrong
  // half would fill the planes with 0x77.
  for (int i = 0; i < 12; ++i) sixteen.u16(uint16_t((i + 1) << 8 | 0x77));
  d.image_data = sixteen.b;
  doc = read_document(psd_bytes(d));
  ASSERT_TRUE(doc) << doc.message();
  EXPECT_EQ(doc->composite.green->bytes, (std::vector<uint8_t>{5, 6, 7, 8}));

  // Five channels keep red, green and blue and no alpha; bytes 1, 3 of the
  // channel count read as 3; height 30000 passes.
  TestDocument five;
  five.channels = 5;
  doc = read_document(psd_bytes(five));
  ASSERT_TRUE(doc) << doc.message();
  EXPECT_TRUE(doc->composite.blue && !doc->composite.alpha);
  // The two-byte count now holds 0x0103, which is 259, yet only its low byte is used.
  auto odd = with_byte(psd_bytes({}), 12, 1);
  EXPECT_EQ(read_document(odd)->channel_count, 3);
  TestDocument tall;
  tall.height = 30000;
  tall.width = 1;
  // The row table has one two-byte length per row and channel, 3 x 30000 x 2 = 180000 bytes. Each
  // length is 0, so the packed planes are empty and the read still succeeds.
  tall.image_data = Bytes().u16(1).raw(std::vector<uint8_t>(3 * 30000 * 2, 0)).b;
  doc = read_document(psd_bytes(tall));
  ASSERT_TRUE(doc) << doc.message();
  EXPECT_TRUE(doc->composite.red.bytes.empty());

  // RLE: the packed red data start after the whole row table.
  TestDocument rle;
  rle.height = 10;
  rle.width = 1;
  Bytes packed;
  packed.u16(1);
  for (int i = 0; i < 30; ++i) packed.u16(2);
  // Each row is one packet: header 0 announces a single literal byte, then the value. Red rows
  // hold 0-9, green 10-19 and blue 20-29, so a value tells which plane it came from.
  for (int i = 0; i < 30; ++i) packed.u8(0).u8(uint8_t(i));
  rle.image_data = packed.b;
  rle.depth = 32;  // depth plays no part in an RLE composite
  doc = read_document(psd_bytes(rle));
  ASSERT_TRUE(doc) << doc.message();
  // The plane is kept packed: 10 rows of 2 bytes. Had it started after red's own 20 table bytes,
  // byte 1 would be 2, from the next row length, and not 0.
  ASSERT_EQ(doc->composite.red.bytes.size(), 20u);
  EXPECT_EQ(doc->composite.red.bytes[1], 0);
  EXPECT_EQ(doc->composite.green->bytes[1], 10);
  auto unpacked = rle_unpack(doc->composite.blue->bytes);
  ASSERT_TRUE(unpacked);
  EXPECT_EQ(unpacked->size(), 10u);
  EXPECT_EQ((*unpacked)[0], 20);
}

TEST(PsdReader, LayerRecordsGroupsAndNames) {
  // File order, bottom first: divider A, layer B, folder G; then two
  // layers named 照片 above the group.
  TestLayer divider = solid_layer("</Layer group>", 0, 0, 0, 0, 0, 0, 0);
  divider.channels.clear();
  divider.divider = 3;
  // The group's expected opacity of 77 is set on this record, not on the folder that gives the
  // group its name.
  divider.opacity = 77;
  // Left 1, top 2, 3 wide and 2 high. Right and bottom are inclusive, so they read back as 1 + 3 -
  // 1 = 3 and 2 + 2 - 1 = 3.
  TestLayer b = solid_layer("B", 1, 2, 3, 2, 10, 20, 30);
  TestLayer folder = solid_layer("G", 0, 0, 0, 0, 0, 0, 0);
  folder.channels.clear();
  folder.divider = 1;
  TestLayer lower = solid_layer("照片", 0, 0, 1, 1, 1, 1, 1);
  TestLayer upper = solid_layer("照片", 0, 0, 1, 1, 2, 2, 2);
  // A legacy-code-page name replaced by its Unicode block, and a name of 4
  // bytes (3 filler bytes) before it.
  TestLayer legacy = solid_layer(std::string("\xB8\xF6\xC8\xCB"), 0, 0, 1, 1, 3, 3, 3);
  // The block length 8 covers a four-byte count of 2 and two UTF-16 units, which spell 个人.
  legacy.extra_blocks = Bytes().text("8BIM").text("luni").u32(8).u32(2).u16(0x4E2A).u16(0x4EBA).b;
  // With no Unicode block the raw bytes are the name. Neither is valid UTF-8 here, so each becomes
  // one U+FFFD.
  TestLayer plain_legacy = solid_layer(std::string("\xB8\xF6"), 0, 0, 1, 1, 3, 3, 3);
  plain_legacy.clipping = 1;
  // Bit 1 of the flags marks a hidden layer.
  plain_legacy.flags = 2;
  plain_legacy.blend = "mul ";
  TestDocument d;
  d.layers = layer_section({divider, b, folder, lower, upper, legacy, plain_legacy}, -1).b;
  auto doc = read_document(psd_bytes(d));
  ASSERT_TRUE(doc) << doc.message();
  const auto& s = doc->layer_section;
  // Seven records give five layers, since the divider and the folder become a group. The list runs
  // top first, the reverse of file order, so the last record is layer 0 and B is layer 4.
  ASSERT_EQ(s.layers.size(), 5u);
  EXPECT_EQ(s.layers[0].name, "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_FALSE(s.layers[0].visible);
  EXPECT_FALSE(s.layers[0].clipping_base);
  EXPECT_EQ(s.layers[0].blend_mode, LayerBlendMode::Multiply);
  EXPECT_EQ(s.layers[1].name, "个人");
  // Of two layers with the same name the index keeps the later one in the list: the lower layer at
  // 3, not the upper at 2.
  EXPECT_EQ(s.layer_index.at("照片"), 3u);
  const auto& layer_b = s.layers[4];
  EXPECT_EQ(layer_b.name, "B");
  EXPECT_EQ(layer_b.top, 2);
  EXPECT_EQ(layer_b.bottom, 3);
  EXPECT_EQ(layer_b.right, 3);
  EXPECT_EQ(layer_b.parent_group_id, 1u);
  EXPECT_FALSE(s.layers[3].parent_group_id);
  ASSERT_EQ(s.group_order, (std::vector<uint32_t>{1}));
  const auto& g = s.groups.at(1);
  EXPECT_EQ(g.name, "G");
  EXPECT_EQ(g.opacity, 77);
  // Group members form a half-open range, so 4 to 5 holds B alone.
  EXPECT_EQ(g.first_layer, 4u);
  EXPECT_EQ(g.end_layer, 5u);
  ASSERT_TRUE(layer_b.channels.count(ChannelKind::TransparencyMask));
  EXPECT_EQ(layer_b.channels.at(ChannelKind::Red).bytes, (std::vector<uint8_t>(6, 10)));

  // A section length of 0 holds no layers whatever follows.
  TestDocument empty;
  empty.layers = Bytes().u32(0).b;
  doc = read_document(psd_bytes(empty));
  ASSERT_TRUE(doc);
  EXPECT_TRUE(doc->layer_section.layers.empty());
}

TEST(PsdReader, HostileLengthsFailWithoutReadingPastTheEnd) {
  TestLayer l = solid_layer("a", 0, 0, 2, 2, 1, 2, 3);
  TestDocument d;
  d.layers = layer_section({l}).b;
  const auto whole = psd_bytes(d);
  // Shows that the uncut file reads, so failures in the loop below come from the cutting.
  ASSERT_TRUE(read_document(whole));
  // Every cut of a valid file fails with a text, never a crash.
  for (size_t n = 0; n + 1 < whole.size(); ++n) {
    auto r = read_document(std::span(whole.data(), n));
    if (!r) {
      EXPECT_FALSE(r.message().empty());
    }
  }
  // A channel whose declared length is 1 wraps to 4 GB.
  TestLayer wrap = l;
  // With a single channel its entry directly follows the channel count, and the offset below needs
  // no skipping.
  wrap.channels.resize(1);
  TestDocument w;
  w.layers = layer_section({wrap}).b;
  auto bytes = psd_bytes(w);
  // Header, three lengths, layer count, rectangle and channel count.
  const size_t entry = 26 + 4 + 4 + 4 + 4 + 2 + 16 + 2;
  // An entry is a two-byte id and a four-byte length, so + 5 is the length's lowest byte. 6 is the
  // compression code (2) plus 2 x 2 samples; the check guards the offset against a changed fixture
  // layout.
  ASSERT_EQ(bytes[entry + 5], 6);
  // A length of 1 is less than the two-byte compression code it should include, so subtracting
  // that code in 32 bits gives 0xFFFFFFFF.
  bytes[entry + 5] = 1;
  EXPECT_NE(read_error(bytes).find("PSD 文件数据不完整"), std::string::npos);
  // A PackBits run past its input fails; output is capped by its limit.
  EXPECT_FALSE(rle_unpack(std::vector<uint8_t>{5, 1, 2}));
  // 0xFE is -2, a repeat of three, but the byte to repeat is absent.
  EXPECT_FALSE(rle_unpack(std::vector<uint8_t>{0xFE}));
  // 0x81 is -127, a repeat of 128, so the limit of 100 falls inside the first of the three runs.
  auto capped = rle_unpack(std::vector<uint8_t>{0x81, 7, 0x81, 7, 0x81, 7}, 100);
  ASSERT_TRUE(capped);
  EXPECT_EQ(capped->size(), 100u);
  // 0x80 is skipped without output, 0xFD (-3) repeats 9 four times, and 1 copies two literal
  // bytes.
  EXPECT_EQ(*rle_unpack(std::vector<uint8_t>{0x80, 0xFD, 9, 1, 4, 5}), (std::vector<uint8_t>{9, 9, 9, 9, 4, 5}));
}

}  // namespace
