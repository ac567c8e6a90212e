// Small helpers the face clustering views share.
#pragma once

#include <QString>
#include <Qt>

#include "data/face_cluster/fc_records.h"

namespace zv::fc {

// Control, or Command on a Mac keyboard.
inline bool ctrlOf(Qt::KeyboardModifiers m) { return m & (Qt::ControlModifier | Qt::MetaModifier); }

// The person's name, or "人物 #id" while unnamed.
inline QString personName(const ClusterModel& c) {
  return c.name && !c.name->isEmpty() ? *c.name : QStringLiteral("人物 #%1").arg(c.id);
}

}  // namespace zv::fc
