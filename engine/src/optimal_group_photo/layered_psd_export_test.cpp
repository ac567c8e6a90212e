#include "optimal_group_photo/layered_psd_export.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/image/file_bytes.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/image_test_fixtures.hpp"
#include "common/image/resample.hpp"
#include "ogp_psd_write/rle.hpp"
#include "optimal_group_photo/clone_stamp.hpp"

namespace zv::optimal_group_photo {
namespace {

bridge::OgpCloneStampStroke brush(int32_t kind, std::vector<float> points, float radius, float opacity = 1) {
  bridge::OgpCloneStampStroke s;
  s.kind = kind;
  s.points = std::move(points);
  s.brushRadius = radius;
  s.sourceX = 10;
  s.sourceY = 10;
  s.opacity = opacity;
  s.hardness = 0.8f;
  return s;
}

// Layer names in file order, read from the "luni" blocks (UTF-16 big-endian).
std::vector<std::u16string> luni_names(const std::vector<uint8_t>& doc) {
  std::vector<std::u16string> out;
  const std::string key = "8BIMluni";
  for (size_t i = 0; i + 16 < doc.size(); ++i) {
    if (!std::equal(key.begin(), key.end(), doc.begin() + ptrdiff_t(i))) continue;
    const size_t at = i + 12;
    const uint32_t n = uint32_t(doc[at]) << 24 | uint32_t(doc[at + 1]) << 16 | uint32_t(doc[at + 2]) << 8 | doc[at + 3];
    std::u16string name;
    for (uint32_t k = 0; k < n; ++k) name.push_back(char16_t(doc[at + 4 + 2 * k] << 8 | doc[at + 5 + 2 * k]));
    out.push_back(name);
  }
  return out;
}

TEST(LayeredPsdExport, NamesAndCanvasLimits) {
  EXPECT_EQ(replacement_layer_name({"张三", ""}, 0), "张三");
  EXPECT_EQ(replacement_layer_name({"张三", ""}, 1), "人物2");
  EXPECT_EQ(replacement_layer_name({}, 4), "人物5");
  for (const auto& [given, want] : {std::pair{0u, 30000u}, {1u, 1u}, {4000u, 4000u}, {29999u, 29999u},
                                    {30000u, 30000u}, {40000u, 30000u}}) {
    EXPECT_EQ(psd_canvas_long_edge(given), want) << given;
  }
  std::vector<double> posts;
  const Status s = export_ogp_psd("/nonexistent.jpg", 3, {"a", "b"}, "/tmp/x.psd", 0, {}, 0, 0, {},
                                  [&](double f) { posts.push_back(f); });
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.message(), "layer_names 长度 2 与 ops 3 不一致");
  EXPECT_TRUE(posts.empty());
}

TEST(LayeredPsdExport, BaseStrokeLayersAndTheMergedImage) {
  const std::string dir = testing_tmp::process_tmp_dir("layered_psd_export");
  const std::string base = dir + "/base.jpg";
  testing_image::write_file(base, testing_image::make_jpeg(testing_image::pattern(120, 80)));
  // Clone and blur strokes, no eraser; a clone of opacity 0 paints nothing.
  const std::vector<bridge::OgpCloneStampStroke> strokes = {brush(2, {30, 20, 40, 20}, 4), brush(0, {50, 30}, 5),
                                                            brush(0, {5, 5}, 3, 0)};
  bridge::OgpFusionComposeStep missing;
  missing.kind = 1;
  missing.patchPath = dir + "/gone.png";
  const std::string out = dir + "/out/photo.psd";
  std::vector<double> posts;
  const Status s = export_ogp_psd(base, 0, {}, out, 60, strokes, 60, 40, {missing}, [&](double f) { posts.push_back(f); });
  ASSERT_TRUE(s.ok()) << s.message();
  // A missing patch gives neither a layer nor a progress item.
  EXPECT_EQ(posts, (std::vector<double>{0.02, 0.93, 0.94, 1.0}));

  const std::vector<uint8_t> doc = *image_utils::read_file_bytes(out);
  EXPECT_EQ(luni_names(doc), (std::vector<std::u16string>{u"底图", u"仿制图章", u"模糊"}));
  // Canvas 60 × 40: the photo reduced by max_long_edge.
  EXPECT_EQ(doc[14 + 3], 40);
  EXPECT_EQ(doc[18 + 3], 60);

  // The merged image is every stroke replayed on the canvas, as op 66 would
  // paint them: compare against the tail of the file (RLE of the expected).
  Rgb8Image canvas = to_rgb8(*image_utils::open_image(base));
  canvas = image_utils::resize(canvas, 60, 40, image_utils::ResizeFilter::Lanczos3);
  clone_stamp::apply_strokes_scaled(canvas, nullptr, strokes, 60, 40);
  std::vector<uint8_t> counts = {0, 1}, rows;
  for (int c = 0; c < 3; ++c)
    for (uint32_t y = 0; y < 40; ++y) {
      std::vector<uint8_t> plane(60);
      for (uint32_t x = 0; x < 60; ++x) plane[x] = canvas.data[(size_t(y) * 60 + x) * 3 + size_t(c)];
      const size_t n = ogp_psd_write::rle_append_row(plane, rows);
      counts.insert(counts.end(), {uint8_t(n >> 8), uint8_t(n)});
    }
  counts.insert(counts.end(), rows.begin(), rows.end());
  ASSERT_GT(doc.size(), counts.size());
  EXPECT_TRUE(std::equal(counts.begin(), counts.end(), doc.end() - ptrdiff_t(counts.size())));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir + "/out"), {}), 1);
}

}  // namespace
}  // namespace zv::optimal_group_photo
