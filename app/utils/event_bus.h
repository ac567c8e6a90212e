#pragma once

#include <QHash>
#include <QString>

#include <any>
#include <functional>
#include <vector>

namespace zv {

// The process-wide bus of named events. emitEvent() calls the listeners of a
// name synchronously on the sender's stack, the most recently registered
// first; an exception of a listener stops the emission and reaches the
// sender. Used only on the application's event loop.
class EventBus {
 public:
  using Listener = std::function<void(const std::any& payload)>;
  // Identifies one registration; owners keep it from on() to off().
  using Handle = quint64;

  static EventBus& instance();

  // Registers `listener` under `name`; each call is its own registration.
  Handle on(const QString& name, Listener listener);
  // Removes that registration; unknown names or handles change nothing.
  void off(const QString& name, Handle handle);
  // (emit is a Qt macro.) An empty payload stands for none. Listeners registered during the
  // emission are not called by it; listeners removed during it are not
  // called any more.
  void emitEvent(const QString& name, const std::any& payload = {});

  int listenerCount(const QString& name) const;

 private:
  struct Entry {
    Handle handle;
    Listener listener;
  };
  QHash<QString, std::vector<Entry>> listeners_;
  Handle next_handle_ = 1;
};

// The bus of the process.
inline EventBus& bus() { return EventBus::instance(); }

// Event names in use.
namespace events {
inline constexpr const char* kFcClusterProgress = "fc_cluster_progress";
inline constexpr const char* kFcClusterRenamed = "fc_cluster_renamed";
inline constexpr const char* kFcClustersUpdated = "fc_clusters_updated";
inline constexpr const char* kFcExportProgress = "fc_export_progress";
inline constexpr const char* kFcImagesDeleted = "fc_images_deleted";
inline constexpr const char* kFcImagesImported = "fc_images_imported";
inline constexpr const char* kFcOcrAutoNameProgress = "fc_ocr_auto_name_progress";
inline constexpr const char* kFcProjectCoverUpdated = "fc_project_cover_updated";
inline constexpr const char* kFcProjectUpdated = "fc_project_updated";
inline constexpr const char* kFcSceneClusterRenamed = "fc_scene_cluster_renamed";
inline constexpr const char* kFcTargetPersonImportProgress = "fc_target_person_import_progress";
inline constexpr const char* kFcTargetPersonsUpdated = "fc_target_persons_updated";
inline constexpr const char* kGprProgress = "gpr_progress";
inline constexpr const char* kGprProjectUpdated = "gpr_project_updated";
inline constexpr const char* kIpImagesDeleted = "ip_images_deleted";
inline constexpr const char* kIpImagesImported = "ip_images_imported";
inline constexpr const char* kIpProjectUpdated = "ip_project_updated";
inline constexpr const char* kOgpImagesDeleted = "ogp_images_deleted";
inline constexpr const char* kOgpImagesImported = "ogp_images_imported";
inline constexpr const char* kOgpProjectCoverUpdated = "ogp_project_cover_updated";
inline constexpr const char* kOgpProjectUpdated = "ogp_project_updated";
inline constexpr const char* kPmImagesDeleted = "pm_images_deleted";
inline constexpr const char* kPmImagesImported = "pm_images_imported";
inline constexpr const char* kPmProjectUpdated = "pm_project_updated";
inline constexpr const char* kPpImagesDeleted = "pp_images_deleted";
inline constexpr const char* kPpImagesImported = "pp_images_imported";
inline constexpr const char* kPpPickRemoteSync = "pp_pick_remote_sync";
inline constexpr const char* kPpProjectUpdated = "pp_project_updated";
inline constexpr const char* kPrApplyPreset = "pr_apply_preset";
inline constexpr const char* kPrCropModeChanged = "pr_crop_mode_changed";
inline constexpr const char* kPrCropRectUpdate = "pr_crop_rect_update";
inline constexpr const char* kPrExportMemoryPrepare = "pr_export_memory_prepare";
inline constexpr const char* kPrExportProgress = "pr_export_progress";
inline constexpr const char* kPrHistogramUpdate = "pr_histogram_update";
inline constexpr const char* kPrImagesDeleted = "pr_images_deleted";
inline constexpr const char* kPrImagesImported = "pr_images_imported";
inline constexpr const char* kPrOriginalHistogramUpdate = "pr_original_histogram_update";
inline constexpr const char* kPrParamsChangedByUser = "pr_params_changed_by_user";
inline constexpr const char* kPrPhotoRemoved = "pr_photo_removed";
inline constexpr const char* kPrPhotosAppendRequest = "pr_photos_append_request";
inline constexpr const char* kPrPresetSaved = "pr_preset_saved";
inline constexpr const char* kPrPreviewSizeChanged = "pr_preview_size_changed";
inline constexpr const char* kPrPreviewUpdate = "pr_preview_update";
inline constexpr const char* kPrProjectUpdated = "pr_project_updated";
inline constexpr const char* kPrResetAllEffects = "pr_reset_all_effects";
inline constexpr const char* kPrShowOriginal = "pr_show_original";
inline constexpr const char* kPrThumbnailUpdated = "pr_thumbnail_updated";
inline constexpr const char* kSpProjectUpdated = "sp_project_updated";
}  // namespace events

}  // namespace zv
