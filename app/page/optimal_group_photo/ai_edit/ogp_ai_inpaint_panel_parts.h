// The small controls of the AI-edit panel: a row of equal choices, a
// reference tile with its delete button, the dashed add tile, a prompt
// history chip and the busy ring.
#pragma once

#include <QList>
#include <QPair>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include "page/component/common/hover_repaint.h"

class QLabel;
class QPushButton;
class QTimer;

namespace zv::ogp {

// Equal-width options 6 apart; the selected one green. While busy a click does nothing.
class OgpAiChoiceRow : public QWidget {
  Q_OBJECT
 public:
  OgpAiChoiceRow(const QList<QPair<QString, int>>& options, int selected, bool busy, std::function<void(int)> onPick,
                 QWidget* parent = nullptr);
  QPushButton* optionButton(int index) const { return buttons_.value(index); }

 private:
  QList<QPushButton*> buttons_;
};

// 56 × 56 picture of a reference file (read off the event loop), its delete
// button overlapping the top right corner. A file that cannot be shown
// leaves the tile empty, still deletable.
class OgpAiReferenceTile : public QWidget {
  Q_OBJECT
 public:
  // `cached`: the picture read for an earlier tile of the same file, shown
  // at once; otherwise the file is read and `onRead` gets the picture.
  OgpAiReferenceTile(const QString& path, bool busy, std::function<void()> onRemove, QPixmap cached = {},
                     std::function<void(const QPixmap&)> onRead = {}, QWidget* parent = nullptr);
  QPushButton* removeButton() const { return remove_; }
  bool hasPicture() const;

 private:
  QLabel* picture_ = nullptr;
  QPushButton* remove_ = nullptr;
};

// 56 × 56 dashed tile with a plus; brighter while hovered.
class OgpAiAddReferenceTile : public HoverRepaint<QWidget> {
  Q_OBJECT
 public:
  explicit OgpAiAddReferenceTile(std::function<void()> onClick, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> on_click_;
};

// One remembered prompt: its text (a click puts it into the prompt box) and
// a star (a click toggles it among the favourites). Disabled: inert and unlit.
class OgpAiPromptChip : public HoverRepaint<QWidget> {
  Q_OBJECT
 public:
  OgpAiPromptChip(const QString& prompt, bool favourite, bool enabled, std::function<void()> onTap,
                  std::function<void()> onToggleFavourite, QWidget* parent = nullptr);
  QLabel* textLabel() const { return text_; }
  QPushButton* starButton() const { return star_; }

 protected:
  void hoverChanged() override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void restyle();
  bool favourite_;
  bool enabled_;
  bool star_hovered_ = false;
  std::function<void()> on_tap_;
  QLabel* text_ = nullptr;
  QPushButton* star_ = nullptr;
};

// 16 × 16 turning arc.
class OgpAiBusyRing : public QWidget {
  Q_OBJECT
 public:
  explicit OgpAiBusyRing(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int angle_ = 0;
  QTimer* timer_ = nullptr;
};

}  // namespace zv::ogp
