// The AI-edit side panel ("AI 重绘", 280 wide): model, output size and
// quality, reference pictures, the prompt with its history, and the run and
// cancel buttons. It holds no settings: the page hands in the detail
// controller's state on every change and each control calls back. Only the
// prompt being typed is the panel's own.
#pragma once

#include <QFuture>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

#include "service/ai_image/ai_image_model_preset.h"
#include "service/ai_image/ai_inpaint_preferences.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace zv::ogp {

class OgpProjectDetailController;

struct OgpAiInpaintPanelInputs {
  AiImageModelPreset preset = AiImageModelPreset::image2;
  bool apiConfigured = false;
  std::optional<QString> configurationHint;
  AiInpaintOutputTier outputTier = AiInpaintOutputTier::k1;
  AiInpaintGptQuality gptQuality = AiInpaintGptQuality::auto_;
  QStringList referencePaths;
  bool busy = false;
  bool hasSelection = false;
  int formResetToken = 0;
  QStringList favoritePrompts;
  QStringList recentPrompts;
  std::function<void(AiImageModelPreset)> onModelChanged;
  std::function<void(AiInpaintOutputTier)> onOutputTierChanged;
  std::function<void(AiInpaintGptQuality)> onQualityChanged;
  std::function<void()> onApiSettingsSaved;
  std::function<QFuture<void>(QStringList)> onAddReferences;
  std::function<void(int)> onRemoveReference;
  std::function<void(QString)> onRun;
  std::function<void()> onCancel;
  std::function<void(QString)> onToggleFavorite;
};

// The inputs as the detail controller's state and operations give them.
OgpAiInpaintPanelInputs ogpAiInpaintPanelInputsFor(OgpProjectDetailController* controller);

class OgpAiInpaintPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 280;
  // The system's multi-file picker and the API settings dialog, replaceable by tests.
  using PickFiles = std::function<QStringList(QWidget* parent)>;
  using OpenApiSettings = std::function<QFuture<bool>(QWidget* parent, AiImageModelPreset preset)>;

  explicit OgpAiInpaintPanel(QWidget* parent = nullptr);
  // Rebuilds from the inputs; a new formResetToken clears the prompt.
  void setInputs(OgpAiInpaintPanelInputs inputs);
  const OgpAiInpaintPanelInputs& inputs() const { return inputs_; }
  void setPickFiles(PickFiles pick) { pick_files_ = std::move(pick); }
  void setOpenApiSettings(OpenApiSettings open) { open_api_settings_ = std::move(open); }

  // Parts for tests and screenshots.
  QPlainTextEdit* promptBox() const { return prompt_; }
  QToolButton* settingsButton() const { return settings_; }
  QWidget* body() const { return body_; }
  QPushButton* runButton() const { return run_; }
  QPushButton* cancelButton() const { return cancel_; }
  // Opens the picker as the add tile does.
  void pickReferences();
  void openApiSettings();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuildBody();
  void rebuildActions();
  void addSectionTitle(QVBoxLayout* layout, const QString& text);
  QWidget* buildBanner();
  QWidget* buildReferenceGrid();
  QWidget* buildPromptHistory();

  OgpAiInpaintPanelInputs inputs_;
  std::optional<int> last_reset_token_;
  PickFiles pick_files_;
  OpenApiSettings open_api_settings_;
  QToolButton* settings_ = nullptr;
  QWidget* settings_dot_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* body_ = nullptr;
  QVBoxLayout* body_layout_ = nullptr;
  QPlainTextEdit* prompt_ = nullptr;
  QWidget* actions_ = nullptr;
  QVBoxLayout* actions_layout_ = nullptr;
  QPushButton* run_ = nullptr;
  QPushButton* cancel_ = nullptr;
  // Pictures of the reference files already read, so that a rebuild shows them at once.
  QHash<QString, QPixmap> reference_pictures_;
};

}  // namespace zv::ogp
