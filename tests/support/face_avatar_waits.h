// Waiting for the face avatars a screen shows, for pictures of it.
#pragma once

#include <QWidget>
#include <QtTest/QTest>

#include "page/component/face_cluster/face_box_avatar.h"
#include "widget_probe.h"

namespace zv::testing_support {

// Waits until every face avatar inside [root] has its picture and has faded
// in; a test failure after [ms].
inline void awaitFaceAvatars(QWidget* root, int ms = 20000) {
  EXPECT_TRUE(awaitCondition(
      [&] {
        for (FaceBoxAvatarWidget* a : root->findChildren<FaceBoxAvatarWidget*>())
          if (!a->pictureReady()) return false;
        return true;
      },
      "face avatars", ms));
  QTest::qWait(400);  // the fade-in
}

}  // namespace zv::testing_support
