// What the controller of an open photo-tool project keeps before its own
// state: the project, its services, the device pixel ratio previews are
// made for, the project's and photos' repositories on the services'
// database (the process-wide one without), and its photos with the one
// shown.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "controller/common/later_loop_turn.h"
#include "controller/common/page_notice.h"
#include "controller/common/photo_tool_import.h"
#include "controller/tools/tool_run_events.h"
#include "data/database.h"
#include "service/errors/error_format.h"
#include "service/model/async_task.h"
#include "utils/event_bus.h"

namespace zv {

// [Services] derive from PhotoToolPageHooks and name a database.
template <class Project, class Image, class Services, class ProjectRepo, class ImageRepo>
class PhotoToolProjectState {
 public:
  const Project& project() const { return project_; }
  double devicePixelRatio() const { return ratio_; }
  const QList<Image>& images() const { return images_; }
  // The photo shown, null while there is none.
  const Image* current() const {
    if (current_index_ < 0 || current_index_ >= images_.size()) return nullptr;
    return &images_[current_index_];
  }
  // The shown photo's id, none while there is none.
  std::optional<qint64> currentId() const {
    if (const Image* c = current()) return c->id;
    return std::nullopt;
  }

 protected:
  // A ratio of 0 or below counts as 1.
  PhotoToolProjectState(Project project, Services services, double devicePixelRatio)
      : project_(std::move(project)),
        services_(std::move(services)),
        ratio_(devicePixelRatio > 0 ? devicePixelRatio : 1.0) {
    AppDatabase& db = services_.database ? *services_.database : AppDatabase::instance();
    projects_repo_ = std::make_unique<ProjectRepo>(db);
    images_repo_ = std::make_unique<ImageRepo>(db);
  }

  // An info bar over the page, while it listens; [stays] keeps it until closed.
  void notify(PageNoticeLevel level, const QString& title, const QString& content = {}, bool stays = false) const {
    if (services_.notify) services_.notify({level, title, content, stays});
  }
  // The warning of a run over photos that [failed] in part: [summary], then
  // each failed photo with why; it stays until closed.
  void notifyFailures(const QString& title, const QString& summary, const QList<ToolFileFailure>& failed) const {
    if (!services_.notify) return;
    PageNotice n{PageNoticeLevel::warning, title, summary + QStringLiteral("\n失败的照片：") + toolFailuresText(failed), true};
    if (failed.size() > kToolNamedFailures) n.details = toolFailureLines(failed);
    services_.notify(n);
  }

  Image* imageById(qint64 id) {
    for (Image& image : images_) {
      if (image.id == id) return &image;
    }
    return nullptr;
  }

  // An import about to run: the photos of its paths the project does not
  // hold yet, and whether it held none before.
  struct FreshImport {
    QStringList fresh;
    bool intoEmpty = false;
  };
  // None, with the warning shown, before the models are there or when no
  // photo of [paths] is new.
  std::optional<FreshImport> freshImports(const QStringList& paths, bool modelsReady) const {
    QStringList present;
    for (const Image& m : images_) present << m.path;
    std::optional<QStringList> fresh = photoToolFreshImports(modelsReady, present, paths, services_);
    if (!fresh) return std::nullopt;
    return FreshImport{std::move(*fresh), images_.isEmpty()};
  }

  // Reads the project's photos with loading_photos_ set meanwhile:
  // [toList](owner, rows) makes the page's list of the rows, the photo the
  // project showed last (else the first) becomes current, and
  // [shown](owner) follows when there are photos; both are coroutines. A
  // failure shows "加载失败". [owner] as for deleteStoredPhoto.
  template <class Owner, class ToList, class Shown>
  static AsyncTask<void> loadPhotoList(Owner* owner, ToList toList, Shown shown) {
    owner->loading_photos_ = true;
    emit owner->changed();
    try {
      auto read = owner->images_repo_->getProjectImages(owner->project_.id);
      auto rows = co_await read;
      AsyncTask<QList<Image>> listing = toList(owner, std::move(rows));
      QList<Image> loaded = co_await listing;
      const qint64 shownLast = owner->project_.currentSelectedImageId;
      int index = 0;
      for (int i = 0; i < loaded.size(); ++i) {
        if (shownLast > 0 && loaded[i].id == shownLast) index = i;
      }
      owner->images_ = std::move(loaded);
      owner->current_index_ = index;
      owner->loading_photos_ = false;
      emit owner->changed();
      if (!owner->images_.isEmpty()) {
        AsyncTask<void> after = shown(owner);
        co_await after;
      }
    } catch (const std::exception& e) {
      owner->loading_photos_ = false;
      owner->notify(PageNoticeLevel::error, QStringLiteral("加载失败"), formatUserError(e));
      emit owner->changed();
    }
  }

  // The photo's row and its files gone, [deletedEvent] sent and the
  // project's photos counted again. [owner] is the controller, whose
  // deletion ends the step at its next wait; the caller checks that it is
  // still there afterwards.
  template <class Owner, class DeleteFiles>
  static AsyncTask<void> deleteStoredPhoto(Owner* owner, qint64 imageId, DeleteFiles deleteFiles,
                                           const char* deletedEvent) {
    QFuture<int> row = owner->images_repo_->deleteImage(imageId);
    co_await row;
    QFuture<void> files = deleteFiles(owner->project_.path, imageId);
    co_await files;
    bus().emitEvent(QString::fromLatin1(deletedEvent), owner->project_.id);
    QFuture<void> stats = owner->projects_repo_->updateProjectStats(owner->project_.id);
    co_await stats;
  }

  // Adds [fresh] to the project one by one, with their [sizes]: the record
  // [made] gives for each new row (its id and path) joins the list at once
  // and [overlay] counts it, the interface breathes every [yieldEvery]
  // photos, and the project's photos are counted again at the end. [owner]
  // as above.
  template <class Owner, class Sizes, class Made>
  static AsyncTask<void> addPhotoRows(Owner* owner, QStringList fresh, Sizes sizes,
                                      const PhotoToolImportOverlay* overlay, int yieldEvery, Made made) {
    for (int i = 0; i < fresh.size(); ++i) {
      QFuture<qint64> add = owner->images_repo_->addImage(owner->project_.id, fresh[i], sizes[i]);
      const qint64 id = co_await add;
      overlay->progress(i + 1);
      owner->images_ << made(id, fresh[i]);
      emit owner->changed();
      if ((i + 1) % yieldEvery == 0) {
        QFuture<void> turn = laterLoopTurn();
        co_await turn;
      }
    }
    QFuture<void> stats = owner->projects_repo_->updateProjectStats(owner->project_.id);
    co_await stats;
  }

  Project project_;
  Services services_;
  double ratio_;
  std::unique_ptr<ProjectRepo> projects_repo_;
  std::unique_ptr<ImageRepo> images_repo_;
  QList<Image> images_;
  int current_index_ = 0;
  bool loading_photos_ = true;
};

}  // namespace zv
