#pragma once

#include "controller/project_list/photo_list_traits.h"
#include "controller/project_list/project_list_controller.h"
#include "data/portrait_matting/pm_image_repository.h"
#include "data/portrait_matting/pm_project_repository.h"
#include "data/portrait_matting/pm_records.h"

namespace zv {

// The matting project list with up to nine cover photos per project, kept
// current through the matting page's events; instantiated in
// pm_project_controller.cpp.
using PmProjectController = ProjectListController<
    PhotoListTraits<PmProject, PmImage, PmProjectRepository, PmImageRepository, kMattingPhotoList>>;

}  // namespace zv
