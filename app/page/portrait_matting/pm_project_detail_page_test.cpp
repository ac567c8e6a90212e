// The matting page's own messages, over the real page and database with an
// engine that answers at once: a chosen folder that is gone, one without
// photos, and a photo whose size the engine cannot read.
#include "page/portrait_matting/pm_project_detail_page.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "controller/portrait_matting/pm_project_detail_controller.h"
#include "data/portrait_matting/pm_project_repository.h"
#include "database/pr_db_fixture.h"
#include "info_bar_texts.h"
#include "page/component/feedback/view_util_loading.h"
#include "utils/data_errors.h"
#include "widget_probe.h"

namespace zv {
namespace {

using testing_support::awaitCondition;
using testing_support::awaitResult;
using testing_support::shownInfoBarTexts;

class PmDetailPageTexts : public testing_support::PrDbFixture {
 protected:
  void SetUp() override {
    PrDbFixture::SetUp();
    projectId_ = awaitResult(PmProjectRepository(db()).createProject(QStringLiteral("毕业照")));
    host_ = std::make_unique<QWidget>();
    host_->resize(1400, 860);
    host_->show();
  }
  void TearDown() override {
    page_ = nullptr;
    host_.reset();
    ViewUtilLoading::releaseAll();
    testing_support::processPendingEvents();
    PrDbFixture::TearDown();
  }
  PmProjectDetailPage* open() {
    PmScreenServices s;
    s.database = &db();
    s.pickFolder = [this](QWidget*, const QString&) { return folderAnswer_; };
    s.detailServices = [] {
      PmDetailServices e;
      e.checkModels = [] { return QtFuture::makeReadyFuture(true); };
      e.ensureModelLoaded = [] { return QtFuture::makeReadyFuture(); };
      e.warmupEngine = [] { return QtFuture::makeReadyFuture(); };
      e.warmedUp = [] { return true; };
      const auto broken = [] { return std::make_exception_ptr(StateError(QStringLiteral("无法解码图片"))); };
      e.preview = [broken](const QString&, double) { return QtFuture::makeExceptionalFuture<QByteArray>(broken()); };
      e.imageSize = [broken](const QString&) { return QtFuture::makeExceptionalFuture<QSize>(broken()); };
      e.loadSpecs = [] { return QtFuture::makeReadyFuture(std::optional<IdPhotoSpecsConfig>()); };
      e.releaseEngine = [] { return QtFuture::makeReadyFuture(QString()); };
      return e;
    };
    const PmProject project = *awaitResult(PmProjectRepository(db()).getProject(projectId_));
    page_ = new PmProjectDetailPage(project, s, nullptr, {}, host_.get());
    page_->resize(host_->size());
    page_->show();
    EXPECT_TRUE(awaitCondition([&] { return !page_->controller()->loading() && page_->controller()->modelsReady(); },
                               "page ready"));
    return page_;
  }
  QStringList bars(InfoBarSeverity severity) { return shownInfoBarTexts(host_.get(), severity); }

  qint64 projectId_ = 0;
  std::unique_ptr<QWidget> host_;
  PmProjectDetailPage* page_ = nullptr;
  QString folderAnswer_;
};

TEST_F(PmDetailPageTexts, FoldersThatAreGoneOrHoldNoPhotosAreNamedAndImportNothing) {
  PmProjectDetailPage* page = open();
  folderAnswer_ = tempPath(QStringLiteral("不在了"));
  page->importFolder();
  EXPECT_TRUE(bars(InfoBarSeverity::error).contains(QStringLiteral("目录不存在：") + folderAnswer_))
      << bars(InfoBarSeverity::error).join('|').toStdString();

  folderAnswer_ = tempPath(QStringLiteral("文档"));
  QDir().mkpath(folderAnswer_ + QStringLiteral("/子目录"));
  QFile note(folderAnswer_ + QStringLiteral("/子目录/说明.txt"));
  ASSERT_TRUE(note.open(QIODevice::WriteOnly));
  note.write("x");
  note.close();
  page->importFolder();
  ASSERT_TRUE(awaitCondition([&] { return ViewUtilLoading::refCount() == 0; }, "overlay released"));
  EXPECT_TRUE(awaitCondition(
      [&] { return bars(InfoBarSeverity::warning).contains(QStringLiteral("未找到任何相应的图片文件")); }, "warning"));
  EXPECT_TRUE(page->controller()->images().isEmpty());
}

TEST_F(PmDetailPageTexts, APhotoWhoseSizeCannotBeReadSaysSoInThePreview) {
  PmProjectDetailPage* page = open();
  const QString photo = tempPath(QStringLiteral("坏.jpg"));
  QFile f(photo);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not a jpeg");
  f.close();
  finish(page->controller()->importPaths({photo}));
  ASSERT_EQ(page->controller()->images().size(), 1);
  EXPECT_TRUE(awaitCondition([&] {
    for (QLabel* l : page->findChildren<QLabel*>()) {
      if (l->isVisible() && l->text() == QStringLiteral("无法读取图片尺寸")) return true;
    }
    return false;
  }, "size message"));
  // No engine error text reaches the screen.
  for (InfoBarSeverity s : {InfoBarSeverity::error, InfoBarSeverity::warning}) {
    for (const QString& t : bars(s)) EXPECT_FALSE(t.contains(QStringLiteral("StateError"))) << t.toStdString();
  }
}

}  // namespace
}  // namespace zv
