// What the face-clustering elements start with and what they let go of.
#include "controller/face_cluster/fc_progress_events.h"
#include "page/component/face_cluster/editable_name_widget.h"
#include "page/component/face_cluster/fc_event_progress_dialog.h"
#include "page/component/face_cluster/image_detail_sidebar.h"
#include "utils/event_bus.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace zv {
namespace {

TEST(FcScreenState, ClosedElementsLeaveNoListenerBehind) {
  struct Case {
    const char* event;
    std::function<QWidget*()> make;
  };
  const QList<Case> cases = {
      {events::kFcClusterRenamed,
       [] { return new EditableNameWidget(EditableNameWidget::Kind::Person, 1, std::nullopt, {}); }},
      {events::kFcSceneClusterRenamed,
       [] { return new EditableNameWidget(EditableNameWidget::Kind::Scene, 1, QStringLiteral("场景一"), {}); }},
      {events::kFcClusterRenamed, [] { return new fc::ImageDetailSidebar(nullptr, nullptr); }},
      {events::kFcOcrAutoNameProgress,
       [] { return new FcEventProgressDialog(ocrAutoNameProgressSpec<fc::FcOcrAutoNameProgressEvent>(), 1, {}); }},
      {events::kFcClusterProgress,
       [] { return new FcEventProgressDialog(clusterProgressSpec<fc::FcClusterProgressEvent>(), 1, {}); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.event);
    const QString name = QString::fromLatin1(k.event);
    const int before = bus().listenerCount(name);
    std::unique_ptr<QWidget> element(k.make());
    EXPECT_EQ(bus().listenerCount(name), before + 1);
    element.reset();
    EXPECT_EQ(bus().listenerCount(name), before);
  }
}

TEST(FcScreenState, SidebarStartsEmptyAndLoading) {
  fc::ImageDetailSidebar sidebar(nullptr, nullptr);
  EXPECT_TRUE(sidebar.faces().isEmpty());
  EXPECT_TRUE(sidebar.loading());
  EXPECT_TRUE(sidebar.names().isEmpty());
  EXPECT_FALSE(sidebar.errorText().has_value());
  QStringList texts;
  for (QLabel* l : sidebar.findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("图片详情")));
  EXPECT_TRUE(texts.contains(QStringLiteral("选择一张照片查看")));
}

}  // namespace
}  // namespace zv
