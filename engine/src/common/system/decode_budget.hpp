#pragma once

#include <cstdint>

namespace zv::decode_budget {

inline constexpr uint64_t kBudgetBytes = 200'000'000;

// Reserves min(bytes, budget), waiting while it does not fit beside what is
// in use; returns the amount reserved, which the caller must release.
uint64_t acquire(uint64_t bytes);
// Gives bytes back (never below 0) and wakes every waiter.
void release(uint64_t bytes);
uint64_t in_use();

}  // namespace zv::decode_budget
