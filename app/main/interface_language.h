// The toolkit's own texts (file pickers, standard buttons, context menus of
// text fields) in the interface language, Chinese.
#pragma once

#include <QString>

namespace zv {

// Loads the toolkit's Chinese translations from `folder` (by default the
// toolkit's translation folder) and makes Chinese the default locale. False,
// logged, when the translation file is not there: the toolkit's texts then
// stay English.
bool installInterfaceTranslations(const QString& folder = {});

}  // namespace zv
