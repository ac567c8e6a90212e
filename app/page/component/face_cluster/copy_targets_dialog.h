// The copy dialog of the person view and of the scene editor: a line of
// explanation, the targets with a tick each (a click anywhere on a row
// ticks or unticks it), "全选" and "清空", and "复制", which is enabled while
// something is ticked and hands the ticked ids over in ticking order after
// the dialog has closed.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace zv {

struct CopyTarget {
  qint64 id = 0;
  QString name;
};

struct CopyTargetsTexts {
  QString title;   // "复制到人物"
  QString intro;   // the line of explanation
  QString header;  // "目标人物"
};

class CopyTargetsDialog : public QWidget {
  Q_OBJECT
 public:
  // [onCopy] gets the ticked ids after [close] ran.
  CopyTargetsDialog(CopyTargetsTexts texts, QList<CopyTarget> targets, std::function<void(QList<qint64>)> onCopy,
                    std::function<void()> close, QWidget* parent = nullptr);

  const QList<qint64>& ticked() const { return ticked_; }
  void toggle(qint64 id);
  void tickAll();
  void clearTicks();
  QLabel* countLabel() const { return count_; }
  QPushButton* copyButton() const { return copy_; }
  // The list's height: 50 per target and 64, kept within 200..380.
  static int listHeightFor(int targets);

 private:
  void redraw();

  QList<CopyTarget> targets_;
  std::function<void(QList<qint64>)> on_copy_;
  std::function<void()> close_;
  QList<qint64> ticked_;
  QLabel* count_;
  QPushButton* copy_;
  QList<std::pair<qint64, QWidget*>> rows_;
};

// Opens the dialog over [context]'s window.
void showCopyTargetsDialog(QWidget* context, const CopyTargetsTexts& texts, const QList<CopyTarget>& targets,
                           std::function<void(QList<qint64>)> onCopy);

}  // namespace zv
