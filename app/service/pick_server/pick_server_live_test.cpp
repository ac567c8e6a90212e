// The local pick server on the loopback address, as a hostile guest meets it.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QWebSocket>

#include <cstdio>

#include "database/pp_db_fixture.h"
#include "pick/pick_server_live_fixture.h"
#include "event_loop_gap.h"
#include "freeze_bounds.h"
#include "service/pick_server/transport/ipv6_address.h"
#include "service/pick_server/pick_server_service.h"
#include "service/pick_server/server.h"
#include "service/pick_photo/pick_server_bridge.h"
#include "storage/app_storage.h"
#include "utils/event_bus.h"

namespace zv {
namespace {

using testing_support::awaitResult;
using testing_support::settle;

// Refusals carry a reason and unknown paths do not: a POST gets 403 with the body "method", while
// a GET of an unknown path gets 404 with no body at all.
TEST_F(PickServerLive, HttpRefusesEveryMethodButGetAndAnswersUnknownPathsWithAnEmpty404) {
  const QString base = QStringLiteral("http://[::1]:%1").arg(server->httpPort());
  auto [postCode, postBody] = curl({"-X", "POST", base + "/pick/x"});
  EXPECT_EQ(postCode, 403);
  EXPECT_EQ(postBody, QByteArray("method"));
  // Only the code is compared here, since curl -I prints the headers in place of a body.
  EXPECT_EQ(curl({"-I", base + "/pick"}).first, 403);  // HEAD
  auto [getCode, getBody] = curl({base + "/other"});
  EXPECT_EQ(getCode, 404);
  EXPECT_TRUE(getBody.isEmpty());
  // The WebSocket port answers nothing but its one path.
  auto [wsCode, wsBody] = curl({QStringLiteral("http://[::1]:%1/other").arg(server->wsPort())});
  EXPECT_EQ(wsCode, 404);
  EXPECT_TRUE(wsBody.isEmpty());
}

// Pages a and b share one project and c sits on another as the control. Whatever is sent to the
// first project must raise the counts of a and b and leave c at its single first snapshot.
TEST_F(PickServerLive, PagesGetSnapshotsPatchesAndBroadcastsOfTheirProjectOnly) {
  const qint64 id = addProject(QStringLiteral("婚礼"));
  const qint64 other = addProject(QStringLiteral("other"));
  const qint64 photo = addImage(id, QStringLiteral("IMG_1.jpg"));
  const QString token = liveResult(service->ensureProjectToken(id));
  const QString otherToken = liveResult(service->ensureProjectToken(other));
  Page& a = open(id, token);
  Page& b = open(id, token);
  Page& c = open(other, otherToken);
  // Each page must hold exactly its first snapshot before anything changes, so the later counts of
  // patches and snapshots start from a known base.
  ASSERT_TRUE(waitFor([&] { return a.messages.size() == 1 && b.messages.size() == 1 && c.messages.size() == 1; }));
  EXPECT_EQ(a.messages.first().value("type").toString(), QStringLiteral("snapshot"));
  EXPECT_EQ(a.messages.first().value("photos").toArray().size(), 1);
  // Channels are kept per project, so c is not counted here.
  EXPECT_EQ(service->channelCount(id), 2);

  int desktopSyncs = 0;
  const auto handle = bus().on(QString::fromLatin1(events::kPpPickRemoteSync), [&](const std::any&) { ++desktopSyncs; });
  // A text of 12 and 4.7 stars: photo and value read as integers.
  a.send({{"type", "setStars"}, {"imageId", QString::number(photo)}, {"stars", 4.7}});
  ASSERT_TRUE(waitFor([&] { return a.ofType("patch").size() == 1 && b.ofType("patch").size() == 1; }));
  bus().off(QString::fromLatin1(events::kPpPickRemoteSync), handle);
  // The fraction is cut off, not rounded: 4.7 is stored as 4, and the patch carries the stored
  // value.
  EXPECT_EQ(photoRow(photo).value("stars").toInt(), 4);
  EXPECT_EQ(b.ofType("patch").first().value("photos").toArray().first().toObject().value("stars").toInt(), 4);
  // Snapshots and patches draw from one rising counter, and each takes its number before its rows
  // are read. A patch begun after the snapshot therefore carries the higher number, which lets a
  // page tell the newer state from the older.
  EXPECT_GT(b.ofType("patch").first().value("revision").toInteger(), b.messages.first().value("revision").toInteger());
  // One guest change is announced to the desktop once, however many pages are attached.
  EXPECT_EQ(desktopSyncs, 1);

  // A desktop edit reaches the pages through the bridge.
  exec("UPDATE pp_images SET status = 1 WHERE id = ?", {photo});
  PickServerBridge::afterImageChange(id, photo);
  ASSERT_TRUE(waitFor([&] { return b.ofType("patch").size() == 2; }));
  // A structure change sends the whole state again rather than a patch, so each page's snapshots
  // go from one to two.
  PickServerBridge::afterProjectStructureChange(id);
  ASSERT_TRUE(waitFor([&] { return a.ofType("snapshot").size() == 2 && b.ofType("snapshot").size() == 2; }));
  ASSERT_TRUE(idle());
  // Checked only after the wait for idle, since a stray message still under way would otherwise be
  // missed.
  EXPECT_EQ(c.messages.size(), 1);  // nothing of the other project
}

// A page's pings are answered with their own payload, in order, whether
// they come alone or between its messages.
TEST_F(PickServerLive, PingsAreAnsweredWithTheirPayloadAloneAndBetweenMessages) {
  const qint64 id = addProject(QStringLiteral("婚礼"));
  const qint64 photo = addImage(id, QStringLiteral("IMG_1.jpg"));
  const QString token = liveResult(service->ensureProjectToken(id));
  Page& p = open(id, token);
  ASSERT_TRUE(waitFor([&] { return p.ofType("snapshot").size() == 1; }));
  QList<QByteArray> pongs;
  QObject::connect(&p.socket, &QWebSocket::pong, [&](quint64, const QByteArray& payload) { pongs << payload; });

  // A control frame of the WebSocket protocol carries at most 125 bytes of payload, so this is the
  // longest ping there can be.
  const QByteArray longest(125, 'x');
  p.socket.ping("alone");
  p.socket.ping(longest);
  // An empty payload is still a ping and must bring its own empty pong; the wait below counts it
  // as the third.
  p.socket.ping({});
  ASSERT_TRUE(waitFor([&] { return pongs.size() == 3; }));
  EXPECT_EQ(pongs, (QList<QByteArray>{"alone", longest, {}}));

  // The pings are written on either side of a text message on the same connection. Neither may be
  // lost, and neither may disturb the message between them.
  p.socket.ping("before");
  p.send({{"type", "setStars"}, {"imageId", QString::number(photo)}, {"stars", 3}});
  p.socket.ping("after");
  p.socket.flush();
  // Three pongs came before, so five means both new ones are in. The patch needs database work and
  // may arrive before or after them, hence one wait for both.
  ASSERT_TRUE(waitFor([&] { return pongs.size() == 5 && p.ofType("patch").size() == 1; }));
  EXPECT_EQ(pongs.mid(3), (QList<QByteArray>{"before", "after"}));
  EXPECT_EQ(photoRow(photo).value("stars").toInt(), 3);
  EXPECT_FALSE(p.closed);
}

// A guest's quick changes to one photo reach the other pages as a few
// patches, the last with the photo as it ended: a flood of changes costs
// each page a few patches a second, not one for each change.
TEST_F(PickServerLive, QuickChangesToOnePhotoReachOtherPagesAsAFewPatchesEndingWithTheLast) {
  const qint64 id = addProject();
  const qint64 photo = addImage(id, QStringLiteral("a.jpg"));
  const QString token = liveResult(service->ensureProjectToken(id));
  Page& a = open(id, token);
  Page& b = open(id, token);
  ASSERT_TRUE(waitFor([&] { return !a.ofType("snapshot").isEmpty() && !b.ofType("snapshot").isEmpty(); }));
  // Within a key's burst: every one is handled.
  constexpr int kChanges = 40;
  QElapsedTimer handling;
  handling.start();
  // The values run 1, 2, 3, 4, 5, 0 and round again: all are valid stars, and each differs from
  // the one before, so no message is a repeat of the last.
  for (int i = 1; i <= kChanges; ++i) a.send({{"type", "setStars"}, {"imageId", QString::number(photo)}, {"stars", i % 6}});
  a.socket.flush();
  // 40 % 6 is 4, the stars the photo must end with.
  const int last = kChanges % 6;
  // Before any patch has come this gives -1, which no star value equals, so the wait cannot
  // succeed on an empty list.
  const auto lastPatched = [&] {
    const QList<QJsonObject> patches = b.ofType("patch");
    return patches.isEmpty() ? -1 : patches.last().value("photos").toArray().first().toObject().value("stars").toInt();
  };
  // Both conditions are needed. Nothing in flight can hold while the closing patch still waits for
  // its timer, and 4 stars also appear at changes 4, 10, 16, 22, 28 and 34, long before the end.
  ASSERT_TRUE(waitFor([&] { return service->messagesInFlight() == 0 && lastPatched() == last; })) << lastPatched();
  // Taken before the quiet wait below, which would otherwise lengthen the measured time and loosen
  // the bound on the patches.
  const qint64 tookMs = handling.elapsed();
  // Nothing more follows the last.
  QTest::qWait(3 * PickServerService::kGuestPatchSpacingMs);
  EXPECT_EQ(photoRow(photo).value("stars").toInt(), last);
  EXPECT_EQ(lastPatched(), last);
  // One key's changes are handled one after another, each with its own
  // commit, so how long they take is the machine's: the patches are
  // bounded by their spacing over that time (one for each change would be
  // 40 in the 2 s a slow disk takes).
  const qsizetype spaced = tookMs / PickServerService::kGuestPatchSpacingMs + 2;
  EXPECT_GE(b.ofType("patch").size(), 1);
  // The first change is sent at once, and those within the spacing only mark the photo, so one
  // more patch follows when the timer ends. A run of 3.5 spacings thus allows 3 + 2 = 5 patches.
  // With more pages the service can only lengthen the spacing, never shorten it below the
  // constant, so the bound holds.
  EXPECT_LE(b.ofType("patch").size(), spaced) << tookMs << " ms";
}

// A guest's message still waiting on its rows when the server and its
// service end (the program quits) ends there: it never resumes on the
// freed service, and nothing it would have written lands after.
TEST_F(PickServerLive, AMessageWaitingOnItsRowsWhenTheServiceEndsWritesNothingAfter) {
  // The order of steps is the point of this test: hold the database worker, let a message queue
  // behind it, end the server and the service, and only then let the reads finish.
  const qint64 id = addProject();
  const qint64 photo = addImage(id, QStringLiteral("a.jpg"));
  const QString token = liveResult(service->ensureProjectToken(id));
  Page& p = open(id, token);
  ASSERT_TRUE(waitFor([&] { return !p.ofType("snapshot").isEmpty(); }));
  // The database's one worker held: the message's reads wait behind.
  const QFuture<int> held = db().read([](auto&) {
    // Longer than the 300 ms allowed below for the message to arrive, so the message is seen in
    // flight while the worker is still held.
    QThread::msleep(700);
    return 0;
  });
  p.send({{"type", "setStars"}, {"imageId", QString::number(photo)}, {"stars", 3}});
  p.socket.flush();
  ASSERT_TRUE(waitFor([&] { return service->messagesInFlight() > 0; }, 300));
  // The server goes before the service, because it works through a plain pointer to the service
  // and must not outlive it.
  settle(server->stop());
  server.reset();
  service.reset();
  // Once the worker is free, the reads queued behind it can run too. This is the moment at which a
  // message that had survived would resume.
  ASSERT_TRUE(waitFor([&] { return held.isFinished(); }));
  testing_support::processPendingEvents();
  // Time for a late write to land; without it the check below could pass merely by looking too
  // early.
  QTest::qWait(200);
  EXPECT_EQ(photoRow(photo).value("stars").toInt(), 0);
}

// Nothing waits on a page's first snapshot but the page: when its rows
// cannot be read, the page is told so and stays attached.
TEST_F(PickServerLive, APageWhoseSnapshotCannotBeReadIsToldSoAndStaysAttached) {
  const qint64 id = addProject();
  // The name is stored as a blob, which makes reading the photo rows fail. The exception travels
  // through the awaited snapshot build into sendSnapshotJson, which catches it and sends the error
  // text instead.
  exec("UPDATE pp_images SET name = x'00' WHERE id = ?", {addImage(id, QStringLiteral("a.jpg"))});
  const QString token = liveResult(service->ensureProjectToken(id));
  Page& p = open(id, token);
  // The error is the page's first and only message: no partial snapshot comes before it.
  ASSERT_TRUE(waitFor([&] { return p.messages.size() == 1; }));
  EXPECT_EQ(p.messages.first().value("type").toString(), QStringLiteral("error"));
  EXPECT_EQ(p.messages.first().value("message").toString(), QStringLiteral("照片列表读取失败，请刷新页面重试"));
  EXPECT_FALSE(p.closed);
  // The channel is registered before the snapshot is built, and a failed build does not remove it,
  // so the page still receives later broadcasts.
  EXPECT_EQ(service->channelCount(id), 1);
}

TEST_F(PickServerLive, GuestsCannotWriteOutOfRangeMarksForeignRowsOrThePhotographersRecommendation) {
  const qint64 id = addProject();
  const qint64 other = addProject();
  const qint64 photo = addImage(id, QStringLiteral("a.jpg"));
  const qint64 foreign = addImage(other, QStringLiteral("b.jpg"));
  // Tags are on with two choices and remarks are off. This lets the same message type be refused
  // for three different reasons below: a tag not in the list, a remark while remarks are off, and
  // a text that is too long.
  insert(QStringLiteral("pp_project_settings"),
         {{"project_id", id}, {"status_tags", 1}, {"status_remark", 0}, {"tags", "精修,放大"}});
  const QString token = liveResult(service->ensureProjectToken(id));
  Page& p = open(id, token);
  ASSERT_TRUE(waitFor([&] { return p.messages.size() == 1; }));
  // The whole row is kept, not just the marks, so the comparison at the end also catches a change
  // to a column no message named.
  const QJsonObject before = photoRow(photo);

  // Each message breaks one rule, mostly just past its edge: flag 3 where 2 is the highest, status
  // -1 where 0 is the lowest, 1001 characters where 1000 are allowed. The recommendation is
  // refused although its value is ordinary, because guests may not set it at all.
  const QList<QJsonObject> refused = {
      {{"type", "setStars"}, {"imageId", photo}, {"stars", 99}},
      {{"type", "setFlag"}, {"imageId", photo}, {"flag", 3}},
      {{"type", "setStatus"}, {"imageId", photo}, {"status", -1}},
      {{"type", "setRecommended"}, {"imageId", photo}, {"recommended", 1}},
      {{"type", "setTagsRemark"}, {"imageId", photo}, {"tags", "删除全部"}},
      {{"type", "setTagsRemark"}, {"imageId", photo}, {"remark", "备注关着"}},
      {{"type", "setTagsRemark"}, {"imageId", photo}, {"tags", QString(1001, QChar('a'))}},
  };
  for (const QJsonObject& m : refused) p.send(m);
  ASSERT_TRUE(waitFor([&] { return p.ofType("error").size() == refused.size(); }));
  // Messages are handled as they arrive and may finish in any order.
  QStringList texts;
  for (const QJsonObject& e : p.ofType("error")) texts << e.value("message").toString();
  for (const char* expected : {"星级无效，只能是 0 到 5", "旗标无效，只能是 0 到 2", "选片状态无效，只能是 0 或 1",
                               "推荐由摄影师设置，无法修改", "标签“删除全部”不在可选标签中", "摄影师未开启备注，备注未保存",
                               "标签或备注超过 1000 字"}) {
    EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
  }
  // Ignored without an answer: another project's photo, invalid JSON, a missing value.
  p.send({{"type", "setStars"}, {"imageId", foreign}, {"stars", 3}});
  p.socket.sendTextMessage(QStringLiteral("{not json"));
  p.send({{"type", "setStars"}, {"imageId", photo}});
  // A binary frame holding a message counts as its text.
  p.socket.sendBinaryMessage(QJsonDocument(QJsonObject{{"type", "setTagsRemark"}, {"imageId", photo}, {"tags", "精修"}})
                                 .toJson(QJsonDocument::Compact));
  // The binary message is the only valid one of this group, so exactly one patch is due. It does
  // not prove the others are done, hence the wait for idle before the errors are counted.
  ASSERT_TRUE(waitFor([&] { return p.ofType("patch").size() == 1; }));
  ASSERT_TRUE(idle());
  // Still the seven from before: the three ignored messages added no error.
  EXPECT_EQ(p.ofType("error").size(), refused.size());
  // The row may differ from its first state in the tags alone, which shows that none of the
  // refused messages was applied even in part.
  QJsonObject expected = before;
  expected["tags"] = QStringLiteral("精修");
  EXPECT_EQ(photoRow(photo), expected);
  // Read from the database, since this page is told nothing about a photo of another project.
  EXPECT_EQ(rows("SELECT stars FROM pp_images WHERE id = ?", {foreign}).first().value("stars").toInt(), 0);
  EXPECT_FALSE(p.closed);
}

TEST_F(PickServerLive, PackagesStayTheProjectsOwnAndSingleChoiceKeepsOne) {
  const qint64 id = addProject();
  const qint64 other = addProject();
  const qint64 photo = addImage(id, QStringLiteral("a.jpg"), {{"status", 1}});
  Q_UNUSED(photo);
  // With several packages not allowed, a selection is cut down to one, whatever list the guest
  // sends.
  insert(QStringLiteral("pp_project_settings"),
         {{"project_id", id}, {"pick_mode", 0}, {"upsell_packages_allow_multi", 0}, {"tags", "keep me"}});
  const qint64 p1 = addPackage(id, QStringLiteral("A"), {{"photo_count", 5}});
  const qint64 p2 = addPackage(id, QStringLiteral("B"), {{"photo_count", 5}});
  const qint64 foreign = addPackage(other, QStringLiteral("X"));
  const QString token = liveResult(service->ensureProjectToken(id));
  Page& page = open(id, token);
  ASSERT_TRUE(waitFor([&] { return page.messages.size() == 1; }));
  // The desktop changes another setting meanwhile; the guest's write keeps it.
  exec("UPDATE pp_project_settings SET tags = 'desktop' WHERE project_id = ?", {id});

  // The foreign package is dropped, then the first of the project's own is kept: out of foreign,
  // p2, p1, p2 only p2 remains. The order is the guest's, not that of the ids, or p1 would win.
  page.send({{"type", "setSelectedUpsellPackages"}, {"packageIds", QJsonArray{foreign, p2, p1, p2}}});
  ASSERT_TRUE(waitFor([&] { return page.ofType("snapshot").size() == 2; }));
  QVariantMap s = rows("SELECT * FROM pp_project_settings WHERE project_id = ?", {id}).first();
  EXPECT_EQ(s.value("selected_upsell_package_ids").toString(), QStringLiteral("[%1]").arg(p2));
  // The guest's write touches only the selection. Had it written back a whole row read earlier,
  // the tags would be "keep me" again.
  EXPECT_EQ(s.value("tags").toString(), QStringLiteral("desktop"));

  // Confirming carries its own selection, filtered in the same way: the foreign package falls out
  // and p1 replaces the stored p2.
  page.send({{"type", "confirmPick"}, {"selectedPackageIds", QJsonArray{foreign, p1}}});
  ASSERT_TRUE(waitFor([&] { return page.ofType("snapshot").size() == 3; }));
  EXPECT_EQ(page.ofType("snapshot").last().value("pickPhase").toInt(), 2);
  s = rows("SELECT * FROM pp_project_settings WHERE project_id = ?", {id}).first();
  EXPECT_EQ(s.value("selected_upsell_package_ids").toString(), QStringLiteral("[%1]").arg(p1));
  // Confirmed once: a second confirmation changes nothing; a revoke goes back to picking.
  page.send({{"type", "confirmPick"}, {"selectedPackageIds", QJsonArray{p2}}});
  page.send({{"type", "revokePick"}});
  // Three snapshots were there, and only the revoke adds one. If the second confirmation had taken
  // effect, it would have caused another, which the count after idle would show.
  ASSERT_TRUE(waitFor([&] { return page.ofType("snapshot").size() == 4; }));
  ASSERT_TRUE(idle());
  EXPECT_EQ(page.ofType("snapshot").last().value("pickPhase").toInt(), 1);
  EXPECT_EQ(page.ofType("snapshot").size(), 4);
}

TEST_F(PickServerLive, BadTokensRevokedLinksAndOversizedFramesCloseOnlyTheirSocket) {
  const qint64 id = addProject();
  addImage(id, QStringLiteral("a.jpg"));
  const QString token = liveResult(service->ensureProjectToken(id));
  Page& noId = open(0, token);
  pages.back()->socket.close();
  pages.pop_back();
  Page& wrong = open(id, QStringLiteral("guess"));
  Page& good = open(id, token);
  Page& big = open(id, token);
  Q_UNUSED(noId);
  ASSERT_TRUE(waitFor([&] { return wrong.closed && good.messages.size() == 1 && big.messages.size() == 1; }));
  // This code and reason are what closeInvalid sends, so a page can tell a bad link from a lost
  // connection.
  EXPECT_EQ(wrong.closeCode, 4001);
  EXPECT_EQ(wrong.closeReason, QStringLiteral("pick_token_invalid"));
  // The token is checked before the channel is added and the snapshot is built, so a refused page
  // sees nothing of the project.
  EXPECT_TRUE(wrong.messages.isEmpty());

  // One text frame of 204,800 characters, over the size the server accepts from a page.
  big.socket.sendTextMessage(QString(200 * 1024, QChar('x')));
  ASSERT_TRUE(waitFor([&] { return big.closed; }));
  ASSERT_TRUE(idle());
  // The oversized frame ends only the socket it came on, although both pages share a project and a
  // token.
  EXPECT_FALSE(good.closed);

  // Revoking the link closes the page that is already attached.
  settle(projects->setRemotePickTokenValidity(id, 5));
  PickServerBridge::afterTokenChange(id);
  ASSERT_TRUE(waitFor([&] { return good.closed; }));
  EXPECT_EQ(good.closeCode, 4001);
  // recheckTokens takes a channel out before it closes the socket, so the count does not depend on
  // when the disconnected signal arrives.
  EXPECT_EQ(service->channelCount(id), 0);
}

TEST_F(PickServerLive, ATokenRevokedWithoutTheHookStopsThePagesNextMessage) {
  const qint64 id = addProject();
  const qint64 photo = addImage(id, QStringLiteral("a.jpg"));
  const QString token = liveResult(service->ensureProjectToken(id));
  Page& p = open(id, token);
  ASSERT_TRUE(waitFor([&] { return p.messages.size() == 1; }));
  // The row is deleted directly in the database, so nothing tells the service. The page stays
  // attached with a token that no longer has a project.
  exec("DELETE FROM pp_projects WHERE id = ?", {id});
  p.send({{"type", "setStatus"}, {"imageId", photo}, {"status", 1}});
  // The token is checked again for a message, not only when the page attaches, so this message
  // brings the close instead of a write.
  ASSERT_TRUE(waitFor([&] { return p.closed; }));
  EXPECT_EQ(p.closeCode, 4001);
}

TEST_F(PickServerLive, TheSwitchFollowsTheConfigurationAndTheReachabilityProbe) {
  config = {{QStringLiteral("ipv6_enable"), QStringLiteral("0")}};
  // Turning the feature off in the configuration does two things: it stops the running server and
  // also turns the user's switch off.
  settle(server->refreshSystemConfig());
  EXPECT_FALSE(server->isRunning());
  EXPECT_FALSE(server->serverEnabled());
  // While the configuration forbids it, turning the switch on does not start the server; the
  // reason is left in lastError.
  settle(server->setServerEnabled(true));
  EXPECT_FALSE(server->isRunning());
  EXPECT_EQ(server->lastError(), QStringLiteral("系统配置已关闭本机直连（IPv6）"));
  settle(server->applySystemConfig({}));  // no key: nothing changes
  // A configuration without the key keeps the earlier answer, here "off"; it does not fall back to
  // a default.
  EXPECT_FALSE(server->ipv6EnabledByConfig());
  settle(server->applySystemConfig({{QStringLiteral("ipv6_enable"), QStringLiteral("1")}}));
  EXPECT_FALSE(server->serverEnabled());  // stays off until the user turns it on
  settle(server->setServerEnabled(true));
  EXPECT_TRUE(server->isRunning());

  QStringList warnings;
  QObject::connect(server.get(), &Server::warning, [&](const QString& w) { warnings << w; });
  // The online service cannot answer: the switch stays.
  pingAnswer = {QStringLiteral("9999"), QString(), std::nullopt};
  settle(server->probeIpv6Reachability());
  EXPECT_EQ(pinged, QStringList{"2001:db8::5"});
  EXPECT_TRUE(server->isRunning());
  // No value means the answer is unknown, which differs from a known "not reachable". Only the
  // latter may turn the server off.
  EXPECT_FALSE(server->ipv6Reachable().has_value());
  // The addresses cannot be read (the descriptors ran out under a flood):
  // not "no public IPv6", the switch and the server stay.
  setNetworkAddressListerForTesting([]() -> QList<QHostAddress> { throw std::runtime_error("too many open files"); });
  // Emptied so that the check below proves this probe pinged nothing: without a list of addresses
  // there is none to ask about.
  pinged.clear();
  settle(server->probeIpv6Reachability());
  EXPECT_TRUE(server->serverEnabled());
  EXPECT_TRUE(server->isRunning());
  // The address found by the earlier probe is kept when the list cannot be read, so links built on
  // it stay the same.
  EXPECT_EQ(server->preferredIpv6(), QHostAddress(QStringLiteral("2001:db8::5")));
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join(',').toStdString();
  EXPECT_TRUE(pinged.isEmpty());
  // Back to the fixture's list, which the remaining steps change through the variable; the lister
  // reads it anew on each call.
  setNetworkAddressListerForTesting([this] { return addresses; });
  // Unreachable: off, with the warning.
  pingAnswer = {QStringLiteral("0000"), QString(), Ipv6PingData{false, std::nullopt, std::nullopt}};
  settle(server->probeIpv6Reachability());
  EXPECT_FALSE(server->serverEnabled());
  EXPECT_FALSE(server->isRunning());
  // Comparing the whole list shows that this is the first warning, so neither of the two undecided
  // probes gave one.
  EXPECT_EQ(warnings, QStringList{"IPv6 外网不可达，远程选片已自动关闭"});
  // No global address at all.
  settle(server->setServerEnabled(true));
  // The first is a unique local address and the second a link-local one. Neither can be reached
  // from the internet, so having IPv6 addresses is not enough.
  addresses = {QHostAddress(QStringLiteral("fd00::2")), QHostAddress(QStringLiteral("fe80::1"))};
  settle(server->probeIpv6Reachability());
  EXPECT_FALSE(server->serverEnabled());
  EXPECT_EQ(warnings.last(), QStringLiteral("未检测到公网 IPv6，远程选片已自动关闭"));
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// The guest is a separate program with its own WebSocket client, so what it reports does not
// depend on Qt reading its own frames.
TEST_F(PickServerLive, APythonGuestSeesTheKeysInOrderAPatchAndRefusals) {
  const qint64 id = addProject();
  const qint64 other = addProject();
  const qint64 photo = addImage(id, QStringLiteral("a.jpg"));
  insert(QStringLiteral("pp_project_settings"), {{"project_id", id}});
  const qint64 foreign = addPackage(other, QStringLiteral("X"));
  const QString token = liveResult(service->ensureProjectToken(id));
  QProcess guest;
  guest.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(ZV_SOURCE_DIR "/tests/support/pick/hostile_pick_guest.py"),
                                          wsUrl(id, token).toString(), QString::number(photo), QString::number(foreign)});
  // waitFor keeps the event loop turning while the script runs. Blocking on the process would stop
  // the server, which works on this same thread, and the guest would wait for answers in vain.
  ASSERT_TRUE(waitFor([&] { return guest.state() == QProcess::NotRunning; }, 60000));
  ASSERT_EQ(guest.exitCode(), 0) << guest.readAllStandardError().toStdString();
  const QJsonObject seen = QJsonDocument::fromJson(guest.readAllStandardOutput()).object();
  // The script reports the keys as an array because their order matters here; a QJsonObject sorts
  // its keys and would hide it.
  EXPECT_EQ(seen.value("snapshotKeys").toArray(),
            (QJsonArray{"type", "projectId", "projectName", "pickPhase", "settings", "photos", "revision"}));
  const QJsonArray settingsKeys = seen.value("settingsKeys").toArray();
  EXPECT_EQ(settingsKeys.first().toString(), QStringLiteral("upsellPackages"));
  EXPECT_EQ(settingsKeys.at(1).toString(), QStringLiteral("pickMode"));
  EXPECT_EQ(settingsKeys.last().toString(), QStringLiteral("selectedUpsellPackageIds"));
  EXPECT_EQ(seen.value("patchType").toString(), QStringLiteral("patch"));
  EXPECT_EQ(seen.value("patchStars").toInt(), 3);
  EXPECT_EQ(seen.value("refusal").toObject().value("type").toString(), QStringLiteral("error"));
  // A selection made only of another project's package ends up empty, not refused and not stored.
  EXPECT_EQ(seen.value("selectionAfterForeign").toArray(), QJsonArray{});
  EXPECT_TRUE(seen.value("oversizedClosed").toBool());
  // 1009 is the protocol's own code for a message too big, unlike 4001, which the service uses for
  // a bad token.
  EXPECT_EQ(seen.value("oversizedCode").toInt(), 1009);
  EXPECT_EQ(rows("SELECT stars FROM pp_images WHERE id = ?", {photo}).first().value("stars").toInt(), 3);
}

TEST_F(PickServerLive, ATakenPortLeavesTheServerStoppedWithItsReasonAndTheSwitchOn) {
  Server::Deps deps;
  deps.bindAddress = QHostAddress::LocalHostIPv6;
  // Port 0 lets the system pick a free one, so the HTTP listener can start and only the WebSocket
  // port clashes.
  deps.httpPort = 0;
  deps.wsPort = server->wsPort();  // already bound by the first server
  deps.service = service.get();
  Server second(deps);
  // A failed start does not throw: it ends normally and shows in the state and in lastError.
  settle(second.start());
  EXPECT_FALSE(second.isRunning());
  ASSERT_TRUE(second.lastError().has_value());
  EXPECT_FALSE(second.lastError()->isEmpty());
  // The half that did start is undone, so a server that is not running holds no port.
  EXPECT_EQ(second.httpPort(), 0);  // the HTTP listener was closed again
  // The switch is the user's wish and isRunning the outcome; a taken port changes only the second.
  EXPECT_TRUE(second.serverEnabled());
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// Twenty pages attaching together may share one snapshot build, and composing and sorting the
// photos runs on another thread. This test measures what is left for the interface thread.
TEST_F(PickServerLive, TwentyPagesGetAFiveThousandPhotoSnapshotWhileTheInterfaceKeepsTurning) {
  const qint64 id = addProject(QStringLiteral("五千张"));
  // One statement makes all 5,000 rows, with tags and a remark in each so the snapshot has a
  // realistic size.
  exec("INSERT INTO pp_images (project_id, path, name, created_at, tags, remark) "
       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
       "SELECT ?, '/photos/DSC_' || i || '.jpg', 'DSC_' || i || '.jpg', 1, '精修', '背景再干净一点' FROM n",
       {id});
  const QString token = liveResult(service->ensureProjectToken(id));
  // The pages live in another process, as browsers would: only the
  // server's own work runs on this thread.
  QProcess crowd;
  const testing_support::GapRun run = testing_support::measureEventLoopGap(
      [&] {
        crowd.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral(ZV_SOURCE_DIR "/tests/support/pick/pick_page_crowd.py"), wsUrl(id, token).toString(),
                     QStringLiteral("20"), QStringLiteral("1")});
      },
      [&] { return crowd.state() == QProcess::NotRunning; }, 180000);
  // Printed on a passing run too, so the figures can be followed before the bound is reached.
  std::printf("[pick server] 20 pages, 5,000 photos: busiest interface turn %lld ms, longest wall-clock gap %lld ms\n",
              static_cast<long long>(run.busiestGapMs), static_cast<long long>(run.longestGapMs));
  ASSERT_TRUE(run.finished);
  ASSERT_EQ(crowd.exitCode(), 0) << crowd.readAllStandardError().toStdString();
  // The result is the last line of the script's output; lines before it are ignored.
  const QList<QByteArray> lines = crowd.readAllStandardOutput().trimmed().split('\n');
  const QJsonObject seen = QJsonDocument::fromJson(lines.last()).object();
  ASSERT_EQ(seen.value("types").toArray().size(), 20);
  for (const QJsonValue& type : seen.value("types").toArray()) EXPECT_EQ(type.toString(), QStringLiteral("snapshot"));
  // Over 500,000 for 5,000 photos means more than 100 for each, so an empty or cut-off snapshot
  // cannot pass as a fast one.
  for (const QJsonValue& sizes : seen.value("sizes").toArray()) EXPECT_GT(sizes.toArray().first().toInt(), 500000);
  // The bound is set on the busy time of a turn. The wall-clock gap is only reported, since it
  // also grows when other processes, such as the crowd itself, take the processor.
  EXPECT_LT(run.busiestGapMs, zv::testing_support::kFreezeBusyMs) << "longest wall-clock gap " << run.longestGapMs << " ms";
}

TEST_F(PickServerLive, AHeadlessBrowserAttachesGetsItsSnapshotAndIsClosedWhenTheLinkIsRevoked) {
  ASSERT_TRUE(QFile::exists(QStringLiteral("/usr/bin/chromedriver"))) << "chromium-driver is part of the set-up";
  const qint64 id = addProject();
  for (int i = 1; i <= 3; ++i) addImage(id, QStringLiteral("IMG_%1.jpg").arg(i));
  const QString token = liveResult(service->ensureProjectToken(id));
  QProcess browser;
  browser.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral(ZV_SOURCE_DIR "/tests/support/pick/chromium_pick_guest.py"), wsUrl(id, token).toString(),
                 QStringLiteral("http://[::1]:%1/other").arg(server->httpPort())});
  // The end of the process also ends the wait, so a script that fails early is reported at once
  // with its error output instead of after two minutes.
  ASSERT_TRUE(waitFor([&] { return browser.canReadLine() || browser.state() == QProcess::NotRunning; }, 120000));
  ASSERT_TRUE(browser.canReadLine()) << browser.readAllStandardError().toStdString();
  // Only the first line is taken. The script goes on running and prints its second result after
  // the close, which is read once it has ended.
  const QByteArray line = browser.readLine();
  const QJsonObject attached = QJsonDocument::fromJson(line).object().value("attached").toObject();
  EXPECT_EQ(attached.value("type").toString(), QStringLiteral("snapshot")) << line.toStdString();
  EXPECT_EQ(attached.value("photos").toInt(), 3);
  // The browser must still be attached when the link is revoked, or the close below would prove
  // nothing.
  ASSERT_TRUE(waitFor([&] { return service->channelCount(id) == 1; }));

  settle(projects->setRemotePickTokenValidity(id, 5));
  PickServerBridge::afterTokenChange(id);
  ASSERT_TRUE(waitFor([&] { return browser.state() == QProcess::NotRunning; }, 120000));
  ASSERT_EQ(browser.exitCode(), 0) << browser.readAllStandardError().toStdString();
  const QJsonObject closed = QJsonDocument::fromJson(browser.readAllStandardOutput().trimmed()).object().value("closed").toObject();
  // The browser's own close event must carry the code and the reason, as those are what a page's
  // script gets to see.
  EXPECT_EQ(closed.value("code").toInt(), 4001);
  EXPECT_EQ(closed.value("reason").toString(), QStringLiteral("pick_token_invalid"));
}

}  // namespace
}  // namespace zv
