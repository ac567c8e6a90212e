// The threads that decode, draw, encode and write for the jigsaw dialog.
// Qt's own drawing splits large fills over the shared pool and waits for
// them: 24-megapixel decodes queued there held the dialog's paints up for
// a tenth of a second and more.
#pragma once

class QThreadPool;

namespace zv::jigsaw {

QThreadPool* jigsawWorkPool();

}  // namespace zv::jigsaw
