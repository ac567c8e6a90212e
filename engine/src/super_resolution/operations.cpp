// The bridge entries of super-resolution.
#include "api/operation_registry.hpp"
#include "super_resolution/service.hpp"

// Ties three bridge operations to the super-resolution service functions of the same names; the
// enlarging itself is done there.
ZV_OPERATION_WORK(super_resolve_image, zv::super_resolution::super_resolve_image);
ZV_OPERATION_WORK(super_resolve_image_with_progress, zv::super_resolution::super_resolve_image_with_progress);
ZV_OPERATION_WORK(take_super_resolve_image_result, zv::super_resolution::take_super_resolve_image_result);
