// How tool dialogs close: not by a click on their barrier, but by Esc, also
// while they work, when the run goes on to its summary, its files and the
// opening of the folder, in the window the dialog was shown in.
#include <QDesktopServices>
#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "exif_jpeg.h"
#include "future_wait.h"
#include "info_bar_texts.h"
#include "page/component/dialog/dialog_route.h"
#include "page/tools/batch_compress/batch_compress_dialog.h"
#include "page/tools/image_split/image_split_tool_dialog.h"
#include "page/tools/image_to_pdf/image_to_pdf_dialog.h"
#include "page/tools/raw_embedded_jpg/raw_embedded_jpg_dialog.h"
#include "url_catcher.h"

namespace zv {
namespace {

// An upper limit only: qWaitFor returns as soon as its condition holds, so the full time is spent
// just on a failure.
constexpr int kCloseWaitMs = 10000;

// A shown window that tool dialogs open over, and catches the folders the
// runs open.
class EscClosedToolRun : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.resize(1400, 900);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    // From here on, file links opened through QDesktopServices go to opened_ instead of the
    // desktop, which lets the tests see which folders a run opened.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened_, "open");
  }
  // The handler is registered for the whole process, so it must be removed before opened_ is
  // destroyed.
  void TearDown() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

  // Builds the dialog inside showToolDialog's callback and passes the pointer out through made. It
  // stays null if the callback has not run by the time showToolDialog returns, so callers check it
  // first. The pointer dangles once the dialog is closed.
  template <typename Dialog>
  Dialog* open(const std::function<Dialog*()>& build) {
    Dialog* made = nullptr;
    showToolDialog(&window_, [&](QWidget*) {
      made = build();
      return made;
    });
    return made;
  }

  // Esc on the dialog's route, then the dialog is gone.
  static bool dismissWithEsc(QWidget* dialog) {
    // Becomes null when the dialog is destroyed, so a dialog that is merely hidden does not count
    // as closed.
    QPointer<QWidget> alive(dialog);
    DialogRoute* route = DialogRoute::of(dialog);
    if (!route) return false;
    QTest::keyClick(route, Qt::Key_Escape);
    return QTest::qWaitFor([&] { return alive.isNull(); }, kCloseWaitMs);
  }

  // Looks in the window rather than in a dialog, so it also works after the dialog has gone. The
  // text must equal a bar's whole text, since contains on a string list compares entire entries.
  bool windowSays(InfoBarSeverity severity, const QString& text) {
    return QTest::qWaitFor([&] { return testing_support::shownInfoBarTexts(&window_, severity).contains(text); },
                           kCloseWaitMs);
  }

  // The URLs are compared as a whole, so opening a parent or a subfolder does not count.
  bool folderOpened(const QString& folder) {
    return QTest::qWaitFor([&] { return opened_.opened.contains(QUrl::fromLocalFile(folder)); }, kCloseWaitMs);
  }

  QWidget window_;
  testing_support::UrlCatcher opened_;
  QTemporaryDir dir_;
};

TEST_F(EscClosedToolRun, AClickOnTheBarrierLeavesTheDialogOpenAndEscClosesIt) {
  BatchCompressDialogServices none;
  QPointer<BatchCompressDialog> dialog = open<BatchCompressDialog>([&] { return new BatchCompressDialog(window_.size(), none); });
  ASSERT_FALSE(dialog.isNull());
  DialogRoute* route = DialogRoute::of(dialog);
  ASSERT_NE(route, nullptr);
  // The point must lie outside the dialog, so that the click lands on the barrier around it.
  QTest::mouseClick(route, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
  // Nothing can be polled for when the dialog should stay, so a short fixed wait gives a wrongly
  // started close time to finish.
  QTest::qWait(50);
  EXPECT_FALSE(dialog.isNull());
  EXPECT_TRUE(dismissWithEsc(dialog));
}

// A tool's notice is its own: a run that ends after its dialog closed while
// another tool stands open waits for that one to go, and goes when the next
// tool opens; a notice raised on an open tool goes with it.
TEST_F(EscClosedToolRun, ANoticeIsNeverShownOnAnotherTool) {
  // Lets the test decide when the compression ends: the run stays open until finish is called on
  // this promise, which must outlive the run.
  QPromise<BatchCompressResult> compressed;
  BatchCompressDialogServices compress;
  compress.compress = [&](const QString&, const QString&, quint32, quint8, quint64) {
    compressed.start();
    return compressed.future();
  };
  auto* c = open<BatchCompressDialog>([&] { return new BatchCompressDialog(window_.size(), compress); });
  ASSERT_NE(c, nullptr);
  QPointer<BatchCompressToolController> cc(c->controller());
  // No such file is written; the replaced compress function ignores its paths.
  cc->addFiles({dir_.filePath(QStringLiteral("a.jpg"))});
  cc->longEdgeText = QStringLiteral("800");
  cc->setOutputDir(dir_.path());
  QTest::mouseClick(c->startButton(), Qt::LeftButton);
  // Without a run in progress, closing with Esc would only show that an idle dialog closes.
  ASSERT_TRUE(cc->running);
  ASSERT_TRUE(dismissWithEsc(c));
  // Opened before the result is delivered, so that the run ends while another tool is on the
  // window.
  auto* split = open<ImageSplitToolDialog>([&] { return new ImageSplitToolDialog(window_.size(), ImageSplitDialogServices{}); });
  ASSERT_NE(split, nullptr);
  BatchCompressResult failed;
  failed.error = "无法打开文件 /x/a.jpg: Permission denied (os error 13)";
  compressed.addResult(failed);
  compressed.finish();
  // The engine's error is expected in the user's words: the path and the system's English text are
  // gone, leaving the file name and the reason.
  const QString summary = QStringLiteral("完成：成功 0，失败 1失败的照片：a.jpg（无法打开文件：没有权限）");
  // An absence cannot be awaited, so the notice gets half a second in which it could wrongly
  // appear.
  QTest::qWait(500);
  EXPECT_FALSE(testing_support::shownInfoBarTexts(&window_, InfoBarSeverity::warning).contains(summary))
      << "shown over another tool";
  // Closing the split tool leaves no tool open, and the held notice should now come up.
  ASSERT_TRUE(dismissWithEsc(split));
  EXPECT_TRUE(windowSays(InfoBarSeverity::warning, summary));
  auto* pdf = open<ImageToPdfDialog>([&] { return new ImageToPdfDialog(window_.size(), ImageToPdfDialogServices{}); });
  ASSERT_NE(pdf, nullptr);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return !testing_support::shownInfoBarTexts(&window_, InfoBarSeverity::warning).contains(summary); }, kCloseWaitMs))
      << "the next tool opens without it";

  // Raised on the open PDF tool, its notice goes with the tool.
  QTest::mouseClick(pdf->exportButton(), Qt::LeftButton);  // nothing to export
  ASSERT_TRUE(windowSays(InfoBarSeverity::error, QStringLiteral("请先添加 JPG / PNG 图片")));
  ASSERT_TRUE(dismissWithEsc(pdf));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return testing_support::shownInfoBarTexts(&window_, InfoBarSeverity::error).isEmpty(); }, kCloseWaitMs));
}

// Runs three tools one after another on the same window. Each is started, closed with Esc in
// mid-run and only then given its results, so the summary, files and folder must come from the
// controller without its dialog.
TEST_F(EscClosedToolRun, CompressPdfAndRawRunsFinishWithTheirSummaryAndFolder) {
  // Compression: the engine answers only after the dialog has gone.
  QPromise<BatchCompressResult> compressed;
  BatchCompressDialogServices compress;
  compress.compress = [&](const QString&, const QString&, quint32, quint8, quint64) {
    compressed.start();
    return compressed.future();
  };
  auto* c = open<BatchCompressDialog>([&] { return new BatchCompressDialog(window_.size(), compress); });
  ASSERT_NE(c, nullptr);
  QPointer<BatchCompressToolController> cc(c->controller());
  cc->addFiles({dir_.filePath(QStringLiteral("a.jpg"))});
  cc->longEdgeText = QStringLiteral("800");
  cc->setOutputDir(dir_.path());
  QTest::mouseClick(c->startButton(), Qt::LeftButton);
  ASSERT_TRUE(cc->running);
  ASSERT_TRUE(dismissWithEsc(c));
  ASSERT_FALSE(cc.isNull());  // the run keeps its controller
  BatchCompressResult ok;
  ok.success = ok.targetReached = true;
  ok.outputPath = dir_.filePath(QStringLiteral("out/a.jpg")).toStdString();
  compressed.addResult(ok);
  compressed.finish();
  EXPECT_TRUE(windowSays(InfoBarSeverity::success, QStringLiteral("完成：成功 1 张")));
  // The folder opened is the chosen output folder, although the result names a file in a subfolder
  // of it.
  EXPECT_TRUE(folderOpened(dir_.path()));
  // Having outlived its dialog, the controller must still be deleted once the run is over.
  EXPECT_TRUE(QTest::qWaitFor([&] { return cc.isNull(); }, kCloseWaitMs));

  // One PDF: the stream ends after the dialog has gone.
  QPromise<bridge::ClusterProgress> stream;
  ImageToPdfDialogServices pdf;
  pdf.exportPdf = [&](const QStringList&, const QString&, const ImageToPdfParams&) {
    stream.start();
    return stream.future();
  };
  pdf.pickDestination = [&](QWidget*, bool) { return dir_.filePath(QStringLiteral("合集")); };
  auto* p = open<ImageToPdfDialog>([&] { return new ImageToPdfDialog(window_.size(), pdf); });
  ASSERT_NE(p, nullptr);
  QPointer<ImageToPdfToolController> pc(p->controller());
  const QString photo = dir_.filePath(QStringLiteral("b.jpg"));
  {
    // The inner block closes the file before the controller is given its path.
    QFile f(photo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  pc->addFiles({photo});
  QTest::mouseClick(p->exportButton(), Qt::LeftButton);
  ASSERT_TRUE(pc->exporting);
  ASSERT_TRUE(dismissWithEsc(p));
  // The last progress step alone does not end the export; finishing the stream does.
  stream.addResult(bridge::ClusterProgress{"image_to_pdf", 1, 1, 1.0, "正在导出 1/1 b.jpg"});
  stream.finish();
  EXPECT_TRUE(windowSays(InfoBarSeverity::success, QStringLiteral("导出完成")));
  EXPECT_TRUE(QTest::qWaitFor([&] { return pc.isNull(); }, kCloseWaitMs));

  // RAW previews: both files are written though the dialog has gone.
  QList<std::shared_ptr<QPromise<QByteArray>>> pending;
  RawEmbeddedJpgDialogServices raw;
  // Answers at once with two paths that need not exist, since extract is replaced as well.
  raw.scan = [&](const QString& folder) {
    return QtFuture::makeReadyFuture(QStringList{folder + QStringLiteral("/x.cr2"), folder + QStringLiteral("/y.nef")});
  };
  raw.extract = [&](const QString&) {
    auto promise = std::make_shared<QPromise<QByteArray>>();
    promise->start();
    pending << promise;
    return promise->future();
  };
  auto* r = open<RawEmbeddedJpgDialog>([&] { return new RawEmbeddedJpgDialog(window_.size(), raw); });
  ASSERT_NE(r, nullptr);
  QPointer<RawEmbeddedJpgToolController> rc(r->controller());
  const QString raws = dir_.filePath(QStringLiteral("raw"));
  ASSERT_TRUE(QDir().mkpath(raws));
  // Set directly on the fields, past the folder pickers; the start button's run reads them from
  // there.
  rc->rawDir = raws;
  rc->outputDir = raws;
  QTest::mouseClick(r->startButton(), Qt::LeftButton);
  // Both extractions must be requested before either is answered, so this also checks that the run
  // has two in flight at once. Taken one by one, the second would never arrive.
  ASSERT_TRUE(QTest::qWaitFor([&] { return pending.size() == 2; }, kCloseWaitMs));
  ASSERT_TRUE(dismissWithEsc(r));
  for (const auto& promise : pending) {
    promise->addResult(QByteArray("\xFF\xD8 preview"));
    promise->finish();
  }
  EXPECT_TRUE(windowSays(InfoBarSeverity::success, QStringLiteral("完成：成功 2 个")));
  // The run writes into a subfolder of the output folder, and that subfolder is the one it opens.
  const QString extracted = raws + QStringLiteral("/已提取JPG");
  EXPECT_TRUE(folderOpened(extracted));
  // Each file keeps its base name and changes its extension, as x.cr2 becomes x.jpg. Sorting by
  // name makes the order of writing irrelevant.
  EXPECT_EQ(QDir(extracted).entryList(QDir::Files, QDir::Name), (QStringList{QStringLiteral("x.jpg"), QStringLiteral("y.jpg")}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return rc.isNull(); }, kCloseWaitMs));
}

TEST_F(EscClosedToolRun, SplitExportWritesEveryTileAndSaysSo) {
  QImage image(3000, 2000, QImage::Format_RGB32);
  image.fill(QColor(40, 120, 200));
  const QString photo = dir_.filePath(QStringLiteral("IMG_7.jpg"));
  {
    QFile f(photo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Written inside the block so that the data is flushed and the file closed before loadPath
    // reads it. A real picture is needed, because this export does its actual work.
    f.write(testing_support::jpegWithOrientation(image, 1, 95));
  }
  const QString out = dir_.filePath(QStringLiteral("tiles"));
  ASSERT_TRUE(QDir().mkpath(out));
  ImageSplitDialogServices services;
  services.pickFolder = [out](QWidget*) { return out; };
  auto* split = open<ImageSplitToolDialog>([&] { return new ImageSplitToolDialog(window_.size(), services); });
  ASSERT_NE(split, nullptr);
  ASSERT_TRUE(testing_support::awaitFuture(split->loadPath(photo)));
  // Twelve strips give twelve tiles, the number expected below both in the summary and in the
  // folder.
  split->change([](SplitSettings& s) { s.stripCount = 12; });
  // The future is kept here because split no longer points to a living dialog after Esc.
  QFuture<void> written = split->exportTiles();
  ASSERT_TRUE(split->busy());
  ASSERT_TRUE(dismissWithEsc(split));
  ASSERT_TRUE(testing_support::awaitFuture(written));
  EXPECT_TRUE(windowSays(InfoBarSeverity::success, QStringLiteral("已导出 12 张")));
  EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 12);
}

}  // namespace
}  // namespace zv
