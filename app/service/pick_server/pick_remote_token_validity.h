#pragma once

#include <QDateTime>

#include <optional>

namespace zv {

// Periods of the guest links' validity codes (0 one day, 1 three days,
// 2 seven days, 3 thirty days, 4 never, 5 revoked; others count as 1).
class PickRemoteTokenValidity {
 public:
  static constexpr int kRevoked = 5;

  // Milliseconds since the epoch; none for "never". A revoked code gives
  // one millisecond before `start`.
  static std::optional<qint64> expiresAtMs(int code, const QDateTime& start);
  // Strictly earlier than now; no expiry never expires.
  static bool isExpired(std::optional<qint64> expiresAtMs);
  static bool isExpired(std::optional<qint64> expiresAtMs, qint64 nowMs);
};

}  // namespace zv
