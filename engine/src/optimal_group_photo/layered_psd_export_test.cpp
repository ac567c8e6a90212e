#include "optimal_group_photo/layered_psd_export.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <tuple>

#include "bridge/testing/progress_items.hpp"
#include "common/image/file_bytes.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/image_test_fixtures.hpp"
#include "common/image/resample.hpp"
#include "common/image/packed_rgba.hpp"
#include "common/image/png_encode.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "live_portrait/chain/testing/lp_chain_fixtures.hpp"
#include "ogp_psd_write/rle.hpp"
#include "optimal_group_photo/fast_fusion/testing/synthetic_face.hpp"
#include "optimal_group_photo/fusion_drivers.hpp"
#include "optimal_group_photo/fusion_timeline_ops.hpp"
#include "optimal_group_photo/ogp_statics.hpp"
#include "optimal_group_photo/result_files.hpp"
#include "optimal_group_photo/clone_stamp.hpp"

namespace zv::optimal_group_photo {
namespace {

// The clone source is fixed at (10, 10) and the hardness at 0.8, so a test that needs another
// source sets it afterwards. Points are flat x, y pairs in the preview pixels given to the export:
// {30, 20, 40, 20} is a line of two points, {50, 30} a single dab. Kind 0 ends up in the layer
// 仿制图章, 1 in 橡皮擦 and 2 in 模糊.
bridge::OgpCloneStampStroke psd_brush(int32_t kind, std::vector<float> points, float radius, float opacity = 1) {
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
  // Tries every byte offset instead of walking the layer records, so no record length has to be
  // understood. The bound keeps the 8-byte key, the 4-byte block length and the 4-byte name length
  // inside the document.
  for (size_t i = 0; i + 16 < doc.size(); ++i) {
    if (!std::equal(key.begin(), key.end(), doc.begin() + ptrdiff_t(i))) continue;
    const size_t at = i + 12;
    // The name length counts UTF-16 units, not bytes, so a name of n units takes 2n bytes from at
    // + 4.
    const uint32_t n = uint32_t(doc[at]) << 24 | uint32_t(doc[at + 1]) << 16 | uint32_t(doc[at + 2]) << 8 | doc[at + 3];
    std::u16string name;
    // High byte first: 0x5E 0x95 becomes U+5E95, which is 底.
    for (uint32_t k = 0; k < n; ++k) name.push_back(char16_t(doc[at + 4 + 2 * k] << 8 | doc[at + 5 + 2 * k]));
    out.push_back(name);
  }
  return out;
}

// The merged image decoded from its PackBits rows: the RGB picture, or
// nothing when the rows do not fill width × height.
// psd-tools (an outside reader) rendering the document from its layers, the
// merged image ignored: the RGB picture, and one line per layer of
// "name|kind|visible|mask" in file order. Empty when the reader fails.
struct EditorView {
  // Packed red, green, blue without row padding, the layout merged_rgb returns too, so the two can
  // be compared index by index.
  std::vector<uint8_t> rgb;
  std::vector<std::string> layers;
};
// Takes the script's results by two routes: the pixels through a side file next to the document,
// the layer lines through the pipe, which is read as text line by line and could not carry raw
// bytes.
EditorView render_in_editor(const std::string& psd_path) {
  const std::string out_path = psd_path + ".rgb";
  const std::string script =
      "import sys\n"
      "from psd_tools import PSDImage\n"
      "p = PSDImage.open(sys.argv[1])\n"
      "open(sys.argv[2], 'wb').write(p.composite(force=True).convert('RGB').tobytes())\n"
      "for l in p.descendants():\n"
      "    print('%s|%s|%d|%d' % (l.name, l.kind, l.visible, l.mask is not None and l.mask.width > 0))\n";
  const std::string script_path = psd_path + ".py";
  testing_image::write_file(script_path, std::vector<uint8_t>(script.begin(), script.end()));
  EditorView view;
  // stderr joins the same pipe, so when Python fails its traceback lands in view.layers and the
  // failure message below can show the cause.
  const std::string cmd = "/usr/bin/python3 '" + script_path + "' '" + psd_path + "' '" + out_path + "' 2>&1";
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return view;
  char line[512];
  std::string all;
  while (fgets(line, sizeof line, pipe)) {
    std::string l(line);
    while (!l.empty() && l.back() == '\n') l.pop_back();
    view.layers.push_back(l);
  }
  // pclose waits for the script to end, so the side file is complete when it is read below. A
  // nonzero exit is recorded as a test failure and gives an empty view, so that error text is not
  // taken for layer lines.
  if (pclose(pipe) != 0) {
    ADD_FAILURE() << "psd-tools failed: " << testing::PrintToString(view.layers);
    return {};
  }
  auto bytes = image_utils::read_file_bytes(out_path);
  if (bytes) view.rgb.assign(bytes->begin(), bytes->end());
  return view;
}

// Follows the table of row lengths and the packed rows together: the lengths of the whole red
// plane come first, then green, then blue, and the rows lie behind them in the same order. A row
// that runs past the document or does not decode to exactly `width` samples gives an empty result,
// so callers assert the size before they compare pixels.
std::vector<uint8_t> merged_rgb(const std::vector<uint8_t>& doc, uint32_t width, uint32_t height) {
  const auto u32_at = [&doc](size_t at) {
    return uint32_t(doc[at]) << 24 | uint32_t(doc[at + 1]) << 16 | uint32_t(doc[at + 2]) << 8 | doc[at + 3];
  };
  // The image data starts right after the layer section.
  const size_t layer_len_at = 26 + 4 + 4 + 28;
  // The section length sits at 26 + 4 + 4 + 28 = 62. It does not count its own 4 bytes, hence the
  // + 4 to reach the image data.
  const size_t at = layer_len_at + 4 + u32_at(layer_len_at);
  const size_t counts = at + 2;
  // Compression code 1 stands for PackBits, the one packing this reader unpacks.
  if (at + 2 > doc.size() || doc[at + 1] != 1) return {};
  std::vector<uint8_t> rgb(size_t(width) * height * 3);
  // Three planes with a 2-byte length per row: at height 40 the table takes 240 bytes and the
  // first packed row follows it.
  size_t data = counts + 2 * 3 * size_t(height);
  for (size_t c = 0; c < 3; ++c)
    for (uint32_t y = 0; y < height; ++y) {
      // With height 40 the first green row is entry 40, which lies 80 bytes into the table.
      const size_t ci = counts + 2 * (c * height + y);
      const size_t end = data + (size_t(doc[ci]) << 8 | doc[ci + 1]);
      if (end > doc.size()) return {};
      size_t i = data, x = 0;
      while (i < end) {
        const int8_t h = int8_t(doc[i++]);
        // A header from 0 up announces h + 1 literal bytes, a negative one a single byte repeated
        // 1 - h times: 2 copies three bytes, -4 repeats the next byte five times.
        const size_t n = h >= 0 ? size_t(h) + 1 : size_t(1 - h);
        if (x + n > width) return {};
        // Literals move `i` on with each sample. A run keeps reading the same byte, which the step
        // after the loop then passes.
        for (size_t k = 0; k < n; ++k) rgb[(size_t(y) * width + x++) * 3 + c] = doc[h >= 0 ? i++ : i];
        if (h < 0) ++i;
      }
      if (x != width) return {};
      data = end;
    }
  return rgb;
}

// An empty name and an index beyond the list both fall back to the numbered name, so index 4 of an
// empty list gives 人物5.
TEST(LayeredPsdExport, NamesAndCanvasLimits) {
  EXPECT_EQ(replacement_layer_name({"张三", ""}, 0), "张三");
  EXPECT_EQ(replacement_layer_name({"张三", ""}, 1), "人物2");
  EXPECT_EQ(replacement_layer_name({}, 4), "人物5");
  for (const auto& [given, want] : {std::pair{0u, 30000u}, {1u, 1u}, {4000u, 4000u}, {29999u, 29999u},
                                    {30000u, 30000u}, {40000u, 30000u}}) {
    EXPECT_EQ(psd_canvas_long_edge(given), want) << given;
  }
  // The path does not exist, so getting the message about the names, with no progress posted,
  // shows that the lengths are compared before the photo is opened.
  std::vector<double> posts;
  const Status s = export_ogp_psd("/nonexistent.jpg", 3, {"a", "b"}, "/tmp/x.psd", 0, {}, 0, 0, {},
                                  [&](double f) { posts.push_back(f); });
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.message(), "layer_names 长度 2 与 ops 3 不一致");
  EXPECT_TRUE(posts.empty());
}

// Covers three output paths that fail in different ways: an empty one, one already taken by a
// folder, and one whose parent is a plain file.
TEST(LayeredPsdExport, AFileThatCannotBeWrittenIsNamedAndLeavesNothingBehind) {
  const std::string dir = testing_tmp::process_tmp_dir("layered_psd_unwritable");
  const std::string base = dir + "/base.jpg";
  testing_image::write_file(base, testing_image::make_jpeg(testing_image::pattern(60, 40)));
  // With a folder in the document's place the parent exists, so the failure comes from creating
  // the file and not from creating its folder.
  std::filesystem::create_directories(dir + "/taken.psd");
  testing_image::write_file(dir + "/plain", {1});
  struct Case {
    std::string out;
    std::string message_starts;
  };
  for (const Case& c : {Case{"", "未指定 PSD 文件的保存路径"}, Case{dir + "/taken.psd", "创建 " + dir + "/taken.psd"},
                        Case{dir + "/plain/x.psd", "无法创建文件夹 " + dir + "/plain"}}) {
    const Status s = export_ogp_psd(base, 0, {}, c.out, 0, {}, 0, 0, {}, [](double) {});
    ASSERT_FALSE(s.ok()) << c.out;
    // rfind from position 0 is a prefix test. The cause that follows the path comes from the
    // system and may differ between machines, so it is not compared.
    EXPECT_EQ(s.message().rfind(c.message_starts, 0), 0u) << s.message();
  }
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir)) left.push_back(e.path().filename().string());
  // A directory is listed in no fixed order. A temporary file left by a failed attempt would show
  // up as an extra name here, or inside taken.psd in the check below.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"base.jpg", "plain", "taken.psd"}));
  EXPECT_TRUE(std::filesystem::is_empty(dir + "/taken.psd"));
}

TEST(LayeredPsdExport, BaseStrokeLayersAndTheMergedImage) {
  const std::string dir = testing_tmp::process_tmp_dir("layered_psd_export");
  const std::string base = dir + "/base.jpg";
  testing_image::write_file(base, testing_image::make_jpeg(testing_image::pattern(120, 80)));
  // Clone and blur strokes, no eraser; a clone of opacity 0 paints nothing.
  const std::vector<bridge::OgpCloneStampStroke> strokes = {psd_brush(2, {30, 20, 40, 20}, 4), psd_brush(0, {50, 30}, 5),
                                                            psd_brush(0, {5, 5}, 3, 0)};
  bridge::OgpFusionComposeStep missing;
  // Kind 1 is an AI patch step, kind 0 in the later tests a step of face replacements.
  missing.kind = 1;
  missing.patchPath = dir + "/gone.png";
  const std::string out = dir + "/out/photo.psd";
  std::vector<double> posts;
  // The limit of 60 halves the 120 × 80 photo, and the preview is given as 60 × 40 too, so points
  // and radii apply to the canvas unscaled.
  const Status s = export_ogp_psd(base, 0, {}, out, 60, strokes, 60, 40, {missing}, [&](double f) { posts.push_back(f); });
  ASSERT_TRUE(s.ok()) << s.message();
  // A missing patch gives neither a layer nor a progress item.
  EXPECT_EQ(posts, (std::vector<double>{0.02, 0.93, 0.94, 1.0}));

  const std::vector<uint8_t> doc = *image_utils::read_file_bytes(out);
  // The blur stroke comes first in the list, yet its layer follows the clone's: the layers are
  // ordered by kind, not by stroke.
  EXPECT_EQ(luni_names(doc), (std::vector<std::u16string>{u"底图", u"仿制图章", u"模糊"}));
  // Canvas 60 × 40: the photo reduced by max_long_edge.
  EXPECT_EQ(doc[14 + 3], 40);
  // Height is the big-endian word at offset 14 and width the one at 18. Both sizes are below 256,
  // so the last byte of each word holds the whole value.
  EXPECT_EQ(doc[18 + 3], 60);

  // The merged image is every stroke replayed on the canvas, as op 66 would
  // paint them: compare against the tail of the file (RLE of the expected).
  Rgb8Image canvas = to_rgb8(*image_utils::open_image(base));
  // The comparison below is byte for byte, so the filter must be the one the export uses, and the
  // resize must come before the strokes, which are placed in canvas pixels.
  canvas = image_utils::resize(canvas, 60, 40, image_utils::ResizeFilter::Lanczos3);
  // No eraser is among these strokes, so no base picture to restore from is passed.
  clone_stamp::apply_strokes_scaled(canvas, nullptr, strokes, 60, 40);
  // Starts with the compression code, 0 1. Lengths and rows are gathered apart because the 120
  // lengths of the three 40-row planes precede the first row in the file.
  std::vector<uint8_t> counts = {0, 1}, rows;
  for (int c = 0; c < 3; ++c)
    for (uint32_t y = 0; y < 40; ++y) {
      std::vector<uint8_t> plane(60);
      for (uint32_t x = 0; x < 60; ++x) plane[x] = canvas.data[(size_t(y) * 60 + x) * 3 + size_t(c)];
      const size_t n = ogp_psd_write::rle_append_row(plane, rows);
      counts.insert(counts.end(), {uint8_t(n >> 8), uint8_t(n)});
    }
  counts.insert(counts.end(), rows.begin(), rows.end());
  // Keeps the subtraction from doc.end() below inside the document.
  ASSERT_GT(doc.size(), counts.size());
  EXPECT_TRUE(std::equal(counts.begin(), counts.end(), doc.end() - ptrdiff_t(counts.size())));
  // The export made the folder itself, and a single entry means that no temporary file stayed
  // beside the document.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir + "/out"), {}), 1);
}

namespace ft = fast_fusion::face_testing;

// Writes the textured base (1000x700) and donor (760x700) that the
// replacement tests fuse into [dir] as base.png and donor.png; the base's
// pixels into [base].
void write_textured_pair(const std::string& dir, Rgb8Image& base) {
  // Void with an out parameter because the ASSERT macros return from the function without a value;
  // callers wrap the call in ASSERT_NO_FATAL_FAILURE so that they stop as well. PNG is lossless,
  // so `base` matches the pixels the export decodes.
  base = ft::textured_crop(1000, 700, 0.0f);
  ASSERT_TRUE(save_rgba_png(dir + "/base.png", base.width, base.height, image_utils::rgb_to_rgba_vec(base)).ok());
  const Rgb8Image donor = ft::textured_crop(760, 700, 2.0f);
  ASSERT_TRUE(save_rgba_png(dir + "/donor.png", donor.width, donor.height, image_utils::rgb_to_rgba_vec(donor)).ok());
}

TEST(LayeredPsdExport, ReplacementsBecomeOpenGroupsAndTheMergedImageMatchesTheExport) {
  inference_testing::reset_registry();  // faces carry their 106 points; no model runs
  const std::string dir = testing_tmp::process_tmp_dir("layered_psd_groups");
  Rgb8Image base;
  ASSERT_NO_FATAL_FAILURE(write_textured_pair(dir, base));
  const std::string base_path = dir + "/base.png", donor_path = dir + "/donor.png";
  std::vector<bridge::OgpReplaceOp> ops;
  for (float dx : {-30.0f, 420.0f}) {
    bridge::OgpReplaceOp op;
    op.donorImagePath = donor_path;
    op.targetFace = ft::face_record_of(ft::synthetic_face(dx, 60, 0.7f));
    op.donorFace = ft::face_record_of(ft::synthetic_face(90, 60, 0.8f));
    op.fusionMode = 1;
    op.faceSharpenAmount = 0.2f;
    op.replaceRange = 2.3f;
    ops.push_back(op);
  }
  bridge::OgpFusionComposeStep step;
  step.kind = 0;
  step.replaceOps = ops;
  const std::string out = dir + "/groups.psd";
  std::vector<double> posts;
  const Status s = export_ogp_psd(base_path, 2, {"张三", ""}, out, 0, {}, 0, 0, {step},
                                  [&](double f) { posts.push_back(f); });
  ASSERT_TRUE(s.ok()) << s.message();
  // Two more posts than the four of the stroke test, one per finished replacement: (0.425 + 0.05)
  // × 0.9 = 0.4275, then 0.9 × 0.9 = 0.81.
  ASSERT_EQ(posts.size(), 6u);
  EXPECT_NEAR(posts[1], (0.85 / 2 + 0.05) * 0.9, 1e-9);
  EXPECT_NEAR(posts[2], (0.85 + 0.05) * 0.9, 1e-9);
  const std::vector<uint8_t> doc = *image_utils::read_file_bytes(out);
  // A group is stored as a record at each end, both carrying its name, so 张三 stands before and
  // after its two layers. File order runs from bottom to top, which puts the donor face under the
  // replacement.
  EXPECT_EQ(luni_names(doc), (std::vector<std::u16string>{u"底图", u"张三", u"来源人脸", u"换脸", u"张三", u"人物2",
                                                          u"来源人脸", u"换脸", u"人物2"}));

  // The merged image is the full-size export of the same step, within 2 levels.
  auto fused = fuse_export(DecodedImage::from_rgb8(base), ops, base_path, FusionProgress{});
  ASSERT_TRUE(fused.ok()) << fused.message();
  // If the fusion changed nothing, the comparison below would pass on the plain base and prove
  // nothing.
  ASSERT_NE(fused->data, base.data);
  const std::vector<uint8_t> merged = merged_rgb(doc, 1000, 700);
  ASSERT_EQ(merged.size(), fused->data.size());
  int worst = 0;
  for (size_t i = 0; i < merged.size(); ++i) worst = std::max(worst, std::abs(int(merged[i]) - int(fused->data[i])));
  EXPECT_LE(worst, 2);
  inference_testing::reset_registry();
}

// Exports the same replacement twice, without and with an eraser dab, and compares the 3 × 3
// pixels at the face's centre with the base.
TEST(LayeredPsdExport, TheEraserBringsBackTheBaseUnderAReplacement) {
  inference_testing::reset_registry();  // faces carry their 106 points; no model runs
  const std::string dir = testing_tmp::process_tmp_dir("layered_psd_eraser");
  Rgb8Image base;
  ASSERT_NO_FATAL_FAILURE(write_textured_pair(dir, base));
  const std::string base_path = dir + "/base.png", donor_path = dir + "/donor.png";
  bridge::OgpFusionComposeStep step;
  step.kind = 0;
  step.replaceOps = {ft::direct_replace_op(donor_path, ft::synthetic_face(420, 60, 0.7f))};
  // The centre of the replaced face, where the eraser goes, in canvas pixels.
  const bridge::FaceBox& box = step.replaceOps[0].targetFace.box;
  const uint32_t cx = uint32_t(box.x + box.width / 2), cy = uint32_t(box.y + box.height / 2);
  const auto centre_of = [&](const std::vector<bridge::OgpCloneStampStroke>& strokes) {
    const std::string out = dir + "/eraser.psd";
    const Status s = export_ogp_psd(base_path, 1, {""}, out, 0, strokes, 1000, 700, {step}, [](double) {});
    EXPECT_TRUE(s.ok()) << s.message();
    const std::vector<uint8_t> doc = *image_utils::read_file_bytes(out);
    const std::vector<uint8_t> merged = merged_rgb(doc, 1000, 700);
    std::vector<uint8_t> centre, want;
    for (uint32_t y = cy - 1; y <= cy + 1; ++y)
      for (uint32_t x = cx - 1; x <= cx + 1; ++x)
        for (size_t c = 0; c < 3; ++c) {
          const size_t i = (size_t(y) * 1000 + x) * 3 + c;
          // When merged_rgb rejects the document its result is empty; skipping the sample leaves
          // `centre` shorter than `want`, and the size check after the first export fails instead
          // of an index running out of range.
          if (i < merged.size()) centre.push_back(merged[i]);
          want.push_back(base.data[i]);
        }
    return std::tuple{centre, want, luni_names(doc)};
  };
  const auto [replaced, base_centre, plain_names] = centre_of({});
  ASSERT_EQ(replaced.size(), base_centre.size());
  // Shows that the replacement reaches this spot; otherwise the eraser check could hold without
  // any erasing.
  EXPECT_NE(replaced, base_centre) << "the replacement covers the centre";
  // The nine pixels lie within two of the dab's centre, far inside its radius of 20 and away from
  // the soft rim, so exact equality with the base can be asked.
  const auto [erased, same_centre, names] = centre_of({psd_brush(1, {float(cx), float(cy)}, 20)});
  EXPECT_EQ(erased, same_centre);
  // The last name in file order is the top layer, so the eraser lies above the replacement it
  // covers.
  EXPECT_EQ(names.back(), u"橡皮擦");
  inference_testing::reset_registry();
}

namespace ct = live_portrait::chain_testing;

// Smart and expression replacements run on the stand-in expression models.
class LayeredPsdOnStandIns : public ::testing::Test {
 protected:
  void SetUp() override {
    inference_testing::reset_registry();
    // Cleared together with the registry, so that landmarks found under another test's models are
    // not carried over.
    init_landmark_cache().clear();
    ASSERT_TRUE(ct::load_set("layered_psd").ok());
  }
  void TearDown() override { inference_testing::reset_registry(); }

  std::string write_png(const std::string& name, const Rgb8Image& image) {
    const std::string path = dir_ + "/" + name;
    testing_image::write_file(path, *image_utils::encode_png_rgb8(image));
    return path;
  }
  bridge::OgpReplaceOp op_of(int32_t mode, float cx) const {
    // Modes 0 and 2 are the smart and the expression replacement. The blink gives the expression
    // edit something to change; setting it relies on ct::replace_op having filled
    // expressionControls for that mode.
    bridge::OgpReplaceOp op = ct::replace_op(donor_path_, mode, cx);
    if (mode == 2) op.expressionControls->blink = 0.4f;
    return op;
  }

  // Declaration order matters here: write_png reads dir_, and base_path_ is written from base_, so
  // both must be initialised before the paths below them.
  const std::string dir_ = testing_tmp::process_tmp_dir("layered_psd_stand_ins");
  const Rgb8Image base_ = ct::photo(900, 560);
  const std::string base_path_ = write_png("base.png", base_);
  const std::string donor_path_ = write_png("donor.png", ct::photo(640, 560, 60));
};

TEST_F(LayeredPsdOnStandIns, SmartAndExpressionGroupsAndTheMergedImageMatchTheJpegExport) {
  bridge::OgpFusionComposeStep faces;
  faces.kind = 0;
  faces.replaceOps = {op_of(0, 220), op_of(2, 660)};
  // An AI patch over part of the smart replacement's rectangle, after it.
  Rgb8Image green{120, 100, std::vector<uint8_t>(120 * 100 * 3)};
  // Sets the green channel alone, giving (0, 220, 0), a strong colour that lets the check below
  // ask for a change above 100.
  for (size_t i = 0; i < green.data.size(); i += 3) green.data[i + 1] = 220;
  bridge::OgpFusionComposeStep patch;
  patch.kind = 1;
  patch.patchPath = write_png("patch.png", green);
  // The patch covers columns 200 to 319 and rows 300 to 399 at its own size, one pixel to one.
  patch.cropContext = {200, 300, 120, 100, 200, 300, 120, 100, 1.0, 120, 100, 120, 100};
  const std::vector<bridge::OgpFusionComposeStep> steps = {faces, patch};

  const std::string psd_path = dir_ + "/edits.psd";
  const Status s = export_ogp_psd(base_path_, 2, {"甲", ""}, psd_path, 0, {}, 0, 0, steps, [](double) {});
  ASSERT_TRUE(s.ok()) << s.message();
  const std::vector<uint8_t> doc = *image_utils::read_file_bytes(psd_path);
  // The expression edit keeps the person's own face: no donor layer.
  EXPECT_EQ(luni_names(doc), (std::vector<std::u16string>{u"底图", u"甲", u"来源人脸", u"换脸", u"甲", u"人物2", u"换脸",
                                                          u"人物2", u"AI重绘1"}));

  const std::string jpeg_path = dir_ + "/edits.jpg";
  const Status jpeg = compose_fusion_timeline_export_to_jpeg(
      base_path_, steps, jpeg_path, 0, 100, bridge::ProgressSink<bridge::ClusterProgress>(bridge::testing::recording_sink()));
  ASSERT_TRUE(jpeg.ok()) << jpeg.message();
  const Rgb8Image exported = to_rgb8(*image_utils::open_image(jpeg_path));
  const std::vector<uint8_t> merged = merged_rgb(doc, 900, 560);
  ASSERT_EQ(merged.size(), exported.data.size());
  // Each edit changed its part of the picture, so the comparison covers it.
  const auto changed = [&](uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    // Keeps the largest difference and not a mean, so an edit that touches a small part of the
    // region still counts.
    int most = 0;
    for (uint32_t y = y0; y < y1; ++y)
      for (uint32_t x = x0; x < x1; ++x)
        for (size_t c = 0; c < 3; ++c) {
          const size_t i = (size_t(y) * 900 + x) * 3 + c;
          most = std::max(most, std::abs(int(merged[i]) - int(base_.data[i])));
        }
    return most;
  };
  // This region ends at row 290, above the patch's first row 300, so the patch cannot make the
  // smart replacement's check pass. The patch's own region stays 10 pixels inside its edges.
  EXPECT_GT(changed(170, 200, 270, 290), 8) << "smart replacement";
  EXPECT_GT(changed(610, 200, 710, 360), 8) << "expression edit";
  EXPECT_GT(changed(210, 310, 310, 390), 100) << "AI patch";
  // Quality 100 without chroma subsampling: the JPEG's own rounding only,
  // a few levels at the patch's hard edges and well under one on average.
  int worst = 0;
  double total = 0;
  for (size_t i = 0; i < merged.size(); ++i) {
    const int d = std::abs(int(merged[i]) - int(exported.data[i]));
    worst = std::max(worst, d);
    total += d;
  }
  EXPECT_LE(worst, 6);
  // The mean catches a slight shift of the whole picture that would stay within the limit for the
  // worst sample.
  EXPECT_LT(total / double(merged.size()), 0.5) << total / double(merged.size());
}

// Every layer and mask kind, as an editor draws them, adds up to the merged
// image: two replacements of each mode, an AI patch, a clone and an eraser
// stroke, with every source face hidden.
TEST_F(LayeredPsdOnStandIns, EveryLayerAsAnEditorRendersItAddsUpToTheMergedImage) {
  const uint32_t W = 1500, H = 560;
  const Rgb8Image wide = ct::photo(W, H);
  const std::string base_path = write_png("wide.png", wide);
  bridge::OgpFusionComposeStep faces;
  faces.kind = 0;
  const int32_t modes[] = {0, 1, 2, 0, 1, 2};
  // Six faces 240 pixels apart, with centres at 140, 380, 620, 860, 1100 and 1340, and each mode
  // used twice.
  for (size_t i = 0; i < 6; ++i) faces.replaceOps.push_back(op_of(modes[i], 140.0f + 240.0f * float(i)));
  Rgb8Image green{120, 100, std::vector<uint8_t>(120 * 100 * 3)};
  for (size_t i = 0; i < green.data.size(); i += 3) green.data[i + 1] = 220;
  bridge::OgpFusionComposeStep patch;
  patch.kind = 1;
  patch.patchPath = write_png("patch_wide.png", green);
  // Over part of the first smart replacement, after it.
  patch.cropContext = {100, 300, 120, 100, 100, 300, 120, 100, 1.0, 120, 100, 120, 100};
  const std::vector<bridge::OgpFusionComposeStep> steps = {faces, patch};
  // A clone stroke over the second face and an eraser over the fourth, in
  // preview pixels of a half-size preview.
  bridge::OgpCloneStampStroke clone = psd_brush(0, {190, 140, 200, 150}, 12);
  clone.sourceX = 40;
  clone.sourceY = 40;
  // Doubled to canvas pixels, the clone runs from (380, 280) to (400, 300), on the second face,
  // and the eraser from (860, 280) to (880, 300), on the fourth.
  const std::vector<bridge::OgpCloneStampStroke> strokes = {clone, psd_brush(1, {430, 140, 440, 150}, 14)};

  const std::string psd_path = dir_ + "/editor.psd";
  const Status s = export_ogp_psd(base_path, 6, {"甲", "乙", "丙", "丁", "戊", "己"}, psd_path, 0, strokes, W / 2.0f,
                                  H / 2.0f, steps, [](double) {});
  ASSERT_TRUE(s.ok()) << s.message();
  const EditorView view = render_in_editor(psd_path);
  ASSERT_EQ(view.rgb.size(), size_t(W) * H * 3);
  size_t masked = 0, hidden_sources = 0, patches = 0;
  for (const std::string& l : view.layers) {
    // The two digits are the visible and mask flags the script prints; each match adds 1. A
    // replacement must be visible and masked, a donor face hidden and unmasked.
    masked += l.rfind("换脸|pixel|1|1", 0) == 0;
    hidden_sources += l.rfind("来源人脸|pixel|0|0", 0) == 0;
    patches += l.rfind("AI重绘1|pixel|1|0", 0) == 0;
  }
  EXPECT_EQ(masked, 6u) << testing::PrintToString(view.layers);
  // Four and not six: the two expression edits have no donor layer.
  EXPECT_EQ(hidden_sources, 4u) << testing::PrintToString(view.layers);
  EXPECT_EQ(patches, 1u);
  EXPECT_NE(std::find(view.layers.begin(), view.layers.end(), "仿制图章|pixel|1|0"), view.layers.end());
  EXPECT_NE(std::find(view.layers.begin(), view.layers.end(), "橡皮擦|pixel|1|0"), view.layers.end());

  const std::vector<uint8_t> doc = *image_utils::read_file_bytes(psd_path);
  const std::vector<uint8_t> merged = merged_rgb(doc, W, H);
  ASSERT_EQ(merged.size(), view.rgb.size());
  // Each face changed its part of the picture, so the comparison covers it.
  for (size_t i = 0; i < 6; ++i) {
    const uint32_t cx = 140 + 240 * uint32_t(i);
    int most = 0;
    for (uint32_t y = 230; y < 330; ++y)
      for (uint32_t x = cx - 40; x < cx + 40; ++x)
        for (size_t c = 0; c < 3; ++c) {
          const size_t at = (size_t(y) * W + x) * 3 + c;
          most = std::max(most, std::abs(int(merged[at]) - int(wide.data[at])));
        }
    // The bound of 4 lies above the 2 levels allowed below, so a face absent from one of the two
    // pictures could not slip through that tolerance.
    EXPECT_GT(most, 4) << "face " << i;
  }
  int worst = 0;
  size_t off = 0;
  for (size_t i = 0; i < merged.size(); ++i) {
    const int d = std::abs(int(merged[i]) - int(view.rgb[i]));
    worst = std::max(worst, d);
    // Counted for the failure message, where it tells a few stray samples from a broad mismatch.
    off += d > 2;
  }
  EXPECT_LE(worst, 2) << off << " samples more than 2 levels apart";

  // And the editor's picture is operation 68's JPEG of the same timeline
  // (strokes painted on it as operation 66 does), within the JPEG's rounding.
  const std::string jpeg_path = dir_ + "/editor.jpg";
  ASSERT_TRUE(compose_fusion_timeline_export_to_jpeg(
                  base_path, steps, jpeg_path, 0, 100,
                  bridge::ProgressSink<bridge::ClusterProgress>(bridge::testing::recording_sink()))
                  .ok());
  Rgb8Image exported = to_rgb8(*image_utils::open_image(jpeg_path));
  // The timeline holds no strokes, so they are painted on the decoded JPEG. The eraser needs the
  // unedited picture to restore from, hence &wide.
  clone_stamp::apply_strokes_scaled(exported, &wide, strokes, W / 2.0f, H / 2.0f);
  ASSERT_EQ(exported.data.size(), view.rgb.size());
  int jpeg_worst = 0;
  double total = 0;
  for (size_t i = 0; i < exported.data.size(); ++i) {
    const int d = std::abs(int(exported.data[i]) - int(view.rgb[i]));
    jpeg_worst = std::max(jpeg_worst, d);
    total += d;
  }
  EXPECT_LE(jpeg_worst, 6);
  EXPECT_LT(total / double(exported.data.size()), 0.5);
}

}  // namespace
}  // namespace zv::optimal_group_photo
