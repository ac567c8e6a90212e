// Number texts of saved files: the shortest round-trip form of a double in
// the layout of script engines (0.1, 2.0, 1e-7, 1e+21, -0.0, NaN, Infinity),
// and lenient readers of decimal texts.
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace zv {

// Plain notation for 1e-6 <= |v| < 1e21 with ".0" after an integral value;
// exponential otherwise with the exponent's sign always written.
QString formatShortestDouble(double value);

// A decimal literal (optional sign, digits, fraction, exponent), NaN or
// Infinity with an optional sign; white space around it is ignored. None
// for anything else.
std::optional<double> parseDecimalDouble(QStringView text);

// A decimal integer with optional sign ("0x" after the sign selects
// hexadecimal); white space around it is ignored. None for anything else,
// also for values outside 64 bits.
std::optional<qint64> parseIntegerText(QStringView text);

}  // namespace zv
