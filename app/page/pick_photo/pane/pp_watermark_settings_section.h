// The watermark settings of a project or a pick preset: the switch, a
// 118 × 118 live preview over a checkerboard, nine-grid or tiled layout
// with the position picker, opacity, text or image, the text colour and a
// custom PNG taken in as "wm_custom.png". Every change edits the rules in
// place and tells the owner, who stores them.
#pragma once

#include <QFuture>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "data/pick_photo/pp_pick_settings.h"
#include "data/pick_photo/pp_watermark_visual_config.h"

class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;

namespace zv {

class CustomSlider;
class PpSettingsTextBox;
class PpWatermarkLayer;
class SettingsDialogSwitch;

// Whose watermark the section edits.
struct PpWatermarkTarget {
  PpPickRules* rules = nullptr;
  std::optional<qint64> presetId;  // preset mode when given
  qint64 projectId = 0;
  QString projectName;
  // The folder that holds the target's watermark image (touches the disk).
  QString resolveFolder() const;
};

class PpWatermarkPreviewBox : public QWidget {
  Q_OBJECT
 public:
  explicit PpWatermarkPreviewBox(QWidget* parent = nullptr);
  void setInputs(const PpWatermarkVisualConfig& config, const QString& imageDir, int imageEpoch);
  PpWatermarkLayer* layer() const { return layer_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  PpWatermarkLayer* layer_;
  bool enabled_ = false;
};

class PpNineGrid : public QWidget {
  Q_OBJECT
 public:
  explicit PpNineGrid(QWidget* parent = nullptr);
  void setIndex(int index);
  int index() const { return index_; }
  QRect cellRect(int i) const;

 signals:
  void cellClicked(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int cellAt(const QPoint& p) const;
  int index_ = 4;
  int hovered_ = -1;
};

class PpWatermarkSettingsSection : public QWidget {
  Q_OBJECT
 public:
  PpWatermarkSettingsSection(PpWatermarkTarget target, std::function<void()> onChanged,
                             std::function<void()> onImageChanged = {}, QWidget* parent = nullptr);

  PpWatermarkVisualConfig config() const { return PpWatermarkVisualConfig::fromRules(*target_.rules); }
  const QString& imageFolder() const { return image_dir_; }
  int imageEpoch() const { return image_epoch_; }
  PpWatermarkPreviewBox* preview() const { return preview_; }
  // Shown while a picture watermark has no picture: none named, or the
  // named one not in its folder.
  QLabel* missingPictureNote() const { return missing_note_; }
  // Finishes once the folder was resolved and the picture looked for.
  QFuture<void> folderChecked() const { return folder_checked_; }
  // Takes [path] in as the custom image (the chooser's answer); completes
  // when the section has shown the outcome.
  QFuture<void> importPng(const QString& path);
  void clearImage();
  // The colour dialog's confirmed colour.
  void applyTextColour(const QColor& colour);
  void refresh();

 private:
  void changed();
  void choosePng();
  void chooseColour();
  void refreshImageFolder();

  PpWatermarkTarget target_;
  std::function<void()> on_changed_;
  std::function<void()> on_image_changed_;
  QString image_dir_;
  int image_epoch_ = 0;
  // Until the folder is looked in, a named picture counts as there: no
  // warning flashes before the look.
  bool named_picture_found_ = true;
  QFuture<void> folder_checked_;

  SettingsDialogSwitch* switch_;
  QLabel* switch_text_;
  QWidget* body_;
  PpWatermarkPreviewBox* preview_;
  QRadioButton* grid_radio_;
  QRadioButton* tiled_radio_;
  QWidget* position_row_;
  PpNineGrid* nine_grid_;
  CustomSlider* opacity_;
  QRadioButton* text_radio_;
  QRadioButton* image_radio_;
  QWidget* text_row_;
  PpSettingsTextBox* text_box_;
  QPushButton* swatch_;
  QWidget* image_row_;
  QPushButton* image_button_;
  QWidget* current_row_;
  QLabel* current_name_;
  QLabel* missing_note_;
};

}  // namespace zv
