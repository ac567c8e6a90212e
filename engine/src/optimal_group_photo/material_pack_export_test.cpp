/*
 * Exports small synthetic photos as material packs into a temporary folder and checks the file
 * names, sizes, pixels, metadata and progress that come out. The fixture supplies one donor PNG
 * and writers for further images; a test writes its base, runs the export and reads the folder
 * back. Transparency and EXIF are judged by external tools, identify and exiftool, and those
 * checks are skipped where the tool is not installed. The last test goes through the operation
 * instead and takes its outcome from the shared result slot after each run.
 */
#include "optimal_group_photo/material_pack_export.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "bridge/testing/progress_items.hpp"
#include "common/image/file_bytes.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/image_test_fixtures.hpp"
#include "common/image/packed_rgba.hpp"
#include "common/image/png_encode.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "common/testing/tool_output.hpp"
#include "optimal_group_photo/fast_fusion/testing/synthetic_face.hpp"
#include "optimal_group_photo/ogp_result_slots.hpp"
#include "optimal_group_photo/result_files.hpp"

namespace zv::optimal_group_photo {
namespace {

namespace ft = fast_fusion::face_testing;

// A set, because directory_iterator promises no order; comparing whole sets also catches a file
// too many.
std::set<std::string> pack_listing(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// A tool that gives no output also yields false, so a caller must first make sure that identify is
// installed and the file is there.
bool has_transparency(const std::string& path) {
  const auto out =
      testing_tools::tool_output("/usr/bin/identify -format '%[opaque]' " + testing_tools::shell_quoted(path));
  // ImageMagick 6 prints "false" or "False" by version.
  return out && (*out == "False" || *out == "false");
}

// The inference registry is shared by the process, so it is reset on both sides of each test and
// nothing registered elsewhere leaks in or out.
class MaterialPack : public ::testing::Test {
 protected:
  void SetUp() override { inference_testing::reset_registry(); }  // faces carry their 106 points; no model runs
  void TearDown() override { inference_testing::reset_registry(); }

  std::string write_jpeg(const std::string& name, const Rgb8Image& image) {
    const std::string path = dir_ + "/" + name;
    testing_image::write_file(path, testing_image::make_jpeg(image));
    return path;
  }
  std::string write_png(const std::string& name, const Rgb8Image& image) {
    const std::string path = dir_ + "/" + name;
    testing_image::write_file(path, *image_utils::encode_png_rgb8(image));
    return path;
  }
  // The selection sits 10 preview pixels inside the crop on every side (80 × 60 in 100 × 80). That
  // margin is what leaves a transparent border in the exported layer.
  static bridge::OgpAiInpaintPriorEdit ai_edit(const std::string& patch, double left) {
    bridge::OgpAiInpaintPriorEdit e;
    e.patchPath = patch;
    // Preview pixels: half the photo's.
    e.cropContext = {left, 100, 100, 80, left + 10, 110, 80, 60, 1, 100, 80, 100, 80};
    return e;
  }

  // Must stay declared before donor_: members are initialized in declaration order, and write_png
  // builds its path from dir_.
  const std::string dir_ = testing_tmp::process_tmp_dir("material_pack");
  const std::string donor_ = write_png("donor.png", ft::textured_crop(760, 700, 2.0f));
};

// The names are picked to collide: an empty one, the same one twice, and one equal to the default
// name of the first AI edit. The preview of 1000 × 350 is half the base, so AI rectangles double
// on export.
TEST_F(MaterialPack, FilesAreNamedByTheTableAndLayersAreTransparent) {
  const std::string base = write_jpeg("base.jpg", ft::textured_crop(2000, 700, 0.0f));
  std::vector<bridge::OgpReplaceOp> ops;
  for (float dx : {-30.0f, 420.0f, 870.0f, 1320.0f})
    ops.push_back(ft::direct_replace_op(donor_, ft::synthetic_face(dx, 60, 0.7f)));
  const std::string patch = write_png("patch.png", ft::textured_crop(100, 80, 1.0f));
  // The middle edit points to a file that was never written. It must be skipped without failing
  // the export and still use up its number, so the third edit is AI重绘3 and not AI重绘2.
  const std::vector<bridge::OgpAiInpaintPriorEdit> edits = {ai_edit(patch, 100), ai_edit(dir_ + "/deleted.png", 300),
                                                            ai_edit(patch, 500)};
  const std::string out = dir_ + "/pack";
  std::filesystem::create_directories(out);
  testing_image::write_file(out + "/人物1.png", {1, 2, 3});  // an earlier pack's file is replaced

  std::vector<double> posts;
  const Status s = export_material_pack(base, ops, {"", "张三", "张三", "AI重绘1"}, out, 0, 1000, 350, edits,
                                        [&](double f) { posts.push_back(f); });
  ASSERT_TRUE(s.ok()) << s.message();

  // The empty name falls back to 人物1, which gets no suffix although the folder already holds that
  // file: only names within this pack count. The fourth person takes AI重绘1 first, so the AI edit
  // of that number becomes AI重绘1_2. For a donor face the suffix follows the whole name, as in
  // 张三_来源人脸_2.
  EXPECT_EQ(pack_listing(out),
            (std::set<std::string>{"底图.jpg", "人物1.png", "人物1_来源人脸.jpg", "张三.png", "张三_来源人脸.jpg",
                                   "张三_2.png", "张三_来源人脸_2.jpg", "AI重绘1.png", "AI重绘1_来源人脸.jpg",
                                   "AI重绘1_2.png", "AI重绘3.png"}));
  // One post at the start, one for each of the four layers and three at the end. It is an ASSERT
  // because the iterator arithmetic below needs all eight.
  ASSERT_EQ(posts.size(), 8u);
  EXPECT_EQ(posts.front(), 0.02);
  // Layers built side by side may post out of order.
  std::sort(posts.begin() + 1, posts.begin() + 5);
  // Layers done move the fraction evenly: k = 1 gives (0.2125 + 0.05) × 0.9 = 0.23625 and k = 4
  // gives 0.9 × 0.9 = 0.81, still below the 0.828 that follows.
  for (int k = 1; k <= 4; ++k) EXPECT_NEAR(posts[size_t(k)], (k * 0.85 / 4 + 0.05) * 0.9, 1e-12);
  EXPECT_EQ(std::vector<double>(posts.end() - 3, posts.end()), (std::vector<double>{0.828, 0.94, 1.0}));

  EXPECT_EQ(*image_utils::image_dimensions(out + "/底图.jpg"), std::make_pair(2000u, 700u));
  // The AI layer is its crop at photo size: 100 × 80 preview pixels twice over.
  EXPECT_EQ(*image_utils::image_dimensions(out + "/AI重绘3.png"), std::make_pair(200u, 160u));
  auto donor_face = image_utils::open_image(out + "/张三_来源人脸.jpg");
  ASSERT_TRUE(donor_face.ok());
  EXPECT_EQ(donor_face->layout, PixelLayout::Rgb8);

  // Placed after the listing, progress and size checks, so that these run even without
  // ImageMagick.
  if (!std::filesystem::exists("/usr/bin/identify")) GTEST_SKIP() << "ImageMagick is not installed";
  // 人物1.png also shows that the three bytes written beforehand are gone, since identify could not
  // read them as an image.
  for (const char* layer : {"人物1.png", "张三.png", "张三_2.png", "AI重绘1_2.png", "AI重绘3.png"}) {
    SCOPED_TRACE(layer);
    EXPECT_TRUE(has_transparency(out + "/" + layer));
  }
  EXPECT_FALSE(has_transparency(out + "/底图.jpg"));
}

// The donor is 760 × 700 but its EXIF claims 6000 × 4000. The cut-out must state its real size
// while other tags, here Make, are carried over.
TEST_F(MaterialPack, TheDonorFaceCutOutCarriesItsOwnPixelSizeInItsExif) {
  if (!std::filesystem::exists("/usr/bin/exiftool")) GTEST_SKIP() << "exiftool is not installed";
  const std::string base = write_jpeg("exif_base.jpg", ft::textured_crop(1000, 700, 0.0f));
  Exiv2::ExifData exif;
  exif["Exif.Image.Make"] = "ZV";
  exif["Exif.Photo.PixelXDimension"] = uint32_t(6000);
  exif["Exif.Photo.PixelYDimension"] = uint32_t(4000);
  const std::string donor = dir_ + "/exif_donor.jpg";
  testing_image::write_file(donor, testing_image::with_exif(testing_image::make_jpeg(ft::textured_crop(760, 700, 2.0f)), exif));
  const std::string out = dir_ + "/exif_pack";
  const Status s = export_material_pack(base, {ft::direct_replace_op(donor, ft::synthetic_face(420, 60, 0.7f))}, {""},
                                        out, 0, 1000, 700, {}, [](double) {});
  ASSERT_TRUE(s.ok()) << s.message();
  const std::string cut = out + "/人物1_来源人脸.jpg";
  const auto size = image_utils::image_dimensions(cut);
  ASSERT_TRUE(size.ok());
  EXPECT_LT(size->first, 1000u);
  // Three -s options make exiftool print bare values, one to a line, which is why the expected
  // text is width, height and maker joined by line breaks.
  const auto tags = testing_tools::tool_output("/usr/bin/exiftool -s -s -s -ExifImageWidth -ExifImageHeight -Make " +
                                               testing_tools::shell_quoted(cut));
  ASSERT_TRUE(tags.has_value());
  EXPECT_EQ(*tags, std::to_string(size->first) + "\n" + std::to_string(size->second) + "\nZV\n");
}

TEST_F(MaterialPack, BaseExtensionAndAnExportWithoutReplacements) {
  // The extension is compared without regard to case and returned in lower case. A name that is
  // nothing but a dot and letters, one that ends in a dot and the parent folder all count as
  // having no extension.
  const std::pair<const char*, const char*> cases[] = {
      {"/p/IMG.PNG", "png"}, {"/p/IMG.jpeg", "jpeg"}, {"/p/IMG.JPG", "jpg"},
      {"/p/IMG.tif", "jpg"}, {"/p/IMG.CR3", "jpg"},   {"/p/.png", "jpg"},
      {"/p/IMG", "jpg"},     {"/p/IMG.", "jpg"},      {"/p/..", "jpg"},
  };
  for (const auto& [path, ext] : cases) EXPECT_EQ(material_pack_base_extension(path), ext) << path;

  const std::string base = write_png("GROUP.PNG", ft::textured_crop(300, 200, 0.0f));
  // Not created here, unlike the folder in the first test: the export has to make it.
  const std::string out = dir_ + "/plain";
  std::vector<double> posts;
  // A preview size of 0 × 0 is accepted here, where there are no AI rectangles to scale.
  const Status s = export_material_pack(base, {}, {}, out, 0, 0, 0, {}, [&](double f) { posts.push_back(f); });
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(posts, (std::vector<double>{0.1, 0.5, 0.94, 1.0}));
  EXPECT_EQ(pack_listing(out), std::set<std::string>{"底图.png"});
  auto written = image_utils::open_image(out + "/底图.png");
  ASSERT_TRUE(written.ok());
  // Equality to the byte is possible because PNG is lossless and 300 × 200 lies under the
  // long-edge limit, so nothing is resampled.
  EXPECT_EQ(to_rgb8(*written).data, ft::textured_crop(300, 200, 0.0f).data);

  // A long-edge limit reduces the base.
  const std::string small = dir_ + "/small";
  // 150 for a long edge of 300 halves both sides, giving 150 × 100.
  ASSERT_TRUE(export_material_pack(base, {}, {}, small, 150, 0, 0, {}, [](double) {}).ok());
  EXPECT_EQ(*image_utils::image_dimensions(small + "/底图.png"), std::make_pair(150u, 100u));
}

TEST_F(MaterialPack, OperationLeavesTheFolderOrTheMarkerForTheTaker) {
  const std::string base = write_jpeg("op.jpg", ft::textured_crop(300, 200, 0.0f));
  const std::string out = dir_ + "/op";
  // Returns the port along with the status, because the recorded progress items are looked up by
  // port once the run is over.
  const auto run = [&](std::vector<std::string> names, std::vector<bridge::OgpReplaceOp> ops) {
    const bridge::StreamSink sink = bridge::testing::recording_sink();
    const std::int64_t port = sink.port();
    const Status s = export_material_pack_with_progress(base, std::move(ops), std::move(names), out, 0, 0, 0, {},
                                                        bridge::ProgressSink<bridge::ClusterProgress>(sink));
    return std::pair{s, port};
  };
  {
    auto [s, port] = run({}, {});
    ASSERT_TRUE(s.ok()) << s.message();
    auto taken = export_batch_result().take();
    ASSERT_TRUE(taken.ok());
    EXPECT_EQ(*taken, out);
    // Taking empties the slot, so a second take fails and the next run starts without an old
    // outcome.
    EXPECT_EQ(export_batch_result().take().message(), "no export batch result available");
    // No replacements still count against a total of 1.
    std::vector<std::pair<std::string, uint64_t>> seen;
    for (const auto& item : bridge::testing::progress_items(port)) seen.emplace_back(item.stage, item.current);
    // Each fraction yields two items, a count and a percentage: 0.1 becomes count 1 and 10
    // percent.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, uint64_t>>{{"ogp_export_batch", 1},
                                                                   {"ogp_export_batch_percent", 10},
                                                                   {"ogp_export_batch", 1},
                                                                   {"ogp_export_batch_percent", 50},
                                                                   {"ogp_export_batch", 1},
                                                                   {"ogp_export_batch_percent", 94},
                                                                   {"ogp_export_batch", 1},
                                                                   {"ogp_export_batch_percent", 100}}));
  }
  {
    const bridge::OgpReplaceOp op = ft::direct_replace_op(donor_, ft::synthetic_face(0, 0, 0.2f));
    // One name for two replacements. The count is checked before any work, so no progress is
    // recorded, yet the failure still reaches the slot as the marker, a line break and the
    // message.
    auto [s, port] = run({"a"}, {op, op});
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.message(), "layer_names 长度 1 与 ops 2 不一致");
    EXPECT_TRUE(bridge::testing::progress_items(port).empty());
    EXPECT_EQ(*export_batch_result().take(), "__zv_ogp_export_error__\nlayer_names 长度 1 与 ops 2 不一致");
  }
}

}  // namespace
}  // namespace zv::optimal_group_photo
