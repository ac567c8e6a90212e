// One round of wrk on the same path twice: from a pick server over one
// photo, then from nginx beside it, the anchor the requests-per-second
// goals are set against.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>

#include "pick_bench_loopback.hpp"

namespace zv::pick_bench {

struct WrkRates {
  double ours = NAN;
  double nginx = NAN;
};

// wrk -c20 for [seconds] on [path] (from the root, "/other") of both servers.
// [locations] takes the pick server's folder and returns nginx's server block
// contents, writing whatever files nginx is to serve below that folder.
// Records ours_rps, nginx_rps and ratio on [state]; on a failure skips
// [state] naming it, and what was not measured stays NaN. With [onlyOk] a
// run with any answer but 2xx fails: a refusal answered fast (busy, not
// found) is no figure of serving a file.
template <typename Locations>
WrkRates wrkAgainstNginx(benchmark::State& state, const QString& path, Locations&& locations, int seconds,
                         bool onlyOk = false) {
  WrkRates rates;
  for (auto _ : state) {
    LoopbackPickServer pick(1);
    if (!pick.failure.isEmpty()) {
      state.SkipWithError(pick.failure.toStdString().c_str());
      return rates;
    }
    rates.ours = wrkRequestsPerSecond(QStringLiteral("http://[::1]:%1%2").arg(pick.server->httpPort()).arg(path), seconds,
                                      20, onlyOk);
    QProcess nginx;
    const quint16 port = startLoopbackNginx(nginx, pick.dir.filePath(QStringLiteral("nginx")), locations(pick.dir.path()));
    if (port == 0) {
      state.SkipWithError("nginx did not start");
      return rates;
    }
    rates.nginx = wrkRequestsPerSecond(QStringLiteral("http://[::1]:%1%2").arg(port).arg(path), seconds, 20, onlyOk);
    nginx.terminate();
    waitEnd(nginx, 10000);
    if (std::isnan(rates.ours) || std::isnan(rates.nginx)) {
      state.SkipWithError("a wrk run failed");
      return rates;
    }
    state.SetIterationTime(double(seconds));
  }
  state.counters["ours_rps"] = rates.ours;
  state.counters["nginx_rps"] = rates.nginx;
  state.counters["ratio"] = rates.ours / rates.nginx;
  return rates;
}

}  // namespace zv::pick_bench
