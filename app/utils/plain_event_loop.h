#pragma once

#include <QtGlobal>

namespace zv {

// Before the application object: every thread's event loop is then Qt's
// plain one instead of GLib's. The pick server holds thousands of sockets
// on its loop, whose notifiers are switched on and off all the while; GLib
// keeps each in linked lists it walks for every such switch and every turn,
// which took a large share of the server's thread under a flood. Nothing here
// runs GLib sources of its own.
inline void usePlainEventLoop() { qputenv("QT_NO_GLIB", "1"); }

}  // namespace zv
