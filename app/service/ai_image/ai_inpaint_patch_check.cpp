/*
 * Returns the message of the first check that fails: length, then format, then readable
 * dimensions, then the side limit. The length comes first, so an oversized answer is refused
 * before its content is looked at.
 */
#include "service/ai_image/ai_inpaint_patch_check.h"

#include "service/ai_image/providers/ai_image_bytes.h"

namespace zv {

std::optional<QString> aiInpaintPatchProblem(const QByteArray& bytes) {
  if (bytes.size() > kAiInpaintPatchMaxBytes) return QStringLiteral("AI 服务返回的图片超过 64MB，未保存");
  if (!aiImageIsJpegPngOrWebp(bytes)) {
    return QStringLiteral("AI 服务返回的内容不是图片（仅支持 JPG / PNG / WebP），未保存");
  }
  const std::optional<QSize> size = aiImageDimensionsFromBytes(bytes);
  if (!size) return QStringLiteral("AI 服务返回的图片无法读取尺寸，未保存");
  // Either side alone can refuse the image; exactly 3840 still passes.
  if (size->width() > kAiInpaintPatchMaxSide || size->height() > kAiInpaintPatchMaxSide) {
    return QStringLiteral("AI 服务返回的图片过大（%1×%2，每边不能超过 %3），未保存")
        .arg(size->width())
        .arg(size->height())
        .arg(kAiInpaintPatchMaxSide);
  }
  return std::nullopt;
}

}  // namespace zv
