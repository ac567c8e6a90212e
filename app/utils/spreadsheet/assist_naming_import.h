// Reading names back from a filled-in assist-naming workbook.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace zv {

// A refusal with the notice the user sees: title and text.
class AssistNamingImportError : public std::runtime_error {
 public:
  AssistNamingImportError(QString title, QString text)
      : std::runtime_error(text.toStdString()), title_(std::move(title)), text_(std::move(text)) {}
  const QString& title() const { return title_; }
  const QString& text() const { return text_; }

 private:
  QString title_;
  QString text_;
};

struct AssistNamingImportSteps {
  // Clears the project's naming state; runs only once the workbook has been
  // decoded and its columns and rows checked.
  std::function<void()> resetNamingState;
  // Names one person of this project; the number of rows changed (0 when the
  // person is not in this project). Throws on a failed update.
  std::function<int(qint64 personId, const QString& name)> renamePersonOfProject;
};

struct AssistNamingFallbackEntry {
  int sheetRow = 0;  // 1-based
  QString name;
  QByteArray picture;
};

struct AssistNamingImportResult {
  int succeeded = 0;
  int failed = 0;
  int mismatched = 0;
  bool attempted = false;
  // Named rows that carry a picture, for matching by face when no id fits.
  QList<AssistNamingFallbackEntry> fallback;

  bool needsAvatarFallback() const { return succeeded == 0 && attempted; }
};

// An id cell: the whole text as an integer, else as a decimal number
// truncated; none for empty or other text.
std::optional<qint64> parseAssistNamingId(const QString& text);

// Renames the persons named in [bytes] for [projectId]. Throws
// AssistNamingImportError with the notice for a workbook that cannot be
// decoded, has no worksheet, no data row or lacks one of the columns "项目ID",
// "人物ID" and "姓名"; the naming state is left untouched then.
AssistNamingImportResult importAssistNamingWorkbook(const QByteArray& bytes, qint64 projectId,
                                                    const AssistNamingImportSteps& steps);

}  // namespace zv
