#pragma once

// Runs each model of a group-photo import once on a blank input before the
// first photo, at most once per process for each of the two model groups.

namespace zv::optimal_group_photo {

// face_detection, face_recognition, face_quality, landmark_106.
void warm_face_models();
// eye_classifier, face_mesh.
void warm_eye_models();

// Test hook: makes the next call of each group warm again, as in a fresh
// process.
void testing_forget_warm_ups();

}  // namespace zv::optimal_group_photo
