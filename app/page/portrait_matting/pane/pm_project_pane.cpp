/*
 * Sets up the shared photo-list project pane for portrait matting, giving it the texts, the name
 * prefix, the function that opens a project and the one that reads a drop.
 */
#include "page/portrait_matting/pane/pm_project_pane.h"

#include "page/portrait_retouch/pane/photo_list_project_pane_impl.h"

namespace zv {

namespace {

std::optional<NamedImagePathsDropParse> pmReadDrop(const QList<DroppedItem>& items) {
  static const QStringList extensions{QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png")};
  return parseNamedImagePathsDrop(items, extensions);
}

}  // namespace

// Instantiates the base class here, where the implementation header is included, so users of the
// pane need only its own header.
template class PhotoListProjectPane<PmProjectController, PmScreenServices>;

PmProjectPane::PmProjectPane(PmScreenServices services, QWidget* parent)
    : PhotoListProjectPane({.prefix = QStringLiteral("pm"),
                            .title = QStringLiteral("人像抠图"),
                            .subtitle = QStringLiteral("AI智能抠图，一键替换证件照背景"),
                            .openPage = &openPmProjectDetailPage,
                            .readDrop = &pmReadDrop},
                           std::move(services), parent) {}

}  // namespace zv

#include "moc_pm_project_pane.cpp"
