// The face-clustering dialogs' name for the shared one-field naming form.
#pragma once

#include "page/component/dialog/name_form.h"

namespace zv::fc {

using FcNameForm = NameForm;

inline FcNameForm buildFcNameForm(QWidget* body, const QString& label, const QString& placeholder,
                                  const QString& acceptText) {
  return buildNameForm(body, label, placeholder, acceptText);
}

}  // namespace zv::fc
