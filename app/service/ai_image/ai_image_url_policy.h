// Which addresses an API key and a photo may be sent to.
#pragma once

#include <QString>

namespace zv {

// True for an https:// URL with a host, and for http:// to this machine
// (localhost, 127.0.0.0/8, ::1), where nothing crosses a network.
bool aiImageUrlIsSecure(const QString& url);
// True for an https:// URL whose host is one of the built-in official hosts.
bool aiImageUrlIsOfficialHost(const QString& url);

}  // namespace zv
