// The two button looks of the dark theme: standard and accent-filled.
#pragma once

#include <QPushButton>
#include <QString>

namespace zv {

// A standard dark button (Fluent-like), label white at [fontSize] pixels.
QPushButton* makeStandardButton(const QString& text, QWidget* parent = nullptr, int fontSize = 14);
// An accent-filled button in the theme's green.
QPushButton* makeFilledButton(const QString& text, QWidget* parent = nullptr, int fontSize = 14);

}  // namespace zv
