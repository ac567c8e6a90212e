#include "service/jigsaw/jigsaw_work_pool.h"

#include "service/tools/tool_work_pool.h"

namespace zv::jigsaw {

// The tools' own pool: one tool dialog is open at a time.
QThreadPool* jigsawWorkPool() { return toolWorkPool(); }

}  // namespace zv::jigsaw
