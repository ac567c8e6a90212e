/*
 * Checks the export of photos to PDF at two levels. The layout test calls the page, margin and
 * placement functions directly and compares them with worked numbers. The other tests write small
 * photos into a temporary directory, run export_images_to_pdf on them and inspect what lands on
 * disk, the returned Status and, in some, the progress items read back from the sink's port.
 * read_pdf turns a finished document into plain values for those checks, and the merged test also
 * runs external PDF tools on the same file.
 */
#include "common/image/operations/image_to_pdf.hpp"

#include <gtest/gtest.h>

#include <podofo/podofo.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "bridge/testing/progress_items.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/image_test_fixtures.hpp"
#include "common/testing/tool_output.hpp"

namespace zv::image_to_pdf {
namespace {

using namespace testing_image;
using bridge::ImageToPdfParams;

// What one page holds once the document is closed. There is room for a single image, so if a page
// had several XObjects the last one read would win.
struct PdfPageFacts {
  PoDoFo::PdfRect media, trim, crop;
  std::string content;
  std::string filter;
  int64_t image_width = 0, image_height = 0;
  std::vector<uint8_t> image_bytes;  // the stream as stored (the JPEG)
};

struct PdfFacts {
  std::string title;
  std::vector<PdfPageFacts> pages;
};

// Copies everything the tests need out of the document, so no PoDoFo object outlives the call. The
// path must name a complete PDF, and a page must have contents and an XObject dictionary, since
// the pointers are followed without a check.
PdfFacts read_pdf(const std::string& path) {
  PoDoFo::PdfError::EnableLogging(false);
  PoDoFo::PdfMemDocument doc(path.c_str());
  PdfFacts facts;
  facts.title = doc.GetInfo()->GetTitle().GetStringUtf8();
  for (int i = 0; i < doc.GetPageCount(); ++i) {
    PoDoFo::PdfPage* page = doc.GetPage(i);
    PdfPageFacts p;
    p.media = page->GetMediaBox();
    p.trim = page->GetTrimBox();
    p.crop = page->GetCropBox();
    PoDoFo::PdfObject* contents = page->GetContents();
    // PDF allows a page's contents to be one stream or an array of references to streams. In the
    // array case the first stream alone is read, so operators in later ones would not be counted.
    if (contents->IsArray()) contents = doc.GetObjects().GetObject(contents->GetArray()[0].GetReference());
    char* buf = nullptr;
    PoDoFo::pdf_long len = 0;
    // GetFilteredCopy undoes the stream's compression, so the operators can be searched as text.
    // The buffer belongs to PoDoFo's allocator, hence podofo_free and not free or delete.
    contents->GetStream()->GetFilteredCopy(&buf, &len);
    p.content.assign(buf, size_t(len));
    PoDoFo::podofo_free(buf);
    PoDoFo::PdfObject* xobjects = page->GetResources()->GetIndirectKey("XObject");
    for (const auto& [name, ref] : xobjects->GetDictionary().GetKeys()) {
      PoDoFo::PdfObject* image = doc.GetObjects().GetObject(ref->GetReference());
      p.filter = image->GetIndirectKey("Filter")->GetName().GetName();
      p.image_width = image->GetIndirectKey("Width")->GetNumber();
      p.image_height = image->GetIndirectKey("Height")->GetNumber();
      char* raw = nullptr;
      PoDoFo::pdf_long raw_len = 0;
      // GetCopy leaves the filter applied, in contrast to the contents above: the bytes are the
      // JPEG as embedded and can be compared with the encoder's output.
      image->GetStream()->GetCopy(&raw, &raw_len);
      p.image_bytes.assign(raw, raw + raw_len);
      PoDoFo::podofo_free(raw);
    }
    facts.pages.push_back(std::move(p));
  }
  return facts;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t count_of(const std::string& text, const std::string& word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// Millimetres become points by 72 / 25.4, so A4's 210 mm is 595.2756 points. The params are
// positional: paper, orientation, margin, and whether each photo gets its own file.
TEST(ImageToPdfLayout, PagesMarginsAndPlacement) {
  const ImageToPdfParams a4_wide{0, 0, 0, 0};
  const PageSizeMm a4 = page_size_mm(a4_wide, 100, 50);
  const double pw = a4.width * 72.0 / 25.4, ph = a4.height * 72.0 / 25.4;
  EXPECT_NEAR(pw, 595.2756, 1e-3);
  EXPECT_NEAR(ph, 841.8898, 1e-3);
  // The margin is 51.0236 points a side, which leaves 595.2756 − 2 × 51.0236 = 493.2283 for the
  // width. A 2:1 photo is then 246.6142 high and is centred: (841.8898 − 246.6142) / 2 = 297.6378.
  Placement p = place_image(pw, ph, margin_points(a4_wide), 100, 50, 100, 50);
  EXPECT_NEAR(p.drawn_width, 493.2283, 1e-3);
  EXPECT_NEAR(p.drawn_height, 246.6142, 1e-3);
  EXPECT_NEAR(p.x, 51.0236, 1e-3);
  EXPECT_NEAR(p.y, 297.6378, 1e-3);

  const ImageToPdfParams a4_landscape_narrow{0, 1, 1, 0};
  // 4000 × 4096 / 6000 = 2730.67, which rounds to 2731. The stored picture therefore no longer has
  // exactly the 3:2 shape of the photo.
  const auto [w1, h1] = capped_size(6000, 4000);
  EXPECT_EQ(w1, 4096u);
  EXPECT_EQ(h1, 2731u);
  const PageSizeMm land = page_size_mm(a4_landscape_narrow, 6000, 4000);
  // Both sizes go in because they play different parts: the drawn size follows the 6000 × 4000
  // photo, while k relates points to the stored 4096 × 2731 pixels.
  p = place_image(land.width * 72.0 / 25.4, land.height * 72.0 / 25.4, margin_points(a4_landscape_narrow), 6000,
                  4000, w1, h1);
  EXPECT_NEAR(p.drawn_width, 796.5354, 1e-3);
  EXPECT_NEAR(p.drawn_height, 531.0236, 1e-3);
  EXPECT_NEAR(p.x, 22.6772, 1e-3);
  EXPECT_NEAR(p.y, 32.1260, 1e-3);
  // This is the height ratio, 531.0236 / 2731. The width ratio, 796.5354 / 4096 = 0.1944666, is
  // slightly larger and lies outside the tolerance, so the check tells the two apart.
  EXPECT_NEAR(p.k, 0.1944429, 1e-6);

  struct Cap {
    uint32_t w, h, w1, h1;
  };
  // The first size already fits and stays as it is, and one pixel more triggers scaling. In the
  // last case 1001 × 4096 / 6000 rounds to 683, and the width that suits 683 rows is 683 × 6000 /
  // 1001 = 4093.9, hence 4094 and not 4096.
  for (const Cap& c : {Cap{4096, 3000, 4096, 3000}, Cap{4097, 3000, 4096, 2999}, Cap{6000, 1001, 4094, 683}}) {
    EXPECT_EQ(capped_size(c.w, c.h), (std::pair{c.w1, c.h1})) << c.w << "x" << c.h;
  }

  struct Paper {
    ImageToPdfParams params;
    float w, h;
  };
  const Paper papers[] = {
      {{1, 0, 0, 0}, 297, 420},
      {{1, 1, 0, 0}, 420, 297},
      {{7, 5, 0, 0}, 210, 297},                                   // unknown values: A4 portrait
      {{2, 0, 0, 0}, float(300 * 25.4 / 72), float(200 * 25.4 / 72)},  // one point per pixel
      {{2, 1, 0, 0}, float(200 * 25.4 / 72), float(300 * 25.4 / 72)},  // landscape swaps the photo's own size
  };
  for (const Paper& c : papers) {
    const PageSizeMm s = page_size_mm(c.params, 300, 200);
    EXPECT_FLOAT_EQ(s.width, c.w);
    EXPECT_FLOAT_EQ(s.height, c.h);
  }
  // A margin value outside the known ones means no margin at all, unlike an unknown paper, which
  // falls back to A4.
  EXPECT_DOUBLE_EQ(margin_points({0, 0, 9, 0}), 0.0);
  EXPECT_NEAR(margin_points({0, 0, 1, 0}), 22.67716535433071, 1e-12);
}

// Covers the single-file mode with one photo above the size cap and one well below it, the latter
// a PNG with four channels that must still end up as a three-channel JPEG.
TEST(ImageToPdf, MergedDocumentHasOneJpegPerPageInListOrder) {
  const std::string dir = temp_dir("pdf_merged");
  write_file(dir + "/wide.jpg", make_jpeg(pattern(6000, 4000)));
  write_file(dir + "/tall.png", make_png(30, 60, true, 8, std::vector<uint8_t>(30 * 60 * 4, 200)));
  // A file already stands at the output path, so the test also shows that a merged export replaces
  // it.
  write_file(dir + "/out.pdf", {'o', 'l', 'd'});
  std::int64_t port = 0;
  {
    auto sink = bridge::testing::recording_sink();
    // The port is kept outside the block because the sink is destroyed at the block's end, before
    // the items are read.
    port = sink.port();
    Status s = export_images_to_pdf({dir + "/wide.jpg", dir + "/tall.png"}, dir + "/out.pdf", {0, 0, 0, 0}, sink);
    ASSERT_TRUE(s.ok()) << s.message();
  }
  const auto items = bridge::testing::progress_items(port);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].stage, "image_to_pdf");
  EXPECT_EQ(items[1].message, "正在导出 2/2 " + dir + "/tall.png");
  EXPECT_DOUBLE_EQ(items[1].fraction, 1.0);

  const PdfFacts pdf = read_pdf(dir + "/out.pdf");
  EXPECT_EQ(pdf.title, "zorvik_image_to_pdf");
  // ASSERT rather than EXPECT, as the lines below index pages 0 and 1 and must not run on a
  // shorter list.
  ASSERT_EQ(pdf.pages.size(), 2u);
  for (const PdfPageFacts& page : pdf.pages) {
    EXPECT_NEAR(page.media.GetWidth(), 595.28, 0.01);
    EXPECT_NEAR(page.media.GetHeight(), 841.89, 0.01);
    EXPECT_DOUBLE_EQ(page.trim.GetWidth(), page.media.GetWidth());
    EXPECT_DOUBLE_EQ(page.crop.GetHeight(), page.media.GetHeight());
    // DCTDecode is PDF's name for JPEG data. One cm operator sets the image's matrix and one Do
    // paints it, so a second of either would mean extra drawing on the page.
    EXPECT_EQ(page.filter, "DCTDecode");
    EXPECT_EQ(count_of(page.content, " cm"), 1u);
    EXPECT_EQ(count_of(page.content, " Do"), 1u);
  }
  EXPECT_EQ(pdf.pages[0].image_width, 4096);
  EXPECT_EQ(pdf.pages[0].image_height, 2731);
  // A photo under the cap keeps its own pixels; it is enlarged by the page matrix, not by
  // resampling.
  EXPECT_EQ(pdf.pages[1].image_width, 30);

  // What other readers make of the file.
  const std::string quoted = testing_tools::shell_quoted(dir + "/out.pdf");
  // The redirect folds the error stream into the captured text, so that warnings show up in the
  // failure message.
  const auto check = testing_tools::tool_output("qpdf --check " + quoted + " 2>&1");
  ASSERT_TRUE(check.has_value()) << "qpdf --check failed";
  EXPECT_NE(check->find("No syntax or stream encoding errors"), std::string::npos) << *check;
  const auto info = testing_tools::tool_output("pdfinfo -f 1 -l 2 " + quoted);
  ASSERT_TRUE(info.has_value());
  EXPECT_NE(info->find("Title:           zorvik_image_to_pdf"), std::string::npos) << *info;
  EXPECT_NE(info->find("Page    1 size:  595.276 x 841.89 pts (A4)"), std::string::npos) << *info;
  EXPECT_NE(info->find("Page    2 size:  595.276 x 841.89 pts (A4)"), std::string::npos) << *info;
  const auto images = testing_tools::tool_output("pdfimages -list " + quoted);
  ASSERT_TRUE(images.has_value());
  std::vector<std::string> rows;
  // Splits the listing at newlines and keeps the rows whose type is image. That drops the heading
  // lines, and a separate mask would carry another type.
  for (size_t at = 0, end; (end = images->find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = images->substr(at, end - at);
    if (line.find(" image ") != std::string::npos) rows.push_back(line);
  }
  ASSERT_EQ(rows.size(), 2u) << *images;
  // page, num, type, width, height, colour, comp, bpc, enc
  for (size_t i = 0; i < rows.size(); ++i) {
    std::istringstream fields(rows[i]);
    int page = 0, num = 0, width = 0, height = 0, comp = 0, bpc = 0;
    std::string type, colour, enc;
    fields >> page >> num >> type >> width >> height >> colour >> comp >> bpc >> enc;
    EXPECT_EQ(page, int(i) + 1);
    EXPECT_EQ(enc, "jpeg") << rows[i];
    EXPECT_EQ(colour, "rgb") << rows[i];
    EXPECT_EQ(width, i == 0 ? 4096 : 30);
    EXPECT_EQ(height, i == 0 ? 2731 : 60);
  }
}

// Guards the pairing of photo and page when work overlaps: the expected bytes come from preparing
// each photo again, alone, on the test's thread.
TEST(ImageToPdf, PhotosPreparedAheadLandOnTheirOwnPagesInListOrder) {
  const std::string dir = temp_dir("pdf_ahead");
  std::vector<std::string> paths;
  // More photos than are ever in work at once, the largest first so that
  // later ones finish before it; sizes tell the pages apart.
  for (uint32_t i = 0; i < kMaxPhotosInWork * 2 + 1; ++i) {
    // Apart from the first, widths run 41, 42, 43 and so on, so two swapped pages would differ in
    // width as well as in bytes.
    const uint32_t w = i == 0 ? 4500 : 40 + i;
    paths.push_back(dir + "/" + std::to_string(i) + ".jpg");
    write_file(paths.back(), make_jpeg(pattern(w, 30 + i)));
  }
  auto sink = bridge::testing::recording_sink();
  ASSERT_TRUE(export_images_to_pdf(paths, dir + "/all.pdf", {0, 0, 0, 0}, sink).ok());
  const PdfFacts pdf = read_pdf(dir + "/all.pdf");
  ASSERT_EQ(pdf.pages.size(), paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    auto decoded = image_utils::open_image(paths[i]);
    ASSERT_TRUE(decoded.ok());
    auto alone = prepare_image(*decoded);
    ASSERT_TRUE(alone.ok());
    EXPECT_EQ(pdf.pages[i].image_width, int64_t(alone->width));
    EXPECT_EQ(pdf.pages[i].image_bytes, alone->jpeg);  // the same bytes as prepared on one thread
  }
}

// Two sources share the stem "a" and a.pdf is already taken, so they become a_1.pdf and a_2.pdf in
// list order. Only the last extension is dropped, giving a.b.pdf, and a name that merely starts
// with a dot is kept whole.
TEST(ImageToPdf, PerImageFilesTakeFreeNames) {
  const std::string dir = temp_dir("pdf_per_image");
  std::filesystem::create_directories(dir + "/x");
  std::filesystem::create_directories(dir + "/out");
  write_file(dir + "/a.jpg", make_jpeg(pattern(40, 30)));
  write_file(dir + "/x/a.png", make_png(20, 20, false, 8, std::vector<uint8_t>(20 * 20 * 3, 90)));
  write_file(dir + "/a.b.jpg", make_jpeg(pattern(40, 30)));
  write_file(dir + "/.hidden", make_jpeg(pattern(40, 30)));
  write_file(dir + "/out/a.pdf", {'k', 'e', 'e', 'p'});
  const ImageToPdfParams params{2, 1, 2, 1};
  auto sink = bridge::testing::recording_sink();
  Status s = export_images_to_pdf({dir + "/a.jpg", dir + "/x/a.png", dir + "/a.b.jpg", dir + "/.hidden"},
                                  dir + "/out", params, sink);
  ASSERT_TRUE(s.ok()) << s.message();
  for (const char* name : {"a_1.pdf", "a_2.pdf", "a.b.pdf", ".hidden.pdf"}) {
    EXPECT_TRUE(std::filesystem::exists(dir + "/out/" + name)) << name;
  }
  // Four bytes is the length of the placeholder written above: the existing file was neither
  // replaced nor appended to.
  EXPECT_EQ(std::filesystem::file_size(dir + "/out/a.pdf"), 4u);
  // Own size, landscape: the page is the photo's height wide.
  const PdfFacts one = read_pdf(dir + "/out/a_1.pdf");
  ASSERT_EQ(one.pages.size(), 1u);
  EXPECT_NEAR(one.pages[0].media.GetWidth(), 30.0, 0.01);
  EXPECT_NEAR(one.pages[0].media.GetHeight(), 40.0, 0.01);
}

// Each failure is matched by its message. rfind(text, 0) == 0 is a prefix test, used where the
// rest of the message comes from the system or a library.
TEST(ImageToPdf, FailuresNameWhatFailed) {
  const std::string dir = temp_dir("pdf_failures");
  std::filesystem::create_directories(dir + "/out");
  write_file(dir + "/1.jpg", make_jpeg(pattern(40, 30)));

  auto sink = bridge::testing::recording_sink();
  EXPECT_EQ(export_images_to_pdf({}, dir + "/out", {0, 0, 0, 1}, sink).message(), "没有图片");
  // In per-image mode the output must be a directory, and here it is a file. The next case is the
  // reverse: a merged export aimed at a directory.
  EXPECT_EQ(export_images_to_pdf({dir + "/1.jpg"}, dir + "/1.jpg", {0, 0, 0, 1}, sink).message(),
            "输出路径不是目录: " + dir + "/1.jpg");
  const Status folder = export_images_to_pdf({dir + "/1.jpg"}, dir + "/out", {0, 0, 0, 0}, sink);
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.message().rfind("创建 " + dir + "/out", 0), 0u) << folder.message();
  EXPECT_NE(folder.message().find("Caused by:"), std::string::npos);
  // A disk that takes nothing more: what failed, then the system's error
  // with its number, which the application words.
  const Status full = export_images_to_pdf({dir + "/1.jpg"}, "/dev/full", {0, 0, 0, 0}, sink);
  ASSERT_FALSE(full.ok());
  EXPECT_EQ(full.message().rfind("写入 /dev/full", 0), 0u) << full.message();
  EXPECT_NE(full.message().find("(os error 28)"), std::string::npos) << full.message();
}

// Photos that cannot be read are left out and named in order; the others
// are written, one file each or pages of one file.
TEST(ImageToPdf, UnreadablePhotosAreLeftOutAndNamed) {
  const std::string dir = temp_dir("pdf_skips");
  std::filesystem::create_directories(dir + "/out");
  write_file(dir + "/1.jpg", make_jpeg(pattern(40, 30)));
  write_file(dir + "/fake.jpg", {'n', 'o', 't', 'e', 's'});
  write_file(dir + "/zero.jpg", {});
  write_file(dir + "/4.png", make_png(20, 20, false, 8, std::vector<uint8_t>(20 * 20 * 3, 90)));
  // gone.jpg is never written, which gives three different causes: bytes that are no image, an
  // empty file and a missing one.
  const std::vector<std::string> given{dir + "/1.jpg", dir + "/fake.jpg", dir + "/zero.jpg", dir + "/gone.jpg",
                                       dir + "/4.png"};
  const auto skipped_of = [](std::int64_t port) {
    std::vector<std::pair<uint64_t, std::string>> out;
    for (const auto& item : bridge::testing::progress_items(port))
      if (item.stage == kSkippedStage) out.emplace_back(item.current, item.message);
    return out;
  };
  // The numbers are 1-based places in the given list, not among the readable photos, so the caller
  // can match them to its own list.
  const std::vector<std::pair<uint64_t, std::string>> expected{
      {2, "不是可识别的图片"}, {3, "文件为空"}, {4, "No such file or directory (os error 2)"}};
  // The same input runs in both modes, and the skips reported must be identical.
  for (const int per_image : {1, 0}) {
    SCOPED_TRACE(per_image);
    std::int64_t port = 0;
    Status s = ok_status();
    {
      auto sink = bridge::testing::recording_sink();
      port = sink.port();
      s = export_images_to_pdf(given, per_image ? dir + "/out" : dir + "/all.pdf", {0, 0, 0, per_image}, sink);
    }
    ASSERT_TRUE(s.ok()) << s.message();
    EXPECT_EQ(skipped_of(port), expected);
    if (per_image) {
      EXPECT_TRUE(std::filesystem::exists(dir + "/out/1.pdf"));
      EXPECT_TRUE(std::filesystem::exists(dir + "/out/4.pdf"));
      // Exactly two entries: a skipped photo leaves no empty or partial file behind.
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir + "/out"), {}), 2);
    } else {
      const PdfFacts pdf = read_pdf(dir + "/all.pdf");
      ASSERT_EQ(pdf.pages.size(), 2u);
      EXPECT_EQ(pdf.pages[0].image_width, 40);
      EXPECT_EQ(pdf.pages[1].image_width, 20);
    }
  }
  // Nothing readable: no file, and the first cause.
  auto sink = bridge::testing::recording_sink();
  // With nothing to export the result is an error that wraps the first photo's cause, so fake.jpg
  // is looked for in the text, and no output file may remain.
  const Status none = export_images_to_pdf({dir + "/fake.jpg", dir + "/zero.jpg"}, dir + "/none.pdf", {0, 0, 0, 0}, sink);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.message().rfind("没有可导出的图片", 0), 0u) << none.message();
  EXPECT_NE(none.message().find("fake.jpg"), std::string::npos) << none.message();
  EXPECT_FALSE(std::filesystem::exists(dir + "/none.pdf"));
}

}  // namespace
}  // namespace zv::image_to_pdf
