// One person of the roster list: a round avatar (the person photo's face,
// or the bound group face for people cut from the group photo) with the
// seat badge or the red unmatched mark, the editable name, and a menu with
// "重命名" and "删除".
#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

#include "data/face_cluster/fc_records.h"
#include "data/group_photo_roster/gpr_models.h"

class QMenu;

namespace zv {

class GprProjectDetailController;

// The face record the avatar is cut from; none: the placeholder.
std::optional<fc::FaceModel> gprRosterIdAvatarFace(const GprProjectDetailController& controller,
                                                   const GprIdImage& photo);

class GprRosterIdTile : public QWidget {
  Q_OBJECT
 public:
  enum class Badge { plain, seated, unmatched };
  GprRosterIdTile(GprProjectDetailController* controller, GprIdImage photo, QWidget* parent = nullptr);

  const GprIdImage& photo() const { return photo_; }
  Badge badge() const { return badge_; }
  QString badgeText() const { return badge_text_; }
  // The menu at [globalPos]; none while the roster is busy.
  QMenu* openMenu(QPoint globalPos);
  void rename();
  void remove();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<GprProjectDetailController> controller_;
  GprIdImage photo_;
  Badge badge_ = Badge::plain;
  QString badge_text_;
  QWidget* avatar_area_;
  bool hovered_ = false;
};

}  // namespace zv
