// The instructions sent with a region edit, around the user's own text.
#pragma once

#include <QString>

namespace zv {

// Chat style: image 1 the crop, image 2 the mask, then the references.
QString buildAiInpaintPrompt(const QString& instruction, int referenceCount);
// Images-edits style: no mask; image 1 the crop, then the references.
QString buildGptImageEditsPrompt(const QString& instruction, int referenceCount);

}  // namespace zv
