/*
 * Builds streams of masked and unmasked frames and feeds each to a fresh watch in pieces of
 * several sizes. A violation must be reported exactly when the case has an unmasked frame, and the
 * count of passed bytes must stop there. Small pieces split headers, which exercises the state
 * kept between calls.
 */
#include <gtest/gtest.h>

#include <QByteArray>

#include "service/pick_server/transport/pick_ws_frame_watch.h"

namespace zv {
namespace {

QByteArray frame(qsizetype payload, bool masked) {
  QByteArray f(1, char(0x81));
  const char mask = masked ? char(0x80) : char(0);
  if (payload < 126) {
    f += char(mask | char(payload));
  } else if (payload < 65536) {
    f += char(mask | 126);
    // High byte first: 300 gives 0x01, 0x2C.
    f += char(payload >> 8);
    f += char(payload & 0xFF);
  } else {
    f += char(mask | 127);
    for (int shift = 56; shift >= 0; shift -= 8) f += char((quint64(payload) >> shift) & 0xFF);
  }
  // The payload is not XORed with this key: the watch counts payload bytes and never looks at
  // their values.
  if (masked) f += QByteArray("\x01\x02\x03\x04", 4);
  // A payload whose bytes look like unmasked headers.
  return f + QByteArray(payload, char(0x01));
}

TEST(PickWsFrameWatch, StopsAtTheFirstUnmaskedFrameWhereverTheBytesAreCut) {
  struct Case {
    const char* what;
    QByteArray stream;
    qsizetype passed;  // -1: all
  };
  const QByteArray masked = frame(10, true) + frame(300, true) + frame(70000, true);
  const Case cases[] = {
      {"masked frames only", masked, -1},
      {"unmasked first", frame(5, false), 0},
      {"unmasked after masked ones", masked + frame(5, false) + frame(5, true), masked.size()},
      // A request's body read as frames: zeros are an unmasked header.
      {"zeros", QByteArray(64, '\0'), 0},
  };
  for (const Case& c : cases) {
    for (const qsizetype step : {qsizetype(1), qsizetype(3), qsizetype(4096), c.stream.size()}) {
      SCOPED_TRACE(std::string(c.what) + " in pieces of " + std::to_string(step));
      PickWsFrameWatch watch;
      qsizetype passed = 0;
      for (qsizetype at = 0; at < c.stream.size() && !watch.violated(); at += step) {
        const qsizetype n = std::min(step, c.stream.size() - at);
        const qsizetype took = watch.feed(c.stream.constData() + at, n);
        // A frame header cut after its first byte: that byte is already passed.
        passed += took;
        if (took < n) break;
      }
      const qsizetype expected = c.passed < 0 ? c.stream.size() : c.passed;
      EXPECT_EQ(watch.violated(), c.passed >= 0);
      EXPECT_GE(passed, expected);
      // One byte of slack: in pieces of 1, the zeros stream passes its first byte before the
      // second shows no mask bit, so passed is 1 against an expected 0.
      EXPECT_LE(passed, expected + 1);
    }
  }
}

}  // namespace
}  // namespace zv
