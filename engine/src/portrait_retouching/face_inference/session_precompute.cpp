#include "portrait_retouching/face_inference/session_precompute.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "common/inference/model_registry.hpp"
#include "common/log/log.hpp"
#include "portrait_retouching/face_inference/facade.hpp"
#include "portrait_retouching/masks/mask_reduce.hpp"
#include "portrait_retouching/skin/body_flaw_tiles.hpp"
#include "portrait_retouching/skin/flaw_outline.hpp"
#include "portrait_retouching/skin/flaw_removal.hpp"

namespace zv::face_inference {

namespace {

constexpr std::size_t kFacesAnalysedAtOnce = 2;

// `work` on this thread and beside it, one lane per face up to
// kFacesAnalysedAtOnce; returns once every lane has ended.
void on_face_lanes(std::size_t faces, const std::function<void()>& work) {
  std::vector<std::jthread> beside;
  for (std::size_t k = 1; k < std::min(kFacesAnalysedAtOnce, faces); ++k) {
    try {
      beside.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // the faces left run on this thread
    }
  }
  work();
}

class Stopwatch {
 public:
  std::string ms() const {
    const auto d = std::chrono::steady_clock::now() - start_;
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()) + " ms";
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Each face's points and parsing, kFacesAnalysedAtOnce faces at a time:
// the small models' runs leave cores idle that a second face fills. Each
// face's steps write that face's record only. `after_face` follows each
// face's points and face parsing on the same worker. The hair parsings
// come after every face's: a face's later work never reads its hair, so
// the last face's starts two parsings sooner, and the hair fills the cores
// that work leaves.
void face_block(const PrecomputeModels& models, const Rgb8Image& rgb, std::vector<bridge::FaceDetection>& faces,
                const InferenceNeeds& needs, const std::function<void(std::size_t)>& after_face,
                const std::function<bool()>& stopped) {
  const Stopwatch t;
  const bool parse_face = needs[params::Need::FaceParsing] && models.face_parsing;
  const bool parse_hair = needs[params::Need::HairParsing] && models.face_parsing;
  const std::size_t n = faces.size(), items = parse_hair ? 2 * n : n;
  // A face's hair reads its points: its item waits for the face's own.
  std::vector<std::atomic<bool>> face_done(n);
  const auto mark_done = [&](std::size_t i) {
    face_done[i].store(true);
    face_done[i].notify_all();
  };
  std::atomic<std::size_t> next{0};
  std::exception_ptr fault;
  std::mutex fault_mu;
  const auto work = [&] {
    std::size_t taken = n;
    try {
      for (std::size_t k = next++; k < items; k = next++) {
        if (stopped && stopped()) {
          if (k < n) mark_done(k);  // taken, never to be done
          break;
        }
        if (k < n) {
          taken = k;
          if (needs[params::Need::Landmarks106]) facade::attach_landmarks_106(rgb, faces[k], k);
          if (parse_face) facade::attach_face_and_hair_parsing(rgb, faces[k], k, *models.face_parsing, true, false);
          if (after_face) after_face(k);
          mark_done(k);
          taken = n;
        } else {
          const std::size_t i = k - n;
          face_done[i].wait(false);
          if (stopped && stopped()) break;
          facade::attach_face_and_hair_parsing(rgb, faces[i], i, *models.face_parsing, false, true);
        }
      }
    } catch (...) {
      next = items;
      // No hair waits for a face that will not end.
      if (taken < n) mark_done(taken);
      const std::lock_guard lock(fault_mu);
      if (!fault) fault = std::current_exception();
    }
  };
  on_face_lanes(n, work);
  if (fault) std::rethrow_exception(fault);
  log::info(kSessionLogTarget, "[cache] 预处理人脸: " + t.ms());
}

void skin_block(const PrecomputeModels& models, const Rgb8Image& rgb, SessionPrecompute& out) {
  const Stopwatch t;
  auto skin = facade::segment_skin(models.skin_seg, rgb);
  if (skin.ok()) {
    out.skin_seg = std::move(*skin);
  } else {
    log::warn(kSessionLogTarget, "皮肤分割失败: " + skin.message());
  }
  log::info(kSessionLogTarget, "[cache] 皮肤分割: " + t.ms());
}

void body_block(const PrecomputeModels& models, const Rgb8Image& rgb, const InferenceNeeds& needs,
                const OtherAnalyses& other, SessionPrecompute& out) {
  const Stopwatch t;
  if (models.rtmpose && other.detect_keypoints) {
    auto pose = other.detect_keypoints(*models.rtmpose, rgb);
    if (!pose.ok()) {
      log::warn(kSessionLogTarget, "骨骼检测失败: " + pose.message());
    } else {
      out.body_pose = std::move(*pose);
      if (needs[params::Need::BodyFlow] && other.precompute_flow) {
        auto flow = other.precompute_flow(*out.body_pose, rgb);
        if (!flow.ok()) {
          log::warn(kSessionLogTarget, "FBBR预计算失败: " + flow.message());
        } else if (*flow) {
          out.fbbr_flow = std::move((*flow)->flow);
          out.fbbr_crop = (*flow)->crop;
        }
      }
    }
  }
  log::info(kSessionLogTarget, "[cache] RTMPose+FBBR: " + t.ms());
}

// Within a face's box the face's own step removes blemishes, kept to its
// parsed skin and off its features; the body's skin mask there would also
// take a lock of hair or a lace collar for skin.
bool in_a_face_box(const std::vector<bridge::FaceDetection>& faces, uint32_t row, uint32_t col) {
  const float x = float(col) + 0.5f, y = float(row) + 0.5f;
  return std::any_of(faces.begin(), faces.end(), [&](const bridge::FaceDetection& f) {
    return x >= f.box.x && x < f.box.x + f.box.width && y >= f.box.y && y < f.box.y + f.box.height;
  });
}

// Only the tiles whose fill the body blend could show, side by side; none
// when no tile could show one.
std::optional<flaw_removal::FillPlan> body_fill_plan(const Rgb8Image& rgb,
                                                     const std::vector<bridge::FaceDetection>& faces,
                                                     const FloatTensor& skin_seg) {
  flaw_removal::FillPlan plan;
  plan.in_flight = flaw_removal::kTilesInFlight;
  plan.only_standing_out = true;
  auto tiles = flaw_removal::tiles_with_sure_skin(mask_utils::model_array(skin_seg), rgb.width, rgb.height, faces);
  if (!tiles) {
    log::warn(kSessionLogTarget, "皮肤蒙版未能选出祛瑕疵区块，逐块全做: " + tiles.message());
    return plan;
  }
  if (std::find(tiles->begin(), tiles->end(), true) == tiles->end()) return std::nullopt;
  const uint32_t cols = flaw_removal::tile_grid(rgb.width, rgb.height).second;
  plan.wanted = [wanted = std::move(*tiles), cols](uint32_t row, uint32_t col) {
    return wanted[std::size_t(row) * cols + col];
  };
  return plan;
}

void flaw_block(const Rgb8Image& rgb, const std::vector<bridge::FaceDetection>& faces, const OtherAnalyses& other,
                SessionPrecompute& out) {
  const Stopwatch t;
  const SlotPtr detection = model_registry::plain_session_slot("flaw_detection");
  const SlotPtr inpainting = model_registry::plain_session_slot("flaw_inpainting");
  const auto plan = detection && inpainting && other.find_flaws ? body_fill_plan(rgb, faces, *out.skin_seg)
                                                                : std::nullopt;
  if (detection && inpainting && other.find_flaws && !plan) {
    // A scene without sure skin outside the faces: the blend would weigh
    // every fill 0.
    log::info(kSessionLogTarget, "全身无确定皮肤，跳过全身祛瑕疵");
  } else if (plan) {
    auto found = other.find_flaws(rgb, *detection, *inpainting, *plan);
    if (!found.ok()) {
      log::warn(kSessionLogTarget, "全身祛瑕疵预计算失败: " + found.message());
    } else {
      // A blemish mostly in a face's box is the face step's; one mostly
      // outside stays whole, the face protect fading it over the face.
      if (!faces.empty())
        flaw_removal::keep_blemishes_mostly_where(
            *found, [&](uint32_t row, uint32_t col) { return !in_a_face_box(faces, row, col); }, 0.5f);
      if (!found->empty()) out.body_flaws = std::move(*found);
    }
  }
  log::info(kSessionLogTarget, "[cache] 全身祛瑕疵: " + t.ms());
}

}  // namespace

bool has_large_face(const std::vector<bridge::FaceDetection>& faces, uint32_t width, uint32_t height) {
  const float threshold = 0.4f * float(std::max(width, height));
  return std::any_of(faces.begin(), faces.end(), [&](const bridge::FaceDetection& f) {
    return std::fmax(f.box.width, f.box.height) > threshold;  // fmax drops a NaN side
  });
}

Result<SessionPrecompute> precompute_session_inference(const PrecomputeModels& models, const Rgb8Image& rgb,
                                                       std::vector<bridge::FaceDetection>& faces,
                                                       const InferenceNeeds& needs, const OtherAnalyses& other,
                                                       const std::function<void()>& after_faces,
                                                       const std::function<void(std::size_t)>& after_face,
                                                       const std::function<bool()>& stopped,
                                                       bool skin_after_faces) {
  SessionPrecompute out;
  // The skin segmentation and the body's blemishes read the faces' boxes
  // only, which the faces' analysis leaves alone: they run beside it, on a
  // copy of the boxes, each writing only its own fields of `out`.
  std::vector<bridge::FaceDetection> boxes;
  boxes.reserve(faces.size());
  for (const bridge::FaceDetection& f : faces) {
    boxes.emplace_back();
    boxes.back().box = f.box;
  }
  std::optional<flaw_removal::FlawPixels> body_flaws;
  std::optional<FloatTensor> skin_seg;
  std::exception_ptr fault;  // reaches the caller as it would have here
  const auto skin_and_body_flaws = [&] {
    try {
      SessionPrecompute part;
      if (needs[params::Need::SkinSegmentation] && !(stopped && stopped())) skin_block(models, rgb, part);
      if (needs[params::Need::BodyBlemish] && part.skin_seg && !(stopped && stopped()))
        flaw_block(rgb, boxes, other, part);
      skin_seg = std::move(part.skin_seg);
      body_flaws = std::move(part.body_flaws);
    } catch (...) {
      fault = std::current_exception();
    }
  };
  // Joined however this call ends.
  std::optional<std::jthread> beside;
  bool after = skin_after_faces;
  if (!after) {
    try {
      beside.emplace(skin_and_body_flaws);
    } catch (const std::system_error&) {
      after = true;  // no thread to be had: one after the other
    }
  }
  if (needs[params::Need::Landmarks106] || needs[params::Need::FaceParsing] || needs[params::Need::HairParsing])
    face_block(models, rgb, faces, needs, after_face, stopped);
  else if (after_face)
    for (std::size_t i = 0; i < faces.size(); ++i) after_face(i);
  out.has_large_face = has_large_face(faces, rgb.width, rgb.height);
  if (needs[params::Need::BodyKeypoints]) body_block(models, rgb, needs, other, out);
  if (after_faces) after_faces();
  if (after) skin_and_body_flaws();
  beside.reset();
  if (fault) std::rethrow_exception(fault);
  out.skin_seg = std::move(skin_seg);
  out.body_flaws = std::move(body_flaws);
  out.image_width = rgb.width;
  out.image_height = rgb.height;
  return out;
}

void parse_hair_of_faces(const Rgb8Image& rgb, std::vector<bridge::FaceDetection>& faces, SessionSlot& face_parsing) {
  const Stopwatch t;
  std::atomic<std::size_t> next{0};
  std::exception_ptr fault;
  std::mutex fault_mu;
  const auto work = [&] {
    try {
      for (std::size_t i = next++; i < faces.size(); i = next++)
        facade::attach_face_and_hair_parsing(rgb, faces[i], i, face_parsing, false, true);
    } catch (...) {
      next = faces.size();
      const std::lock_guard lock(fault_mu);
      if (!fault) fault = std::current_exception();
    }
  };
  on_face_lanes(faces.size(), work);
  if (fault) std::rethrow_exception(fault);
  log::info(kSessionLogTarget, "[cache] 头发解析: " + t.ms());
}

}  // namespace zv::face_inference
