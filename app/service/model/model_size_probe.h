#pragma once

#include "service/model/download_timeouts.h"

#include <QFuture>
#include <QNetworkAccessManager>
#include <QString>

namespace zv {

// A HEAD request at a model's download address: the content length when the
// status is 200 or 206 (-1 when the header is absent), else -1. Never fails;
// an address outside the download policy, a failure or a time-out (the
// connect time-out bounds the whole request) answer -1.
QFuture<qint64> probeModelFileSize(QNetworkAccessManager& client, const QString& address,
                                   const DownloadTimeouts& timeouts);

}  // namespace zv
