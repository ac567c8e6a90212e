#pragma once

#include <QNetworkRequest>
#include <QUrl>

namespace zv {

// A request for a model file: bytes exactly as stored (no transparent
// decompression, so lengths compare with the recorded size), redirects
// followed only when they do not fall from https to http.
inline QNetworkRequest modelRequest(const QUrl& url) {
  QNetworkRequest request(url);
  request.setRawHeader("Accept-Encoding", "identity");
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  return request;
}

}  // namespace zv
