// Bridge entry of the watermarked pick thumbnail.

#include "api/operation_registry.hpp"
#include "common/pick_watermark/pick_thumbnail.hpp"

ZV_OPERATION_WORK(image_utils_resize_pick_thumb_with_watermark_json,
                  zv::pick_watermark::resize_pick_thumb_with_watermark_json);
