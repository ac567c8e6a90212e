#include "page/component/controls/dark_look.h"

#include <QApplication>
#include <QHash>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include "constants/theme.h"

namespace zv {

QPalette darkAppPalette() {
  QPalette p;
  const QColor disabledText(0x6E, 0x6E, 0x72);
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    const bool off = g == QPalette::Disabled;
    p.setColor(g, QPalette::Window, theme::kWindowBackground);
    p.setColor(g, QPalette::WindowText, off ? disabledText : theme::kText);
    // A field or check box square a step lighter than the pages, so an
    // empty one still shows.
    p.setColor(g, QPalette::Base, QColor(0x33, 0x33, 0x38));
    p.setColor(g, QPalette::AlternateBase, theme::kCardBackground);
    p.setColor(g, QPalette::Text, off ? disabledText : theme::kText);
    p.setColor(g, QPalette::PlaceholderText, theme::kValueText);
    p.setColor(g, QPalette::Button, theme::kCardBackground);
    p.setColor(g, QPalette::ButtonText, off ? disabledText : theme::kText);
    p.setColor(g, QPalette::BrightText, theme::kText);
    p.setColor(g, QPalette::Highlight, off ? theme::kDisabledTrack : theme::kAccentGreenDark);
    p.setColor(g, QPalette::HighlightedText, theme::kText);
    p.setColor(g, QPalette::Link, theme::kAccentGreen);
    p.setColor(g, QPalette::LinkVisited, theme::kAccentGreenDark);
    p.setColor(g, QPalette::ToolTipBase, theme::kCardBackground);
    p.setColor(g, QPalette::ToolTipText, theme::kText);
    p.setColor(g, QPalette::Light, QColor(0x4A, 0x4A, 0x4E));
    p.setColor(g, QPalette::Midlight, QColor(0x3B, 0x3B, 0x3F));
    p.setColor(g, QPalette::Mid, QColor(0x2E, 0x2E, 0x31));
    p.setColor(g, QPalette::Dark, QColor(0x14, 0x14, 0x16));
    p.setColor(g, QPalette::Shadow, QColor(0x00, 0x00, 0x00));
  }
  return p;
}

namespace {

// The toolkit's style with its standard icons kept: it reads each from its
// PNG files and the icon theme's index every time it is asked, and a file
// picker asks for a dozen while it is built on the interface thread.
class IconKeepingStyle : public QProxyStyle {
 public:
  explicit IconKeepingStyle(QStyle* base) : QProxyStyle(base) {}

  QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override {
    // An option may carry its own state or palette: only plain asks are kept.
    if (option) return QProxyStyle::standardIcon(icon, option, widget);
    const Qt::LayoutDirection direction = widget ? widget->layoutDirection() : QApplication::layoutDirection();
    const int key = int(icon) * 2 + (direction == Qt::RightToLeft ? 1 : 0);
    auto kept = icons_.constFind(key);
    if (kept == icons_.cend()) kept = icons_.insert(key, QProxyStyle::standardIcon(icon, nullptr, widget));
    return *kept;
  }

 private:
  mutable QHash<int, QIcon> icons_;
};

}  // namespace

void installDarkAppLook() {
  // The platform's style may draw with its own light colours whatever the
  // palette says; the toolkit's own style follows it.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(new IconKeepingStyle(fusion));
  QApplication::setPalette(darkAppPalette());
}

}  // namespace zv
