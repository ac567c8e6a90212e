#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <optional>

#include "service/pick_server/transport/pick_transport_limits.h"

namespace zv {

// One request's head as the HTTP port read it; no route takes a body.
struct PickHttpRequest {
  QByteArray method;
  QUrl url;  // path and query of the request target
  QList<QPair<QByteArray, QByteArray>> headers;  // names lower-cased
  bool keepAlive = true;

  std::optional<QByteArray> header(const QByteArray& lowerName) const;
};

// What reading a head from the start of `buffer` gave: a request and the
// bytes it took, a refusal (its status and short body; the connection
// closes after it), or nothing yet.
struct PickHttpHeadRead {
  enum Kind { kIncomplete, kRequest, kRefused };
  Kind kind = kIncomplete;
  PickHttpRequest request;
  qsizetype consumed = 0;
  int status = 0;
  QByteArray reason;  // the short body of a refusal
};

// Whether a header's comma-separated list holds `token`, in any case.
bool pickHttpListHasToken(const QByteArray& list, const char* token);

// Reads a request head with the limits of `limits`; a line past its limit
// is refused as soon as it is seen, without waiting for its end. A GET
// carrying a body (a length above zero, or any transfer coding) is refused
// with 413; other methods are read here and refused by the server.
PickHttpHeadRead readPickHttpHead(const QByteArray& buffer, const PickTransportLimits& limits);

}  // namespace zv
