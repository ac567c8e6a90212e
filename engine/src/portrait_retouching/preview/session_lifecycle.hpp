#pragma once

// Opening and releasing preview sessions: the work of the bridge operations
// init_preview_session, release_preview_session and
// release_all_preview_sessions.

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace zv::retouch_preview {

inline constexpr const char* kSessionTarget =
    "zorvik_ai_native::portrait_retouching::orchestration::session_manager";

// Opens the photo's session (or answers from the open one) and returns its
// preview bytes. An open session of the same id and path answers with its
// latest picture without decoding; one opened from another path is
// replaced by a fresh session of this path. color_only skips the face
// analysis until the first full render. Errors: the decode's texts
// (decode_retouch_source), "portrait_generator 未加载" and the analysis's
// errors when not colour-only; nothing is stored on error. `ahead`: the
// photo is opened before anyone asked for it (a neighbour of the photo
// shown): the other sessions keep their renders, and its analysis's two
// sides take turns, at a lower peak.
// An opening for the user waits for an opening ahead of its photo under
// way and answers from it; otherwise every other session gives up its
// renders before its analysis.
Result<std::vector<uint8_t>> init_preview_session(const std::string& image_path, int64_t image_id, uint32_t max_side,
                                                  bool color_only, bool ahead = false);

// Drops the session when there is one, then trims the working set.
void release_preview_session(int64_t image_id);

// Drops every session, then trims the working set.
void release_all_preview_sessions();

}  // namespace zv::retouch_preview
