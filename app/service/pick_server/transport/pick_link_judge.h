#pragma once

#include <QFuture>

#include <functional>

#include "service/pick_server/transport/pick_http_request.h"

namespace zv {

// Whether a request carries a guest's link that holds now (a project's pick
// or delivery token): the layer above knows the tokens, the transport asks.
using PickLinkJudge = std::function<QFuture<bool>(const PickHttpRequest&)>;

}  // namespace zv
