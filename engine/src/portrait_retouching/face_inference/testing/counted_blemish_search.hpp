#pragma once

// Test-only: the installed blemish search replaced by one that counts its
// calls and finds nothing, for as long as the object lives; and the
// astronaut portrait with the square the stand-in face detector takes for
// a face.

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

#include "common/image/decoded_image.hpp"
#include "common/image/image_decode.hpp"
#include "portrait_retouching/face_inference/precompute_inputs.hpp"

namespace zv::face_inference_testing {

class CountedBlemishSearch {
 public:
  CountedBlemishSearch() : before_(face_inference::OtherAnalyses::installed()) {
    face_inference::OtherAnalyses counting = before_;
    counting.find_flaws = [this](const Rgb8Image& img, SessionSlot&, SessionSlot&,
                                 const flaw_removal::FillPlan&) -> Result<flaw_removal::FlawPixels> {
      ++searches_;
      return flaw_removal::FlawPixels(img.width, img.height);
    };
    face_inference::register_other_analyses(counting);
  }
  ~CountedBlemishSearch() { face_inference::register_other_analyses(before_); }
  CountedBlemishSearch(const CountedBlemishSearch&) = delete;
  CountedBlemishSearch& operator=(const CountedBlemishSearch&) = delete;

  int searches() const { return searches_.load(); }
  void reset() { searches_ = 0; }

 private:
  face_inference::OtherAnalyses before_;
  std::atomic<int> searches_{0};
};

inline constexpr const char* kAstronautPath = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";

// None when the photo is not installed (python3-skimage).
inline std::optional<Rgb8Image> astronaut_with_stand_in_face() {
  if (!std::filesystem::exists(kAstronautPath)) return std::nullopt;
  auto decoded = image_utils::open_image(kAstronautPath);
  if (!decoded.ok()) return std::nullopt;
  Rgb8Image portrait{decoded->width, decoded->height, decoded->bytes};
  for (uint32_t y = 90; y < 190; ++y)
    for (uint32_t x = 180; x < 260; ++x) {
      uint8_t* p = &portrait.data[(std::size_t(y) * portrait.width + x) * 3];
      p[0] = 255, p[1] = 0, p[2] = 0;
    }
  return portrait;
}

}  // namespace zv::face_inference_testing
