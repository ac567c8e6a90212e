#pragma once

// How one export is fitted to memory, planned from its pixel count and the
// stages its values run before anything is decoded: the whole image
// through each stage when that fits the budget beside what the process
// already holds, else the stages after stage A one band of rows at a time
// (the photo held once, in 8 bits, becoming the result band by band), with
// the largest band that fits. Stages that need more of the image than a
// band set a floor no band size lowers; the plan names the first of them.

#include <cstddef>
#include <cstdint>
#include <string>

#include "zorvik/bridge/records.hpp"

namespace zv::retouch_export {

// What one export may hold resident, the process's own memory included.
inline constexpr uint64_t kExportMemoryBudgetBytes = 1536ull << 20;

// Resident bytes per pixel a whole-image export's stages hold at their
// peak with the usual look (skin smoothing, whitening, a graded tone): the
// float image and a step's float output, 24, with the skin mask at image
// size and a step's own planes: 32.5 to 32.8 measured at 24 and 45
// megapixels through the skin stage and the grading. Other steps hold
// image-size planes of their own beside it: whole_need_bytes() adds them.
inline constexpr uint64_t kWholeImageBytesPerPixel = 35;

// Stage A's body steps (the whole-body blemish blend, the body smoothing)
// hold the float image and its 8-bit source, the skin mask at image size,
// the face-protect mask and the cleaned mask beside the blemish layer: 31
// bytes a pixel measured at 24 and 45 megapixels, beside the faces' crops.
inline constexpr uint64_t kWholeBodyStepsBytesPerPixel = 31;

// Resident bytes per pixel a camera RAW holds while it is developed for a
// banded export (LibRaw's sensor samples and 16-bit four-channel picture),
// and what its 16-bit samples hold when the bands, which read their rows
// from them, start.
inline constexpr uint64_t kRawDecodeBytesPerPixel = 10;
inline constexpr uint64_t kRawSamplesBytesPerPixel = 6;
// A RAW small enough for LibRaw's finest demosaic (AAHD) holds far more
// while it develops: 46 bytes a pixel measured on an 8-megapixel CR2.
inline constexpr uint64_t kRawFineDecodeBytesPerPixel = 50;

// The analyses run beside the decoded photo, before any stage: their
// networks' runs hold memory that follows their input, not the photo's
// size (the skin segmentation's tiles, the face detector's canvas), and
// their results (masks, the faces' parsing, the blemishes' pixels) up to
// about a byte a pixel. The runs' share depends on the processor: the
// runtime lays its convolutions' channels out in blocks of 16 floats
// where it has AVX-512 and of 8 elsewhere, and pads each layer's channels
// to a whole block. Measured with the set-up's networks on the 8- and
// 24-megapixel photos: up to 346 MiB over the photo on a processor without
// AVX-512 (2 to 15 cores), and 392 MiB on the machine the first figure
// came from, kept for processors with it. The skin segmentation's face
// detector, run a few tiles at a time since, holds some 50 MiB less of it
// (a camera raw's export peaked 49 MiB lower): both less that.
inline constexpr uint64_t kAnalysisRunBytesWideBlocks = 398ull << 20;
inline constexpr uint64_t kAnalysisRunBytesNarrowBlocks = 326ull << 20;
uint64_t analysis_run_bytes();
inline constexpr uint64_t kAnalysisBytesPerPixel = 1;
// The faces' points and parsing run two faces at once, beside the skin
// segmentation: the second face's runs held 94 MiB more at their peak
// (five faces against one, at 24 megapixels on 2 cores).
inline constexpr uint64_t kFacesAnalysedAtOnce = 2;
inline constexpr uint64_t kFaceAnalysedBesideBytes = 128ull << 20;

// Computing one face's displacement field holds its parsing planes and the
// assembly's over the frame it is computed in: 32 to 35 bytes a frame pixel
// measured on the faces of a 100-megapixel group photo (frames of 21 to 35
// megapixels), the field itself included.
inline constexpr uint64_t kFaceFieldFrameBytesPerPixel = 36;

// Band heights tried, largest first.
inline constexpr uint32_t kLargestBandRows = 2048;
inline constexpr uint32_t kSmallestBandRows = 128;

// A banded export's defringing holds the pixels it may change until its
// last band (each pixel's index, colour and edge) in what the plan leaves
// of the budget, at most this much.
inline constexpr uint64_t kDefringeHoldBytes = 64ull << 20;
inline constexpr uint64_t kDefringeHeldPixelBytes = 24;

struct ExportPlan {
  bool banded = false;
  uint32_t band_rows = 0;      // when banded
  bool rows_fixed = false;     // the caller set the band height
  uint64_t need_bytes = 0;     // the export's own estimate under the plan
  uint64_t resident_bytes = 0;  // what the process held when planning
  uint64_t budget_bytes = kExportMemoryBudgetBytes;
  uint64_t source_bytes = 0;   // held beside the bands' estimate: a RAW's 16-bit samples
  uint64_t before_stages_bytes = 0;  // the development's and the analyses' peak, over before the stages
  uint64_t kept_bytes = 0;     // what the analyses left resident beyond the photo, under every stage
  uint64_t face_fields_bytes = 0;  // a banded export's face fields' computation's peak, over before the bands
  std::string floor_stage;     // the first stage that cannot run in bands, if any
  std::string over_budget;     // why the export cannot keep to the budget; empty when it can
};

// Bytes a whole-image export of width × height holds with these values
// at its peak, beyond what the process held before it; without `faces`
// found, no face's or hair's field is made.
uint64_t whole_need_bytes(uint32_t width, uint32_t height, const bridge::PortraitRetouchParams& sanitized,
                          bool faces = true);

// Bytes an export holds before its stages start: a RAW's development, then
// the analyses beside the decoded photo (whole: its 8-bit and float forms;
// banded: its 8-bit form, and a RAW's 16-bit samples) with `faces` faces
// found (the faces analysed at once beyond the first count beside the rest;
// before the detection one is assumed).
uint64_t before_stages_bytes(uint32_t width, uint32_t height, const bridge::PortraitRetouchParams& sanitized,
                             bool camera_raw, bool banded, std::size_t faces = 1);

// Once the faces are found, before the analyses that follow the detection:
// their overlap counts in what comes before the stages. Logs the estimate
// when it grows, and warns when it takes the export over the budget.
void count_faces_found(ExportPlan& plan, uint32_t width, uint32_t height,
                       const bridge::PortraitRetouchParams& sanitized, bool camera_raw, std::size_t faces);

// What the faces' finished crops may take before the bands are fitted to
// the crops themselves.
inline constexpr uint64_t kFaceCropAllowanceBytes = 64ull << 20;

// Bytes a banded export of width × height holds with bands of `band_rows`,
// beside the faces' finished crops of `face_crop_bytes`.
uint64_t banded_need_bytes(uint32_t width, uint32_t height, const bridge::PortraitRetouchParams& sanitized,
                           uint32_t band_rows, uint64_t face_crop_bytes = kFaceCropAllowanceBytes);

// The plan for an image of width × height (after any reduction) with
// `resident_bytes` already held by the process; a camera RAW's development
// counts beside the bands. Logs the plan chosen.
ExportPlan plan_export(uint32_t width, uint32_t height, const bridge::PortraitRetouchParams& sanitized,
                       bool camera_raw, uint64_t resident_bytes, uint64_t budget_bytes = kExportMemoryBudgetBytes);

// Once the analyses are over, `resident_bytes` (read then) less what the
// process held at planning and the decoded photo is what they left
// resident under the stages: the networks' sessions keep what their runs
// grew (whatever the networks are), beside the analyses' results. Counted
// under every stage from here on, which are counted again knowing whether
// the analyses found `faces`; a banded plan's bands are refitted to it
// later. Logs the estimate with it, and warns when it keeps the export
// over the budget.
void count_analyses(ExportPlan& plan, uint32_t width, uint32_t height, const bridge::PortraitRetouchParams& sanitized,
                    bool camera_raw, uint64_t resident_bytes, bool faces = true);

// A banded export computes the faces' displacement fields after stage A,
// beside the photo, what the analyses left, the faces' finished crops and
// the fields made before (`held_bytes`, crops and fields), the largest in a
// frame of `frame_pixels`: that peak counts beside the bands' from here on.
void count_face_fields(ExportPlan& plan, uint32_t width, uint32_t height, uint64_t held_bytes,
                       uint64_t frame_pixels);

// The faces' finished crops (with the eye brightening's windows and the
// face-protect mask) and the whole-body blemish removal's pixels are known
// only after the analyses: counted as they are in place of the estimate's
// allowance for the crops, a banded plan's bands are halved until the
// whole fits again (never below the smallest). Logs the estimate with them,
// and warns when they keep the export over the budget.
void refit_band_rows(ExportPlan& plan, uint32_t width, uint32_t height, const bridge::PortraitRetouchParams& sanitized,
                     uint64_t face_crop_bytes, uint64_t blemish_bytes = 0);

// What the user is told of an export its plan could not keep to the
// budget: what it needs with what the process held, the budget, and what
// sets the floor ("导出约需 2367 MiB，超出内存预算 1536 MiB：…定下内存下限");
// empty when it keeps to the budget.
std::string over_budget_note(const ExportPlan& plan);

// The pixels a banded plan's defringing may hold: what it leaves of the
// budget, at most kDefringeHoldBytes.
std::size_t defringe_hold_pixels(const ExportPlan& plan);

}  // namespace zv::retouch_export
