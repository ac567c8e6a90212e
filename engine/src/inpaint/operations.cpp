// The bridge entries of inpainting.
#include "api/operation_registry.hpp"
#include "inpaint/service.hpp"

ZV_OPERATION_WORK(inpaint_image, zv::inpaint::inpaint_image);
ZV_OPERATION_WORK(inpaint_preview, zv::inpaint::inpaint_preview);
// The operation name carries the inpaint_ prefix, while the function that it runs does not.
ZV_OPERATION_WORK(inpaint_save_preview_rgba, zv::inpaint::save_preview_rgba);
