// Bridge entry of the watermark tool's export.

#include "api/operation_registry.hpp"
#include "common/pick_watermark/watermark_tool_export.hpp"

ZV_OPERATION_WORK(image_utils_export_watermark_tool_image, zv::pick_watermark::export_watermark_tool_image);
