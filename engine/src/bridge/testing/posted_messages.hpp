#pragma once

// Tests only: a posting function that records every message per port, with
// waits on a condition variable (bounded so a broken engine fails the test
// instead of hanging it).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "bridge/wire_writer.hpp"
#include "zorvik/bridge/bridge_abi.h"

namespace zv::bridge::testing {

// A built message as the bytes a port receives.
inline std::vector<std::uint8_t> message_bytes(const Message& m) { return {m.begin(), m.end()}; }

struct PostedMessages {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::int64_t, std::vector<std::vector<std::uint8_t>>> by_port;
  std::vector<std::pair<std::int64_t, std::uint8_t>> arrival;  // port and action, in posting order
  std::set<std::int64_t> closed_ports;
  int refused = 0;

  static PostedMessages& get() {
    static PostedMessages p;
    return p;
  }

  static bool post(std::int64_t port, ZvMessage* m) {
    auto& p = get();
    std::lock_guard lock(p.mutex);
    if (p.closed_ports.count(port) != 0) {
      ++p.refused;
      p.changed.notify_all();
      return false;
    }
    p.by_port[port].emplace_back(m->data, m->data + m->length);
    p.arrival.emplace_back(port, m->length > 0 ? m->data[0] : 0xFF);
    m->release(nullptr, m->holder);  // copied: let the engine's block go
    p.changed.notify_all();
    return true;
  }

  void close(std::int64_t port) {
    std::lock_guard lock(mutex);
    closed_ports.insert(port);
  }

  // The first `count` messages of `port`; fewer when they never come.
  std::vector<std::vector<std::uint8_t>> wait(std::int64_t port, std::size_t count = 1) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(60), [&] { return by_port[port].size() >= count; });
    return by_port[port];
  }

  int wait_refused(int count) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(60), [&] { return refused >= count; });
    return refused;
  }
};

// A port number no other test uses.
inline std::int64_t fresh_port() {
  static std::atomic<std::int64_t> next{1000};
  return next.fetch_add(1);
}

}  // namespace zv::bridge::testing
