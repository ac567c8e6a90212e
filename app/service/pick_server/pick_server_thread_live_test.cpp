// The pick server as the program runs it: its ports and the pick service on
// a thread of their own, the desktop on the caller's.
#include <gtest/gtest.h>

#include <QThread>

#include "pick/pick_server_live_fixture.h"
#include "service/pick_photo/pick_server_bridge.h"
#include "utils/event_bus.h"

namespace zv {
namespace {

class PickServerOnItsThreadLive : public PickServerLive {
 protected:
  PickServerOnItsThreadLive() { ownServerThread = true; }
};

TEST_F(PickServerOnItsThreadLive, ServesPagesOffTheDesktopsThreadWhichHearsOfChangesOnItsOwnAndGetsItsServiceBack) {
  QThread* desktop = QThread::currentThread();
  ASSERT_TRUE(server->serverThread().isOwnThread());
  EXPECT_NE(service->thread(), desktop);
  const qint64 id = addProject(QStringLiteral("婚礼"));
  const qint64 photo = addImage(id, QStringLiteral("IMG_1.jpg"));
  const QString token = awaitResult(server->ensureGuestToken(id, false));
  ASSERT_FALSE(token.isEmpty());
  Page& page = open(id, token);
  ASSERT_TRUE(waitFor([&] { return !page.ofType(QStringLiteral("snapshot")).isEmpty(); }));

  // A guest's change: the desktop's listeners run on its own thread.
  QThread* heardOn = nullptr;
  const auto handle = bus().on(QString::fromLatin1(events::kPpPickRemoteSync), [&](const std::any&) { heardOn = QThread::currentThread(); });
  page.send({{"type", "setStars"}, {"imageId", QString::number(photo)}, {"stars", 3}});
  const bool heard = waitFor([&] { return heardOn != nullptr; });
  bus().off(QString::fromLatin1(events::kPpPickRemoteSync), handle);
  ASSERT_TRUE(heard);
  EXPECT_EQ(heardOn, desktop);
  EXPECT_EQ(photoRow(photo).value("stars").toInt(), 3);

  // A desktop edit reaches the page through the bridge, across the threads.
  exec("UPDATE pp_images SET status = 1 WHERE id = ?", {photo});
  const qsizetype patches = page.ofType(QStringLiteral("patch")).size();
  PickServerBridge::afterImageChange(id, photo);
  EXPECT_TRUE(waitFor([&] { return page.ofType(QStringLiteral("patch")).size() > patches; }));

  // Stopped, the page is closed; gone, the server leaves the service to
  // the thread it came from, its own joined.
  settle(server->stop());
  EXPECT_FALSE(server->isRunning());
  EXPECT_TRUE(waitFor([&] { return page.closed; }));
  server.reset();
  EXPECT_EQ(service->thread(), desktop);
}

}  // namespace
}  // namespace zv
