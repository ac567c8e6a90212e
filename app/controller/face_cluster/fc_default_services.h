#pragma once

#include "controller/face_cluster/fc_detail_services.h"

namespace zv::fc {

// The project-detail controller's services of the running application: the
// process-wide database, model manager, usage tracking, AI-engine error
// events, model paths, avatar batch and shipped word lists, over `engine`.
FcDetailServices defaultFcDetailServices(FcFaceEngine* engine);

}  // namespace zv::fc
