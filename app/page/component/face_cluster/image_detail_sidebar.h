// The right-hand panel of the clustered view: nothing selected, several
// photos selected, or the details of the one selected photo with its faces
// grouped by whom they belong to, each under its person's editable name. A
// click on another person's face, once confirmed, switches the view to that
// person with the same photo selected.
#pragma once

#include "page/component/face_cluster/editable_name_widget.h"
#include "data/face_cluster/fc_records.h"
#include "utils/event_bus.h"

#include <QFuture>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace zv {
class AppDatabase;
}

namespace zv::fc {

class FcClusteredController;

// "512 B", "1.5 KB", "2.0 MB": one decimal from 1024 bytes on.
QString formatFileSize(qint64 bytes);

struct ImageDetailSidebarInputs {
  std::optional<ClusterModel> currentCluster;
  std::optional<ImageModel> selectedImage;  // present only when exactly one photo is selected
  int selectedCount = 0;
  bool unclassified = false;
};

class ImageDetailSidebar : public QWidget {
  Q_OBJECT
 public:
  // [targetPersonCount] tells which "no face" text fits (none: 0).
  ImageDetailSidebar(FcClusteredController* controller, AppDatabase* database,
                     std::function<int()> targetPersonCount = {}, QWidget* parent = nullptr);
  ~ImageDetailSidebar() override;

  // New inputs: reloads the faces when the photo, the current person or the
  // unclassified mode changed; empties itself when the photo went away.
  void setInputs(const ImageDetailSidebarInputs& inputs);

  const QList<FaceModel>& faces() const { return faces_; }
  bool loading() const { return loading_; }
  const std::optional<QString>& errorText() const { return error_; }
  const QHash<qint64, std::optional<QString>>& names() const { return names_; }
  // Which face a click goes to; the faces of the current person (or, in
  // the unclassified view, the unassigned ones) are the own faces.
  bool isSelfFace(const FaceModel& face) const;
  bool isFaceClickable(const FaceModel& face) const;
  // Runs the switch to the face's person as a confirmed click does.
  QFuture<void> switchToFaceCluster(const FaceModel& face);

 private:
  void loadImageFaces();
  void onClusterRenamed(const std::any& payload);
  void rebuildBody();
  QWidget* buildDetails();
  QWidget* buildFacesContent();
  QWidget* buildFaceGrid(const QList<FaceModel>& faces);
  QWidget* buildClusterNameText(std::optional<qint64> personId, int width);
  QWidget* buildLabelledAvatar(const FaceModel& face, const QString& tag, bool cover);
  void handleFaceTap(const FaceModel& face);

  FcClusteredController* controller_;
  AppDatabase* database_;
  std::function<int()> target_person_count_;
  ImageDetailSidebarInputs inputs_;
  QList<FaceModel> faces_;
  bool loading_ = true;
  std::optional<QString> error_;
  QHash<qint64, std::optional<QString>> names_;
  quint64 load_generation_ = 0;
  QScrollArea* scroll_;
  QWidget* body_ = nullptr;
  std::optional<EditableNameWidget::Draft> name_draft_;
  QVBoxLayout* column_;
  EventBus::Handle listener_ = 0;
};

}  // namespace zv::fc
