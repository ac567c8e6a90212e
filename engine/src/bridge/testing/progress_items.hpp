#pragma once

// Tests only: a progress sink whose items are recorded, and the
// ClusterProgress items a port received.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "api/engine_exports.hpp"
#include "bridge/arg_reader.hpp"
#include "bridge/bridge_records.hpp"
#include "bridge/stream_sink.hpp"
#include "bridge/testing/posted_messages.hpp"

namespace zv::bridge::testing {

// A sink on a fresh port of the recording post function.
inline StreamSink recording_sink() {
  engine_register_post_function(&PostedMessages::post);
  return StreamSink(fresh_port());
}

// The items of `port`, whose last holder has gone (the end itself checked).
inline std::vector<ClusterProgress> progress_items(std::int64_t port) {
  const auto messages = PostedMessages::get().wait(port, 1);
  std::vector<ClusterProgress> items;
  for (size_t i = 0; i + 1 < messages.size(); ++i) {
    const auto& m = messages[i];
    EXPECT_EQ(m.at(0), ZV_ACTION_OK);
    ArgReader r(m.data() + 1, std::int32_t(m.size() - 1), std::int32_t(m.size() - 1));
    ClusterProgress p;
    p.stage = r.string();
    p.current = r.u64();
    p.total = r.u64();
    p.fraction = r.f64();
    p.message = r.string();
    r.finish();
    items.push_back(std::move(p));
  }
  if (!messages.empty()) {
    EXPECT_EQ(messages.back(), std::vector<std::uint8_t>{ZV_ACTION_END_OF_STREAM});
  }
  return items;
}

}  // namespace zv::bridge::testing
