// Which addresses model files may be fetched from: https, or http (when the
// configured download host says so); never a local file, a resource or any
// other scheme, whatever the configuration holds.
#pragma once

#include <QString>
#include <QUrl>

namespace zv {

bool isAllowedModelDownloadAddress(const QUrl& url);
// The inner failure text for a refused address.
QString refusedModelDownloadAddressText(const QString& address);

}  // namespace zv
