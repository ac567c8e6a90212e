/*
 * Tells which part of the retouch pipeline a parameter change reaches first. Two parameter sets
 * are walked in step through their wire fields, a differing field's position is mapped to a
 * segment by the start constants, and the segment with the lowest enum value is kept. No state is
 * held between calls.
 */
#include "portrait_retouching/pipeline/retouch_segments.hpp"

#include <type_traits>

namespace zv::pipeline {

namespace {

using Params = bridge::PortraitRetouchParams;
// A field added or removed stops the build here, before the fixed start positions below can shift
// against the fields.
static_assert(wire::kWireFieldCount<Params> == kRetouchValueCount);

// Wire positions where each segment's values start.
constexpr std::size_t kSkinStart = 5;
constexpr std::size_t kWarpStart = 15;
constexpr std::size_t kColorStart = 74;

template <typename T>
bool differs(const T& a, const T& b) {
  if constexpr (std::is_floating_point_v<T>) {
    return !(a == b);
  } else if constexpr (std::is_same_v<T, std::vector<float>>) {
    if (a.size() != b.size()) return true;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!(a[i] == b[i])) return true;
    return false;
  } else {
    return a != b;
  }
}

}  // namespace

std::string_view segment_name(DirtySegment segment) {
  switch (segment) {
    case DirtySegment::A: return "A";
    case DirtySegment::Warp: return "Warp";
    case DirtySegment::Skin: return "Skin";
    case DirtySegment::Color: return "Color";
  }
  return "?";
}

DirtySegment segment_of_value(std::size_t index) {
  if (index < kSkinStart) return DirtySegment::A;
  if (index < kWarpStart) return DirtySegment::Skin;
  if (index < kColorStart) return DirtySegment::Warp;
  return DirtySegment::Color;
}

std::optional<DirtySegment> first_dirty_segment(const Params& before, const Params& after) {
  std::optional<DirtySegment> first;
  auto visit = [&](std::size_t index, const auto& x, const auto& y) {
    if (!differs(x, y)) return;
    const DirtySegment s = segment_of_value(index);
    // The walk can't stop at the first difference, because skin positions 5 to 14 come before warp
    // positions 15 to 73 while Warp ranks below Skin in the enum. Changes at 5 and 15 give Skin
    // first, then Warp.
    if (!first || int(s) < int(*first)) first = s;
  };
  before.visit_wire_fields([&](const auto&... x) {
    after.visit_wire_fields([&](const auto&... y) {
      std::size_t index = 0;
      (visit(index++, x, y), ...);
    });
  });
  return first;
}

}  // namespace zv::pipeline
