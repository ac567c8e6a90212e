#pragma once

// Photos into PDF pages: one merged file, or one file per photo.

#include <cstdint>
#include <string>
#include <vector>

#include "bridge/bridge_records.hpp"
#include "bridge/stream_sink.hpp"
#include "common/image/decoded_image.hpp"
#include "common/result.hpp"

namespace zv::image_to_pdf {

inline constexpr const char* kDocumentTitle = "zorvik_image_to_pdf";
inline constexpr uint32_t kMaxImageSide = 4096;

// Page size in millimetres for a w0 x h0 photo.
struct PageSizeMm {
  float width = 0;
  float height = 0;
};
PageSizeMm page_size_mm(const bridge::ImageToPdfParams& params, uint32_t w0, uint32_t h0);
double margin_points(const bridge::ImageToPdfParams& params);

// Where the image goes on its page, in points from the lower-left corner;
// k scales one image pixel (W1 x H1) to one drawn point.
struct Placement {
  double x = 0;
  double y = 0;
  double drawn_width = 0;
  double drawn_height = 0;
  double k = 0;
};
Placement place_image(double page_w_pt, double page_h_pt, double margin_pt, uint32_t w0, uint32_t h0, uint32_t w1,
                      uint32_t h1);

// The size a w0 x h0 photo is put into the document at.
std::pair<uint32_t, uint32_t> capped_size(uint32_t w0, uint32_t h0);

// The quality-90, 4:4:4 JPEG handed to the writer (capped at 4096 px). An
// RGB image passed by move lends its pixels instead of being copied: a
// photo-sized buffer less for each photo in work.
struct PreparedImage {
  std::vector<uint8_t> jpeg;
  uint32_t width = 0;
  uint32_t height = 0;
};
Result<PreparedImage> prepare_image(DecodedImage image);

// One photo ready for its page: its own size decides the page and the
// placement, the prepared JPEG is what the page shows.
struct PreparedPage {
  uint32_t source_width = 0;
  uint32_t source_height = 0;
  PreparedImage image;
};

// Photos decoded and encoded at once while the document is written, at
// most one per processor and never more than this.
inline constexpr size_t kMaxPhotosInWork = 4;

// The free "<stem>.pdf", "<stem>_1.pdf" … in the folder.
std::string per_image_output_path(const std::string& image_path, const std::string& folder);

// The progress item of a photo left out because it could not be read:
// current is its 1-based place in the list, the message why (as
// image_ops::unreadable_photo_reason words it).
inline constexpr const char* kSkippedStage = "image_to_pdf_skipped";

// Writes every photo that can be read; fails only when none can, or when
// the file cannot be written.
Status export_images_to_pdf(const std::vector<std::string>& paths, const std::string& output,
                            const bridge::ImageToPdfParams& params, const bridge::StreamSink& sink);

}  // namespace zv::image_to_pdf
