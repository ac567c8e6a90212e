#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace zv {

// Releases an export's loading overlay once, whoever comes first: the end
// of the export, its cancellation, or the export's frame going with its
// page.
class PmOverlayHold {
 public:
  explicit PmOverlayHold(std::function<void()> release)
      : release_(std::make_shared<std::function<void()>>(std::move(release))) {}
  ~PmOverlayHold() { releaseNow(); }
  PmOverlayHold(const PmOverlayHold&) = delete;
  PmOverlayHold& operator=(const PmOverlayHold&) = delete;
  // The same release for another holder (the cancellation).
  std::function<void()> releaser() const {
    return [r = release_] {
      if (*r) std::exchange(*r, {})();
    };
  }
  void releaseNow() const { releaser()(); }

 private:
  std::shared_ptr<std::function<void()>> release_;
};

}  // namespace zv
