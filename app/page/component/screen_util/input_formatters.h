#pragma once

#include <QString>

class QLineEdit;

namespace zv {

// Number filters of the client-picking settings: an edit that breaks the
// rule keeps the text as it was before the edit.
class NonNegativeDecimalTextInputFormatter {
 public:
  explicit NonNegativeDecimalTextInputFormatter(int maxDecimalPlaces = 4) : max_decimals_(maxDecimalPlaces) {}
  QString format(const QString& before, const QString& after) const;

 private:
  int max_decimals_;
};

class NonNegativeIntTextInputFormatter {
 public:
  explicit NonNegativeIntTextInputFormatter(int maxDigits = 8) : max_digits_(maxDigits) {}
  QString format(const QString& before, const QString& after) const;

 private:
  int max_digits_;
};

// Price fields: at most 4 decimal places. Count fields such as
// "套餐照片张数": at most 8 digits.
inline const NonNegativeDecimalTextInputFormatter ppPriceYuanInputFormatter{4};
inline const NonNegativeIntTextInputFormatter ppNonNegativeIntInputFormatter{8};

// Applies a filter to a line edit on every edit the user makes.
void installDecimalFormatter(QLineEdit* edit, NonNegativeDecimalTextInputFormatter formatter);
void installIntFormatter(QLineEdit* edit, NonNegativeIntTextInputFormatter formatter);

}  // namespace zv
