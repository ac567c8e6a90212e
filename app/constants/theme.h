// Colours, sizes and timings of the dark theme shared by every screen.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

namespace zv::theme {

// Surfaces.
inline const QColor kTitleBarBackground{0x23, 0x23, 0x26};  // title bars, dialog headers
inline const QColor kCardBackground{0x27, 0x27, 0x29};      // info bars, dialogs, slider thumb fill
inline const QColor kDeepBackground{0x18, 0x18, 0x1A};
inline const QColor kBearBackground{0x10, 0x10, 0x12};
inline const QColor kDialogBorder{0x3B, 0x3B, 0x3B};
inline const QColor kWindowBackground{0x20, 0x20, 0x20};

// Accents.
inline const QColor kAccentGreen{0x00, 0xE6, 0x4B};
inline const QColor kAccentGreenDark{0x00, 0x8B, 0x2D};
inline const QColor kAlbumAccent{0xC8, 0xF3, 0x1D};
inline const QColor kDropBlue{0x4A, 0x9E, 0xFF};

// Text.
inline const QColor kText{0xFF, 0xFF, 0xFF};
inline const QColor kValueText{0xA1, 0xA7, 0xA8};
inline const QColor kDisabledTrack{0x32, 0x31, 0x30};

// Severity colours of info-bar icons.
inline const QColor kSeverityInfo{0x60, 0xCD, 0xFF};
inline const QColor kSeveritySuccess{0x6C, 0xCB, 0x5F};
inline const QColor kSeverityWarning{0xFC, 0xE1, 0x00};
inline const QColor kSeverityError{0xFF, 0x99, 0xA4};

// White or black at a given opacity (0..1).
inline QColor white(double opacity) { return QColor(255, 255, 255, qRound(opacity * 255)); }
inline QColor black(double opacity) { return QColor(0, 0, 0, qRound(opacity * 255)); }
inline QColor withOpacity(QColor c, double opacity) {
  c.setAlphaF(float(opacity));
  return c;
}

// Timings in milliseconds.
inline constexpr int kAnimationPeriodMs = 250;  // the theme's standard animation duration
inline constexpr int kHoverAnimationMs = 180;

// Modal barriers.
inline QColor barrier() { return black(0.8); }

// The interface font: Chinese texts need a CJK face.
inline const QString kFontFamily = QStringLiteral("Noto Sans CJK SC");
inline QFont font(double pixelSize, int weight = 400) {
  QFont f(kFontFamily);
  f.setPixelSize(qMax(1, qRound(pixelSize)));
  f.setWeight(QFont::Weight(weight));
  return f;
}

}  // namespace zv::theme
