// A customer in headless Chromium on the pick server's own pages: picks
// on 24 MP photos in check mode, chooses a package and confirms, watches
// stars set by another client in star mode, sees pass mode, and browses
// and downloads a delivery; the desktop's store follows.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cstdio>
#include <functional>
#include <memory>

#include "engine_call_waits.h"
#include "event_loop_gap.h"
#include "freeze_bounds.h"
#include "pick/pick_server_live_fixture.h"
#include "real_size_photo_files.h"
#include "service/pick_server/transport/pick_http_server.h"
#include "service/pick_server/transport/pick_ws_listener.h"
#include "service/native/engine_lib.h"
#include "utils/event_bus.h"
#include "widget_probe.h"

namespace zv {
namespace {

// Each line the browser script writes, a JSON step, kept in [steps] and
// handed to [onStep] as it comes; a line may come in pieces.
void readBrowserSteps(QProcess& browser, QList<QJsonObject>& steps,
                      std::function<void(const QJsonObject&)> onStep) {
  // The buffer is shared with the connected lambda because that lambda runs long after this
  // function has returned. The lambda also keeps references to the process and to the list of
  // steps, so both must live as long as output can arrive.
  auto pending = std::make_shared<QByteArray>();
  QObject::connect(&browser, &QProcess::readyReadStandardOutput, &browser, [&browser, &steps, pending, onStep] {
    *pending += browser.readAllStandardOutput();
    // One read can bring several lines or end inside one, so whole lines are taken until no
    // newline is left. From {"step":"a"} with its newline followed by {"st, one step is handled
    // and {"st waits in the buffer for the next read.
    qsizetype nl;
    while ((nl = pending->indexOf('\n')) >= 0) {
      // A line that is not a JSON object becomes an empty object and is still counted, so stray
      // output of the script shows up in the tests' checks on the number of steps.
      const QJsonObject step = QJsonDocument::fromJson(pending->left(nl)).object();
      pending->remove(0, nl + 1);
      steps << step;
      onStep(step);
    }
  });
}

class PickWebBrowserLive : public PickServerLive {};

// Three projects are prepared, one for each mode, and the script gets their links and the expected
// choices in one JSON argument. It then walks through them alone while the handler below plays the
// outside events. The steps are checked by position, so a step added to or taken from the script
// moves the indexes used here.
TEST_F(PickWebBrowserLive, ACustomerPicksTwoOfTwentyFourMegapixelPhotosConfirmsAndDownloadsADelivery) {
  ASSERT_TRUE(QFile::exists(QStringLiteral("/usr/bin/chromedriver"))) << "chromium-driver is part of the set-up";
  // The engine is one instance for the whole process, so another test in the same run may have
  // bound it already.
  if (!EngineLib::instance().isBound()) testing_engine::await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The full-size picture is drawn and encoded once, and the other photos are copies of this file.
  const QString photo = dir.filePath(QStringLiteral("DSC_0001.jpg"));
  ASSERT_TRUE(testing_support::writeRealSizeJpeg(testing_support::realSizeScenePhoto(30), photo, 90));
  const auto photoCopy = [&](const QString& name) {
    const QString path = dir.filePath(name);
    // QFile::copy does not overwrite, so a name that is already there is used as it is. That is
    // the case for DSC_0001.jpg, which is the source file itself.
    if (!QFile::exists(path)) {
      EXPECT_TRUE(QFile::copy(photo, path));
    }
    return path;
  };

  const qint64 check = addProject(QStringLiteral("婚礼选片"));
  QList<qint64> checkPhotos;
  // Names and list positions differ by one: checkPhotos[0] is DSC_0001.jpg and checkPhotos[2] is
  // DSC_0003.jpg, the two that the script picks and the database query expects.
  for (int i = 1; i <= 4; ++i) {
    const QString name = QStringLiteral("DSC_000%1.jpg").arg(i);
    checkPhotos << addImage(check, name, {{"path", photoCopy(name)}, {"width", 6000}, {"height", 4000}});
  }
  // One photo is included and the customer picks two, so the second is beyond the base count. The
  // package chosen covers two photos for 19900 cents, and the amount expected at the end is its
  // price alone, ¥199, with no 1000 cents added.
  insert(QStringLiteral("pp_project_settings"),
         {{"project_id", check}, {"pick_mode", 0}, {"upsell_enabled", 1}, {"base_selectable_count", 1},
          {"upsell_per_photo_extra", 1000}, {"wm_enabled", 1}, {"wm_type", 0}, {"wm_text", "样片"}});
  // Its id goes to the script and is looked for in the database afterwards. The other package is
  // the recommended one, so a page that fell back on the recommendation would fail the check.
  const qint64 package = addPackage(check, QStringLiteral("精修套餐"), {{"photo_count", 2}, {"price_cents", 19900}});
  addPackage(check, QStringLiteral("全套"), {{"photo_count", 5}, {"price_cents", 39900}, {"is_recommended", 1}});

  const qint64 star = addProject(QStringLiteral("星标项目"));
  const qint64 starPhoto = addImage(star, QStringLiteral("S_1.jpg"), {{"path", photoCopy("S_1.jpg")}});
  addImage(star, QStringLiteral("S_2.jpg"), {{"path", photoCopy("S_2.jpg")}});
  insert(QStringLiteral("pp_project_settings"), {{"project_id", star}, {"pick_mode", 1}, {"status_tags", 1}, {"tags", "精修,放大"}});

  const qint64 pass = addProject(QStringLiteral("汰片项目"));
  // Both photos are already marked with status 1, which is where the two kept photos expected in
  // pass mode come from.
  for (const char* name : {"P_1.jpg", "P_2.jpg"}) addImage(pass, QString::fromLatin1(name), {{"path", photoCopy(name)}, {"status", 1}});
  insert(QStringLiteral("pp_project_settings"), {{"project_id", pass}, {"pick_mode", 0}, {"is_pass_mode", 1}});

  const QString deliverRoot = dir.filePath(QStringLiteral("交付"));
  // The subfolder stays empty on purpose: the script enters it and must find the empty-folder
  // text, while the root lists the folder before the photo.
  ASSERT_TRUE(QDir().mkpath(deliverRoot + QStringLiteral("/精修")));
  ASSERT_TRUE(QFile::copy(photo, deliverRoot + QStringLiteral("/交付照片.jpg")));
  settle(projects->setRemoteDeliveryRootPath(check, deliverRoot));
  const QString downloads = dir.filePath(QStringLiteral("downloads"));
  ASSERT_TRUE(QDir().mkpath(downloads));

  // Picking and delivery links differ only in the path's first part. The WebSocket port travels in
  // the query because the pages and the socket are served on different ports.
  const auto link = [&](const QString& kind, qint64 id, const QString& token) {
    return QStringLiteral("http://[::1]:%1/%2/%3?t=%4&wsPort=%5")
        .arg(server->httpPort())
        .arg(kind)
        .arg(id)
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(token)))
        .arg(server->wsPort());
  };
  const QString starToken = liveResult(service->ensureProjectToken(star));
  const QString shots = testing_support::screenshotFolder() + QStringLiteral("/pick_web");
  QDir().mkpath(shots);
  // Everything the script needs to know of this run is in here, since ids, ports and tokens are
  // new each time. The last link names a real project but carries a token that is not its own, so
  // it is the token that gets refused.
  const QJsonObject cfg{
      {"pick", link("pick", check, liveResult(service->ensureProjectToken(check)))},
      {"picks", QJsonArray{checkPhotos[0], checkPhotos[2]}},
      {"package", package},
      {"star", link("pick", star, starToken)},
      {"starPhoto", starPhoto},
      {"stars", 4},
      {"pass", link("pick", pass, liveResult(service->ensureProjectToken(pass)))},
      {"deliver", link("deliver", check, liveResult(service->ensureDeliveryToken(check)))},
      {"download", QStringLiteral("交付照片.jpg")},
      {"downloads", downloads},
      {"shots", shots},
      {"revoked", link("pick", pass, QStringLiteral("not-the-token"))},
  };

  int desktopSyncs = 0;
  // The handler counts into a local variable, so it has to come off the bus before this test
  // returns.
  const auto handle = bus().on(QString::fromLatin1(events::kPpPickRemoteSync), [&](const std::any&) { ++desktopSyncs; });
  QProcess browser;
  QList<QJsonObject> steps;
  // Another client sets the stars once the star page is open.
  readBrowserSteps(browser, steps, [&](const QJsonObject& step) {
    if (step.value("step").toString() == QLatin1String("star-ready")) {
      Page& other = open(star, starToken);
      QObject::connect(&other.socket, &QWebSocket::textMessageReceived, &other.socket, [&other, starPhoto] {
        // Sent only at this client's first message. Without the count, each message that follows,
        // such as one caused by its own change, would make it send the stars again.
        if (other.messages.size() == 1) other.send({{"type", "setStars"}, {"imageId", starPhoto}, {"stars", 4}});
      });
    }
    // The service drops its pages while the server keeps listening, so the customer's page loses
    // its socket and has somewhere to come back to. The step at index 5 expects the close code
    // 1000 from this.
    if (step.value("step").toString() == QLatin1String("reconnect-ready")) service->dispose();
  });
  // The browser is a process of its own, so its drawing does not count here. What is measured is
  // this process's event loop, in which the handlers above also run, from the start of the script
  // until it ends.
  const testing_support::GapRun run = testing_support::measureEventLoopGap(
      [&] {
        browser.start(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral(ZV_SOURCE_DIR "/tests/support/pick/chromium_pick_customer.py"),
                       QString::fromUtf8(QJsonDocument(cfg).toJson(QJsonDocument::Compact))});
      },
      [&] { return browser.state() == QProcess::NotRunning; }, 280000);
  // Done ahead of the first ASSERT, which would leave the function with the handler still pointing
  // at the dead counter.
  bus().off(QString::fromLatin1(events::kPpPickRemoteSync), handle);
  std::printf("[pick web] customer in Chromium: busiest interface turn %lld ms, longest wall-clock gap %lld ms\n",
              static_cast<long long>(run.busiestGapMs), static_cast<long long>(run.longestGapMs));
  // Checked before the exit code, which means nothing while the process is still running.
  ASSERT_TRUE(run.finished);
  ASSERT_EQ(browser.exitCode(), 0) << browser.readAllStandardError().toStdString();
  // The checks below read up to index 9, so a shorter list has to end the test here.
  ASSERT_EQ(steps.size(), 10);

  const QJsonObject opened = steps[0];
  EXPECT_EQ(opened.value("mode").toString(), QStringLiteral("勾选模式"));
  for (const QJsonValue& size : opened.value("thumbs").toArray()) {
    // A photo of 6000 by 4000 brought to a long edge of 1280 has a short edge of 1280 × 4000 /
    // 6000 = 853.3, which gives 853.
    EXPECT_EQ(size.toArray(), (QJsonArray{1280, 853})) << "the project's edge";
  }
  const QJsonObject confirmed = steps[1];
  // Two picks out of the four photos of the project; the base count of one does not appear in this
  // figure.
  EXPECT_EQ(confirmed.value("count").toString(), QStringLiteral("已选 2 / 4"));
  EXPECT_EQ(confirmed.value("amount").toString(), QStringLiteral("合计 ¥199"));
  EXPECT_EQ(confirmed.value("phase").toString(), QStringLiteral("已选片"));
  EXPECT_EQ(steps[3].value("step").toString(), QStringLiteral("stars-shown"));
  EXPECT_EQ(steps[5].value("closed").toObject().value("code").toInt(), 1000);  // then attached again
  EXPECT_EQ(steps[6].value("kept").toInt(), 2);
  EXPECT_EQ(steps[6].value("mode").toString(), QStringLiteral("汰片模式"));
  EXPECT_EQ(steps[7].value("names").toArray(), (QJsonArray{"精修", "交付照片.jpg"}));
  EXPECT_EQ(steps[8].value("crumbs").toString(), QStringLiteral("交付 / 精修"));
  EXPECT_EQ(steps[8].value("empty").toString(), QStringLiteral("文件夹是空的"));
  EXPECT_EQ(steps[9].value("text").toString(), QStringLiteral("选片链接已失效\n链接已过期或已被摄影师撤销，请联系摄影师获取新的链接"));
  // A wrong token still gets a page: the refusal arrives as the socket's close code, and the page
  // shows the text above.
  EXPECT_EQ(steps[9].value("closed").toObject().value("code").toInt(), 4001);

  // The desktop's store: what sqlite3 reads of the database file.
  QProcess sqlite;
  // A separate process sees only what has been committed to the file, not what this process holds
  // in memory. The inner ORDER BY fixes the order in which the names are joined.
  sqlite.start(QStringLiteral("sqlite3"),
               {tempPath(QStringLiteral("pp.db")), QStringLiteral("SELECT group_concat(name) FROM (SELECT name FROM pp_images WHERE project_id = %1 "
                                         "AND status = 1 ORDER BY name); SELECT pick_phase FROM pp_projects WHERE id = %1; "
                                         "SELECT selected_upsell_package_ids FROM pp_project_settings WHERE project_id = %1; "
                                         "SELECT stars FROM pp_images WHERE id = %2;")
                              .arg(check)
                              .arg(starPhoto)});
  ASSERT_TRUE(waitFor([&] { return sqlite.state() == QProcess::NotRunning; }, 30000));
  // One line for each SELECT, in order: the picked names, the phase, the package ids as a JSON
  // list and the stars set by the other client.
  EXPECT_EQ(QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed().split('\n'),
            (QStringList{"DSC_0001.jpg,DSC_0003.jpg", "2", QStringLiteral("[%1]").arg(package), "4"}));
  EXPECT_GE(desktopSyncs, 4);  // two marks, the package, the confirmation (and the stars)

  QProcess cmp;
  // cmp ends with 0 only when both files exist and are equal byte for byte, so a download that was
  // cut short or encoded again fails.
  cmp.start(QStringLiteral("cmp"), {deliverRoot + QStringLiteral("/交付照片.jpg"), downloads + QStringLiteral("/交付照片.jpg")});
  ASSERT_TRUE(waitFor([&] { return cmp.state() == QProcess::NotRunning; }, 30000));
  EXPECT_EQ(cmp.exitCode(), 0) << cmp.readAllStandardOutput().toStdString();
  // The limit applies to the busiest turn; the wall-clock gap is only reported.
  EXPECT_LT(run.busiestGapMs, zv::testing_support::kFreezeBusyMs) << "longest wall-clock gap " << run.longestGapMs << " ms";
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// A phone that drops its socket in the background reloads or reconnects
// many times within a link's days: every load is counted out again, so
// the page still attaches after more loads than one address may hold.
TEST_F(PickWebBrowserLive, ACustomerReloadsThePageOneHundredAndFiftyTimesAndStillFollowsChangesLive) {
  ASSERT_TRUE(QFile::exists(QStringLiteral("/usr/bin/chromedriver"))) << "chromium-driver is part of the set-up";
  if (!EngineLib::instance().isBound()) testing_engine::await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const qint64 id = addProject(QStringLiteral("婚礼选片"));
  QList<qint64> photos;
  for (int i = 1; i <= 2; ++i) {
    const QString path = dir.filePath(QStringLiteral("DSC_000%1.jpg").arg(i));
    // Scaled to the size stored in the row below, so file and database agree.
    ASSERT_TRUE(testing_support::writeRealSizeJpeg(testing_support::realSizeScenePhoto(30 * i).scaled(1800, 1200), path, 90));
    photos << addImage(id, QFileInfo(path).fileName(), {{"path", path}, {"width", 1800}, {"height", 1200}});
  }
  insert(QStringLiteral("pp_project_settings"), {{"project_id", id}, {"pick_mode", 0}});
  const QString token = liveResult(service->ensureProjectToken(id));
  const QString link = QStringLiteral("http://[::1]:%1/pick/%2?t=%3&wsPort=%4")
                           .arg(server->httpPort())
                           .arg(id)
                           .arg(QString::fromLatin1(QUrl::toPercentEncoding(token)))
                           .arg(server->wsPort());
  constexpr int kReloads = 150;
  // The photo named here must be the one the other client picks below, since the script watches it
  // for the mark.
  const QJsonObject cfg{{"pick", link}, {"reloads", kReloads}, {"photo", photos[1]}};

  QProcess browser;
  QList<QJsonObject> steps;
  // Another client picks a photo once the reloads are done.
  readBrowserSteps(browser, steps, [&](const QJsonObject& step) {
    // The other client joins only after the last reload, so the pick has to reach the page that
    // 150 loads have left behind. Its own socket is then among the connections counted below.
    if (step.value("step").toString() == QLatin1String("reloaded")) {
      Page& other = open(id, token);
      QObject::connect(&other.socket, &QWebSocket::textMessageReceived, &other.socket, [&other, photo = photos[1]] {
        if (other.messages.size() == 1) other.send({{"type", "setStatus"}, {"imageId", photo}, {"status", 1}});
      });
    }
  });
  // The customer's /64 may hold 96 on each port: a reloaded page whose
  // connections outlived it would reach that within the reloads.
  int wsOpen = 0, httpOpen = 0;
  browser.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(ZV_SOURCE_DIR "/tests/support/pick/chromium_pick_reloads.py"),
                                                     QString::fromUtf8(QJsonDocument(cfg).toJson(QJsonDocument::Compact))});
  ASSERT_TRUE(waitFor(
      [&] {
        // The wait's condition also takes the samples: each time it is asked, the highest counts
        // so far are kept.
        wsOpen = std::max(wsOpen, server->wsListener()->openConnections());
        httpOpen = std::max(httpOpen, server->httpServer()->openConnections());
        return browser.state() == QProcess::NotRunning;
      },
      280000));
  std::printf("[pick web] at most %d HTTP and %d WebSocket connections of the customer open at once\n", httpOpen, wsOpen);
  ASSERT_EQ(browser.exitCode(), 0) << browser.readAllStandardError().toStdString();
  // Guards the reads of steps[0] and steps[1] below.
  ASSERT_EQ(steps.size(), 2);
  std::printf("[pick web] %d reloads in Chromium: %.1f s, slowest %.3f s, at most %d WebSocket connections open at once\n",
              steps[0].value("count").toInt(), steps[0].value("total").toDouble(), steps[0].value("slowest").toDouble(), wsOpen);
  EXPECT_EQ(steps[0].value("count").toInt(), kReloads);
  EXPECT_TRUE(steps[1].value("marked").toBool()) << "the page follows the other client's pick";
  EXPECT_EQ(steps[1].value("snapshots").toInt(), 1) << "the last load attached once, without reconnecting";
  // A socket left behind by every load would break this bound after about ten reloads, long before
  // the 96 at which the server refuses more.
  EXPECT_LT(wsOpen, 10) << "a reloaded page's socket ends with it";
  EXPECT_LT(httpOpen, 20) << "a reloaded page's connections are used again or end with it";
  // The other client is still connected, and its socket would keep the count from reaching zero.
  pages.clear();
  EXPECT_TRUE(waitFor([&] {
    // Closed connections are not enough: the listener's socket objects must be gone too, or they
    // would pile up with every reload.
    return server->httpServer()->openConnections() == 0 && server->wsListener()->openConnections() == 0 &&
           server->wsListener()->socketObjects() == 0;
  })) << server->httpServer()->openConnections() << " " << server->wsListener()->openConnections() << " "
      << server->wsListener()->socketObjects();
}

}  // namespace
}  // namespace zv
