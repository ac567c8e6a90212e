#include "page/splash_page/splash_page.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zv {

SplashPage::SplashPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("SplashPage"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0x10, 0x10, 0x12));
  pal.setColor(QPalette::WindowText, QColor(0xFF, 0xFF, 0xFF));
  setPalette(pal);

  auto* title = new QLabel(QStringLiteral("卓维克-AI实验室"), this);
  QFont f = title->font();
  f.setPixelSize(32);
  f.setBold(true);
  title->setFont(f);
  title->setAlignment(Qt::AlignCenter);

  status_ = new QLabel(this);
  status_->setAlignment(Qt::AlignCenter);
  QPalette sp = status_->palette();
  sp.setColor(QPalette::WindowText, QColor(0x99, 0x99, 0x99));
  status_->setPalette(sp);

  auto* layout = new QVBoxLayout(this);
  layout->addStretch(3);
  layout->addWidget(title);
  layout->addStretch(2);
  layout->addWidget(status_);
  layout->addSpacing(32);
}

void SplashPage::setStatus(const QString& text) { status_->setText(text); }
QString SplashPage::status() const { return status_->text(); }

}  // namespace zv
