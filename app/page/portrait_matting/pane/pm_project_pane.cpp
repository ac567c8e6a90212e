#include "page/portrait_matting/pane/pm_project_pane.h"

#include "page/portrait_retouch/pane/photo_list_project_pane_impl.h"

namespace zv {

ProjectPaneLook PmPaneTool::look() {
  return {QStringLiteral("pm"), QStringLiteral("人像抠图"), QStringLiteral("AI智能抠图，一键替换证件照背景"),
          QSize(kProjectCardSize, kProjectCardSize)};
}

void PmPaneTool::openPage(QWidget* context, const PmProject& project, const PmScreenServices& services,
                          const QStringList& importPaths) {
  openPmProjectDetailPage(context, project, services, importPaths);
}

std::optional<NamedImagePathsDropParse> PmPaneTool::readDrop(const QList<DroppedItem>& items) {
  static const QStringList extensions{QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png")};
  return parseNamedImagePathsDrop(items, extensions);
}

template class PhotoListProjectPane<PmPaneTool>;

PmProjectPane::PmProjectPane(PmScreenServices services, QWidget* parent)
    : PhotoListProjectPane(std::move(services), parent) {}

}  // namespace zv

#include "moc_pm_project_pane.cpp"
