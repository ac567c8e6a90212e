/*
 * Names the entries of the stored JSON object in one place, so that readers and writers use the
 * same spelling. The texts are written to the user's files: changing one here leaves the value
 * saved under the old text unread.
 */
#pragma once

// Every key of the application storage.
namespace zv::storage_keys {

inline constexpr const char* kPhotog = "photog";
inline constexpr const char* kLastLoginType = "lastLoginType";
inline constexpr const char* kLastLoginMobileNum = "lastLoginMobileNum";
inline constexpr const char* kLastLoginMobileNumPrefix = "lastLoginMobileNumPrefix";
inline constexpr const char* kVersion = "version";
inline constexpr const char* kVersionName = "versionName";
inline constexpr const char* kPlatform = "platform";
inline constexpr const char* kHasLaunched = "has_launched";
inline constexpr const char* kGpuAccelerationEnabled = "gpu_acceleration_enabled";
inline constexpr const char* kTrackingDeviceId = "tracking_device_id";
inline constexpr const char* kRemoteServerEnabled = "remote_server_enabled";
// Not a whole key: an id follows it, as in remote_pick_token_42.
inline constexpr const char* kRemotePickTokenPrefix = "remote_pick_token_";
inline constexpr const char* kGprTransparentRosterExportStyle = "gpr_transparent_roster_export_style_v1";
inline constexpr const char* kPmIdPhotoLayoutSettings = "pm_id_photo_layout_settings_v1";
inline constexpr const char* kOgpReplacementShowSelfFaceFileNames = "ogp_replacement_show_self_face_file_names";
inline constexpr const char* kAiInpaintPromptHistory = "ai_inpaint_prompt_history";
inline constexpr const char* kOgpAiInpaintGptQuality = "ogp_ai_inpaint_gpt_quality";
inline constexpr const char* kOgpAiInpaintOutputTier = "ogp_ai_inpaint_output_tier";
inline constexpr const char* kAiImageApiSettings = "ai_image_api_settings";
// An older key for the image API settings; a value stored under it is still expected back through
// the reader for those settings, so the text must stay.
inline constexpr const char* kOgpAiInpaintApiConfig = "ogp_ai_inpaint_api_config";

}  // namespace zv::storage_keys
