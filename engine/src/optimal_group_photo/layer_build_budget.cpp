#include "optimal_group_photo/layer_build_budget.hpp"

#include <algorithm>
#include <map>
#include <string>

#include "live_portrait/math/crop_geometry.hpp"
#include "optimal_group_photo/smart_replace.hpp"

namespace zv::optimal_group_photo {

RenderDonors::RenderDonors(const std::vector<bridge::OgpReplaceOp>& ops) : group_(ops.size()) {
  std::map<std::string, std::size_t> index;
  std::vector<std::vector<std::size_t>> members;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    auto [it, fresh] = index.emplace(ops[i].donorImagePath, donors_.size());
    if (fresh) {
      donors_.push_back(std::make_unique<SharedDonor>(ops[i].donorImagePath));
      members.emplace_back();
    }
    group_[i] = it->second;
    members[it->second].push_back(i);
  }
  for (const auto& m : members) {
    order_.insert(order_.end(), m.begin(), m.end());
    left_.push_back(m.size());
  }
  started_.assign(donors_.size(), false);
}

bool RenderDonors::starts_donor(std::size_t op) {
  std::lock_guard<std::mutex> l(mu_);
  const bool first = !started_[group_[op]];
  started_[group_[op]] = true;
  return first;
}

bool RenderDonors::started(std::size_t op) {
  std::lock_guard<std::mutex> l(mu_);
  return started_[group_[op]];
}

bool RenderDonors::finish(std::size_t op) {
  std::lock_guard<std::mutex> l(mu_);
  const std::size_t g = group_[op];
  if (left_[g] == 0 || --left_[g] != 0) return false;
  donors_[g]->release();
  return true;
}

void ByteGate::acquire(uint64_t bytes) {
  acquire([bytes] { return bytes; }, [](uint64_t) {});
}

uint64_t ByteGate::acquire(const std::function<uint64_t()>& need, const std::function<void(uint64_t)>& admitted) {
  std::unique_lock<std::mutex> l(mu_);
  return admit(l, std::nullopt, need, admitted);
}

uint64_t ByteGate::acquire_in_turn(std::size_t turn, const std::function<uint64_t()>& need,
                                   const std::function<void(uint64_t)>& admitted) {
  std::unique_lock<std::mutex> l(mu_);
  const uint64_t bytes = admit(l, turn, need, admitted);
  ++next_turn_;
  l.unlock();
  freed_.notify_all();
  return bytes;
}

void ByteGate::pass_turn(std::size_t turn) {
  {
    std::unique_lock<std::mutex> l(mu_);
    freed_.wait(l, [&] { return next_turn_ == turn; });
    ++next_turn_;
  }
  freed_.notify_all();
}

uint64_t ByteGate::admit(std::unique_lock<std::mutex>& l, const std::optional<std::size_t>& turn,
                         const std::function<uint64_t()>& need, const std::function<void(uint64_t)>& admitted) {
  uint64_t bytes = 0;
  freed_.wait(l, [&] {
    if (turn && *turn != next_turn_) return false;
    bytes = need();
    return running_ == 0 || in_use_ + bytes <= budget_;
  });
  in_use_ += bytes;
  high_ = std::max(high_, in_use_);
  ++running_;
  admitted(bytes);
  return bytes;
}

void ByteGate::release(uint64_t bytes) {
  {
    std::lock_guard<std::mutex> l(mu_);
    in_use_ -= std::min(in_use_, bytes);
    --running_;
  }
  freed_.notify_all();
}

uint64_t identity_stage_bytes(const bridge::FaceBox& box, uint64_t frame_bytes) {
  // Three cuts of the smart result about the face (the search square, the
  // face's tile, the pass's crop), each within 4 × its longer side, in the
  // photo's pixels (an overestimate on a scaled base, capped by the frame).
  const double side = 4.0 * std::max<double>(box.width, box.height);
  if (!(side >= 0.0) || side > 1e9) return frame_bytes;
  return std::min<uint64_t>(frame_bytes, 3 * 3 * uint64_t(side * side));
}

uint64_t expression_pass_bytes(const bridge::OgpReplaceOp& op, uint64_t frame_bytes) {
  // The pass pastes over its crop's footprint (its mask in three float
  // channels, the patch, the paste's own buffers): measured 35-38 bytes a
  // pixel of it, the footprint's side about 1.2 × the crop factor × the
  // face's longer side.
  constexpr double kBytesPerPixel = 40.0;
  const float factor = replace_method(op.fusionMode) == ReplaceMethod::ExpressionEdit && op.expressionControls
                           ? op.expressionControls->cropFactor
                           : op.replaceRange;
  const double side =
      1.2 * live_portrait::crop_factor_with_percent(factor) * std::max<double>(op.targetFace.box.width, op.targetFace.box.height);
  if (!(side >= 0.0) || side > 1e9) return frame_bytes;
  // The footprint is cut to the photo: at most its pixels.
  const double pixels = std::min(side * side, double(frame_bytes) / 3.0);
  return uint64_t(kBytesPerPixel * pixels);
}

uint64_t layer_build_bytes(const bridge::OgpReplaceOp& op, uint64_t frame_bytes) {
  // The aligned 512 crops, their masks and the face's rectangle.
  constexpr uint64_t kCropWork = 24ull << 20;
  switch (replace_method(op.fusionMode)) {
    case ReplaceMethod::Direct: return std::min(frame_bytes, kCropWork);
    case ReplaceMethod::ExpressionEdit: return std::max(kCropWork, expression_pass_bytes(op, frame_bytes));
    default: {
      const uint64_t pass = std::max(kCropWork, expression_pass_bytes(op, frame_bytes));
      // The identity stage cuts its parts once the pass's buffers are gone
      // (measured: the build's peak is the larger of the two).
      return op.identityEnhance ? std::max(pass, identity_stage_bytes(op.targetFace.box, frame_bytes)) : pass;
    }
  }
}

bool layer_decodes_donor(const bridge::OgpReplaceOp& op) {
  return replace_method(op.fusionMode) != ReplaceMethod::ExpressionEdit;
}

}  // namespace zv::optimal_group_photo
