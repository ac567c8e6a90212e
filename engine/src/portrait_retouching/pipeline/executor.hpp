#pragma once

// The preview render of an open session for a new set of retouch values:
// the work of update_preview. The session keeps the image after every
// segment (A, Warp, Skin, Color) and the values of its last full render; a
// new set re-runs the first segment whose values changed and every segment
// after it, and an unchanged set answers from the cached result.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "portrait_retouching/pipeline/retouch_segments.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::pipeline {

// Returns the preview bytes (u32 width, u32 height, RGBA rows). The values
// are clamped first. colour_only grades the session's base alone and keeps
// it as the session's colour preview, touching no stage output. A full
// render of a session opened colour-only first runs its face analysis.
// Logs "[pipeline] 脏段: <segment>", one "[pipeline] 运行段: <segment>" per
// segment run and "[pipeline] 完成: <n> ms". Errors: "预览会话不存在: <id>",
// "deferred_dyn_img 丢失", "portrait_generator 未加载", and the stages'
// errors, after which the outputs made so far stay and the last values are
// kept.
Result<std::vector<uint8_t>> run_retouch_pipeline(int64_t session_id, bridge::PortraitRetouchParams params,
                                                  bool colour_only);

// Tests only: the next run of `segment` fails with `message` (none clears).
void testing_fail_next_segment(std::optional<DirtySegment> segment, std::string message = {});

}  // namespace zv::pipeline
