// The about dialog of the user menu: logo, product name and version, the
// legal notice, the user and privacy agreements, and "检查更新".
#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace zv {

// The legal-notice line: a setting (environment, else storage key, else a
// notice naming the maker and the current year).
inline constexpr const char* kAboutLegalNoticeEnv = "ZV_ABOUT_LEGAL_NOTICE";
inline constexpr const char* kAboutLegalNoticeKey = "about_legal_notice";
QString aboutLegalNotice();

// The dialog's content; showAboutUsDialog puts it in the common dialog frame.
class AboutUsDialog : public QWidget {
  Q_OBJECT
 public:
  explicit AboutUsDialog(QWidget* parent = nullptr);

  QLabel* versionLabel() const { return version_; }
  QLabel* noticeLabel() const { return notice_; }
  QPushButton* userAgreementLink() const { return userAgreement_; }
  QPushButton* privacyLink() const { return privacy_; }
  QPushButton* checkUpdateButton() const { return checkUpdate_; }

 private:
  QLabel* version_ = nullptr;
  QLabel* notice_ = nullptr;
  QPushButton* userAgreement_ = nullptr;
  QPushButton* privacy_ = nullptr;
  QPushButton* checkUpdate_ = nullptr;
};

// Shows the about dialog as a modal route over the window of [context].
void showAboutUsDialog(QWidget* context);

}  // namespace zv
