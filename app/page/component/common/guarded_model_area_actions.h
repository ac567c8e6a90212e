// The actions of a page's model area that reach into the page: the area may
// call them after the page has gone (a download that ends later).
#pragma once

#include <QObject>

#include "page/component/model_download/feature_model_area.h"

namespace zv {

// [actions] with downloaded, add and download skipped, and ready false,
// once [page] is gone; findMissing is kept as given and must not reach into
// the page.
FeatureModelArea::Actions guardedModelAreaActions(QObject* page, FeatureModelArea::Actions actions);

}  // namespace zv
