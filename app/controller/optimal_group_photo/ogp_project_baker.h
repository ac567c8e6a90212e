#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

#include "controller/optimal_group_photo/ogp_import_dialog_runner.h"
#include "service/model/async_task.h"
#include "service/optimal_group_photo/ogp_image_bake_service.h"

namespace zv {
class OptimalGroupPhotoService;
}

namespace zv::ogp {

class OgpProjectDetailController;
class OgpProjectExporter;

struct OgpBakeHooks {
  std::shared_ptr<OptimalGroupPhotoService> engine;  // none: a new client
  // Shows the loading overlay and gives its message setter; the returned
  // call hides it again.
  std::function<std::pair<std::function<void(const QString&)>, std::function<void()>>()> acquireLoadingOverlay;
  std::function<void(const OgpNotice&)> showNotice;
};

// "烘焙": flattens every edit of a photo into its baked working base
// `.ogp_preview/baked_<id>.jpg`, whose faces are found again and keep their
// persons; the edits and the photo's undo history go. The new file, its
// rows and the removal of the edits hold together: the database commits
// with the file put in place as its last step, so a failure anywhere leaves
// the photo as it was and only the temporary file, which is deleted.
class OgpProjectBaker : public QObject {
  Q_OBJECT
 public:
  OgpProjectBaker(OgpProjectDetailController* detail, OgpProjectExporter* exporter, OgpBakeHooks hooks,
                  QObject* parent = nullptr);

  bool isBaking() const { return baking_; }
  bool hasBakedImage(qint64 imageId) const;
  // Nothing for a photo without edits or while a bake runs. Reports through
  // the overlay and notices; never fails.
  QFuture<void> bakeImageForImage(qint64 imageId);
  OgpImageBakeService& bakeService() { return *service_; }

 signals:
  void changed();

 private:
  AsyncTask<void> runBake(qint64 imageId);
  AsyncTask<void> bakeSteps(qint64 imageId, std::function<void(const QString&)> setMessage);

  QPointer<OgpProjectDetailController> detail_;
  QPointer<OgpProjectExporter> exporter_;
  OgpBakeHooks hooks_;
  std::unique_ptr<OgpImageBakeService> service_;
  bool baking_ = false;
};

}  // namespace zv::ogp
