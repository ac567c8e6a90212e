#include "portrait_retouching/face_reshaping/push_point_gather.hpp"

#include <gtest/gtest.h>

#include "portrait_retouching/gpu/compute/gpu_context_testing.hpp"

namespace zv::face_slimming {
namespace {

float dx_at(const FaceDisplacementField& f, int x, int y) {
  return f.dx[std::size_t(y - f.y0) * f.width + std::size_t(x - f.x0)];
}
float dy_at(const FaceDisplacementField& f, int x, int y) {
  return f.dy[std::size_t(y - f.y0) * f.width + std::size_t(x - f.x0)];
}

// Without a GPU context the CPU twin answers.
class PushPointGather : public ::testing::Test {
 protected:
  void SetUp() override { gpu::testing::reset_gpu_context_slot(); }
};

TEST_F(PushPointGather, CentreGetsTheFullPushAndHalfRadiusNineSixteenths) {
  const PushPt p{50, 50, 20, 4, 0.6f, 0.8f};
  const auto f = push_point_gather_gpu(100, 100, std::span(&p, 1), nullptr);
  EXPECT_FLOAT_EQ(dx_at(f, 50, 50), -0.6f * 4);
  EXPECT_FLOAT_EQ(dy_at(f, 50, 50), -0.8f * 4);
  EXPECT_FLOAT_EQ(dx_at(f, 60, 50), -0.6f * 4 * 0.5625f);
  EXPECT_FLOAT_EQ(dx_at(f, 70, 50), 0.0f);  // at the radius
}

TEST_F(PushPointGather, RadiusZeroAddsNothingAndOverlapsAdd) {
  const PushPt none[] = {{50, 50, 0, 4, 1, 0}, {50, 50, 10, 2, 1, 0}};
  const auto single = push_point_gather_gpu(100, 100, std::span(none + 1, 1), nullptr);
  const auto both = push_point_gather_gpu(100, 100, none, nullptr);
  EXPECT_EQ(single.dx, both.dx);
  const PushPt twice[] = {{50, 50, 10, 2, 1, 0}, {50, 50, 10, 2, 1, 0}};
  EXPECT_FLOAT_EQ(dx_at(push_point_gather_gpu(100, 100, twice, nullptr), 53, 50), 2 * dx_at(single, 53, 50));
}

TEST_F(PushPointGather, RoiIsTheReachPlusOnePixelCutToTheImage) {
  const PushPt p{5, 5, 10, 1, 1, 0};
  const auto f = push_point_gather_gpu(100, 100, std::span(&p, 1), nullptr);
  EXPECT_EQ(f.x0, 0);
  EXPECT_EQ(f.y0, 0);
  EXPECT_EQ(f.width, 17u);
  EXPECT_EQ(f.height, 17u);
  const PushPt beyond{150, 50, 10, 1, 1, 0};
  const auto empty = push_point_gather_gpu(100, 100, std::span(&beyond, 1), nullptr);
  EXPECT_EQ(empty.width, 0u);
  EXPECT_TRUE(empty.dx.empty());
}

TEST_F(PushPointGather, ProtectedPixelsKeepNoDisplacement) {
  FloatMask protect(100, 100, 1.0f);
  const PushPt p{50, 50, 20, 4, 1, 0};
  const auto f = push_point_gather_gpu(100, 100, std::span(&p, 1), &protect);
  for (float v : f.dx) EXPECT_NEAR(v, 0.0f, 1e-6f);
  // A mask of another size reads 0 beyond its own extent and cannot be overread.
  FloatMask small(10, 10, 1.0f);
  const auto g = push_point_gather_gpu(100, 100, std::span(&p, 1), &small);
  EXPECT_FLOAT_EQ(dx_at(g, 50, 50), -4.0f);
}

}  // namespace
}  // namespace zv::face_slimming
