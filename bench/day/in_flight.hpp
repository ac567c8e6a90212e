// Work over many photos with a fixed number of calls in flight.
#pragma once

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace zv::bench::day {

// `one(i)` for i in 0..n-1, `at_once` calls in flight, each thread taking the
// next photo when its last one ends.
template <typename One>
void in_flight(size_t n, unsigned at_once, One&& one) {
  std::atomic<size_t> next{0};
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < std::max(1u, at_once); ++t)
    threads.emplace_back([&] {
      for (size_t i; (i = next.fetch_add(1)) < n;) one(i);
    });
  for (auto& t : threads) t.join();
}

}  // namespace zv::bench::day
