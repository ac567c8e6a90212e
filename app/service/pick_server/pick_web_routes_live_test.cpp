// The page, thumbnail and delivery routes as a hostile guest meets them on
// the loopback address, with curl as the guest.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPromise>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <cstdio>

#include "engine_call_waits.h"
#include "pick/pick_server_live_fixture.h"
#include "service/native/engine_lib.h"
#include "service/pick_server/transport/pick_http_server.h"
#include "service/pick_server/pick_remote_token_validity.h"
#include "service/pick_server/pick_thumb_memo.h"
#include "service/pick_server/pick_web_routes.h"
#include "utils/app_paths.h"

namespace zv {
namespace {

// One answer as the guest sees it, filled by both get and rawGet. A status of 0 means that no
// answer came in time. A header sent twice keeps its last value, since insert replaces the earlier
// one.
struct HttpAnswer {
  int status = 0;
  QMap<QString, QString> headers;  // names in lower case
  QByteArray body;
  // An absent header reads as an empty string, so the isEmpty checks in the tests hold for a
  // header that was not sent as well as for an empty one.
  QString header(const char* name) const { return headers.value(QString::fromLatin1(name)); }
};

// Adds two guests (curl and a plain socket) and a temporary folder to the live server of the base
// fixture. Tests change the running server through its seams, so a request sent after a setter
// already meets the new folder or maker.
class PickWebRoutesLive : public PickServerLive {
 protected:
  // The base fixture goes first because it starts what the tests talk to. A fatal failure in SetUp
  // keeps the test body from running, so no test works with an invalid temporary folder.
  void SetUp() override {
    PickServerLive::SetUp();
    ASSERT_TRUE(files_.isValid());
  }
  // The brackets belong to an IPv6 address in a URL. Curl would read them as a range pattern,
  // which is why each curl call in these tests passes -g.
  QString base() const { return QStringLiteral("http://[::1]:%1").arg(server->httpPort()); }
  // What curl gets for a path sent as it stands (no ".." resolved).
  HttpAnswer get(const QString& pathAndQuery) {
    const QString head = files_.filePath(QStringLiteral("head"));
    const QString body = files_.filePath(QStringLiteral("body"));
    // The two files are reused by each call. Removing them first keeps an earlier answer from
    // being read as this one when curl writes nothing.
    QFile::remove(head);
    QFile::remove(body);
    QProcess p;
    // Headers go to one file and the body to another, so standard output holds nothing but the
    // status code from -w. That is what lets the whole output be turned into a number below; with
    // no answer curl prints 000, which becomes 0.
    p.start(QStringLiteral("curl"), {"-g", "-6", "-s", "--path-as-is", "-D", head, "-o", body, "-w", "%{http_code}",
                                     base() + pathAndQuery});
    EXPECT_TRUE(waitFor([&p] { return p.state() == QProcess::NotRunning; }, 60000));
    HttpAnswer a;
    a.status = p.readAllStandardOutput().toInt();
    QFile h(head);
    if (h.open(QIODevice::ReadOnly)) {
      for (const QByteArray& line : h.readAll().split('\n')) {
        // The split is at the first colon, so a value may contain more of them. The status line
        // has none and is skipped. "Content-Type: text/css\r" gives the key "content-type" and the
        // value "text/css", the trim taking the carriage return away.
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) a.headers.insert(QString::fromLatin1(line.left(colon)).toLower(), QString::fromUtf8(line.mid(colon + 1).trimmed()));
      }
    }
    QFile b(body);
    // An answer without a body may leave no file behind; the body then stays empty, which is what
    // the 404 cases expect.
    if (b.open(QIODevice::ReadOnly)) a.body = b.readAll();
    return a;
  }
  // The same through a socket of this process: no program started, so an
  // answer's time is the server's.
  HttpAnswer rawGet(const QString& pathAndQuery) {
    // Each early return below hands back this untouched value, so a failed connection or a timeout
    // shows up as status 0 in the calling test.
    HttpAnswer a;
    QTcpSocket guest;
    // The system completes the handshake for a listening socket by itself, so the blocking wait
    // for the connection needs no work from the server's code.
    guest.connectToHost(QHostAddress::LocalHostIPv6, server->httpPort());
    if (!guest.waitForConnected(5000)) return a;
    // The path is written into the request line as it stands, so the caller must have
    // percent-encoded the token and anything else that could hold a space.
    guest.write("GET " + pathAndQuery.toUtf8() + " HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
    QByteArray got;
    // Collects what has arrived and tells whether the answer is complete. With the blank line
    // found at byte 150 and a Content-Length of 6, that is at 150 + 4 + 6 = 160 bytes. An answer
    // without a Content-Length is never complete here and ends in the timeout.
    const auto whole = [&] {
      got += guest.readAll();
      const qsizetype end = got.indexOf("\r\n\r\n");
      if (end < 0) return false;
      const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("(?i)\r\ncontent-length: *(\\d+)")).match(QString::fromLatin1(got.left(end)));
      return m.hasMatch() && got.size() - end - 4 >= m.captured(1).toLongLong();
    };
    if (!waitFor(whole, 10000)) return a;
    const qsizetype end = got.indexOf("\r\n\r\n");
    const QList<QByteArray> lines = got.left(end).split('\n');
    // "HTTP/1.1 200 OK" split at spaces has the code second. value() yields an empty array for a
    // missing part, so a malformed line gives 0 instead of an out-of-range access.
    a.status = lines.value(0).split(' ').value(1).toInt();
    for (const QByteArray& line : lines.mid(1)) {
      const qsizetype colon = line.indexOf(':');
      if (colon > 0) a.headers.insert(QString::fromLatin1(line.left(colon)).toLower(), QString::fromUtf8(line.mid(colon + 1).trimmed()));
    }
    a.body = got.mid(end + 4);
    return a;
  }
  // Loads the real engine once for the whole process and waits until it is bound. The tests that
  // decode or scale real photos call it first; those with a substitute thumbnail maker do without.
  static void bindEngine() {
    if (!EngineLib::instance().isBound()) testing_engine::await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
  }
  // Creates missing parent folders and truncates an existing file, so a second call with the same
  // name replaces the content. The file is closed on return, before a request can read it. It uses
  // EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
  QString writeFile(const QString& rel, const QByteArray& bytes) {
    const QString path = files_.filePath(rel);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  // The project's data folder as a new project finds it: the tests of one
  // run share the application's folders.
  static QString freshDataDir(qint64 id, const QString& name) {
    // The folder is derived from both id and name, so the name must be the one given to
    // addProject. Call it before the first thumbnail request: it deletes the pick_thumbs folder
    // along with everything else in there.
    const QString dir = AppPaths::resolvePpProjectDataPath(id, name);
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
  }
  // A JPEG of one flat colour. Having no detail of its own, it lets the watermark test put a clear
  // difference in brightness down to the drawn text.
  static QByteArray jpegOf(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
  }

  // Holds photos, page folders, delivery folders and curl's output for one test; the folder is
  // deleted with the fixture object.
  QTemporaryDir files_;
};

TEST_F(PickWebRoutesLive, PageFilesComeFromTheResourcesWithTheirTypesAndNothingOutsideThemIsServed) {
  struct Case {
    const char* path;
    int status;
    const char* type;
    const char* bodyStart;  // empty: the body is empty
  };
  // An empty type means that the content type is not checked for that path. Unknown paths under
  // /pick/ get the entry page with 200, while unknown ones under /assets/ get 404, and the ".."
  // cases follow the same split.
  const Case cases[] = {
      {"/pick/12?t=x", 200, "text/html; charset=utf-8", "<!doctype html>"},
      {"/pick", 200, "text/html; charset=utf-8", "<!doctype html>"},
      {"/deliver/3", 200, "text/html; charset=utf-8", "<!doctype html>"},
      {"/pick/assets/app.css", 200, "text/css; charset=utf-8", ":root"},
      {"/deliver/assets/pick.js", 200, "application/javascript; charset=utf-8", "// The customer's pick page"},
      {"/assets/common.js", 200, "application/javascript; charset=utf-8", "// Shared helpers"},
      {"/favicon.svg", 200, "image/svg+xml", "<svg"},
      {"/favicon.ico", 404, "", ""},
      {"/pick/app.js", 200, "text/html; charset=utf-8", "<!doctype html>"},  // no such page file
      // A ".." never leaves the page files: the entry page, or nothing.
      {"/pick/assets/../x", 200, "text/html; charset=utf-8", "<!doctype html>"},
      {"/pick/../../web.qrc", 200, "text/html; charset=utf-8", "<!doctype html>"},
      {"/pick/%2e%2e/%2e%2e/etc/passwd", 200, "text/html; charset=utf-8", "<!doctype html>"},
      {"/assets/../index.html", 404, "", ""},
      {"/assets/..%2f..%2fweb.qrc", 404, "", ""},
      {"/other", 404, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const HttpAnswer a = get(QString::fromLatin1(c.path));
    EXPECT_EQ(a.status, c.status);
    if (*c.type) {
      EXPECT_EQ(a.header("content-type"), QString::fromLatin1(c.type));
    }
    EXPECT_TRUE(a.body.startsWith(c.bodyStart)) << a.body.left(60).toStdString();
    // startsWith("") is true for whatever body came, so the cases that expect no body need this
    // check of their own.
    if (!*c.bodyStart) {
      EXPECT_TRUE(a.body.isEmpty());
    }
    EXPECT_TRUE(a.header("cache-control").isEmpty());
    if (c.status == 200) {
      EXPECT_EQ(a.header("x-content-type-options"), QStringLiteral("nosniff"));
    }
  }
  // A build without the page files.
  server->webRoutes().setWebRoot(files_.filePath(QStringLiteral("no_pages")));
  // With no entry page to fall back on, both page prefixes answer 404 with a readable message
  // instead of the empty body of other unknown paths.
  for (const char* path : {"/pick/", "/deliver/4?t=y"}) {
    const HttpAnswer a = get(QString::fromLatin1(path));
    EXPECT_EQ(a.status, 404);
    EXPECT_EQ(QString::fromUtf8(a.body), QStringLiteral("远程网页未构建，请在 client 目录执行 npm run build"));
  }
}

TEST_F(PickWebRoutesLive, ResourceFilesServeWholeAgainAndAFolderRootServesItsEdits) {
  QFile resource(QStringLiteral(":/web/assets/pick.js"));
  ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
  const QByteArray bytes = resource.readAll();
  // Three rounds, because a read position or buffer kept from one answer to the next would first
  // show as a short or empty body in the second round.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const HttpAnswer a = get(QStringLiteral("/assets/pick.js"));
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, bytes);
    EXPECT_EQ(a.header("content-length"), QString::number(bytes.size()));
  }
  server->webRoutes().setWebRoot(files_.filePath(QStringLiteral("site")));
  writeFile(QStringLiteral("site/assets/pick.js"), "first");
  EXPECT_EQ(get(QStringLiteral("/assets/pick.js")).body, QByteArray("first"));
  // The new text has 14 bytes against 5 before, so a remembered content or a remembered length
  // would both show in the next answer.
  writeFile(QStringLiteral("site/assets/pick.js"), "second, longer");
  EXPECT_EQ(get(QStringLiteral("/assets/pick.js")).body, QByteArray("second, longer"));
}

TEST_F(PickWebRoutesLive, ThumbnailsAreWatermarkedWithinTheProjectsEdgeAndRefuseBadQueriesTokensAndForeignPhotos) {
  bindEngine();
  const qint64 id = addProject(QStringLiteral("婚礼"));
  const qint64 other = addProject(QStringLiteral("other"));
  const QString photo = writeFile(QStringLiteral("photos/a.jpg"), jpegOf({2400, 1600}));
  const qint64 image = addImage(id, QStringLiteral("a.jpg"), {{"path", photo}});
  // The original file exists but the retouched one does not. The expected 404 "file" shows that a
  // missing retouched file is not replaced by the original.
  const qint64 gone = addImage(id, QStringLiteral("gone.jpg"), {{"path", photo}, {"retouched_path", files_.filePath("none.jpg")}});
  const qint64 foreign = addImage(other, QStringLiteral("b.jpg"), {{"path", photo}});
  // The file exists, so the request passes the disk check and fails in the engine. That separates
  // a 500 from the 404 of a missing file.
  const qint64 broken = addImage(id, QStringLiteral("broken.jpg"), {{"path", writeFile(QStringLiteral("photos/broken.jpg"), "not a jpeg")}});
  insert(QStringLiteral("pp_project_settings"), {{"project_id", id}, {"wm_enabled", 0}});
  const QString token = QString::fromLatin1(QUrl::toPercentEncoding(liveResult(service->ensureProjectToken(id))));
  const QString otherToken = liveResult(service->ensureProjectToken(other));
  const auto thumb = [&](const QString& query) { return get(QStringLiteral("/pick/api/thumb?") + query); };

  struct Refusal {
    QString query;
    int status;
    const char* text;
  };
  // The order of checks shows in the answers: an id that is missing or not a number is 400 before
  // the token counts, a missing token is 403 and not 400, and a photo of another project is 404
  // even with a good token.
  const QList<Refusal> refusals = {
      {QStringLiteral("projectId=%1&t=%2").arg(id).arg(token), 400, "bad query"},
      {QStringLiteral("projectId=abc&id=%1&t=%2").arg(image).arg(token), 400, "bad query"},
      {QStringLiteral("projectId=%1&id=%2").arg(id).arg(image), 403, "bad token"},
      {QStringLiteral("projectId=%1&id=%2&t=%3").arg(id).arg(image).arg(otherToken), 403, "bad token"},
      {QStringLiteral("projectId=%1&id=%2&t=%3").arg(id).arg(foreign).arg(token), 404, "image"},
      {QStringLiteral("projectId=%1&id=%2&t=%3").arg(id).arg(gone).arg(token), 404, "file"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.query.toStdString());
    const HttpAnswer a = thumb(r.query);
    EXPECT_EQ(a.status, r.status);
    EXPECT_EQ(a.body, QByteArray(r.text));
    EXPECT_EQ(a.header("content-type"), QStringLiteral("text/plain; charset=utf-8"));
  }

  // No watermark and a NULL edge: 1280 and an hour in the browser.
  HttpAnswer a = thumb(QStringLiteral("projectId=%1&id=%2&t=%3").arg(id).arg(image).arg(token));
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(a.header("content-type"), QStringLiteral("image/jpeg"));
  EXPECT_EQ(a.header("cache-control"), QStringLiteral("public, max-age=3600"));
  // The long edge goes from 2400 to 1280, so the short one is 1600 * 1280 / 2400 = 853.3, cut to
  // 853.
  EXPECT_EQ(QImage::fromData(a.body, "JPEG").size(), QSize(1280, 853));

  const HttpAnswer unreadable = thumb(QStringLiteral("projectId=%1&id=%2&t=%3").arg(id).arg(broken).arg(token));
  EXPECT_EQ(unreadable.status, 500);
  EXPECT_EQ(unreadable.body, QByteArray("resize"));

  // A text watermark and an edge of 600: two minutes, and the pixels differ.
  exec("UPDATE pp_project_settings SET wm_enabled = 1, wm_type = 0, wm_text = '样片', wm_opacity = 80 WHERE project_id = ?", {id});
  settle(projects->setRemotePickThumbMaxEdge(id, 600));
  const HttpAnswer marked = thumb(QStringLiteral("projectId=%1&id=%2&t=%3").arg(id).arg(image).arg(token));
  ASSERT_EQ(marked.status, 200);
  EXPECT_EQ(marked.header("cache-control"), QStringLiteral("public, max-age=120"));
  const QImage wm = QImage::fromData(marked.body, "JPEG");
  // 2400 by 1600 scaled to a long edge of 600 is exactly 600 by 400, which also makes the
  // comparison below line up pixel by pixel.
  EXPECT_EQ(wm.size(), QSize(600, 400));
  const QImage plain = QImage::fromData(a.body, "JPEG").scaled(600, 400, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // Every fourth pixel in both directions is compared, 150 * 100 = 15000 samples. A grey
  // difference of up to 24 is put down to scaling and JPEG loss; more than 50 samples must exceed
  // it.
  int differing = 0;
  for (int y = 0; y < 400; y += 4)
    for (int x = 0; x < 600; x += 4)
      if (std::abs(qGray(wm.pixel(x, y)) - qGray(plain.pixel(x, y))) > 24) ++differing;
  EXPECT_GT(differing, 50) << "the watermark was drawn";

  // An image watermark whose file is missing: the engine is told no image and refuses.
  exec("UPDATE pp_project_settings SET wm_type = 1, wm_image_file = 'logo.png' WHERE project_id = ?", {id});
  QString seen;
  // Stands in for the engine: it records the configuration it was given and fails. The lambda
  // refers to the local variable, so it must not be called once this test body has ended.
  server->webRoutes().setThumbMaker([&seen](QString, quint32, quint8, QString json) {
    seen = json;
    return QtFuture::makeExceptionalFuture<QByteArray>(std::make_exception_ptr(std::runtime_error("未指定水印图")));
  });
  const HttpAnswer failed = thumb(QStringLiteral("projectId=%1&id=%2&t=%3").arg(id).arg(image).arg(token));
  // An engine failure with the watermark on is answered as "watermark"; with it off, the
  // unreadable photo above gave "resize".
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.body, QByteArray("watermark"));
  EXPECT_TRUE(seen.startsWith(QStringLiteral("{\"enabled\":true,\"wmType\":1,")));
  // The key is left out altogether for a missing file, not sent with an empty path. Once the file
  // exists it comes as the last key, which the endsWith check below relies on.
  EXPECT_FALSE(seen.contains(QStringLiteral("wmImagePath")));
  EXPECT_TRUE(seen.contains(QStringLiteral("\"wmThumbGridUnitCap\":560.0")));
  // With the file in the project's watermark folder its path is passed.
  const QString wmDir = AppPaths::getPpProjectWatermarkDir(id, QStringLiteral("婚礼"));
  QDir().mkpath(wmDir);
  QFile logo(wmDir + QStringLiteral("/logo.png"));
  ASSERT_TRUE(logo.open(QIODevice::WriteOnly));
  logo.write(jpegOf({10, 10}));
  // Closing flushes the file, so it is complete on disk before the request looks for it.
  logo.close();
  // The answer is ignored because the maker still fails; what counts is the configuration it
  // recorded.
  thumb(QStringLiteral("projectId=%1&id=%2&t=%3").arg(id).arg(image).arg(token));
  EXPECT_TRUE(seen.endsWith(QStringLiteral("\"wmImagePath\":\"%1/logo.png\"}").arg(wmDir))) << seen.toStdString();
}

// A thumbnail maker whose jobs answer after 100 ms, counting them, each
// answering with its number.
struct SlowThumbMaker {
  // Plain counters without a lock: they change in the maker's call and in its timer, and a timer
  // started there fires on that same thread.
  int running = 0;
  int mostRunning = 0;
  int started = 0;
  QStringList configs;  // the watermark configuration each job got
  // The returned function and its timers hold a pointer to this object, so it must outlive all
  // jobs started through it. The tests see to that by waiting for their requests to end.
  PickWebRoutes::ThumbMaker maker() {
    return [this](QString, quint32, quint8, QString json) {
      mostRunning = std::max(mostRunning, ++running);
      const int n = ++started;
      configs << json;
      // A QPromise cannot be copied and must outlive this call, so it is shared with the timer's
      // function. It has to be started before a result is added.
      auto promise = std::make_shared<QPromise<QByteArray>>();
      promise->start();
      QTimer::singleShot(100, [this, promise, n] {
        // Counted down before the promise finishes, because finishing may start the next waiting
        // job at once. In the other order a fifth job would be counted while only four slots are
        // in use.
        --running;
        promise->addResult(QByteArrayLiteral("jpeg-") + QByteArray::number(n));
        promise->finish();
      });
      return promise->future();
    };
  }
};

TEST_F(PickWebRoutesLive, FiftyThumbnailsAtOnceRunAtMostFourEngineJobs) {
  const qint64 id = addProject();
  // Fifty photo files: one thumbnail asked for many times is made once.
  QList<qint64> images;
  // The files get different names so that each photo has a thumbnail of its own; requests for one
  // and the same thumbnail would share a single job and leave the gate idle.
  for (int i = 0; i < 50; ++i) {
    const QString name = QStringLiteral("a%1.jpg").arg(i);
    images << addImage(id, name, {{"path", writeFile(name, jpegOf({64, 48}))}});
  }
  const QString token = QString::fromLatin1(QUrl::toPercentEncoding(liveResult(service->ensureProjectToken(id))));
  PickWebRoutes& routes = server->webRoutes();
  SlowThumbMaker slow;
  routes.setThumbMaker(slow.maker());
  // All 50 transfers run from one curl process, each printing its status on a line of its own. At
  // four jobs of 100 ms at a time they need 13 rounds, at least 1.3 seconds.
  QStringList args{"-g", "-6", "-s", "-Z", "--parallel-max", "50", "-w", "%{http_code}\n"};
  for (int i = 0; i < 50; ++i) {
    args << "-o" << "/dev/null" << base() + QStringLiteral("/pick/api/thumb?projectId=%1&id=%2&t=%3").arg(id).arg(images[i]).arg(token);
  }
  QProcess p;
  p.start(QStringLiteral("curl"), args);
  ASSERT_TRUE(waitFor([&p] { return p.state() == QProcess::NotRunning; }, 120000));
  const QList<QByteArray> codes = p.readAllStandardOutput().trimmed().split('\n');
  EXPECT_EQ(codes.size(), 50);
  for (const QByteArray& c : codes) EXPECT_EQ(c, QByteArray("200"));
  EXPECT_EQ(slow.started, 50);
  EXPECT_LE(slow.mostRunning, 4);
  // Without this lower bound the limit above would also hold if the requests had come one after
  // another, and the test would prove nothing about the gate.
  EXPECT_GT(slow.mostRunning, 1) << "the requests did arrive together";
  std::printf("[pick web] 50 thumbnail requests at once: at most %d engine jobs ran together\n", slow.mostRunning);
  // A slot that was not given back would still be counted here, and would later shrink the number
  // of jobs that can run.
  EXPECT_EQ(routes.engineGate().running(), 0);
}

TEST_F(PickWebRoutesLive, OneThumbnailAskedAtOnceIsMadeOnceKeptOnDiskAndMadeAgainForANewWatermark) {
  const qint64 id = addProject(QStringLiteral("婚礼"));
  const QString photo = writeFile(QStringLiteral("a.jpg"), jpegOf({64, 48}));
  const qint64 image = addImage(id, QStringLiteral("a.jpg"), {{"path", photo}});
  // A colour stored past 32 bits reaches the engine as its low 32 bits.
  insert(QStringLiteral("pp_project_settings"),
         {{"project_id", id}, {"wm_enabled", 1}, {"wm_type", 0}, {"wm_text", QStringLiteral("样片")}, {"wm_text_color", 0x1FF00FF00ll}});
  const QString token = QString::fromLatin1(QUrl::toPercentEncoding(liveResult(service->ensureProjectToken(id))));
  const QString url = base() + QStringLiteral("/pick/api/thumb?projectId=%1&id=%2&t=%3").arg(id).arg(image).arg(token);
  // Emptied before the first request, or a thumbnail left by another test with the same project id
  // and name could be served without any job.
  const QString dataDir = freshDataDir(id, QStringLiteral("婚礼"));
  SlowThumbMaker slow;
  server->webRoutes().setThumbMaker(slow.maker());

  QStringList args{"-g", "-6", "-s", "-Z", "--parallel-max", "20", "-w", "%{http_code}\n"};
  for (int i = 0; i < 20; ++i) args << "-o" << files_.filePath(QStringLiteral("t%1").arg(i)) << url;
  QProcess p;
  p.start(QStringLiteral("curl"), args);
  ASSERT_TRUE(waitFor([&p] { return p.state() == QProcess::NotRunning; }, 120000));
  EXPECT_EQ(p.readAllStandardOutput().trimmed().split('\n'), QList<QByteArray>(20, "200"));
  for (int i = 0; i < 20; ++i) {
    QFile f(files_.filePath(QStringLiteral("t%1").arg(i)));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The maker numbers its answers, so a guest who got a second job's result would hold "jpeg-2".
    // The same text in all 20 files means that they shared one job.
    EXPECT_EQ(f.readAll(), QByteArray("jpeg-1")) << i;
  }
  EXPECT_EQ(slow.started, 1);
  ASSERT_EQ(slow.configs.size(), 1);
  // 0x1FF00FF00 loses its top bit and becomes 0xFF00FF00, written as the positive number
  // 4278255360. Read as a signed 32-bit value it would be -16711936.
  EXPECT_TRUE(slow.configs[0].contains(QStringLiteral("\"wmTextColor\":%1,").arg(0xFF00FF00ll))) << slow.configs[0].toStdString();

  // Kept in the project's data folder: the next guest reads the file.
  const QDir cache(QDir(dataDir).filePath(QStringLiteral("pick_thumbs")));
  EXPECT_EQ(cache.entryList(QDir::Files).size(), 1);
  HttpAnswer again = get(QStringLiteral("/pick/api/thumb?projectId=%1&id=%2&t=%3").arg(id).arg(image).arg(token));
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body, QByteArray("jpeg-1"));
  EXPECT_EQ(again.header("content-type"), QStringLiteral("image/jpeg"));
  EXPECT_EQ(slow.started, 1);

  // Another watermark text: made anew, and the old file goes.
  exec("UPDATE pp_project_settings SET wm_text = '样片二' WHERE project_id = ?", {id});
  again = get(QStringLiteral("/pick/api/thumb?projectId=%1&id=%2&t=%3").arg(id).arg(image).arg(token));
  EXPECT_EQ(again.body, QByteArray("jpeg-2"));
  EXPECT_EQ(slow.started, 2);
  // Waited for and not checked at once, because the old file may be removed after the new
  // thumbnail has been answered.
  EXPECT_TRUE(waitFor([&] { return cache.entryList(QDir::Files).size() == 1; }));
}

TEST_F(PickWebRoutesLive, AThumbnailCacheThatCannotBeWrittenServesWhatWasMade) {
  const qint64 id = addProject(QStringLiteral("婚礼"));
  const QString photo = writeFile(QStringLiteral("a.jpg"), jpegOf({64, 48}));
  const qint64 image = addImage(id, QStringLiteral("a.jpg"), {{"path", photo}});
  const QString token = QString::fromLatin1(QUrl::toPercentEncoding(liveResult(service->ensureProjectToken(id))));
  // A file where the cache's folder would be.
  const QString dataDir = freshDataDir(id, QStringLiteral("婚礼"));
  // A plain file takes the folder's name, so creating the folder fails whatever the permissions
  // are, even for a privileged user.
  QFile blocker(QDir(dataDir).filePath(QStringLiteral("pick_thumbs")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  SlowThumbMaker slow;
  server->webRoutes().setThumbMaker(slow.maker());
  // With nothing stored, the second request finds no file and starts a job of its own, hence
  // "jpeg-1" and then "jpeg-2", both with 200.
  for (int n = 1; n <= 2; ++n) {
    const HttpAnswer a = get(QStringLiteral("/pick/api/thumb?projectId=%1&id=%2&t=%3").arg(id).arg(image).arg(token));
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, QByteArrayLiteral("jpeg-") + QByteArray::number(n));
  }
  EXPECT_EQ(slow.started, 2);
}

// While held, the database's worker and every thread of the shared pool
// take no job: an answer then comes from memory alone.
class HeldWorkers {
 public:
  // One waiting task for each pool thread, and one write that occupies the database. Jobs that
  // come later queue behind them even if some have not begun yet. The test must not wait for a
  // database write or a pool job while this object lives, since that wait could not end before the
  // release.
  explicit HeldWorkers(AppDatabase& db) {
    QThreadPool* pool = QThreadPool::globalInstance();
    for (int i = 0; i < pool->maxThreadCount(); ++i) pool->start([this] { waitForRelease(); });
    db_held_ = db.runWrite([this](SqliteConnection&) { waitForRelease(); });
  }
  ~HeldWorkers() {
    // The release has to come before the waits, which would otherwise block forever. The waits are
    // needed because the tasks read release_ through this object and must be done before it is
    // destroyed.
    release_ = true;
    QThreadPool::globalInstance()->waitForDone();
    db_held_.waitForFinished();
  }

 private:
  void waitForRelease() {
    while (!release_) QThread::msleep(2);
  }
  // Atomic because the test's thread sets it while the pool and database threads poll it.
  std::atomic<bool> release_{false};
  QFuture<void> db_held_;
};

TEST_F(PickWebRoutesLive, ACachedThumbnailIsAnsweredFromMemoryAloneAndMadeAgainWhenWhatItShowsChanges) {
  const qint64 id = addProject(QStringLiteral("婚礼"));
  const QString photo = writeFile(QStringLiteral("a.jpg"), jpegOf({64, 48}));
  const qint64 image = addImage(id, QStringLiteral("a.jpg"), {{"path", photo}});
  insert(QStringLiteral("pp_project_settings"), {{"project_id", id}, {"wm_enabled", 1}, {"wm_type", 0}, {"wm_text", QStringLiteral("样片")}});
  const QString token = QString::fromLatin1(QUrl::toPercentEncoding(liveResult(service->ensureProjectToken(id))));
  const QString path = QStringLiteral("/pick/api/thumb?projectId=%1&id=%2&t=%3").arg(id).arg(image).arg(token);
  const QDir cache(QDir(freshDataDir(id, QStringLiteral("婚礼"))).filePath(QStringLiteral("pick_thumbs")));
  SlowThumbMaker slow;
  server->webRoutes().setThumbMaker(slow.maker());

  // Made, then found on disk (and remembered).
  EXPECT_EQ(rawGet(path).body, QByteArray("jpeg-1"));
  // The first request made the thumbnail; this second one finds the file and fills the memory. Its
  // answer is kept as the model for the one from memory.
  const HttpAnswer fromDisk = rawGet(path);
  EXPECT_EQ(fromDisk.body, QByteArray("jpeg-1"));
  HttpAnswer fromMemory;
  {
    // The inner block ends the hold before the checks, so the later requests in this test can read
    // the database and the disk again.
    HeldWorkers held(db());
    fromMemory = rawGet(path);
  }
  ASSERT_EQ(fromMemory.status, 200) << "answered with the database and the pool held";
  EXPECT_EQ(fromMemory.body, QByteArray("jpeg-1"));
  // All headers are compared, so the guest cannot tell an answer from memory from one read from
  // disk.
  EXPECT_EQ(fromMemory.headers, fromDisk.headers);
  EXPECT_EQ(fromMemory.header("content-type"), QStringLiteral("image/jpeg"));
  EXPECT_EQ(fromMemory.header("cache-control"), QStringLiteral("public, max-age=120"));
  EXPECT_EQ(fromMemory.header("content-length"), QStringLiteral("6"));
  EXPECT_EQ(slow.started, 1);

  // Each change of what the thumbnail shows makes it anew at the next request.
  const QString retouched = writeFile(QStringLiteral("a_retouched.jpg"), jpegOf({80, 60}));
  struct Change {
    const char* what;
    std::function<void()> make;
  };
  // The changes build on each other and their order matters: the fifth rewrites the retouched file
  // that the fourth attached, and the watermark stays off from the second on.
  const Change changes[] = {
      {"watermark text", [&] { exec("UPDATE pp_project_settings SET wm_text = '样片二' WHERE project_id = ?", {id}); }},
      {"watermark off", [&] { exec("UPDATE pp_project_settings SET wm_enabled = 0 WHERE project_id = ?", {id}); }},
      {"long edge", [&] { settle(projects->setRemotePickThumbMaxEdge(id, 600)); }},
      {"retouched photo", [&] { exec("UPDATE pp_images SET retouched_path = ? WHERE id = ?", {retouched, image}); }},
      // No row changes: looked at again within a second.
      {"the photo's file", [&] {
         // The row still names the same path, so no row change announces the new picture. The wait
         // goes 100 ms past the recheck interval, after which the memory has to look at the file
         // again.
         writeFile(QStringLiteral("a_retouched.jpg"), jpegOf({96, 64}));
         QTest::qWait(int(PickThumbMemo::kRecheckMs) + 100);
       }},
      {"the cached file removed", [&] {
         // No wait follows here: the next request must notice by itself that the remembered file
         // is gone and have it made again.
         for (const QString& f : cache.entryList(QDir::Files)) QFile::remove(cache.filePath(f));
       }},
  };
  // Counts the jobs so far, starting with the one above. Each change must add exactly one, so the
  // sixth change ends with "jpeg-7".
  int made = 1;
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    // Still served from the last job's result. It puts the current state into memory, so that the
    // change is tested against a remembered thumbnail and not an unknown one.
    rawGet(path);  // remembered before the change
    c.make();
    const HttpAnswer a = rawGet(path);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, QByteArrayLiteral("jpeg-") + QByteArray::number(++made));
    EXPECT_EQ(slow.started, made);
  }
  EXPECT_EQ(rawGet(path).header("cache-control"), QStringLiteral("public, max-age=3600")) << "the watermark is off";
}

// Asked together before it is remembered (a flood's first burst): one
// request reads the database and the disk, the rest are answered after it,
// those of guests still there.
TEST_F(PickWebRoutesLive, AThumbnailAskedByManyAtOnceIsLookedUpOnceForAll) {
  const qint64 id = addProject(QStringLiteral("婚礼"));
  const QString photo = writeFile(QStringLiteral("a.jpg"), jpegOf({64, 48}));
  const qint64 image = addImage(id, QStringLiteral("a.jpg"), {{"path", photo}});
  const QString token = QString::fromLatin1(QUrl::toPercentEncoding(liveResult(service->ensureProjectToken(id))));
  const QString path = QStringLiteral("/pick/api/thumb?projectId=%1&id=%2&t=%3").arg(id).arg(image).arg(token);
  freshDataDir(id, QStringLiteral("婚礼"));
  SlowThumbMaker slow;
  server->webRoutes().setThumbMaker(slow.maker());
  EXPECT_EQ(rawGet(path).body, QByteArray("jpeg-1")) << "made, and on disk now";
  // Taken after the thumbnail was made, so the difference at the end counts just the lookups of
  // the burst.
  const int before = server->webRoutes().thumbLookups();

  constexpr int kAsking = 20;
  // --parallel-immediate makes curl open its connections at once instead of waiting to see whether
  // one can be shared, so the requests really are open together.
  QStringList args{"-g", "-6", "-s", "-Z", "--parallel-immediate", "--parallel-max", QString::number(kAsking), "-w", "%{http_code}\n"};
  for (int i = 0; i < kAsking; ++i) args << "-o" << files_.filePath(QStringLiteral("m%1").arg(i)) << base() + path;
  // Declared outside the hold because the first process can finish only after the release, while
  // the second has to finish before it.
  QProcess asking, leaving;
  {
    HeldWorkers held(db());
    asking.start(QStringLiteral("curl"), args);
    // Two more that hang up while they wait.
    leaving.start(QStringLiteral("curl"), QStringList{"-g", "-6", "-s", "-Z", "-m", "0.3", "-o", "/dev/null", base() + path,
                                                      base() + path});
    ASSERT_TRUE(waitFor([&] { return server->httpServer()->caps().open() >= kAsking; }, 10000));
    QTest::qWait(300);  // their requests read, all waiting on the held database
    // The two impatient guests must be gone while the lookup is still blocked. That way their
    // requests are among the waiting ones when it ends, with nobody left to answer.
    ASSERT_TRUE(waitFor([&] { return leaving.state() == QProcess::NotRunning; }, 10000));
  }
  ASSERT_TRUE(waitFor([&] { return asking.state() == QProcess::NotRunning; }, 60000));
  EXPECT_EQ(asking.readAllStandardOutput().trimmed().split('\n'), QList<QByteArray>(kAsking, "200"));
  for (int i = 0; i < kAsking; ++i) {
    QFile f(files_.filePath(QStringLiteral("m%1").arg(i)));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("jpeg-1")) << i;
  }
  // One lookup serves the whole burst. The requests that waited are then answered from what it
  // left in memory, without another read of the database or the disk.
  EXPECT_EQ(server->webRoutes().thumbLookups() - before, 1);
  EXPECT_EQ(slow.started, 1);
}

TEST_F(PickWebRoutesLive, ARevokedOrExpiredLinkIsRefusedFromTheNextRequestOnThoughItsThumbnailIsRemembered) {
  const qint64 id = addProject(QStringLiteral("婚礼"));
  const qint64 image = addImage(id, QStringLiteral("a.jpg"), {{"path", writeFile(QStringLiteral("a.jpg"), jpegOf({64, 48}))}});
  freshDataDir(id, QStringLiteral("婚礼"));
  SlowThumbMaker slow;
  server->webRoutes().setThumbMaker(slow.maker());
  const auto pathWith = [&](const QString& t) {
    return QStringLiteral("/pick/api/thumb?projectId=%1&id=%2&t=%3").arg(id).arg(image).arg(QString::fromLatin1(QUrl::toPercentEncoding(t)));
  };
  const QString old = liveResult(service->ensureProjectToken(id));
  // Three requests take the three paths in turn: the first makes the thumbnail, the second finds
  // it on disk and remembers it, and the third is answered from memory.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(rawGet(pathWith(old)).status, 200);

  // Revoked as 选片分享 does it.
  settle(projects->setRemotePickTokenValidity(id, PickRemoteTokenValidity::kRevoked));
  settle(projects->setRemotePickToken(id, QString(),
                                      PickRemoteTokenValidity::expiresAtMs(PickRemoteTokenValidity::kRevoked, QDateTime::currentDateTime())));
  HttpAnswer a = rawGet(pathWith(old));
  EXPECT_EQ(a.status, 403);
  EXPECT_EQ(a.body, QByteArray("bad token"));
  const QString fresh = liveResult(service->ensureProjectToken(id));
  // The new token must differ from the old one, or the refusals below could not tell the two links
  // apart.
  ASSERT_NE(fresh, old);
  // Two requests so that the project is remembered with its new token before the workers are held.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(rawGet(pathWith(fresh)).status, 200);
  {
    HeldWorkers held(db());
    a = rawGet(pathWith(old));
  }
  EXPECT_EQ(a.status, 403) << "the old link, refused from memory";
  EXPECT_EQ(a.body, QByteArray("bad token"));

  // Expiring while remembered, with no row written at that moment.
  const qint64 start = QDateTime::currentMSecsSinceEpoch();
  // Far enough ahead for the two requests below to succeed and be remembered, and near enough for
  // the expiry to pass within the memory's recheck interval.
  const qint64 expiry = start + 600;
  settle(projects->setRemotePickTokenExpiresAt(id, expiry));
  for (int i = 0; i < 2; ++i) ASSERT_EQ(rawGet(pathWith(fresh)).status, 200);
  {
    HeldWorkers held(db());
    while (QDateTime::currentMSecsSinceEpoch() <= expiry) QTest::qWait(5);
    // Past the recheck interval the memory would look at the database again. The refusal would
    // then no longer show that the remembered expiry itself is compared with the clock.
    ASSERT_LT(QDateTime::currentMSecsSinceEpoch() - start, PickThumbMemo::kRecheckMs) << "still remembered";
    a = rawGet(pathWith(fresh));
  }
  EXPECT_EQ(a.status, 403);
  EXPECT_EQ(a.body, QByteArray("bad token"));
  EXPECT_EQ(rawGet(pathWith(fresh)).status, 403) << "and once looked up again";
  // Tokens decide who may see the thumbnail but not how it looks, so the change of link did not
  // cause a second job.
  EXPECT_EQ(slow.started, 1);
}

// Sent straight from the file by the system, a delivery to a guest who
// hangs up midway ends that connection only; the next guest gets every
// byte.
TEST_F(PickWebRoutesLive, AGuestHangingUpMidDeliveryLeavesTheServerServing) {
  const qint64 id = addProject(QStringLiteral("交付项目"));
  QByteArray big(48 * 1024 * 1024 - 1, '\0');
  // Marks the start of each 4096-byte block with its number: offset 12288 holds 3. The marks
  // repeat after 256 blocks, or 1 MiB, so a dropped or swapped block nearby shows in the final
  // comparison.
  for (qsizetype i = 0; i < big.size(); i += 4096) big[i] = char(i / 4096);
  writeFile(QStringLiteral("交付/big.bin"), big);
  settle(projects->setRemoteDeliveryRootPath(id, files_.filePath(QStringLiteral("交付"))));
  const QString t = QString::fromLatin1(QUrl::toPercentEncoding(liveResult(service->ensureDeliveryToken(id))));
  const QByteArray request = QStringLiteral("GET /deliver/api/file?projectId=%1&rel=big.bin&t=%2 HTTP/1.1\r\nHost: a\r\n\r\n")
                                 .arg(id)
                                 .arg(t)
                                 .toLatin1();
  for (int round = 0; round < 3; ++round) {
    QTcpSocket guest;
    guest.connectToHost(QHostAddress::LocalHostIPv6, server->httpPort());
    ASSERT_TRUE(guest.waitForConnected(5000));
    guest.write(request);
    // More than 1 MiB has arrived and most of the 48 MiB is still to come, so the reset below hits
    // the server in the middle of sending.
    ASSERT_TRUE(waitFor([&] { return guest.bytesAvailable() > 1024 * 1024; }));
    guest.abort();  // a reset, with most of the file unsent
    // Gives pending events a turn, so that the reset can be noticed before the next guest
    // connects.
    testing_support::processPendingEvents();
  }
  const HttpAnswer whole = get(QStringLiteral("/deliver/api/file?projectId=%1&rel=big.bin&t=%2").arg(id).arg(t));
  EXPECT_EQ(whole.status, 200);
  // Compared inside EXPECT_TRUE so that a failure prints the size and not 48 MiB of bytes.
  EXPECT_TRUE(whole.body == big) << whole.body.size();
}

TEST_F(PickWebRoutesLive, DeliveryServesOnlyTheSharedFolderPagedWithItsLimitsAndTheDownloadsName) {
  bindEngine();
  const qint64 id = addProject(QStringLiteral("交付项目"));
  const QString root = files_.filePath(QStringLiteral("交付"));
  const QByteArray photo = jpegOf({1200, 800});
  writeFile(QStringLiteral("交付/交付照片.jpg"), photo);
  writeFile(QStringLiteral("交付/b.txt"), "notes");
  writeFile(QStringLiteral("交付/A 子文件夹/x.png"), "png");
  writeFile(QStringLiteral("交付/.ssh/id_rsa"), "secret");
  writeFile(QStringLiteral("交付/Thumbs.db"), "x");
  writeFile(QStringLiteral("交付/desktop.ini"), "x");
  writeFile(QStringLiteral("交付/.DS_Store"), "x");
  // The padding alone is 614400 bytes, above the 524288 allowed for an SVG preview and below the 8
  // MiB for an SVG file. The same file is therefore refused by one route and served by the other.
  writeFile(QStringLiteral("交付/big.svg"), "<svg xmlns='http://www.w3.org/2000/svg'>" + QByteArray(600 * 1024, ' ') + "</svg>");
  writeFile(QStringLiteral("交付/small.svg"), "<svg xmlns='http://www.w3.org/2000/svg'><script>alert(1)</script></svg>");
  const QString outside = writeFile(QStringLiteral("outside/secret.txt"), "outside");
  // One link leads to a folder and one to a file, both outside the shared folder. They must
  // neither be listed nor be reachable by name.
  ASSERT_TRUE(QFile::link(QFileInfo(outside).absolutePath(), root + QStringLiteral("/escape")));
  ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/secret-link.txt")));
  for (int i = 0; i < 230; ++i) writeFile(QStringLiteral("交付/many/f%1.txt").arg(i, 3, 10, QChar('0')), "x");
  settle(projects->setRemoteDeliveryRootPath(id, root));
  const QString t = QString::fromLatin1(QUrl::toPercentEncoding(liveResult(service->ensureDeliveryToken(id))));
  // Builds a request with a valid token; further parameters in `rest` bring their own leading "&".
  const auto api = [&](const QString& route, const QString& rest = QString()) {
    return get(QStringLiteral("/deliver/api/%1?projectId=%2&t=%3").arg(route).arg(id).arg(t) + rest);
  };
  const auto enc = [](const QString& rel) { return QString::fromLatin1(QUrl::toPercentEncoding(rel)); };

  const HttpAnswer meta = api(QStringLiteral("meta"));
  EXPECT_EQ(meta.status, 200);
  // rootName is just the last part of the folder's path, so the guest does not learn where on the
  // disk it lies.
  EXPECT_EQ(meta.body, QStringLiteral(R"({"projectName":"交付项目","rootName":"交付"})").toUtf8());
  EXPECT_EQ(meta.header("cache-control"), QStringLiteral("no-store"));

  const HttpAnswer list = api(QStringLiteral("list"));
  ASSERT_EQ(list.status, 200);
  const QJsonObject listed = QJsonDocument::fromJson(list.body).object();
  QStringList names;
  for (const QJsonValue& e : listed.value("entries").toArray()) names << e.toObject().value("name").toString();
  // Folders first; no hidden or system entries and no links.
  EXPECT_EQ(names, (QStringList{"A 子文件夹", "many", "b.txt", "big.svg", "small.svg", "交付照片.jpg"}));
  // Two folders and four files. The total leaves out the hidden, system and linked entries too, so
  // it agrees with what paging can reach.
  EXPECT_EQ(listed.value("total").toInt(), 6);
  EXPECT_EQ(listed.value("entries").toArray().at(5).toObject().value("size").toInt(), photo.size());

  struct Paging {
    QString rest;
    int entries, total, offset, limit;
  };
  // A limit that is missing, 0 or not a number becomes 80, and one above 200 is cut to 200. A
  // negative offset becomes 0, while one past the end is echoed with no entries. Offset 200 with
  // limit 50 leaves 230 - 200 = 30.
  const QList<Paging> pages = {
      {"&rel=many", 80, 230, 0, 80},
      {"&rel=many&limit=0", 80, 230, 0, 80},
      {"&rel=many&limit=500", 200, 230, 0, 200},
      {"&rel=many&offset=200&limit=50", 30, 230, 200, 50},
      {"&rel=many&offset=999", 0, 230, 999, 80},
      {"&rel=many&offset=-4&limit=x", 80, 230, 0, 80},
  };
  for (const Paging& p : pages) {
    SCOPED_TRACE(p.rest.toStdString());
    const QJsonObject o = QJsonDocument::fromJson(api(QStringLiteral("list"), p.rest).body).object();
    EXPECT_EQ(o.value("entries").toArray().size(), p.entries);
    EXPECT_EQ(o.value("total").toInt(), p.total);
    EXPECT_EQ(o.value("offset").toInt(), p.offset);
    EXPECT_EQ(o.value("limit").toInt(), p.limit);
  }

  struct Refusal {
    QString route;
    QString rest;
    int status;
    const char* code;
  };
  // Paths that leave the root, through "..", an absolute name or a link, are "bad_path". Hidden
  // and system files get "not_found", the same as a name that does not exist. The last case has a
  // harmless "." and gets as far as the engine, which fails on it; its empty code marks the plain
  // "preview" body.
  const QList<Refusal> refusals = {
      {"list", "&rel=" + enc("a/../b"), 400, "bad_path"},
      {"list", "&rel=" + enc("..\\x"), 400, "bad_path"},
      {"file", "&rel=" + enc("C:\\Windows"), 400, "bad_path"},
      {"file", "&rel=" + enc("/etc/passwd"), 400, "bad_path"},
      {"file", "&rel=" + enc("escape/secret.txt"), 400, "bad_path"},
      {"file", "&rel=secret-link.txt", 400, "bad_path"},
      {"list", "&rel=escape", 400, "bad_path"},
      {"file", "&rel=" + enc(".ssh/id_rsa"), 404, "not_found"},
      {"file", "&rel=Thumbs.db", 404, "not_found"},
      {"list", "&rel=b.txt", 404, "not_found"},
      {"file", "&rel=many", 400, "not_file"},
      {"file", "", 400, "bad_query"},
      {"preview", "&rel=b.txt", 400, "not_image"},
      {"preview", "&rel=big.svg", 413, "too_large"},
      {"preview", "&rel=" + enc("A 子文件夹/./x.png"), 500, ""},  // inside the root; not an image the engine reads
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE((r.route + r.rest).toStdString());
    const HttpAnswer a = api(r.route, r.rest);
    EXPECT_EQ(a.status, r.status);
    if (*r.code) {
      EXPECT_EQ(a.body, QByteArray(R"({"error":")") + r.code + "\"}");
      EXPECT_EQ(a.header("content-type"), QStringLiteral("application/json; charset=utf-8"));
      EXPECT_EQ(a.header("cache-control"), QStringLiteral("no-store"));
    } else {
      EXPECT_EQ(a.body, QByteArray("preview"));
    }
  }
  // Checked before the token: a wrong one still hears "not_image".
  EXPECT_EQ(get(QStringLiteral("/deliver/api/preview?projectId=%1&t=wrong&rel=b.txt").arg(id)).body, QByteArray(R"({"error":"not_image"})"));
  EXPECT_EQ(get(QStringLiteral("/deliver/api/list?projectId=%1&t=wrong").arg(id)).status, 403);
  EXPECT_EQ(get(QStringLiteral("/deliver/api/meta?projectId=x&t=%1").arg(t)).body, QByteArray(R"({"error":"bad_query"})"));

  const HttpAnswer preview = api(QStringLiteral("preview"), "&rel=" + enc("交付照片.jpg"));
  ASSERT_EQ(preview.status, 200);
  EXPECT_EQ(preview.header("content-type"), QStringLiteral("image/jpeg"));
  EXPECT_EQ(preview.header("cache-control"), QStringLiteral("private, max-age=300"));
  // The long edge goes from 1200 to 512, so the short one is 800 * 512 / 1200 = 341.3, cut to 341.
  EXPECT_EQ(QImage::fromData(preview.body, "JPEG").size(), QSize(512, 341));
  const HttpAnswer svg = api(QStringLiteral("preview"), "&rel=small.svg");
  EXPECT_EQ(svg.header("content-type"), QStringLiteral("image/svg+xml; charset=utf-8"));
  // An SVG can carry script, as this one does, and is sent unchanged. The sandbox policy keeps a
  // browser from running that script when the file is opened as a page; the file route sends the
  // same header.
  EXPECT_EQ(svg.header("content-security-policy"), QStringLiteral("sandbox"));
  const HttpAnswer bigSvg = api(QStringLiteral("file"), "&rel=big.svg");
  EXPECT_EQ(bigSvg.status, 200);
  EXPECT_EQ(bigSvg.header("content-security-policy"), QStringLiteral("sandbox"));

  const HttpAnswer file = api(QStringLiteral("file"), "&download=true&rel=" + enc("交付照片.jpg"));
  ASSERT_EQ(file.status, 200);
  EXPECT_EQ(file.body, photo);
  EXPECT_EQ(file.header("cache-control"), QStringLiteral("private, max-age=120"));
  // Each of the four characters is three bytes in UTF-8, which gives twelve escapes, while ".jpg"
  // stays readable. The header thus holds ASCII alone whatever the file is called.
  EXPECT_EQ(file.header("content-disposition"),
            QStringLiteral(R"(attachment; filename="%E4%BA%A4%E4%BB%98%E7%85%A7%E7%89%87.jpg")"));
  EXPECT_EQ(file.header("content-length"), QString::number(photo.size()));
  EXPECT_TRUE(api(QStringLiteral("file"), "&download=1&rel=b.txt").header("content-disposition").startsWith("attachment"));
  // "true" and "1" ask for a download; other words such as "yes" do not, and the file comes
  // without a Content-Disposition.
  const HttpAnswer yes = api(QStringLiteral("file"), "&download=yes&rel=b.txt");
  EXPECT_TRUE(yes.header("content-disposition").isEmpty());
  EXPECT_EQ(yes.header("content-type"), QStringLiteral("application/octet-stream"));

  // The folder removed after it was chosen; then the home folder chosen.
  ASSERT_TRUE(QDir(root).removeRecursively());
  EXPECT_EQ(api(QStringLiteral("meta")).body, QByteArray(R"({"error":"root_missing"})"));
  EXPECT_EQ(api(QStringLiteral("list")).body, QByteArray(R"({"error":"not_found"})"));
  // The setting accepts these folders, and the refusal comes when a request is served. A value
  // already in the database is therefore covered as well, and the guest hears the same "no_root"
  // as when nothing was chosen.
  for (const QString& refused : {QDir::homePath(), QStringLiteral("/"), QStringLiteral("/etc")}) {
    settle(projects->setRemoteDeliveryRootPath(id, refused));
    EXPECT_EQ(api(QStringLiteral("meta")).body, QByteArray(R"({"error":"no_root"})")) << refused.toStdString();
    EXPECT_EQ(api(QStringLiteral("file"), "&rel=.bashrc").body, QByteArray(R"({"error":"no_root"})"));
  }
  settle(projects->setRemoteDeliveryRootPath(id, std::nullopt));
  EXPECT_EQ(api(QStringLiteral("list")).body, QByteArray(R"({"error":"no_root"})"));
}

}  // namespace
}  // namespace zv
