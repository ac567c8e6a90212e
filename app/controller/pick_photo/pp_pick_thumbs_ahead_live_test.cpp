// Pick thumbnails made ahead of the pick server (a retouch export into a new
// pick project makes them) are served from its cache without a job of its
// own, byte for byte what it would have made; a photo changed since, or one
// not made ahead, is made by the server as before.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include "controller/pick_photo/pp_pick_project_hand_over.h"
#include "engine_call_waits.h"
#include "jpeg_bytes.h"
#include "pick/pick_server_live_fixture.h"
#include "service/native/engine_lib.h"
#include "service/native/image_operations.h"
#include "service/pick_server/pick_thumb_memo.h"
#include "service/pick_server/pick_web_routes.h"
#include "utils/app_paths.h"

namespace zv {
namespace {

class PickThumbsAhead : public PickServerLive {
 protected:
  void SetUp() override {
    PickServerLive::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(files_.isValid());
    if (!EngineLib::instance().isBound()) testing_engine::await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
    // The server's jobs, counted, through the engine call it makes by default.
    server->webRoutes().setThumbMaker([this](QString path, quint32 edge, quint8 quality, QString json) {
      ++serverJobs;
      return resizePickThumbWithWatermark(path, edge, quality, json);
    });
  }

  // A photo with detail all over it, so that thumbnails of two decodes
  // that differed would not come out the same.
  QString writePhoto(const QString& name, int seed) {
    QImage image(2400, 1600, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient ramp(0, 0, 2400, 1600);
    ramp.setColorAt(0, QColor(20 + seed, 60, 160));
    ramp.setColorAt(1, QColor(230, 190 - seed, 40));
    painter.fillRect(image.rect(), ramp);
    for (int i = 0; i < 60; ++i)
      painter.fillRect((i * 397 + seed * 31) % 2300, (i * 211) % 1500, 40 + i, 30, QColor((i * 53) % 256, 200, 90));
    painter.end();
    const QString path = files_.filePath(name);
    QFile f(path);
    const QByteArray jpeg = testing_support::jpegBytes(image, 92);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(jpeg) == jpeg.size());
    return path;
  }
  QByteArray getThumb(qint64 project, qint64 image, const QString& token) {
    QProcess p;
    const QString body = files_.filePath(QStringLiteral("body"));
    QFile::remove(body);
    p.start(QStringLiteral("curl"), {"-g", "-6", "-s", "-o", body, "-w", "%{http_code}",
                                     QStringLiteral("http://[::1]:%1/pick/api/thumb?projectId=%2&id=%3&t=%4")
                                         .arg(server->httpPort())
                                         .arg(project)
                                         .arg(image)
                                         .arg(token)});
    EXPECT_TRUE(waitFor([&p] { return p.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(p.readAllStandardOutput(), QByteArray("200"));
    QFile b(body);
    return b.open(QIODevice::ReadOnly) ? b.readAll() : QByteArray();
  }

  int serverJobs = 0;
  QTemporaryDir files_;
};

TEST_F(PickThumbsAhead, MadeAheadAreServedAsTheServerMakesThemAndAChangedOrMissingOneIsMadeByIt) {
  struct Case {
    const char* name;
    QVariantMap settings;
  } cases[] = {
      {"plain", {{"wm_enabled", 0}}},
      {"text watermark", {{"wm_enabled", 1}, {"wm_type", 0}, {"wm_text", QStringLiteral("样片")}, {"wm_opacity", 80}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString project = QStringLiteral("预先缩略图%1").arg(++n);
    const qint64 id = addProject(project, files_.path());
    QDir(AppPaths::resolvePpProjectDataPath(id, project)).removeRecursively();
    QVariantMap settings = c.settings;
    settings.insert(QStringLiteral("project_id"), id);
    insert(QStringLiteral("pp_project_settings"), settings);
    const QString a = writePhoto(QStringLiteral("a%1.jpg").arg(n), 0), b = writePhoto(QStringLiteral("b%1.jpg").arg(n), 40);
    const qint64 imageA = addImage(id, QFileInfo(a).fileName(), {{"path", a}});
    const qint64 imageB = addImage(id, QFileInfo(b).fileName(), {{"path", b}});
    const QString token = QString::fromLatin1(QUrl::toPercentEncoding(liveResult(service->ensureProjectToken(id))));
    const int before = serverJobs;

    // The server lists the project's cache first (b, not made ahead, is
    // made by it); a is made ahead after that and still found.
    const QByteArray servedB = getThumb(id, imageB, token);
    EXPECT_EQ(serverJobs - before, 1);
    PpPickProjectHandOver handOver(&db());
    settle(handOver.makePickThumbs(id, {a, b}));
    const QByteArray servedA = getThumb(id, imageA, token);
    EXPECT_EQ(serverJobs - before, 1) << "a was served from what was made ahead";
    EXPECT_EQ(getThumb(id, imageB, token), servedB);
    EXPECT_EQ(serverJobs - before, 1);

    // What the server makes of a itself, from a copy under another name:
    // the same bytes.
    const QString copy = writePhoto(QStringLiteral("c%1.jpg").arg(n), 0);
    const QByteArray own = getThumb(id, addImage(id, QFileInfo(copy).fileName(), {{"path", copy}}), token);
    EXPECT_EQ(serverJobs - before, 2);
    EXPECT_FALSE(servedA.isEmpty());
    EXPECT_TRUE(servedA == own) << servedA.size() << " bytes made ahead, " << own.size() << " by the server";

    // a changed after its thumbnail was made: made anew by the server once
    // what it remembers of the file is looked at again.
    writePhoto(QFileInfo(a).fileName(), 90);
    QFile touched(a);
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    touched.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    touched.close();
    QTest::qWait(int(PickThumbMemo::kRecheckMs) + 200);
    const QByteArray changed = getThumb(id, imageA, token);
    EXPECT_EQ(serverJobs - before, 3);
    EXPECT_FALSE(changed == own);
    EXPECT_EQ(QImage::fromData(changed, "JPEG").size(), QSize(1280, 853));
  }
}

}  // namespace
}  // namespace zv
