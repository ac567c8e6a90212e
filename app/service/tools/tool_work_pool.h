// The threads that read, decode and write for the small tools' dialogs.
// Qt's own drawing splits large fills and image conversions over the shared
// pool and waits for them, so a 24-megapixel decode queued there held the
// dialogs' frames up for as long as it ran.
#pragma once

class QThreadPool;

namespace zv {

// Made on first use, owned by the application; its threads run a few steps
// behind the interface thread in the scheduler's share.
QThreadPool* toolWorkPool();

}  // namespace zv
