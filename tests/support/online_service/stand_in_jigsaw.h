// The stand-in's SVG jigsaw templates: the list endpoint's entries and the
// SVG documents they point at, served as a file host would.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QString>

#include <optional>

namespace zv::standin {

inline const QString kJigsawSvgPrefix = QStringLiteral("/jigsaw/svg/file/");

// Entries of "/jigsaw/svg/template/list", their addresses under `baseUrl`.
QJsonArray jigsawSvgTemplateList(const QString& baseUrl);
// The document served as `<kJigsawSvgPrefix><name>`.
std::optional<QByteArray> jigsawSvgFile(const QString& name);

}  // namespace zv::standin
