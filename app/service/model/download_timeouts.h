#pragma once

namespace zv {

// Limits of one model request, so a stalled server fails the download
// instead of holding the start-up or a page.
struct DownloadTimeouts {
  int connectMs = 15000;  // until the response's head arrives
  int idleMs = 30000;     // longest silence between two chunks of the body
};

}  // namespace zv
