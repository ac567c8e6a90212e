#pragma once

// Text recognition of one photo: detection and recognition on a pipeline of
// the loaded lanes, or on the light fallback engine, then the line filter.

#include <string>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/inference/ocr/ocr_nets.hpp"
#include "common/result.hpp"
#include "face_cluster/ocr/ocr_lines.hpp"

namespace zv::ocr {

// Detection, crops and recognition of a size-limited image on one
// pipeline, with one provider switch per stage on a GPU failure. A net
// whose lock an earlier fault left marked fails with code kPoisonedNet.
Result<std::vector<OcrTextLine>> run_det_rec(const Rgb8Image& image, const DetRecPipeline& pipeline);

// The same two stages on the fallback engine (the caller holds its lock).
Result<std::vector<OcrTextLine>> run_ocr_lite(const Rgb8Image& image, OcrLite& engine);

// Runs `image` on the pipeline at `index` of the lane (`fast` chooses it);
// a pipeline found with a marked lock is rebuilt with its lane and the
// image read again on the new one.
Result<std::vector<OcrTextLine>> run_on_lane(const Rgb8Image& image, bool fast,
                                            const std::vector<std::shared_ptr<DetRecPipeline>>& lane,
                                            size_t index);

// The text lines of an image file, best-read first; "OCR detect: ..." when
// detection or recognition fails, the decoder's text when it cannot be read.
Result<std::vector<std::string>> ocr_detect_image(const std::string& path, bool fast);

}  // namespace zv::ocr
