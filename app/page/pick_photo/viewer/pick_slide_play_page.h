// The pick's slide show over the whole window: the photos one every two
// seconds with a transition that changes at every step, paused and resumed
// by a click or Space; the controls and the pointer show only after the
// pointer or a key has been used. Pictures are decoded on workers at
// 1500 px wide at most; transitions only move the decoded pictures.
#pragma once

#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include "controller/pick_photo/local_photo.h"

class QLabel;
class QPushButton;

namespace zv {

class CachedPhotoSlot;
class DialogRoute;
class PickPhotoController;

inline constexpr int kPickSlideStepMs = 2000;
inline constexpr int kPickSlideTransitionMs = 1000;
inline constexpr int kPickSlideDecodeWidth = 1500;

class PickSlidePlayPage : public QWidget {
  Q_OBJECT
 public:
  PickSlidePlayPage(PickPhotoController* controller, DialogRoute* route, QWidget* parent = nullptr);
  ~PickSlidePlayPage() override;

  QList<LocalPhotoPtr> photos() const;
  bool playing() const { return playing_; }
  bool controlsVisible() const;
  bool pointerHidden() const;
  int effectIndex() const { return effect_index_; }
  double pagePosition() const { return position_; }
  int targetPage() const { return target_page_; }
  // The photo page p shows (p mod n), or none without photos.
  LocalPhotoPtr photoOfPage(int page) const;
  const QTimer& autoPlayTimer() const { return auto_play_; }
  QPushButton* closeButton() const { return close_; }
  QPushButton* playButton() const { return play_; }
  QLabel* emptyText() const { return empty_text_; }
  // Pages whose picture is on screen or on its way.
  int askedPictures() const { return int(slots_.size()); }

  // One beat of the automatic advance.
  void tick();
  void togglePlayPause();
  void showControlsWithTimer();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void advance();
  void refreshControls();
  CachedPhotoSlot* slotFor(const LocalPhotoPtr& photo);
  void paintPage(QPainter& p, int page);

  QPointer<PickPhotoController> controller_;
  DialogRoute* route_;
  QTimer auto_play_;
  QTimer controls_timer_;
  QVariantAnimation move_;
  double position_ = 0;
  int target_page_ = 0;
  bool playing_ = true;
  bool controls_shown_ = false;
  bool interacted_ = false;
  int effect_index_ = 0;
  QHash<QString, CachedPhotoSlot*> slots_;
  QPushButton* close_;
  QPushButton* play_;
  QWidget* empty_;
  QLabel* empty_text_;
};

void openPickSlidePlay(QWidget* context, PickPhotoController* controller);

}  // namespace zv
