// The group-photo page's questions as the photographer answers them: the
// issue-mark highlight (with and without the eye check), the question after
// an import, and the restore, bake and delete-face confirmations. The page is
// a plain window here; the controller works on a temporary database.
#include "controller/optimal_group_photo/ogp_detail_eye_check.h"
#include "controller/optimal_group_photo/ogp_manual_face_addition.h"
#include "data/optimal_group_photo/ogp_replacement_repository.h"
#include "data/sqlite/sqlite_connection.h"
#include "database/ogp_detail_fixture.h"
#include "future_wait.h"
#include "info_bar_texts.h"
#include "ogp_pose_faces.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/optimal_group_photo/dialogs/ogp_issue_mark_highlight.h"
#include "page/optimal_group_photo/dialogs/ogp_page_confirmations.h"
#include "service/native/eye_detection_service.h"
#include "widget_probe.h"

#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QTest>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

#include <algorithm>

namespace zv::ogp {
namespace {

using testing_support::awaitCondition;
using testing_support::awaitFuture;
using testing_support::awaitResult;
using testing_support::ogpPoseFace;

const QString kDialogShots = QStringLiteral("ogp_dialogs");

// A face as the import stores it: landmarks, and an eye measurement unless
// [measured] is false.
OgpFaceModel dialogTestFace(qint64 id, double t, bool closedEye, bool measured) {
  // The cases use t 0.5 for a pose that gives no mark by itself and 0.25 for a side face, which is
  // marked even without an eye measurement.
  OgpFaceModel f = ogpPoseFace(id, {.t = t});
  f.hasClosedEye = closedEye;
  // An unmeasured face leaves this field as ogpPoseFace made it, while hasClosedEye is set either
  // way. A missing measurement is what leads to the eye-check question.
  if (measured) f.minEyeOpenProb = closedEye ? 0.05 : 0.9;
  return f;
}

// The engine's eye check answering "closed" for every face it is asked about,
// with one progress step, and noting the overlay's percent at that moment.
class ClosedEyesEverywhere : public EyeDetectionService {
 public:
  // Reads the overlay's state on entry, before any progress or result is handed back, so the test
  // learns what was on screen when the engine was called. Both futures returned are already
  // finished.
  EyeRun<EyeStateWithFaceMinOpenResult> detectClosedEyesForFaceBoxes(const QString&, const QList<FaceBox>& boxes) override {
    asked += int(boxes.size());
    overlayHeld = ViewUtilLoading::refCount();
    overlayMessage = ViewUtilLoading::ui().message;
    // -1 stands for an overlay without a progress value, so it cannot be confused with a real 0.
    overlayProgress = ViewUtilLoading::ui().progress.value_or(-1);
    QPromise<bridge::ClusterProgress> steps;
    steps.start();
    bridge::ClusterProgress half;
    half.stage = "eye_detection";
    half.fraction = 0.5;
    half.message = "第 1/1 个人脸：闭眼检查";
    steps.addResult(half);
    // The promise is local, so it has to finish before the return: a QPromise destroyed unfinished
    // cancels its future. The future keeps the added step after the promise is gone.
    steps.finish();
    EyeStateWithFaceMinOpenResult r;
    // One entry per box, in both lists, so each face asked about gets its own answer; two boxes
    // give {true, true} and {0.04, 0.04}.
    r.faceClosedEyes.assign(size_t(boxes.size()), true);
    r.faceMinEyeOpen.assign(size_t(boxes.size()), 0.04f);
    return {steps.future(), QtFuture::makeReadyFuture(r)};
  }
  int asked = 0;
  int overlayHeld = 0;
  QString overlayMessage;
  double overlayProgress = -1;
};

// Gives each test a visible page, hooks that record what the flow did, and fake eye services. The
// lambdas capture the fixture and read its fields when called, so a test may change faces_ or
// eyeModelsReady_ after the hooks or the eye check have been built.
class OgpPageDialogsTest : public testing::OgpDetailFixture {
 protected:
  void SetUp() override {
    OgpDetailFixture::SetUp();
    page_ = std::make_unique<QWidget>();
    page_->setStyleSheet(QStringLiteral("background:#101012;"));
    page_->resize(900, 700);
    page_->show();
    // The page has to be on screen first: shown() goes by isVisible(), which is false for the
    // children of a hidden window, and then no question would be found.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page_.get()));
    hooks_.facesFor = [this](qint64) { return QtFuture::makeReadyFuture(faces_); };
    // Counts the request and leaves faces_ as it is; facesFor would still give the old list. A
    // test that needs the faces as stored after a check has to unset facesFor.
    hooks_.forgetFaces = [this] { ++forgotten_; };
    hooks_.setHighlight = [this](bool on) { highlight_ << on; };
    hooks_.pollMs = 5;
  }
  void TearDown() override {
    // Questions still open are closed before the page goes. The event round after it lets their
    // queued endings run while the page exists, such as the "no" that ogpAskConfirm settles one
    // turn after a close.
    for (DialogRoute* route : DialogRoute::openRoutes()) route->pop();
    testing_support::processPendingEvents();
    page_.reset();
    OgpDetailFixture::TearDown();
  }
  // Builds the check on the fixture's fake engine, readiness flag and notice list. Callers declare
  // the controller first, so the check is destroyed before the controller it was given.
  std::unique_ptr<OgpDetailEyeCheck> eyeCheck(OgpProjectDetailController& c) {
    OgpEyeCheckServices e;
    e.eyes = [this] { return eyeEngine_; };
    e.basicModelsReady = [this] { return eyeModelsReady_; };
    e.showNotice = [this](const OgpNotice& n) { notices_ << n; };
    return std::make_unique<OgpDetailEyeCheck>(c, e);
  }
  // The open question's text, then a click on its button.
  QString answer(const char* button, const QString& shot = {}) {
    QPushButton* ok = nullptr;
    // Waits for the dialog, which may open some turns after the call. On a timeout nothing is
    // clicked and the empty text makes the callers' comparisons fail.
    if (!awaitCondition([&] { return (ok = shown<QPushButton>(QString::fromLatin1(button))) != nullptr; }, button)) return {};
    QString text;
    // The body has one of two names: ogpPageQuestionText for the label that keeps line breaks,
    // confirmContent for the standard paragraph.
    if (auto* label = shown<QLabel>(QStringLiteral("ogpPageQuestionText"))) text = plainText(label);
    if (auto* label = shown<QLabel>(QStringLiteral("confirmContent"))) text = plainText(label);
    auto* title = shown<QLabel>(QStringLiteral("confirmTitle"));
    if (title) text = title->text() + QLatin1Char('|') + text;
    auto* cancel = shown<QPushButton>(QStringLiteral("confirmCancel"));
    auto* confirm = shown<QPushButton>(QStringLiteral("confirmOk"));
    // The result reads title|body|cancel|confirm, for example "确认烘焙|…|再想想|烘焙", so one string
    // checks the whole dialog. It is collected before the click, because the click closes the
    // dialog.
    if (cancel && confirm) text += QLatin1Char('|') + cancel->text() + QLatin1Char('|') + confirm->text();
    if (!shot.isEmpty()) testing_support::saveScreenshot(page_.get(), kDialogShots + QLatin1Char('/') + shot);
    QTest::mouseClick(ok, Qt::LeftButton);
    return text;
  }
  // Parses the label's text as HTML, which drops the line-height div and turns escapes back into
  // characters; a line separator becomes '\n'. Tests can then compare with plain strings.
  static QString plainText(QLabel* label) {
    return QTextDocumentFragment::fromHtml(label->text()).toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n'));
  }
  // The one on show: a closed question may linger until it is deleted.
  template <typename T>
  T* shown(const QString& name) const {
    for (T* w : page_->findChildren<T*>(name))
      if (w->isVisible()) return w;
    return nullptr;
  }
  // Asks the routes over this page and not the widgets, so a closed question whose buttons still
  // exist does not count as open.
  bool questionOpen() const { return !DialogRoute::openRoutes(page_.get()).isEmpty(); }
  // The bar has no title of its own.
  int noIssueBars() const {
    // Counts the bars on screen now, including ones left from an earlier step. Callers therefore
    // compare the count before and after an action.
    const QStringList texts = infoTexts();
    return int(std::count_if(texts.begin(), texts.end(),
                             [](const QString& t) { return t.endsWith(QStringLiteral("该照片未检测到明显瑕疵")); }));
  }
  QStringList infoTexts() const { return testing_support::shownInfoBarTexts(page_.get(), InfoBarSeverity::information); }

  std::unique_ptr<QWidget> page_;
  OgpIssueMarkHooks hooks_;
  QList<OgpFaceModel> faces_;
  QList<bool> highlight_;
  int forgotten_ = 0;
  bool eyeModelsReady_ = true;
  // Shared, because the eye services hand out this same object and the tests read its counters
  // afterwards.
  std::shared_ptr<ClosedEyesEverywhere> eyeEngine_ = std::make_shared<ClosedEyesEverywhere>();
};

TEST_F(OgpPageDialogsTest, SwitchingTheHighlightOnAsksForTheEyeCheckOnlyWhenAFaceWasNeverMeasured) {
  struct Case {
    const char* name;
    QList<OgpFaceModel> faces;
    const char* button;  // the answer given, or null when no question may open
    // What the flow's future gives; flags lists the expected setHighlight calls in order, and
    // noIssueBar tells whether one more "no flaw" bar appears.
    bool answer;
    QList<bool> flags;
    bool noIssueBar;
  };
  const QString asked = QStringLiteral("高亮闭眼瑕疵需要先检测眼睛状态，当前照片尚未检测，是否现在进行？");
  // Row 1 has a measurement for both faces, so no question opens and the closed eye switches the
  // highlight on. Row 2 skips the check, yet the side face is a mark without it. Rows 3 and 4 end
  // with no mark: the future gives false, setHighlight is not called and the bar appears, with and
  // without a question before it.
  const Case cases[] = {
      {"all measured, one closed", {dialogTestFace(1, 0.5, false, true), dialogTestFace(2, 0.5, true, true)}, nullptr,
       true, {true}, false},
      {"skip, side face alone", {dialogTestFace(1, 0.5, false, true), dialogTestFace(2, 0.25, false, false)},
       "confirmCancel", true, {true}, false},
      {"skip, nothing marked", {dialogTestFace(1, 0.5, false, false)}, "confirmCancel", false, {}, true},
      {"all measured, nothing marked", {dialogTestFace(1, 0.5, false, true)}, nullptr, false, {}, true},
  };
  const qint64 photo = addPhoto();
  auto c = openDetail();
  auto eyes = eyeCheck(*c);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    faces_ = k.faces;
    // The list grows with each setHighlight call, so it starts empty for each row.
    highlight_.clear();
    const int barsBefore = noIssueBars();
    QFuture<bool> on = ogpOnIssueMarkHighlightChanged(page_.get(), c.get(), eyes.get(), true, hooks_);
    if (k.button) {
      const QString text = answer(k.button, QStringLiteral("eye_check_question"));
      EXPECT_TRUE(text.contains(asked)) << text.toStdString();
      EXPECT_TRUE(text.endsWith(QStringLiteral("|跳过|检测"))) << text.toStdString();
    } else {
      // Gives a question that opens a turn late the chance to show before its absence is checked.
      testing_support::processPendingEvents();
      EXPECT_FALSE(questionOpen());
    }
    EXPECT_EQ(awaitResult(on), k.answer);
    EXPECT_EQ(highlight_, k.flags);
    EXPECT_EQ(noIssueBars() - barsBefore, k.noIssueBar ? 1 : 0);
  }
  // The whole table ran on one controller, and the photo selected at the start is still the
  // selected one.
  EXPECT_EQ(c->selectedImage()->id, photo);
}

// The face is a side face, so skipping would have switched the highlight on. Choosing the check
// and failing must not fall back to that: the future gives false, the photographer gets a notice,
// and the faces are not forgotten, as nothing was measured.
TEST_F(OgpPageDialogsTest, AnEyeCheckThatCannotRunReleasesItsOverlayAndLeavesTheHighlightAlone) {
  addPhoto();
  auto c = openDetail();
  auto eyes = eyeCheck(*c);
  // Set after the check was built; it takes effect because basicModelsReady reads the flag when
  // called.
  eyeModelsReady_ = false;
  faces_ = {dialogTestFace(1, 0.25, false, false)};
  const int heldBefore = ViewUtilLoading::refCount();
  QFuture<bool> on = ogpOnIssueMarkHighlightChanged(page_.get(), c.get(), eyes.get(), true, hooks_);
  answer("confirmOk");
  EXPECT_FALSE(awaitResult(on));
  EXPECT_TRUE(highlight_.isEmpty());
  // Back at the starting count, so the failed check has released each hold it took on the overlay.
  EXPECT_EQ(ViewUtilLoading::refCount(), heldBefore);
  ASSERT_FALSE(notices_.isEmpty());
  EXPECT_EQ(notices_.last().text, QStringLiteral("识别功能还未就绪，请稍后再试"));
  EXPECT_EQ(forgotten_, 0);
}

TEST_F(OgpPageDialogsTest, DetectingTheEyesUnderTheOverlayFindsClosedEyesAndSwitchesTheHighlightOn) {
  const qint64 photo = addPhoto();
  addKeyPointFace(photo);  // frontal, never measured: nothing marked yet
  auto c = openDetail();
  auto eyes = eyeCheck(*c);
  // A copy with one hook unset; the others still record into the fixture.
  OgpIssueMarkHooks hooks = hooks_;
  hooks.facesFor = {};  // the controller's own faces, read again after the check
  const int heldBefore = ViewUtilLoading::refCount();
  QFuture<bool> on = ogpOnIssueMarkHighlightChanged(page_.get(), c.get(), eyes.get(), true, hooks);
  answer("confirmOk");
  EXPECT_TRUE(awaitResult(on));
  EXPECT_EQ(eyeEngine_->asked, 1);
  // The engine ran under the overlay, which showed the check's own progress.
  EXPECT_EQ(eyeEngine_->overlayHeld, heldBefore + 1);
  EXPECT_EQ(eyeEngine_->overlayMessage, QStringLiteral("正在检测闭眼…"));
  // Taken on entry to the engine, before its own 0.5 step exists, so this is progress the flow had
  // set by itself.
  EXPECT_NEAR(eyeEngine_->overlayProgress, 0.08, 1e-6);
  EXPECT_EQ(highlight_, QList<bool>{true});
  EXPECT_EQ(forgotten_, 1);
  EXPECT_EQ(ViewUtilLoading::refCount(), heldBefore);
  // Reads the face through the controller once more, which shows that the finding was stored and
  // not just used for the highlight.
  const QList<OgpFaceModel> faces = awaitResult(c->facesOnImage(photo));
  ASSERT_EQ(faces.size(), 1);
  EXPECT_TRUE(faces[0].hasClosedEye);
}

TEST_F(OgpPageDialogsTest, SwitchingOffNeverAsksAndNoSelectedPhotoCannotSwitchOn) {
  auto c = openDetail();  // no photos
  auto eyes = eyeCheck(*c);
  // True means the switch may go through, not that the highlight is on: switching off gives true
  // and records false.
  EXPECT_TRUE(awaitResult(ogpOnIssueMarkHighlightChanged(page_.get(), c.get(), eyes.get(), false, hooks_)));
  EXPECT_EQ(highlight_, QList<bool>{false});
  // With no photo selected, the request ends with false and no question, and the list keeps just
  // the earlier entry.
  EXPECT_FALSE(awaitResult(ogpOnIssueMarkHighlightChanged(page_.get(), c.get(), eyes.get(), true, hooks_)));
  EXPECT_FALSE(questionOpen());
  EXPECT_EQ(highlight_, QList<bool>{false});
}

TEST_F(OgpPageDialogsTest, AfterAnImportTheQuestionComesOnlyForAProjectGroupedByFace) {
  addPhoto();
  struct Case {
    bool clustered;
    bool asked;
  };
  for (const Case k : {Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(k.clustered ? "grouped" : "still grouping");
    // The fixture's copy and the database row are changed together, so they agree when the new
    // controller for this round is opened.
    project_.isClustered = k.clustered;
    exec(QStringLiteral("UPDATE ogp_projects SET is_clustered = ? WHERE id = ?"), {k.clustered ? 1 : 0, project_.id});
    auto c = openDetail();
    auto eyes = eyeCheck(*c);
    highlight_.clear();
    // Measured and closed: after the yes, no eye-check question follows and the highlight comes
    // on, so a single answer completes the flow.
    faces_ = {dialogTestFace(1, 0.5, true, true)};
    QFuture<void> flow = ogpAfterImportReady(page_.get(), c.get(), eyes.get(), hooks_);
    if (k.asked) {
      const QString text = answer("confirmOk", QStringLiteral("after_import_question"));
      EXPECT_TRUE(text.contains(QStringLiteral("照片已导入完成。是否开启瑕疵高亮？\n开启后将高亮闭眼、侧脸、仰头、低头、歪头等待修整人脸，便于挑选与合成。")))
          << text.toStdString();
      EXPECT_TRUE(text.endsWith(QStringLiteral("|暂不|开启")));
    }
    ASSERT_TRUE(awaitFuture(flow));
    EXPECT_FALSE(questionOpen());
    EXPECT_EQ(highlight_, k.asked ? QList<bool>{true} : QList<bool>{});
  }
}

TEST_F(OgpPageDialogsTest, AQuestionLeftOpenWhenThePageClosesEndsTheFlowQuietly) {
  addPhoto();
  project_.isClustered = true;
  exec(QStringLiteral("UPDATE ogp_projects SET is_clustered = 1 WHERE id = ?"), {project_.id});
  auto c = openDetail();
  auto eyes = eyeCheck(*c);
  faces_ = {dialogTestFace(1, 0.5, true, true)};
  QFuture<void> flow = ogpAfterImportReady(page_.get(), c.get(), eyes.get(), hooks_);
  ASSERT_TRUE(awaitCondition([this] { return shown<QPushButton>(QStringLiteral("confirmOk")) != nullptr; }, "question"));
  // The page is hidden but still exists, and the routes are then popped with true although no
  // button was pressed. The flow has to end all the same, without touching the highlight.
  page_->hide();
  for (DialogRoute* route : DialogRoute::openRoutes()) route->pop(QVariant(true));
  ASSERT_TRUE(awaitFuture(flow));
  EXPECT_TRUE(highlight_.isEmpty());
}

TEST_F(OgpPageDialogsTest, RestoreAndBakeRunOnlyAfterTheirConfirmation) {
  const qint64 photo = addPhoto();
  const qint64 cluster = addCluster(project_.id);
  const qint64 other = addPhoto(QStringLiteral("IMG_2.jpg"));
  // Both faces share a cluster and lie on different photos; the upsert below makes the donor the
  // replacement of the target, the one edit that restoring has to remove.
  const qint64 target = addKeyPointFace(photo, cluster), donor = addKeyPointFace(other, cluster);
  sql([&](SqliteConnection& conn) {
    OgpUpsertArgs a;
    a.projectId = project_.id;
    a.targetFaceId = target;
    a.sourceFaceId = donor;
    OgpReplacementRepository::upsert(conn, a);
  });
  auto c = openDetail();
  const auto replacements = [this] { return value(QStringLiteral("SELECT count(*) FROM ogp_face_replacements")).toInt(); };

  // The baker can be null here because this question is declined, and a declined bake does not
  // reach it.
  QFuture<void> bake = ogpConfirmBakeImage(page_.get(), nullptr, photo);
  EXPECT_EQ(answer("confirmCancel", QStringLiteral("bake_question")),
            QStringLiteral("确认烘焙|烘焙将把当前所有编辑效果合并为新的工作底图。烘焙后无法逐步撤销编辑，只能还原到原始底图。是否继续？|再想想|烘焙"));
  ASSERT_TRUE(awaitFuture(bake));

  QFuture<void> declined = ogpConfirmRestoreAllFaces(page_.get(), c.get(), photo);
  EXPECT_EQ(answer("confirmCancel"),
            QStringLiteral("确认还原|确定要还原到导入时的原始底图吗？将删除烘焙结果，并清除所有人脸替换、表情编辑、AI 重绘及仿制图章等所有编辑效果。|再想想|还原"));
  ASSERT_TRUE(awaitFuture(declined));
  // The row is still there after the declined restore, so the 0 further down comes from the
  // confirmed one.
  EXPECT_EQ(replacements(), 1);

  QFuture<void> restored = ogpConfirmRestoreAllFaces(page_.get(), c.get(), photo);
  answer("confirmOk");
  ASSERT_TRUE(awaitFuture(restored));
  EXPECT_EQ(replacements(), 0);
  EXPECT_TRUE(regenerated_.contains(photo));
}

TEST_F(OgpPageDialogsTest, DeletingAFaceNamesItsUseAsAReplacementSourceAndRereadsTheFaces) {
  const qint64 photo = addPhoto(), other = addPhoto(QStringLiteral("IMG_2.jpg"));
  const qint64 cluster = addCluster(project_.id);
  // The second face has no replacement using it, so its question must leave out the first
  // paragraph.
  const qint64 donor = addKeyPointFace(photo, cluster), plain = addKeyPointFace(photo, cluster, 400, 120);
  const qint64 target = addKeyPointFace(other, cluster);
  sql([&](SqliteConnection& conn) {
    OgpUpsertArgs a;
    a.projectId = project_.id;
    a.targetFaceId = target;
    a.sourceFaceId = donor;
    OgpReplacementRepository::upsert(conn, a);
  });
  auto c = openDetail();
  // Reads the faces anew for each case; an id that is no longer on the photo gives a default
  // model.
  const auto face = [&](qint64 id) {
    for (const OgpFaceModel& f : awaitResult(c->facesOnImage(photo)))
      if (f.id == id) return f;
    return OgpFaceModel{};
  };
  const QString what = QStringLiteral("将删除该人脸检测记录及其替换、编辑数据，并还原相关区域。此操作不可撤销。");
  struct Case {
    qint64 face;
    const char* button;
    QString content;
    bool deleted;
  };
  // The order matters: the row that deletes the donor comes last, because the first row needs that
  // face and its use as a source. This also lets reread be compared with 0 or 1 though it is not
  // reset between rows.
  const Case cases[] = {
      {donor, "confirmCancel", QStringLiteral("该人脸已被其他照片用作替换来源。\n\n") + what, false},
      {plain, "confirmCancel", what, false},
      {donor, "confirmOk", QStringLiteral("该人脸已被其他照片用作替换来源。\n\n") + what, true},
  };
  int reread = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.button);
    QFuture<void> flow = ogpConfirmDeleteFace(page_.get(), c.get(), nullptr, face(k.face), [&reread] { ++reread; });
    const QString text = answer(k.button, k.face == donor ? QStringLiteral("delete_face_used") : QString());
    EXPECT_TRUE(text.startsWith(QStringLiteral("删除人脸|"))) << text.toStdString();
    EXPECT_TRUE(text.contains(k.content)) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("|删除")));
    // The contains check above would pass with the extra paragraph too, so its absence is checked
    // separately.
    if (k.face == plain) {
      EXPECT_FALSE(text.contains(QStringLiteral("替换来源")));
    }
    ASSERT_TRUE(awaitFuture(flow));
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM ogp_faces WHERE id = ?"), {k.face}).toInt(), k.deleted ? 0 : 1);
    EXPECT_EQ(reread, k.deleted ? 1 : 0);
  }
  EXPECT_EQ(ogpDeleteFaceConfirmContent(0), what);
}

TEST_F(OgpPageDialogsTest, WhileFacesAreAddedInARegionDeletingAFaceDoesNothing) {
  const qint64 photo = addPhoto();
  const qint64 face = addKeyPointFace(photo);
  project_.isClustered = true;
  exec(QStringLiteral("UPDATE ogp_projects SET is_clustered = 1 WHERE id = ?"), {project_.id});
  auto c = openDetail();
  auto eyes = eyeCheck(*c);
  // Stands for the progress dialog being drawn. While this promise is unfinished the addition
  // waits in its running state, which holds it still for the checks below.
  QPromise<void> dialogDrawn;
  dialogDrawn.start();
  OgpManualAddFaceServices s;
  s.modelsReady = [] { return true; };
  s.showProgress = [&dialogDrawn](OgpManualAddFaceProgress*) { return dialogDrawn.future(); };
  // Reading the image's size fails, so the addition ends without a detection engine and adds no
  // face.
  s.imageDimensions = [](const QString&) {
    return QtFuture::makeExceptionalFuture<bridge::ImageDimensions>(std::make_exception_ptr(std::runtime_error("gone")));
  };
  s.showNotice = [this](const OgpNotice& n) { notices_ << n; };
  OgpManualFaceAddition addition(*c, *eyes, s);
  int added = 0;
  QFuture<void> adding = ogpAddFacesInRegion(page_.get(), &addition, photo, QRectF(10, 10, 300, 300), [&added] { ++added; });
  ASSERT_TRUE(awaitCondition([&] { return addition.manualAddFaceRunning(); }, "adding"));
  OgpFaceModel model;
  for (const OgpFaceModel& f : awaitResult(c->facesOnImage(photo)))
    if (f.id == face) model = f;
  QFuture<void> deleting = ogpConfirmDeleteFace(page_.get(), c.get(), &addition, model, [] {});
  // The refusal is immediate: the future is already finished on return. The event round after it
  // shows that no question opens later either.
  EXPECT_TRUE(deleting.isFinished());
  testing_support::processPendingEvents();
  EXPECT_FALSE(questionOpen());
  EXPECT_EQ(added, 0);
  // Lets the waiting addition go on to the failing size read and end. The callback then runs once
  // although no face was added.
  dialogDrawn.finish();
  ASSERT_TRUE(awaitFuture(adding));
  EXPECT_EQ(added, 1);  // the page reads the faces again
  EXPECT_FALSE(addition.manualAddFaceRunning());
}

}  // namespace
}  // namespace zv::ogp
