#pragma once

// The process-wide catalogue of jigsaw templates: the 48 built-in grids for
// 2 to 9 photos and the SVG templates the backend publishes, by photo count.
// Used on the event loop only.

#include <QList>
#include <QMap>

#include "data/jigsaw/jigsaw_template.h"

namespace zv::jigsaw {

class TemplatePresets {
 public:
  // The grids, 2 to 9 photos in turn, each count's list in catalogue order.
  static const QList<JigsawTemplate>& allTemplates();
  // Counts of the grids and of the registered SVG templates, ascending.
  static QList<int> getAvailablePhotoCounts();
  // A new list: the grids of that count, then its SVG templates.
  static QList<JigsawTemplate> getTemplatesByCount(int count);
  // Replaces every registered SVG template.
  static void setSvgTemplates(const QMap<int, QList<JigsawTemplate>>& templates);
};

}  // namespace zv::jigsaw
