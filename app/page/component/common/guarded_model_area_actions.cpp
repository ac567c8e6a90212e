#include "page/component/common/guarded_model_area_actions.h"

#include <QPointer>

namespace zv {

FeatureModelArea::Actions guardedModelAreaActions(QObject* page, FeatureModelArea::Actions actions) {
  const QPointer<QObject> guard(page);
  FeatureModelArea::Actions guarded;
  guarded.findMissing = std::move(actions.findMissing);
  if (actions.downloaded) {
    guarded.downloaded = [guard, f = std::move(actions.downloaded)] {
      if (guard) f();
    };
  }
  if (actions.add) {
    guarded.add = [guard, f = std::move(actions.add)](const QPoint& at) {
      if (guard) f(at);
    };
  }
  if (actions.download) {
    guarded.download = [guard, f = std::move(actions.download)] {
      if (guard) f();
    };
  }
  if (actions.ready) {
    guarded.ready = [guard, f = std::move(actions.ready)] { return guard && f(); };
  }
  return guarded;
}

}  // namespace zv
