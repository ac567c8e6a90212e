#pragma once

// Test seam: makes the next allocation, dispatch, submission, read mapping or
// fence wait of the GPU layer fail on purpose, so the fault guard and the
// CPU fallbacks can be driven without a broken driver. Production code never
// arms it; each armed point fires once.

namespace zv::gpu::testing {

enum class FaultPoint {
  Allocation,      // create_buffer: the device refuses the memory
  Dispatch,        // recording a dispatch is rejected
  Submit,          // the queue submission reports a lost device
  Map,             // mapping a staging buffer fails
  WaitDeviceLost,  // the fence wait reports a lost device
  WaitTimeout,     // the fence wait runs past its time-out
};

void inject_fault(FaultPoint point);
void clear_injected_faults();

// Internal: true once after inject_fault(point).
bool take_injected_fault(FaultPoint point);

}  // namespace zv::gpu::testing
