#pragma once

// What the layer builds of one render share to stay within their memory:
// each donor photo decoded once for all the faces taken from it, and the
// builds in flight bounded by the bytes they need rather than by threads.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "optimal_group_photo/fusion_layers.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::optimal_group_photo {

// One SharedDonor per donor photo of `ops`; a donor's pixels go as soon as
// the last of its faces is built.
class RenderDonors {
 public:
  explicit RenderDonors(const std::vector<bridge::OgpReplaceOp>& ops);
  SharedDonor* of(std::size_t op) { return donors_[group_[op]].get(); }
  // The operations grouped by donor, groups in the order of first use, so
  // that one donor's faces are built together.
  const std::vector<std::size_t>& order() const { return order_; }
  // True for the first start among the faces of the operation's donor.
  bool starts_donor(std::size_t op);
  // Whether a face of the operation's donor has started, without starting one.
  bool started(std::size_t op);
  // True when this was the last face of its donor (its pixels are dropped).
  bool finish(std::size_t op);

 private:
  std::vector<std::unique_ptr<SharedDonor>> donors_;
  std::vector<std::size_t> group_;
  std::vector<std::size_t> order_;
  std::mutex mu_;
  std::vector<std::size_t> left_;
  std::vector<bool> started_;
};

// Builds wait until what they need fits the budget beside the builds
// already running; one build always runs, whatever it needs.
class ByteGate {
 public:
  explicit ByteGate(uint64_t budget) : budget_(budget) {}
  void acquire(uint64_t bytes);
  // For a need that depends on what the builds let in before have taken:
  // `need` is asked under the gate's lock each time the gate looks, and
  // `admitted` hears the need the build got in with, under the same lock.
  // Returns that need.
  uint64_t acquire(const std::function<uint64_t()>& need, const std::function<void(uint64_t)>& admitted);
  // The same, let in by turn: the build of turn k (0, 1, ...) waits until
  // every earlier turn is in, so a later build that needs a new donor never
  // slips in while the faces of a decoded donor still wait their turn.
  uint64_t acquire_in_turn(std::size_t turn, const std::function<uint64_t()>& need,
                           const std::function<void(uint64_t)>& admitted);
  // A turn that builds nothing (the render has stopped).
  void pass_turn(std::size_t turn);
  void release(uint64_t bytes);
  uint64_t high_water() const { return high_; }

 private:
  uint64_t admit(std::unique_lock<std::mutex>& l, const std::optional<std::size_t>& turn,
                 const std::function<uint64_t()>& need, const std::function<void(uint64_t)>& admitted);

  std::mutex mu_;
  std::condition_variable freed_;
  uint64_t budget_ = 0, in_use_ = 0, high_ = 0;
  std::size_t running_ = 0, next_turn_ = 0;
};

// Bytes one layer build holds beside the shared inputs on a base of
// frame_bytes: a direct replacement works on its face's crops and
// rectangle; the expression pass of a smart replacement or an edit over its
// crop's footprint (expression_pass_bytes); the identity stage of a smart
// replacement cuts parts of its result about the face
// (identity_stage_bytes, at most a frame).
uint64_t identity_stage_bytes(const bridge::FaceBox& box, uint64_t frame_bytes);
// The expression pass of a smart replacement or an expression edit, from
// the size of its face and its crop factor.
uint64_t expression_pass_bytes(const bridge::OgpReplaceOp& op, uint64_t frame_bytes);
uint64_t layer_build_bytes(const bridge::OgpReplaceOp& op, uint64_t frame_bytes);

// False for an expression edit, which works on the base alone.
bool layer_decodes_donor(const bridge::OgpReplaceOp& op);

}  // namespace zv::optimal_group_photo
