/*
 * Turns a validity code and a start time into an expiry moment, and tells whether one has passed.
 */
#include "service/pick_server/pick_remote_token_validity.h"

#include "data/pick_photo/pp_project.h"

namespace zv {

std::optional<qint64> PickRemoteTokenValidity::expiresAtMs(int code, const QDateTime& start) {
  const qint64 t = start.toMSecsSinceEpoch();
  constexpr qint64 kDay = 86400LL * 1000;
  switch (ppNormalizedValidity(code)) {
    case 0: return t + kDay;
    case 2: return t + 7 * kDay;
    case 3: return t + 30 * kDay;
    case 4: return std::nullopt;
    // Already expired at the start itself, since isExpired compares strictly: an expiry of 1000
    // holds at 1000 and is over at 1001.
    case 5: return t - 1;
    default: return t + 3 * kDay;
  }
}

bool PickRemoteTokenValidity::isExpired(std::optional<qint64> expiresAtMs, qint64 nowMs) {
  return expiresAtMs && *expiresAtMs < nowMs;
}

bool PickRemoteTokenValidity::isExpired(std::optional<qint64> expiresAtMs) {
  return isExpired(expiresAtMs, QDateTime::currentMSecsSinceEpoch());
}

}  // namespace zv
