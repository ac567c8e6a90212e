// The program's plain controls on the dark pages: check boxes, the file
// picker and the dialogs that hold them take the dark palette and the
// toolkit's Chinese texts; screenshots of each go to the build folder.
#include "main/interface_language.h"
#include "page/component/controls/dark_look.h"
#include "page/component/face_cluster/auto_name_intro_dialog.h"
#include "page/login_page/login_page.h"
#include "page/portrait_retouch/view/dialogs/pr_sync_settings_dialog.h"

#include "app_shell_test_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zv {
namespace {

using shell_testing::ShellTest;

QString screenshotDir() {
  const QString dir = QStringLiteral(ZV_TEST_TMP_DIR) + QStringLiteral("/screens");
  QDir().mkpath(dir);
  return dir;
}

// The lightness of the middle of a check box's square, as drawn.
int indicatorLightness(QCheckBox* box) {
  QStyleOptionButton option;
  option.initFrom(box);
  const QRect square = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
  const QImage drawn = box->grab().toImage();
  // Beside the centre, away from a tick's stroke.
  const QPoint probe = square.center() + QPoint(-square.width() / 4, square.height() / 4);
  return QColor(drawn.pixel(probe.x() * drawn.width() / box->width(), probe.y() * drawn.height() / box->height()))
      .lightness();
}

// Every visible widget under `root` with a light window or field colour.
QStringList lightWidgets(QWidget* root) {
  QStringList out;
  QList<QWidget*> all = root->findChildren<QWidget*>();
  all.prepend(root);
  for (QWidget* w : all) {
    if (!w->isVisibleTo(root) && w != root) continue;
    const QPalette& p = w->palette();
    // A faint white tint over the dark page (a style sheet's low alpha) is
    // no light surface.
    const auto light = [&p](QPalette::ColorRole role) {
      const QColor c = p.color(role);
      return c.alpha() >= 128 && c.lightness() > 128;
    };
    if (light(QPalette::Base) || light(QPalette::Window) || light(QPalette::Button)) {
      out << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('#') + w->objectName();
    }
  }
  return out;
}

class DarkControlsTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    saved_palette_ = QApplication::palette();
  }
  void TearDown() override {
    QApplication::setPalette(saved_palette_);
    ShellTest::TearDown();
  }

  void check(QWidget* w, const QString& name) {
    SCOPED_TRACE(name.toStdString());
    w->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(lightWidgets(w).isEmpty()) << lightWidgets(w).join(QLatin1Char(' ')).toStdString();
    for (QCheckBox* box : w->findChildren<QCheckBox*>()) {
      if (!box->isVisibleTo(w)) continue;
      EXPECT_LT(indicatorLightness(box), 100) << box->text().toStdString();
    }
    EXPECT_TRUE(w->grab().save(screenshotDir() + QLatin1Char('/') + name + QStringLiteral(".png")));
  }

 private:
  QPalette saved_palette_;
};

TEST_F(DarkControlsTest, CheckBoxesPickersAndDialogsAreDarkAndChinese) {
  // The platform's own look, which the check would catch: a light square.
  {
    QCheckBox plain(QStringLiteral("默认外观"));
    plain.resize(120, 24);
    plain.show();
    QCoreApplication::processEvents();
    EXPECT_GT(indicatorLightness(&plain), 180);
  }
  ASSERT_TRUE(installInterfaceTranslations());
  installDarkAppLook();

  LoginPage login;
  login.resize(1280, 720);
  check(&login, QStringLiteral("login_agreement"));

  PrSyncSettingsDialog sync(3, [](const PrSyncSettings&) {}, [] {});
  sync.resize(420, 560);
  check(&sync, QStringLiteral("sync_dialog"));

  AutoNameIntroDialog naming(AutoNameIntroCallbacks{});
  naming.resize(520, 420);
  check(&naming, QStringLiteral("ocr_naming_dialog"));

  // A picker is built from a dozen standard icons: the style reads each
  // once, not from its files at every picker.
  EXPECT_EQ(QApplication::style()->standardIcon(QStyle::SP_DialogOkButton).cacheKey(),
            QApplication::style()->standardIcon(QStyle::SP_DialogOkButton).cacheKey());
  EXPECT_FALSE(QApplication::style()->standardIcon(QStyle::SP_DirIcon).isNull());

  QTemporaryDir folder;
  ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("毕业照")));
  QFileDialog picker(nullptr, QStringLiteral("选择照片文件夹"), folder.path());
  picker.setOption(QFileDialog::DontUseNativeDialog, true);
  picker.setFileMode(QFileDialog::Directory);
  picker.resize(760, 480);
  check(&picker, QStringLiteral("folder_picker"));
  // The toolkit's own words in Chinese.
  auto* buttons = picker.findChild<QDialogButtonBox*>();
  ASSERT_TRUE(buttons);
  ASSERT_TRUE(buttons->button(QDialogButtonBox::Cancel));
  EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
  QStringList labels;
  for (QLabel* l : picker.findChildren<QLabel*>()) labels << l->text();
  EXPECT_TRUE(labels.contains(QStringLiteral("查找范围："))) << labels.join('|').toStdString();
}

}  // namespace
}  // namespace zv
