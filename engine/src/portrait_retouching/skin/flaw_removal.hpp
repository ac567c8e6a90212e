#pragma once

// Blemish removal: the flaw_detection model finds blemishes on a 768 × 768
// view of the whole image; flaw_inpainting fills them at full resolution,
// in the 512-pixel tiles they fall in, with 32 pixels of context; the
// fill is blended in by the blemish weight and a share of the input's fine
// texture is put back. There is no strength: callers mix the result with
// the input themselves.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/inference/session_slot.hpp"
#include "common/result.hpp"
#include "portrait_retouching/skin/flaw_pixels.hpp"

namespace zv::flaw_removal {

inline constexpr std::uint32_t kDetectionSide = 768;
inline constexpr std::uint32_t kTile = 512;
inline constexpr std::uint32_t kMargin = 32;
inline constexpr std::uint32_t kWindow = kTile + 2 * kMargin;  // 576
// In photo pixels, the longest side of a blemish with its rim.
inline constexpr std::uint32_t kLongestBlemish = 64;

// 0 below probability 0.35, the probability up to 0.5, 1 from 0.5.
float blemish_weight(float probability);

// (tile rows, tile columns) of a width × height image: ⌈h/512⌉ × ⌈w/512⌉.
std::pair<std::uint32_t, std::uint32_t> tile_grid(std::uint32_t width, std::uint32_t height);

// The 3 × 3 mean of pixel (y, x)'s channel; the window cut at the
// borders, the byte sum divided by the pixels inside with truncation.
std::uint8_t box_mean_3x3(const Rgb8Image& image, std::uint32_t y, std::uint32_t x, int channel);

// Which tiles a fill runs and how many at once.
struct FillPlan {
  // Tile (row, column) of the grid is worth filling: its fill would show
  // somewhere. Empty: every tile a blemish reaches. The pixels of a tile
  // left out keep their own bytes.
  std::function<bool(std::uint32_t tile_row, std::uint32_t tile_col)> wanted;
  // Tiles filled side by side, each with buffers of its own (about 13 MiB)
  // and the model's run: a memory bound as well as a speed.
  unsigned in_flight = 1;
  // Pixels (row-major, the image's size, non-zero: barred) no blemish may
  // take, known skin to the fill: a face's eyes, brows, nostrils and lips,
  // whose flags ran into the spots beside them. Empty: none.
  std::vector<std::uint8_t> barred;
  // Only blemishes darker or redder than the skin all round them are kept
  // (keep_blemishes_standing_out): a fold, a finger's edge or a strap is
  // not. A face's step judges that itself, after its own rules.
  bool only_standing_out = false;
  // A blob given back for its shape keeps its round dark cores that are
  // compact themselves (keep_compact_blemishes): a face's step, whose spots
  // ran into each other's and a fold's flags.
  bool split_at_cores = false;
  // The detection view's luma is multiplied by this (its colour kept): a
  // face's step lifts a dim face to its own skin tone (face_skin_lift), so
  // a spot there stands off by the same share as on a lit face. 1: as it is.
  float lift = 1.0f;
  // The holes to fill, known already (row-major, the image's size,
  // non-zero: a hole of weight 1): the detector is not run, and every
  // blemish is kept as it comes. A face's step fills its kept blemishes
  // again with their soft rims (rims_about_kept). Empty: detected.
  std::vector<std::uint8_t> holes;
};

// The tiles a photo's fill is run on side by side.
inline constexpr unsigned kTilesInFlight = 2;

// The pixels of `image` a blemish reaches (weight above 0) with their
// blemish-free bytes; none when nothing reaches probability 0.35. Only the
// tiles with blemishes that `plan` wants go through flaw_inpainting; the
// result does not depend on how many run at once. Both runs go through the
// guarded run under "flaw_detection" and "flaw_inpainting"; their errors,
// and outputs too short for the model's contract, come back tagged with
// the model's id.
Result<FlawPixels> find_flaw_pixels(const Rgb8Image& image, SessionSlot& detection, SessionSlot& inpainting,
                                    const FillPlan& plan = {});

}  // namespace zv::flaw_removal
