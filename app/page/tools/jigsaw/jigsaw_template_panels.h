// The right-hand pickers of the jigsaw dialog: the template selector (grid
// presets and SVG templates by photo count, as small thumbnails) and the
// PSD template panel (import, tiles with previews, rename and delete).
// Both read the controller when rebuilt and call it for every action.
#pragma once

#include <QFuture>
#include <QScrollArea>

#include <functional>

#include "controller/jigsaw/jigsaw_tool_controller.h"
#include "page/component/common/hover_repaint.h"

namespace zv {
class AppFlyoutController;
}

namespace zv::jigsaw {

class JigsawPictureCache;

class JigsawTemplateButton : public HoverRepaint<QWidget> {
  Q_OBJECT
 public:
  JigsawTemplateButton(const JigsawTemplate& t, JigsawPictureCache* pictures,
                       std::function<QFuture<QString>(const QString&)> fetchSvg, std::function<void()> onClick,
                       QWidget* parent = nullptr);
  const JigsawTemplate& jigsawTemplate() const { return t_; }
  void setSelected(bool selected);
  bool selected() const { return selected_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  JigsawTemplate t_;
  JigsawPictureCache* pictures_;
  std::function<void()> onClick_;
  std::optional<QString> svgText_;
  bool selected_ = false;
};

class JigsawTemplateSelector : public QScrollArea {
  Q_OBJECT
 public:
  JigsawTemplateSelector(JigsawToolController* controller, JigsawPictureCache* pictures,
                         std::function<QFuture<QString>(const QString&)> fetchSvg, QWidget* parent = nullptr);
  // Rebuilds the groups when the catalogue changed, and the marking.
  void sync();
  QList<JigsawTemplateButton*> buttons() const { return buttons_; }

 private:
  void rebuild();
  JigsawToolController* c_;
  JigsawPictureCache* pictures_;
  std::function<QFuture<QString>(const QString&)> fetchSvg_;
  QStringList shownIds_;
  QList<JigsawTemplateButton*> buttons_;
};

class JigsawPsdTile : public HoverRepaint<QWidget> {
  Q_OBJECT
 public:
  JigsawPsdTile(const PsdTemplateMeta& meta, JigsawPictureCache* pictures, QWidget* parent = nullptr);
  const PsdTemplateMeta& meta() const { return meta_; }
  void setSelected(bool selected);

 signals:
  void selectRequested();
  void menuRequested(QPoint globalPos);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  PsdTemplateMeta meta_;
  JigsawPictureCache* pictures_;
  bool selected_ = false;
};

class JigsawPsdPanel : public QScrollArea {
  Q_OBJECT
 public:
  JigsawPsdPanel(JigsawToolController* controller, JigsawPictureCache* pictures, QWidget* parent = nullptr);
  ~JigsawPsdPanel() override;
  void sync();
  QList<JigsawPsdTile*> tiles() const { return tiles_; }
  QWidget* importButton() const { return import_; }
  // The menu's two entries, as a right click offers them.
  void renameTemplate(const PsdTemplateMeta& meta);
  void deleteTemplate(const PsdTemplateMeta& meta);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  void layoutTiles();
  JigsawToolController* c_;
  JigsawPictureCache* pictures_;
  AppFlyoutController* flyout_;
  QStringList shownKeys_;
  QWidget* canvas_;
  QWidget* import_ = nullptr;
  QList<JigsawPsdTile*> tiles_;
};

}  // namespace zv::jigsaw
