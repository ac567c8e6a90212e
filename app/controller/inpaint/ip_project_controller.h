#pragma once

#include "controller/project_list/photo_list_traits.h"
#include "controller/project_list/project_list_controller.h"
#include "data/inpaint/ip_image_repository.h"
#include "data/inpaint/ip_project_repository.h"
#include "data/inpaint/ip_records.h"

namespace zv {

// The inpaint project list with up to nine cover photos per project, kept
// current through the inpaint page's events; instantiated in
// ip_project_controller.cpp.
using IpProjectController = ProjectListController<
    PhotoListTraits<IpProject, IpImage, IpProjectRepository, IpImageRepository, kInpaintPhotoList>>;

}  // namespace zv
