/*
 * Turns a list of photos into PDF pages, either merged into one document or saved as one file per
 * photo. PagePipeline decodes, shrinks and encodes photos on several threads and hands them back
 * in list order, while the calling thread alone lays out pages and writes with PdfBuilder. Page
 * and placement are computed from the photo's own size, and only the drawing scale uses the size
 * of the shrunk JPEG. Each loop turn must take exactly one page from the pipeline, even for a
 * photo it then skips, or names and pages would drift apart. Unreadable photos are reported and
 * left out; a failed save ends the export.
 */
#include "common/image/operations/image_to_pdf.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <system_error>

#include <podofo/podofo.h>

#include "api/operation_registry.hpp"
#include "bridge/progress.hpp"
#include "common/image/file_bytes.hpp"
#include "common/image/free_output_name.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/jpeg_encode.hpp"
#include "common/image/operations/image_file_ops.hpp"
#include "common/image/resample.hpp"
#include "common/inference/error_text.hpp"
#include "common/system/system_info.hpp"

namespace zv::image_to_pdf {

namespace {

// Used for placing the image. The page boxes use the single-precision factor below; on A4 the two
// differ by less than a thousandth of a point.
constexpr double kPdfPointsPerMm = 72.0 / 25.4;
constexpr float kPdfMmToPoints = 2.834646f;
// The value of TurboJPEG's TJSAMP_444, which keeps colour at full resolution.
constexpr int kPdfTjSamp444 = 0;

// Halves go up, so 2.5 gives 3. The negated test also sends NaN to 0, and the upper limit is
// applied before the cast because converting a double beyond the range of uint32_t is undefined.
uint32_t pdf_round_half_away(double v) {
  if (!(v > 0)) return 0;
  return uint32_t(std::min(std::round(v), 4294967295.0));
}

// stat follows symbolic links, so a link to a folder counts as one; a missing path does not.
bool pdf_is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Falls back to the error number when the library has no text for the code, so the message is not
// empty.
std::string pdf_writer_text(const PoDoFo::PdfError& e) {
  const char* text = PoDoFo::PdfError::ErrorMessage(e.GetError());
  return text && *text ? std::string(text) : std::string("PDF error ") + std::to_string(int(e.GetError()));
}

// The writer keeps the JPEG as a DCTDecode stream; no save-time
// re-compression exists in it.
class PdfBuilder {
 public:
  PdfBuilder() { doc_.GetInfo()->SetTitle(PoDoFo::PdfString(kDocumentTitle)); }

  // Adds one page holding the photo. After a failure the merged export goes on with the same
  // builder, so the JPEG is loaded before the page is created: data the library rejects then adds
  // no page.
  Status add_page(const PreparedPage& photo, const bridge::ImageToPdfParams& params) {
    const uint32_t w0 = photo.source_width, h0 = photo.source_height;
    const PreparedImage* prepared = &photo.image;
    const PageSizeMm mm = page_size_mm(params, w0, h0);
    const double m = margin_points(params);
    const double pw = double(mm.width) * kPdfPointsPerMm, ph = double(mm.height) * kPdfPointsPerMm;
    const Placement at = place_image(pw, ph, m, w0, h0, prepared->width, prepared->height);
    try {
      auto pdf_image = std::make_unique<PoDoFo::PdfImage>(&doc_);
      pdf_image->LoadFromJpegData(prepared->jpeg.data(), PoDoFo::pdf_long(prepared->jpeg.size()));
      const PoDoFo::PdfRect box(0, 0, double(mm.width * kPdfMmToPoints), double(mm.height * kPdfMmToPoints));
      PoDoFo::PdfPage* page = doc_.CreatePage(box);
      PoDoFo::PdfVariant variant;
      box.ToVariant(variant);
      // Trim and crop boxes equal the page box, so viewers and printers use the whole sheet.
      page->GetObject()->GetDictionary().AddKey("TrimBox", variant);
      page->GetObject()->GetDictionary().AddKey("CropBox", variant);
      PoDoFo::PdfPainter painter;
      // The scale is a small number and needs its digits: 0.120402 cut to 0.120 would draw a 4096
      // pixel side about 1.6 points short.
      painter.SetPrecision(6);
      painter.SetPage(page);
      painter.DrawImage(double(float(at.x)), double(float(at.y)), pdf_image.get(), double(float(at.k)),
                        double(float(at.k)));
      painter.FinishPage();
      // The image joins the builder once its page is finished, and stays until the document is
      // gone.
      images_.push_back(std::move(pdf_image));
    } catch (const PoDoFo::PdfError& e) {
      return make_error("PDF 图像解码: " + pdf_writer_text(e));
    }
    return ok_status();
  }

  Status save(const std::string& path) {
    // Declared before the stream so that it outlives it, because closing the stream still writes
    // from this buffer. It is handed over before opening, as the standard library may ignore it
    // afterwards.
    char buffer[8192];
    std::ofstream out;
    out.rdbuf()->pubsetbuf(buffer, sizeof buffer);
    // Streams do not report a cause themselves. Clearing errno first keeps an older error from
    // being shown, and EIO stands in when the system set none.
    errno = 0;
    out.open(path, std::ios::binary | std::ios::trunc);
    // The system's error with its number, which the application reads.
    if (!out) return error_text::with_context("创建 " + path, image_utils::io_error_text(errno ? errno : EIO));
    try {
      PoDoFo::PdfOutputDevice device(&out);
      doc_.Write(&device);
    } catch (const PoDoFo::PdfError& e) {
      return error_text::with_context("写入 " + path, pdf_writer_text(e));
    }
    // A full disk may show only when the last buffered bytes go out, so the stream is flushed and
    // tested before success is reported.
    out.flush();
    if (!out) return error_text::with_context("写入 " + path, image_utils::io_error_text(errno ? errno : EIO));
    return ok_status();
  }

 private:
  PoDoFo::PdfMemDocument doc_;
  // Declared after doc_, so the images are destroyed before the document they belong to.
  std::vector<std::unique_ptr<PoDoFo::PdfImage>> images_;
};

Result<DecodedImage> open_pdf_source(const std::string& path) {
  auto image = image_utils::open_image(path);
  if (!image) return error_text::with_context("打开 " + path, image.error());
  return image;
}

// The work of one pipeline thread: decode, then shrink and encode. It touches no shared state,
// which lets several run at once. The source size is copied before the pixels are moved away,
// since the page layout needs it later.
Result<PreparedPage> prepare_page(const std::string& path) {
  auto image = open_pdf_source(path);
  if (!image) return image.error();
  if (image->width == 0 || image->height == 0) return make_error("图片尺寸无效");
  const uint32_t width = image->width, height = image->height;
  auto prepared = prepare_image(std::move(*image));
  if (!prepared) return prepared.error();
  return PreparedPage{width, height, std::move(*prepared)};
}

// Photos prepared in order on their own threads while the writer takes the
// earlier ones: decoding and encoding are almost all of the work and each
// photo is independent, so the pages (and the file) are those of a run on
// one thread. At most `ahead` photos are in work at once, which bounds the
// memory to that many decoded photos.
class PagePipeline {
 public:
  // Keeps a reference to the list, which must stay alive and unchanged while the pipeline exists.
  // At least one photo is started even for ahead 0; otherwise next would read from an empty queue.
  PagePipeline(const std::vector<std::string>& paths, size_t ahead) : paths_(paths), ahead_(std::max<size_t>(ahead, 1)) {
    while (launched_ < paths_.size() && launched_ < ahead_) launch();
  }
  // Waits for what is still in work: no thread may outlive the paths it
  // reads.
  ~PagePipeline() {
    for (auto& f : pending_)
      if (f.valid()) f.wait();
  }
  PagePipeline(const PagePipeline&) = delete;
  PagePipeline& operator=(const PagePipeline&) = delete;

  // The next photo's page, in order; call once per path.
  Result<PreparedPage> next() {
    // Waits for the oldest photo even if later ones are done, which keeps the list order. The next
    // photo starts only after this one is taken: with six paths and four in work, 0 to 3 start at
    // once and 4 starts when 0 is handed over.
    Result<PreparedPage> page = pending_.front().get();
    pending_.pop_front();
    if (launched_ < paths_.size()) launch();
    return page;
  }

 private:
  void launch() {
    const std::string& path = paths_[launched_];
    try {
      // The path is passed by reference into the caller's list. std::async throws system_error
      // when the system cannot start a thread.
      pending_.push_back(std::async(std::launch::async, prepare_page, std::cref(path)));
    } catch (const std::system_error&) {
      // No thread to be had: the photo is prepared when the writer asks.
      pending_.push_back(std::async(std::launch::deferred, prepare_page, std::cref(path)));
    }
    ++launched_;
  }
  const std::vector<std::string>& paths_;
  const size_t ahead_;
  size_t launched_ = 0;
  std::deque<std::future<Result<PreparedPage>>> pending_;
};

// A photo left out: the app names it in its done notice.
void post_skipped_photo(const bridge::StreamSink& sink, uint64_t index, uint64_t total, const std::string& path,
                        const Error& failure) {
  // Places count from 1: index 2 of 8 is posted as 3 of 8 with progress 0.375.
  bridge::ProgressSink<bridge::ClusterProgress>(sink).post(
      {std::string(kSkippedStage), index + 1, total, double(index + 1) / double(total),
       image_ops::unreadable_photo_reason(path, failure)});
}

// One photo even if the processor count comes back as 0, and four on a machine with sixteen.
size_t photos_in_work() { return std::clamp<size_t>(system::logical_processor_count(), 1, kMaxPhotosInWork); }

}  // namespace

// Paper 1 is A3, paper 2 takes the photo's size at 72 pixels per inch, and other values give A4. A
// 720 x 360 photo on paper 2 gives 254 x 127 mm, which is 720 x 360 points. The swap comes last
// and so applies to the photo-sized page too.
PageSizeMm page_size_mm(const bridge::ImageToPdfParams& params, uint32_t w0, uint32_t h0) {
  PageSizeMm size{210.0f, 297.0f};
  if (params.paper == 1) size = {297.0f, 420.0f};
  if (params.paper == 2) size = {float(w0 * 25.4 / 72.0), float(h0 * 25.4 / 72.0)};
  if (params.orientation == 1) std::swap(size.width, size.height);
  return size;
}

// 18 mm is about 51.02 points and 8 mm about 22.68; other values mean no margin.
double margin_points(const bridge::ImageToPdfParams& params) {
  if (params.margin == 0) return 18.0 * 72.0 / 25.4;
  if (params.margin == 1) return 8.0 * 72.0 / 25.4;
  return 0.0;
}

// Fits the photo inside the margins and centres it; the four pixel sizes must not be 0. A 6000 x
// 4000 photo stored as 4096 x 2731 on upright A4 with 18 mm margins has 493.23 x 739.84 points
// free, so it is drawn 493.23 x 328.82 at x 51.02, y 256.53, with k about 0.1204.
Placement place_image(double pw, double ph, double m, uint32_t w0, uint32_t h0, uint32_t w1, uint32_t h1) {
  // On a very small page the margins can exceed the sheet: 60 points less 102 is negative, so at
  // least one point is kept.
  const double aw = std::max(pw - 2 * m, 1.0), ah = std::max(ph - 2 * m, 1.0);
  const double s = std::min(aw / w0, ah / h0);
  Placement p;
  p.drawn_width = w0 * s;
  p.drawn_height = h0 * s;
  // Rounding can shift the stored proportions slightly, so the smaller ratio is taken and the
  // image stays within the drawn area.
  p.k = std::min(p.drawn_width / w1, p.drawn_height / h1);
  p.x = (aw - p.drawn_width) * 0.5 + m;
  p.y = (ah - p.drawn_height) * 0.5 + m;
  return p;
}

std::pair<uint32_t, uint32_t> capped_size(uint32_t w0, uint32_t h0) {
  const uint32_t L = std::max(w0, h0);
  // Small photos keep their size, and a size of 0 also passes through here; prepare_image rejects
  // it.
  if (L <= kMaxImageSide) return {w0, h0};
  const float f = float(kMaxImageSide) / float(L);
  const uint32_t nw = std::max(1u, pdf_round_half_away(double(float(w0) * f)));
  const uint32_t nh = std::max(1u, pdf_round_half_away(double(float(h0) * f)));
  // Both sides are recomputed from one ratio, which keeps the proportions closer. For 5000 x 3001
  // the first estimate is 4096 x 2458; 2458 / 3001 is the smaller ratio, and the result is 4095 x
  // 2458. A very thin photo keeps at least one pixel.
  const double r = std::min(double(nw) / w0, double(nh) / h0);
  return {std::max(1u, pdf_round_half_away(w0 * r)), std::max(1u, pdf_round_half_away(h0 * r))};
}

Result<PreparedImage> prepare_image(DecodedImage image) {
  // Taken before the image is moved into to_rgb8.
  const uint32_t w0 = image.width, h0 = image.height;
  const auto [w1, h1] = capped_size(w0, h0);
  if (w1 == 0 || h1 == 0) return make_error("图片尺寸无效");
  Rgb8Image rgb = to_rgb8(std::move(image));
  if (w1 != w0 || h1 != h0) {
    rgb = image_utils::resize(rgb, w1, h1, image_utils::ResizeFilter::Triangle);
  }
  auto jpeg = image_utils::encode_jpeg(rgb, 90.0f, kPdfTjSamp444);
  if (!jpeg) return error_text::with_context("JPEG 编码失败", jpeg.error());
  return PreparedImage{std::move(*jpeg), w1, h1};
}

// Only the last extension is dropped, so a.b.jpg gives a.b, and a name whose only dot comes first
// is kept whole. An empty or non-UTF-8 stem becomes image.
std::string per_image_output_path(const std::string& image_path, const std::string& folder) {
  std::string name = std::filesystem::path(image_path).filename().string();
  std::string stem = name;
  const auto dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) stem = name.substr(0, dot);
  if (stem.empty() || !image_utils::is_valid_utf8(stem)) stem = "image";
  // Whether a name is free is asked of the disk, so each file must be saved before the next name
  // is chosen. Then photo.jpg and photo.png give photo.pdf and photo_1.pdf.
  return image_utils::free_numbered_path(folder, stem, ".pdf", [](const std::string& candidate) {
    return !image_utils::output_path_taken(candidate);
  });
}

Status export_images_to_pdf(const std::vector<std::string>& paths, const std::string& output,
                            const bridge::ImageToPdfParams& params, const bridge::StreamSink& sink) {
  if (paths.empty()) return make_error("没有图片");
  // These switches are static in the library and affect the whole process; errors reach the caller
  // as text instead.
  PoDoFo::PdfError::EnableLogging(false);
  PoDoFo::PdfError::EnableDebug(false);
  const uint64_t n = paths.size();
  // Checked before the pipeline starts, so a wrong folder costs no decoding.
  if (params.perImage != 0 && !pdf_is_directory(output)) return make_error("输出路径不是目录: " + output);
  PagePipeline pages(paths, photos_in_work());
  // A photo that cannot be read is left out and named; the others are
  // written.
  std::optional<Error> first_failure;
  // Keeps the first error for the final message, in case no photo succeeds.
  const auto skip = [&](uint64_t i, const Error& failure) {
    if (!first_failure) first_failure = failure;
    post_skipped_photo(sink, i, n, paths[i], failure);
  };
  uint64_t written = 0;
  if (params.perImage != 0) {
    for (uint64_t i = 0; i < n; ++i) {
      // Posted before waiting for the page, so the display names the photo being worked on.
      progress::post_pdf_export_progress(sink, i + 1, n, paths[i]);
      auto page = pages.next();
      if (!page) {
        skip(i, page.error());
        continue;
      }
      // A new document for each photo, released at the end of the turn.
      PdfBuilder builder;
      if (auto added = builder.add_page(*page, params); !added) {
        skip(i, added.error());
        continue;
      }
      // A file that cannot be written fails the export: the next would too.
      if (auto saved = builder.save(per_image_output_path(paths[i], output)); !saved) return saved.error();
      ++written;
    }
    // The list is not empty and each photo that was not written went through skip, so
    // first_failure is set here.
    if (written == 0) return error_text::with_context("没有可导出的图片", *first_failure);
    return ok_status();
  }
  // One document collects all pages in memory. It is saved after the loop, so when no photo can be
  // read, output is not created or overwritten.
  PdfBuilder builder;
  for (uint64_t i = 0; i < n; ++i) {
    progress::post_pdf_export_progress(sink, i + 1, n, paths[i]);
    auto page = pages.next();
    if (!page) {
      skip(i, page.error());
      continue;
    }
    if (auto added = builder.add_page(*page, params); !added) {
      skip(i, added.error());
      continue;
    }
    ++written;
  }
  if (written == 0) return error_text::with_context("没有可导出的图片", *first_failure);
  return builder.save(output);
}

}  // namespace zv::image_to_pdf

namespace {

// Takes the list by value, so it stays alive for the pipeline's threads, which refer to it until
// the export returns.
zv::Status export_images_to_pdf_work(std::vector<std::string> paths, std::string output,
                                     zv::bridge::ImageToPdfParams params,
                                     zv::bridge::ProgressSink<zv::bridge::ClusterProgress> sink) {
  return zv::image_to_pdf::export_images_to_pdf(paths, output, params, sink);
}

}  // namespace

ZV_OPERATION_WORK(image_utils_export_images_to_pdf_with_progress, export_images_to_pdf_work);
