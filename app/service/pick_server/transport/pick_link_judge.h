#pragma once

#include <QFuture>
#include <QObject>

#include <functional>
#include <optional>
#include <utility>

#include "service/pick_server/transport/pick_http_request.h"

namespace zv {

// Whether a request carries a guest's link that holds now (a project's pick
// or delivery token): the layer above knows the tokens, the transport asks.
using PickLinkJudge = std::function<QFuture<bool>(const PickHttpRequest&)>;

// The verdict when it is known already; a judge that failed said no.
inline std::optional<bool> pickJudgedNow(QFuture<bool>& verdict) {
  if (!verdict.isFinished()) return std::nullopt;
  try {
    return !verdict.isCanceled() && verdict.resultCount() > 0 && verdict.result();
  } catch (...) {
    return false;
  }
}

// Calls `then` with the verdict: at once when it is known already (no turn
// of the loop for each request of a flood), else when it comes, unless
// `context` is gone by then.
template <class Then>
void pickWhenJudged(QFuture<bool> verdict, QObject* context, Then then) {
  if (const std::optional<bool> now = pickJudgedNow(verdict)) return then(*now);
  verdict.then(context, [then = std::move(then)](QFuture<bool> f) mutable { then(pickJudgedNow(f).value_or(false)); });
}

}  // namespace zv
