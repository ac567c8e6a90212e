/*
 * Fits the shared photo-list project pane to inpainting: the constructor only supplies texts, the
 * page opener and the drop parser, and the behaviour comes from the base template.
 */
#include "page/inpaint/pane/ip_project_pane.h"

#include "page/portrait_retouch/pane/photo_list_project_pane_impl.h"

namespace zv {

// Explicit instantiation: the template's members are compiled here for this pair of types.
template class PhotoListProjectPane<IpProjectController, IpScreenServices>;

IpProjectPane::IpProjectPane(IpScreenServices services, QWidget* parent)
    : PhotoListProjectPane(
          {.prefix = QStringLiteral("ip"),
           .title = QStringLiteral("穿帮修复"),
           .subtitle = QStringLiteral(
               "涂抹消除穿帮区域，<span style=\"color:#00E64B; font-weight:600;\">仅适合纯色背景</span>修复"),
           .helpDoc = QStringLiteral("0004"),
           .openPage = &openIpProjectDetailPage,
           .readDrop = &parseInpaintListDrop},
          std::move(services), parent) {}

}  // namespace zv

#include "moc_ip_project_pane.cpp"
