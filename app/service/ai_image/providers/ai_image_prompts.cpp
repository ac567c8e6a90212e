/*
 * Wraps the user's trimmed instruction in fixed text that tells the model which image plays which
 * part. Both builders switch wording when there are no references, and their numbering has to
 * match the order in which the provider attaches the images.
 */
#include "service/ai_image/providers/ai_image_prompts.h"

#include <QStringList>

namespace zv {

QString buildAiInpaintPrompt(const QString& instruction, int n) {
  const QString text = instruction.trimmed();
  if (n < 1) {
    return QStringLiteral(
               "The first image is a cropped region from a photo. The second image is a mask where white pixels "
               "indicate the area to edit and black pixels must stay unchanged. Only modify the white masked area: ") +
           text +
           QStringLiteral(". Keep all black areas exactly unchanged. Match lighting, perspective and colors of the "
                          "surrounding context.");
  }
  // Crop and mask take numbers 1 and 2, so two references read "Images 3 through 4". The count is
  // filled in before the user's text is joined on, so a "%1" typed by the user stays as it is.
  const QString references = n == 1 ? QStringLiteral("Image 3 is a reference photo")
                                    : QStringLiteral("Images 3 through %1 are reference photos").arg(n + 2);
  return QStringLiteral("Image 1 is a cropped region from a group photo. Image 2 is a mask: white pixels = area to "
                        "edit, black = keep unchanged. ") +
         references +
         QStringLiteral(" for the edit. Apply the user instruction using the reference(s) only within the white masked "
                        "area of image 1. Match body scale, pose, lighting, perspective and skin tone to the group "
                        "photo. Do not alter black (unmasked) areas. User instruction: ") +
         text;
}

QString buildGptImageEditsPrompt(const QString& instruction, int n) {
  const QString text = instruction.trimmed();
  const QString keep = QStringLiteral(
      "除用户明确要求改变的部分外，其余区域、构图、光线、透视与色调保持与原图一致，让修改自然衔接、无明显接缝。");
  if (n < 1) {
    return QStringLiteral("请按“用户要求”修改画面。") + keep +
           QStringLiteral("若用户没有要求更换人物，请保持画面中人物仍是同一个人、不要无故换脸。\n用户要求：") + text;
  }
  QStringList labels;
  // With no mask in the list, references start at 2: two of them give 图2、图3.
  for (int i = 2; i <= n + 1; ++i) labels << QStringLiteral("图%1").arg(i);
  return QStringLiteral("图1是待编辑的画面，") + labels.join(QStringLiteral("、")) +
         QStringLiteral(" 是参考图（其用途以“用户要求”为准）。请按“用户要求”修改图1。") + keep +
         QStringLiteral("\n用户要求：") + text;
}

}  // namespace zv
