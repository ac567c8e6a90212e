// The GLSL helpers that keep WGSL's arithmetic: rounding half to even and a
// float remainder with the dividend's sign, run on the device.

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>

#include "portrait_retouching/gpu/compute/command_encoder.hpp"
#include "portrait_retouching/gpu/compute/readback.hpp"
#include "portrait_retouching/gpu/compute/testing/gpu_test_support.hpp"

namespace zv::gpu {
namespace {

// Each invocation writes two neighbouring floats, the rounded value at 2i and the remainder at 2i
// + 1. A workgroup has 256 invocations, far more than there are inputs, so those past count must
// return before touching the buffers.
constexpr const char* kProbe = R"(#version 450
#extension GL_GOOGLE_include_directive : require
#include "portrait_retouching/gpu/compute/kernels/kernel_frame.glsl"
#include "portrait_retouching/gpu/compute/kernels/wgsl_compat.glsl"
layout(local_size_x = 256) in;
layout(std430, binding = 0) readonly buffer A { float a[]; };
layout(std430, binding = 1) readonly buffer B { float b[]; };
layout(std430, binding = 2) buffer O { float o[]; };
layout(std140, binding = 3) uniform Params { uint count; } p;
void main() {
  const uint i = kernel_index();
  if (i >= p.count) return;
  o[2u * i] = wgsl_round(a[i]);
  o[2u * i + 1u] = wgsl_rem(a[i], b[i]);
}
)";

// Runs both helpers on the device over a table of inputs and compares each result with the C
// library, then pins two telling cases to literal values.
TEST(WgslCompat, RoundsHalvesToEvenAndKeepsTheDividendsSign) {
  if (testing::vulkan_hidden()) GTEST_SKIP() << "needs a device";
  auto ctx = testing::shared_live_context();
  ASSERT_NE(ctx, nullptr);
  const std::vector<uint32_t> spirv = testing::compile_glsl("wgsl_compat_probe", kProbe);
  ASSERT_FALSE(spirv.empty());
  // Listed in binding order 0 to 3; the read-only entries match the readonly blocks in the shader,
  // and the bind group below passes its buffers in the same order.
  const BindingKind kinds[] = {BindingKind::StorageReadOnly, BindingKind::StorageReadOnly,
                               BindingKind::StorageReadWrite, BindingKind::Uniform};
  GpuDevice& device = ctx->device;
  auto probe = build_compute_pipeline(device, "wgsl_compat_probe", spirv, kinds);
  ASSERT_TRUE(probe.has_value());

  // Mostly ties of both signs, plus remainders with a negative dividend or divisor. The last value
  // is exact as a float: 1000000.5 rounds to the even 1000000, and its remainder by 7 is 1.5.
  const std::vector<float> a = {0.5f, 1.5f, 2.5f, -0.5f, -1.5f, -2.5f, 3.7f, -7.5f, 7.5f, -1.0f, 5.25f, 1e6f + 0.5f};
  const std::vector<float> b = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 2.0f, -2.0f, 3.0f, 0.5f, 7.0f};
  const uint32_t count = static_cast<uint32_t>(a.size());
  GpuBuffer ba = device.create_buffer(BufferKind::Input, a.size() * 4, "probe_a");
  GpuBuffer bb = device.create_buffer(BufferKind::Input, b.size() * 4, "probe_b");
  // Eight bytes per input, because the shader writes two floats for each one.
  GpuBuffer out = device.create_buffer(BufferKind::Output, a.size() * 8, "probe_out");
  GpuBuffer params = device.create_buffer(BufferKind::Params, 16, "probe_params");
  // The uniform block declares a single uint, but std140 rounds its size up to 16 bytes, hence the
  // three zeros.
  const uint32_t block[4] = {count, 0, 0, 0};
  device.write_buffer(ba, std::span<const float>(a));
  device.write_buffer(bb, std::span<const float>(b));
  device.write_buffer(params, block, sizeof block);
  CommandEncoder encoder = device.create_encoder();
  encoder.dispatch(*probe, device.create_bind_group(*probe, {ba, bb, out, params}), *dispatch_geometry(count));
  auto got = read_back_f32(device, std::move(encoder), out, a.size() * 8, ReadbackForm::Plane, "probe_staging");
  ASSERT_TRUE(got.ok()) << got.message();

  // nearbyint follows the current rounding mode, so it is a valid reference for ties to even only
  // while this mode is set.
  ASSERT_EQ(std::fegetround(), FE_TONEAREST);
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << a[i] << " % " << b[i]);
    EXPECT_EQ((*got)[2 * i], std::nearbyint(a[i]));  // ties to even
    // fmod is exact and takes the dividend's sign, so equality is a fair demand: 7.5 and -2 give
    // 1.5, while -7.5 and 2 give -1.5.
    EXPECT_EQ((*got)[2 * i + 1], std::fmod(a[i], b[i]));
  }
  // Index 7 is the pair -7.5 and 2; the odd slot of each output pair holds the remainder.
  EXPECT_EQ((*got)[2 * 7 + 1], -1.5f);  // GLSL mod(-7.5, 2) would give 0.5
  EXPECT_EQ((*got)[2 * 2], 2.0f);       // round(2.5) is 2, not 3
}

}  // namespace
}  // namespace zv::gpu
