#include "common/image/psd_render.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/image/psd_reader.hpp"
#include "common/image/psd_test_fixtures.hpp"

namespace {

using namespace zv::psd;
using namespace zv::psd::testing;

PsdDocument doc_of(std::vector<TestLayer> bottom_first, uint32_t w = 4, uint32_t h = 4) {
  TestDocument d;
  d.width = w;
  d.height = h;
  d.layers = layer_section(bottom_first).b;
  auto doc = read_document(psd_bytes(d));
  EXPECT_TRUE(doc) << doc.message();
  return doc ? std::move(*doc) : PsdDocument{};
}

std::vector<uint8_t> flatten_all(const PsdDocument& doc) {
  std::vector<size_t> all(doc.layer_section.layers.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  auto r = flatten_layers(doc, all);
  EXPECT_TRUE(r) << r.message();
  return r ? *r : std::vector<uint8_t>{};
}

std::vector<uint8_t> pixel(const std::vector<uint8_t>& rgba, uint32_t w, uint32_t x, uint32_t y) {
  auto p = rgba.begin() + std::ptrdiff_t((size_t(y) * w + x) * 4);
  return {p, p + 4};
}

using Px = std::vector<uint8_t>;

TEST(PsdRender, OpacityBlendingAndTheStackWalk) {
  // Multiply (128) over (200, 100, 50).
  auto doc = doc_of({solid_layer("b", 0, 0, 4, 4, 200, 100, 50), [] {
                       auto l = solid_layer("t", 0, 0, 4, 4, 128, 128, 128);
                       l.blend = "mul ";
                       return l;
                     }()});
  EXPECT_EQ(pixel(flatten_all(doc), 4, 1, 1), (Px{100, 50, 25, 255}));

  // One layer at opacity 128 over nothing: alpha 200 × 128/255 truncated.
  auto half = solid_layer("h", 0, 0, 4, 4, 10, 20, 30, 200);
  half.opacity = 128;
  EXPECT_EQ(pixel(flatten_all(doc_of({half})), 4, 0, 0), (Px{10, 20, 30, 100}));

  // A Hue layer over another fails; alone it renders. Only an opaque
  // normal layer hides what lies below it.
  auto hue = solid_layer("hue", 0, 0, 2, 2, 1, 2, 3, 128);
  hue.blend = "hue ";
  auto opaque_hue = hue;
  opaque_hue.channels = solid_channels(2, 2, 1, 2, 3, 255);
  for (const auto& top : {hue, opaque_hue}) {
    auto r = flatten_layers(doc_of({solid_layer("b", 0, 0, 4, 4, 9, 9, 9), top}), std::vector<size_t>{0, 1});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.message(), "not implemented");
  }
  EXPECT_TRUE(flatten_layers(doc_of({hue}), std::vector<size_t>{0}));
  auto opaque = solid_layer("n", 0, 0, 2, 2, 1, 2, 3);
  EXPECT_EQ(pixel(flatten_all(doc_of({hue, opaque})), 4, 1, 1), (Px{1, 2, 3, 255}));

  // Selection: hidden layers join only as clipping bases, opacity 0 never;
  // no layer selected gives transparent black; no layers gives the composite.
  auto hidden_base = solid_layer("hb", 0, 0, 4, 4, 50, 60, 70);
  hidden_base.flags = 2;
  auto hidden_clipped = hidden_base;
  hidden_clipped.clipping = 1;
  auto zero = solid_layer("z", 0, 0, 4, 4, 1, 1, 1);
  zero.opacity = 0;
  zero.clipping = 1;
  EXPECT_EQ(pixel(flatten_all(doc_of({hidden_base})), 4, 0, 0), (Px{50, 60, 70, 255}));
  EXPECT_EQ(pixel(flatten_all(doc_of({hidden_clipped})), 4, 0, 0), (Px{0, 0, 0, 0}));
  EXPECT_EQ(pixel(flatten_all(doc_of({zero})), 4, 0, 0), (Px{0, 0, 0, 0}));
  auto two = doc_of({hidden_base, zero});
  EXPECT_EQ(*flatten_layers(two, std::vector<size_t>{}), std::vector<uint8_t>(64, 0));
  auto bare = doc_of({});
  EXPECT_EQ(*flatten_layers(bare, std::vector<size_t>{}), composite_rgba(bare));

  // Normal with source alpha 0 keeps the backdrop; both transparent stay so.
  auto clear = solid_layer("c", 0, 0, 4, 4, 250, 0, 0, 0);
  EXPECT_EQ(pixel(flatten_all(doc_of({solid_layer("b", 0, 0, 4, 4, 9, 8, 7), clear})), 4, 2, 2), (Px{9, 8, 7, 255}));
  EXPECT_EQ(pixel(flatten_all(doc_of({clear, clear})), 4, 2, 2), (Px{0, 0, 0, 0}));
}

TEST(PsdRender, ChannelFormsAndLayerPlacement) {
  // 16 bit renders as its high bytes; greyscale falls back to red.
  auto eight = solid_layer("8", 0, 0, 4, 4, 40, 80, 120, 255);
  auto sixteen = solid_layer("16", 0, 0, 4, 4, 40, 80, 120, 255, 2);
  EXPECT_EQ(flatten_all(doc_of({eight})), flatten_all(doc_of({sixteen})));
  auto grey = eight;
  grey.channels = {grey.channels[0], grey.channels[3]};
  EXPECT_EQ(pixel(flatten_all(doc_of({grey})), 4, 0, 0), (Px{40, 40, 40, 255}));

  // CMYK: no ink is white, full black key is black; no key goes the colour way.
  auto cmyk = [](uint8_t v, uint8_t k) {
    auto l = solid_layer("k", 0, 0, 4, 4, v, v, v);
    l.channels.push_back({3, 0, std::vector<uint8_t>(16, k)});
    return l;
  };
  EXPECT_EQ(pixel(flatten_all(doc_of({cmyk(255, 255)})), 4, 0, 0), (Px{255, 255, 255, 255}));
  EXPECT_EQ(pixel(flatten_all(doc_of({cmyk(255, 0)})), 4, 0, 0), (Px{0, 0, 0, 255}));
  EXPECT_EQ(pixel(flatten_all(doc_of({cmyk(200, 128)})), 4, 0, 0)[0], 100);  // v·k/255

  // Missing Red fails with the reader's text.
  auto no_red = eight;
  no_red.channels.erase(no_red.channels.begin());
  auto r = flatten_layers(doc_of({no_red}), std::vector<size_t>{0});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.message(),
            "Failed to parse PSD layer: 'Could not combine Red, Green, Blue and Alpha.\n        This layer is missing "
            "channel: Red'.");

  // A layer hanging over the left and top edges: each sample at its place.
  TestLayer over = solid_layer("o", -2, -1, 4, 3, 0, 0, 0);
  for (uint8_t i = 0; i < 12; ++i) over.channels[0].data[i] = i;
  auto out = flatten_all(doc_of({over}));
  EXPECT_EQ(pixel(out, 4, 0, 0)[0], 6);  // layer row 1, column 2
  EXPECT_EQ(pixel(out, 4, 1, 1)[0], 11);
  EXPECT_EQ(pixel(out, 4, 2, 0)[3], 0);

  // RLE channels unpack to the same pixels as raw ones.
  auto packed = over;
  for (auto& ch : packed.channels) {
    Bytes table, rows;
    for (int y = 0; y < 3; ++y) {
      auto row = pack_row({ch.data.begin() + y * 4, ch.data.begin() + y * 4 + 4});
      table.u16(uint16_t(row.size()));
      rows.raw(row);
    }
    ch.compression = 1;
    ch.data = table.raw(rows.b).b;
  }
  EXPECT_EQ(flatten_all(doc_of({packed})), out);

  // A hostile 65535 × 60000 layer over a 4 × 4 document: only the rows
  // that reach the document are unpacked.
  TestLayer huge = solid_layer("huge", 0, 0, 1, 1, 0, 0, 0);
  huge.right = 65535;
  huge.bottom = 60000;
  for (auto& ch : huge.channels) {
    Bytes packed;
    for (int i = 0; i < 60000; ++i) packed.u16(2);
    for (int i = 0; i < 60000; ++i) packed.u8(0x81).u8(7);
    ch.compression = 1;
    ch.data = packed.b;
  }
  EXPECT_EQ(pixel(flatten_all(doc_of({huge})), 4, 3, 3), (Px{7, 7, 7, 7}));

  // A layer whose 16-bit width wraps to 0 is empty, not a division by zero.
  auto wide = solid_layer("w", 0, 0, 1, 1, 5, 5, 5);
  wide.right = 65536;
  EXPECT_EQ(pixel(flatten_all(doc_of({wide})), 4, 0, 0), (Px{0, 0, 0, 0}));
}

// Every mode with a formula, composited by psd-tools from the same file.
// Two formulas knowingly differ from psd-tools 1.9.24, which picks soft
// light's curve by the source instead of the backdrop, and clamps a
// quotient above 1 before compositing and turns a division by black white;
// those channel values are left out of the comparison.
TEST(PsdRender, BlendModesAgreeWithPsdTools) {
  const char* modes[] = {"norm", "dark", "mul ", "idiv", "lbrn", "lite", "scrn", "div ",
                         "lddg", "over", "sLit", "hLit", "diff", "smud", "fsub", "fdiv"};
  const uint32_t w = 16, h = 16;
  auto gradient = [&](bool top) {
    TestLayer l = solid_layer(top ? "top" : "bottom", 0, 0, w, h, 0, 0, 0);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const size_t i = y * w + x;
        l.channels[0].data[i] = uint8_t(top ? x * 17 : y * 17);
        l.channels[1].data[i] = uint8_t(top ? 255 - y * 13 : x * 11 + 30);
        l.channels[2].data[i] = uint8_t(top ? (x * y) % 256 : 128 + (x - y) * 7);
        l.channels[3].data[i] = uint8_t(top ? 255 - (x * 9) : 255);
      }
    return l;
  };
  const std::string dir = std::string(ZV_TEST_TMP_DIR) + "/psd_render";
  std::filesystem::create_directories(dir);
  std::string files;
  std::vector<std::vector<uint8_t>> ours;
  for (const char* m : modes) {
    TestLayer top = gradient(true);
    top.blend = m;
    top.opacity = 230;
    TestDocument d;
    d.width = w;
    d.height = h;
    d.layers = layer_section({gradient(false), top}).b;
    const auto bytes = psd_bytes(d);
    const std::string path = dir + "/mode_" + std::string(m, 4).substr(0, std::string(m).find(' ')) + ".psd";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    files += " '" + path + "'";
    auto doc = read_document(bytes);
    ASSERT_TRUE(doc);
    ours.push_back(flatten_all(*doc));
  }
  const std::string out = dir + "/psd_tools.txt";
  const std::string cmd =
      "/usr/bin/python3 -c \"import sys\nfrom psd_tools import PSDImage\nfor p in sys.argv[1:]:\n"
      "  print(' '.join(map(str, PSDImage.open(p).composite(force=True).convert('RGBA').tobytes())))\"" + files +
      " > '" + out + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream in(out);
  for (size_t m = 0; m < ours.size(); ++m) {
    std::string line;
    ASSERT_TRUE(std::getline(in, line)) << modes[m];
    std::istringstream values(line);
    int worst = 0;
    size_t at = 0;
    const TestLayer top = gradient(true), bottom = gradient(false);
    for (size_t i = 0; i < ours[m].size(); ++i) {
      int v = 0;
      values >> v;
      const size_t c = i % 4;
      if (c < 3) {
        const float cs = top.channels[c].data[i / 4] / 255.0f, cb = bottom.channels[c].data[i / 4] / 255.0f;
        const std::string mode = modes[m];
        if (mode == "fdiv" && (cs == 0 || cb > cs)) continue;
        if (mode == "sLit" && cs > 0.5f && (cb <= 0.25f) != (cs <= 0.25f)) continue;
      }
      const int d = std::abs(v - ours[m][i]);
      if (d > worst) worst = d, at = i;
    }
    EXPECT_LE(worst, 2) << "mode '" << modes[m] << "' differs by " << worst << " at byte " << at;
  }
}

}  // namespace

namespace {

// PackBits of one row with repeats and literals of every length.
std::vector<uint8_t> pack_row_mixed(const std::vector<uint8_t>& row) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < row.size()) {
    size_t run = 1;
    while (i + run < row.size() && run < 128 && row[i + run] == row[i]) ++run;
    if (run >= 2) {
      out.push_back(uint8_t(1 - int(run)));
      out.push_back(row[i]);
      i += run;
      continue;
    }
    size_t n = 1;
    while (i + n < row.size() && n < 128 && !(i + n + 1 < row.size() && row[i + n] == row[i + n + 1])) ++n;
    out.push_back(uint8_t(n - 1));
    out.insert(out.end(), row.begin() + std::ptrdiff_t(i), row.begin() + std::ptrdiff_t(i + n));
    i += n;
  }
  return out;
}

// A composite of `channels` packed planes, sample (x, y, c) = value(x, y, c).
std::vector<uint8_t> packed_composite(uint32_t w, uint32_t h, uint16_t channels,
                                      uint8_t (*value)(uint32_t, uint32_t, uint16_t), size_t cut_last_plane = 0) {
  std::vector<std::vector<uint8_t>> rows;
  for (uint16_t c = 0; c < channels; ++c)
    for (uint32_t y = 0; y < h; ++y) {
      std::vector<uint8_t> row(w);
      for (uint32_t x = 0; x < w; ++x) row[x] = value(x, y, c);
      rows.push_back(pack_row_mixed(row));
    }
  if (cut_last_plane) rows.back().resize(rows.back().size() - cut_last_plane);
  Bytes out;
  out.u16(1);
  for (const auto& r : rows) out.u16(uint16_t(r.size()));
  for (const auto& r : rows) out.raw(r);
  return out.b;
}

uint8_t composite_sample(uint32_t x, uint32_t y, uint16_t c) {
  // Runs of varied length beside noise, different in every plane.
  return ((x / 37 + y) % 3 == 0) ? uint8_t((x * 131 + y * 7 + c * 50) >> 3) : uint8_t(c * 60 + (x / 200) * 9 + y % 5);
}

}  // namespace

// Planes of more than a segment (1 MiB) unpack across the pool exactly as
// in one piece; a cut plane reads as zeros as before; an opaque composite
// gives the same pixels as RGB.
TEST(PsdRender, LargePackedCompositesUnpackInSegmentsAsInOnePiece) {
  const uint32_t w = 1500, h = 1000;
  for (const uint16_t channels : {uint16_t(3), uint16_t(4)}) {
    SCOPED_TRACE(channels);
    TestDocument d;
    d.width = w, d.height = h, d.channels = channels;
    d.image_data = packed_composite(w, h, channels, composite_sample);
    auto doc = read_document(psd_bytes(d));
    ASSERT_TRUE(doc) << doc.message();
    const auto rgba = composite_rgba(*doc);
    ASSERT_EQ(rgba.size(), size_t(w) * h * 4);
    size_t wrong = 0;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        for (uint16_t c = 0; c < 4; ++c) {
          const uint8_t want = c < channels ? composite_sample(x, y, c) : 255;
          wrong += rgba[(size_t(y) * w + x) * 4 + c] != want;
        }
    EXPECT_EQ(wrong, 0u);
    const auto rgb = composite_opaque_rgb(*doc);
    ASSERT_EQ(rgb.has_value(), channels == 3);
    if (rgb) {
      ASSERT_EQ(rgb->size(), size_t(w) * h * 3);
      size_t differ = 0;
      for (size_t i = 0; i < size_t(w) * h; ++i)
        for (size_t c = 0; c < 3; ++c) differ += (*rgb)[i * 3 + c] != rgba[i * 4 + c];
      EXPECT_EQ(differ, 0u);
    }
  }
  // The last plane's final packet cut short: that plane reads as zeros.
  TestDocument d;
  d.width = w, d.height = h;
  d.image_data = packed_composite(w, h, 3, composite_sample, 1);
  auto doc = read_document(psd_bytes(d));
  ASSERT_TRUE(doc) << doc.message();
  const auto rgba = composite_rgba(*doc);
  EXPECT_EQ(rgba[2], 0);
  EXPECT_EQ(rgba[(size_t(h) * w - 1) * 4 + 2], 0);
  EXPECT_EQ(rgba[(size_t(h) * w - 1) * 4 + 1], composite_sample(w - 1, h - 1, 1));
  EXPECT_EQ(rgba[3], 255);
}
