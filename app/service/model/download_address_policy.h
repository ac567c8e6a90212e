// Which addresses model files may be fetched from: https, or plain http only
// to a loopback host (a local stand-in or mirror); never a local file, a
// resource, any other scheme or http across the network, whatever the
// configuration holds, since a file fetched in the clear could be swapped
// on its way.
#pragma once

#include <QString>
#include <QUrl>

namespace zv {

bool isAllowedModelDownloadAddress(const QUrl& url);
// The inner failure text for a refused address.
QString refusedModelDownloadAddressText(const QString& address);

}  // namespace zv
