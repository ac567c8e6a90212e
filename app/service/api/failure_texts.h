// The Chinese texts of failed requests.
#pragma once

#include <QNetworkReply>
#include <QString>

#include <optional>

namespace zv {

// A status other than 200 that is no connection failure.
QString httpFailureMessage(int status);
// No answer (status absent), or 408, 504 or 599; `statusText` is the error
// text of the failed attempt.
QString connectionFailureMessage(std::optional<int> status, const QString& statusText);
bool isConnectionFailureStatus(std::optional<int> status);

// The status text of a request that got no answer: a lower-case phrase the
// failure table recognises for the cause, then Qt's own text.
QString networkErrorStatusText(QNetworkReply::NetworkError error, const QString& errorString, bool timedOut);

}  // namespace zv
