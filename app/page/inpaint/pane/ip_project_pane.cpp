#include "page/inpaint/pane/ip_project_pane.h"

#include "page/portrait_retouch/pane/photo_list_project_pane_impl.h"

namespace zv {

ProjectPaneLook IpPaneTool::look() {
  return {QStringLiteral("ip"), QStringLiteral("穿帮修复"),
          QStringLiteral("涂抹消除穿帮区域，<span style=\"color:#00E64B; font-weight:600;\">仅适合纯色背景</span>修复"),
          QSize(kProjectCardSize, kProjectCardSize)};
}

void IpPaneTool::openPage(QWidget* context, const IpProject& project, const IpScreenServices& services,
                          const QStringList& importPaths) {
  openIpProjectDetailPage(context, project, services, importPaths);
}

std::optional<NamedImagePathsDropParse> IpPaneTool::readDrop(const QList<DroppedItem>& items) {
  return parseInpaintListDrop(items);
}

template class PhotoListProjectPane<IpPaneTool>;

IpProjectPane::IpProjectPane(IpScreenServices services, QWidget* parent)
    : PhotoListProjectPane(std::move(services), parent) {}

}  // namespace zv

#include "moc_ip_project_pane.cpp"
