// "其他工具": the page of the tools entry, a heading and one card per small
// image tool; a card records its enter event and opens its tool's dialog.
#pragma once

#include <QPixmap>
#include <QWidget>

#include <functional>

#include "iconfont/icon_names.h"

class QPainter;
class QScrollArea;
class QVariantAnimation;

namespace zv {

class IconFont;

// The seven tools in the pane's order.
enum class ToolCardKind { jigsaw, batchCompress, watermark, imageSplit, rawEmbeddedJpg, imageToPdf, exifViewer };

struct ToolCardSpec {
  ToolCardKind kind;
  IconNames icon;
  double iconSize;
  QString title;
  QString description;
  QString eventName;
  QString moduleCode;
};
const QList<ToolCardSpec>& toolCardSpecs();

// Opens a tool's dialog over the window of the widget given. The pane
// registers the tools it holds; a tool whose dialog lives elsewhere
// registers its own opener.
using ToolDialogOpener = std::function<void(QWidget* context)>;
void setToolDialogOpener(ToolCardKind kind, ToolDialogOpener opener);
bool hasToolDialogOpener(ToolCardKind kind);

// Records usage events (the tracking service unless tests swap it).
using ToolCardTracker = std::function<void(const QString& event, const QString& module)>;
void setToolCardTracker(ToolCardTracker tracker);

class ToolEntryCard : public QWidget {
  Q_OBJECT
 public:
  ToolEntryCard(const ToolCardSpec& spec, std::function<void()> onClick, QWidget* parent = nullptr);
  const ToolCardSpec& spec() const { return spec_; }
  bool hovered() const { return hovered_; }
  bool pressed() const { return pressed_; }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void animateTo(double hover, double press);
  void drawCard(QPainter& p) const;

  ToolCardSpec spec_;
  std::function<void()> onClick_;
  bool hovered_ = false;
  bool pressed_ = false;
  double hover_ = 0;  // 0 normal .. 1 hovered, animated
  double press_ = 0;  // 0 .. 1 pressed, animated
  QVariantAnimation* animation_;
  IconFont* icon_;
  // The card as last drawn: the pane is repainted whole under every dialog
  // change above it, and the shadows' blending is most of that repaint.
  QPixmap drawn_;
  QPointF drawnState_{-1, -1};
};

class ToolsPane : public QWidget {
  Q_OBJECT
 public:
  explicit ToolsPane(QWidget* parent = nullptr);
  QList<ToolEntryCard*> cards() const { return cards_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void layoutCards();
  QWidget* cardArea_;
  QScrollArea* scroll_;
  QList<ToolEntryCard*> cards_;
};

// The pane at its rail index, with the dialogs of the tools built so far.
void registerToolsPane();

}  // namespace zv
