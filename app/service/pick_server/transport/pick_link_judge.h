#pragma once

#include <QFuture>
#include <QObject>

#include <functional>
#include <utility>

#include "service/pick_server/transport/pick_http_request.h"

namespace zv {

// Whether a request carries a guest's link that holds now (a project's pick
// or delivery token): the layer above knows the tokens, the transport asks.
using PickLinkJudge = std::function<QFuture<bool>(const PickHttpRequest&)>;

// Calls `then` with the verdict: at once when it is known already (no turn
// of the loop for each request of a flood), else when it comes, unless
// `context` is gone by then. A judge that failed said no.
template <class Then>
void pickWhenJudged(QFuture<bool> verdict, QObject* context, Then then) {
  const auto read = [](QFuture<bool>& f) {
    try {
      return !f.isCanceled() && f.resultCount() > 0 && f.result();
    } catch (...) {
      return false;
    }
  };
  if (verdict.isFinished()) return then(read(verdict));
  verdict.then(context, [read, then = std::move(then)](QFuture<bool> f) mutable { then(read(f)); });
}

}  // namespace zv
