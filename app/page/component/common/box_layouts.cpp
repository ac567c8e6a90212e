#include "page/component/common/box_layouts.h"

namespace zv {
namespace {

template <class Box>
Box* boxLayout(QWidget* owner, const QMargins& margins, int spacing) {
  auto* box = owner ? new Box(owner) : new Box;
  box->setContentsMargins(margins);
  box->setSpacing(spacing);
  return box;
}

}  // namespace

QVBoxLayout* columnLayout(QWidget* owner, const QMargins& margins, int spacing) {
  return boxLayout<QVBoxLayout>(owner, margins, spacing);
}

QHBoxLayout* rowLayout(QWidget* owner, const QMargins& margins, int spacing) {
  return boxLayout<QHBoxLayout>(owner, margins, spacing);
}

}  // namespace zv
