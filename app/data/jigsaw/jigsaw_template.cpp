/*
 * Maps each template type to a fixed dotted text, and a value outside the enumerators to a null
 * QString.
 */
#include "data/jigsaw/jigsaw_template.h"

namespace zv::jigsaw {

QString templateTypeText(TemplateType type) {
  switch (type) {
    case TemplateType::Grid:
      return QStringLiteral("TemplateType.grid");
    case TemplateType::Svg:
      return QStringLiteral("TemplateType.svg");
    case TemplateType::Psd:
      return QStringLiteral("TemplateType.psd");
  }
  return {};
}

}  // namespace zv::jigsaw
