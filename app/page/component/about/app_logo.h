// The application's logo for title bars and dialogs, drawn from its vector
// resource at the size asked for.
#pragma once

#include <QPixmap>
#include <QString>

namespace zv {

// The resource path of the logo's vector drawing.
inline constexpr const char* kAppLogoResource = ":/assets/icons/logo.svg";

// The logo as a square pixmap of [size] logical pixels, sharp on the primary
// screen's pixel ratio; a null pixmap when [size] is not positive.
QPixmap appLogo(int size);
// The same, clipped to a rounded square of [cornerRadius] logical pixels.
QPixmap appLogo(int size, double cornerRadius);

}  // namespace zv
