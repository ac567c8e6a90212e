#pragma once

// What a page or dialog tells about the bad shoot folder (bad_photo_folder.h):
// the intake's one warning naming what it left out, and a run's done notice
// naming the cut photos by file, each with a Chinese reason.

#include <QAbstractButton>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>

#include "bad_photo_folder.h"
#include "info_bar_texts.h"
#include "widget_probe.h"

namespace zv::testing_support {

// The warnings over [w]'s window, without the one a test display with no
// file manager gives for a folder it cannot show.
inline QStringList shownWarnings(QWidget* w) {
  QStringList out;
  for (const QString& t : shownInfoBarTexts(w, InfoBarSeverity::warning))
    if (!t.contains(QStringLiteral("文件管理器"))) out << t;
  return out;
}

// Whether a bar whose text starts with [start] offers the whole list.
inline bool barOffersDetails(QWidget* w, const QString& start) {
  for (InfoBarEntry* bar : w->window()->findChildren<InfoBarEntry*>()) {
    auto* card = qobject_cast<InfoBarCard*>(bar->card());
    if (!card || !(card->title() + card->content()).startsWith(start)) continue;
    for (QAbstractButton* b : card->findChildren<QAbstractButton*>())
      if (b->text() == QStringLiteral("查看详情")) return true;
  }
  return false;
}

// The intake's one warning over [w]: [skipped] ("name（reason）") counted,
// five in its text and every one in its list.
inline void expectSkippedTold(QWidget* w, const QStringList& skipped) {
  ASSERT_GT(skipped.size(), 5);
  const QString told = QStringLiteral("已跳过 %1 张：").arg(skipped.size()) + skipped.mid(0, 5).join(QStringLiteral("、")) +
                       QStringLiteral(" 等");
  ASSERT_TRUE(awaitCondition([&] { return shownWarnings(w).contains(told); }, "the skipped files named"))
      << shownWarnings(w).join('|').toStdString();
  EXPECT_TRUE(barOffersDetails(w, told));
}

// A run's done notice over [folder]'s photos [taken]: the ten cut ones named
// by file with a reason, five in its text, no path, no English, and none of
// the photos that were written.
inline void expectCutPhotosNamed(const QString& notice, const BadPhotoFolder& folder, const QStringList& taken) {
  const QStringList cut = folder.of(BadPhotoFolder::Kind::truncated);
  for (int i = 0; i < 5; ++i) {
    const QString name = QFileInfo(cut[i]).fileName();
    EXPECT_TRUE(notice.contains(name + QStringLiteral("（"))) << name.toStdString() << " in " << notice.toStdString();
  }
  EXPECT_TRUE(notice.endsWith(QStringLiteral(" 等 10 张"))) << notice.toStdString();
  EXPECT_FALSE(notice.contains(folder.all()[0].section(QLatin1Char('/'), 0, -2))) << "a path: " << notice.toStdString();
  EXPECT_FALSE(notice.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,} [a-z]{3,}")))) << notice.toStdString();
  for (const QString& p : taken) {
    if (!cut.contains(p)) {
      EXPECT_FALSE(notice.contains(QFileInfo(p).fileName() + QStringLiteral("（")));
    }
  }
}

}  // namespace zv::testing_support
