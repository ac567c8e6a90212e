/*
 * Gives both halves of the bridge the same plain value types and one field-by-field equality over
 * them. Each record's field list feeds visit_wire_fields, which hands the members to a callable in
 * the listed order; the equality runs on that, so an unlisted member would not be compared.
 * Records nest by value: a detection sits inside image results, clustering entries and replace
 * operations, so changing its list changes the bytes of those too. operation_list_digest hashes
 * the operation lines, which name records without their fields, so both halves have to be built
 * from the same lists. Parsing maps are the exception to plain values: they are shared by
 * reference and have a codec of their own.
 */
#pragma once

// Every record that crosses the bridge, defined once for the engine and the
// application: plain structs whose ZV_WIRE_FIELDS list is the wire order.
// Equality compares the fields in that order.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zorvik/bridge/wire_codec.hpp"

namespace zv::bridge {

using wire::Bytes;
using wire::F32Pair;

// Takes any type that satisfies WireRecord, and both operands must be the same type T. Nested
// records, and vectors and optionals of them, come back to this same operator through their
// elements. Floats compare exactly, so a record holding a NaN is not equal even to itself, and an
// empty optional differs from one holding 0. In C++20 the compiler derives != from it.
template <wire::WireRecord T>
bool operator==(const T& a, const T& b) {
  // The outer visit opens a's fields as the pack x, the inner one b's as y; one type means one
  // list, so the packs have equal length and pair up by position. The fold stops at the first
  // mismatch: sizes 4 by 3 and 4 by 5 pass the width test, fail on 3 == 5 and give false.
  return a.visit_wire_fields([&](const auto&... x) {
    return b.visit_wire_fields([&](const auto&... y) { return ((x == y) && ...); });
  });
}

// A face-parsing class map as each half holds it: the engine the array
// itself, the application a handle to the engine's copy. Each half defines
// it, and the handle codec below.
struct FloatArrayObject;
using FloatArrayRef = std::shared_ptr<FloatArrayObject>;

// One face's parsing maps: class index and map in decoding order, then the
// row-major 2x3 affine from map to image coordinates. Maps compare by
// identity; only a map's own wire form differs per half (below).
struct FaceParsingData {
  // FloatArrayObject is still incomplete at this point. shared_ptr allows that, because its
  // deleter is fixed when the pointer is created, so records can be copied and destroyed here
  // without either half's definition. Copying a record shares its maps. List order counts in
  // equality: the same two entries swapped make a different record.
  std::vector<std::pair<std::uint64_t, FloatArrayRef>> classMaps;
  // Six values when filled, though the vector starts empty and its type does not fix the length.
  // With {2, 0, 10, 0, 2, 20} the map point (3, 4) lands at x = 2*3 + 0*4 + 10 = 16 and y = 0*3 +
  // 2*4 + 20 = 28 in the image.
  std::vector<float> affine;
  ZV_WIRE_FIELDS(classMaps, affine)
};

struct ImageDimensions {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  ZV_WIRE_FIELDS(width, height)
};

struct FaceBox {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  ZV_WIRE_FIELDS(x, y, width, height)
};

// The five named points are not optional, so a face without landmarks is expressed by leaving out
// the whole record, as FaceDetection does.
struct FaceLandmark {
  F32Pair leftEye;
  F32Pair rightEye;
  F32Pair nose;
  F32Pair leftMouth;
  F32Pair rightMouth;
  // Absent and present-but-empty are two different states, and they compare unequal.
  std::optional<std::vector<F32Pair>> densePoints;
  ZV_WIRE_FIELDS(leftEye, rightEye, nose, leftMouth, rightMouth, densePoints)
};

// Only the box and the score are there for every face; each other reading is optional, so a reader
// tests for it before use.
struct FaceDetection {
  FaceBox box;
  float score = 0;
  std::optional<FaceLandmark> landmarks;
  std::optional<FaceParsingData> faceParsing;
  std::optional<FaceParsingData> hairParsing;
  // An empty angle means no reading, which 0 could not express because 0 degrees is itself a valid
  // pose.
  std::optional<float> headPitchDeg;
  std::optional<float> headYawDeg;
  std::optional<float> headRollDeg;
  // Read at a fixed scale of the face box, so frames of any size compare.
  std::optional<float> sharpness;
  // Sender and receiver follow this order, not the declaration order. Several neighbours share the
  // type optional float, so swapping two of them in one half alone would still decode, with the
  // values under the wrong names.
  ZV_WIRE_FIELDS(box, score, landmarks, faceParsing, hairParsing, headPitchDeg, headYawDeg, headRollDeg, sharpness)
};

struct OgpImportDetectDiag {
  std::uint32_t detectedCount = 0;
  std::uint32_t keptCount = 0;
  bool tiledDetection = false;
  float detectScale = 0;
  ZV_WIRE_FIELDS(detectedCount, keptCount, tiledDetection, detectScale)
};

// One image's outcome. The error travels beside the data instead of replacing it, so a reader
// checks it explicitly and does not infer failure from an empty face list, which may simply mean
// no face was found.
struct ImageFaceResult {
  std::string path;
  std::vector<FaceDetection> faces;
  // A separate list with its own length; the record does not tie it to faces, so check both sizes
  // before using one index for the two.
  std::vector<std::vector<float>> embeddings;
  std::optional<std::string> error;
  // A list of 64-bit words, unlike the single word of the same name in SpSmartPickAnalysisOutput,
  // so the two cannot be compared directly.
  std::optional<std::vector<std::uint64_t>> perceptualHash;
  // Width and height are optional separately, so the type allows one without the other; test both
  // before computing with them.
  std::optional<std::uint32_t> imageWidth;
  std::optional<std::uint32_t> imageHeight;
  std::optional<std::uint64_t> fileSize;
  std::optional<OgpImportDetectDiag> detectDiag;
  ZV_WIRE_FIELDS(path, faces, embeddings, error, perceptualHash, imageWidth, imageHeight, fileSize, detectDiag)
};

// One face given to feature clustering.
struct FaceFeatureEntry {
  std::string imagePath;
  std::uint64_t faceIndex = 0;
  std::vector<float> featureVector;
  FaceDetection face;
  ZV_WIRE_FIELDS(imagePath, faceIndex, featureVector, face)
};

// The mean is a double because it need not be whole: 7 faces in 2 clusters average 3.5.
struct ClusterStats {
  std::uint64_t totalFaces = 0;
  std::uint64_t clusterCount = 0;
  std::uint64_t largestClusterSize = 0;
  std::uint64_t smallestClusterSize = 0;
  double averageClusterSize = 0;
  ZV_WIRE_FIELDS(totalFaces, clusterCount, largestClusterSize, smallestClusterSize, averageClusterSize)
};

struct FaceCluster {
  std::uint64_t clusterId = 0;
  std::vector<std::uint64_t> faceIndices;
  // Starts at 0, which is also a usable index, so this field alone cannot show that a cluster has
  // no representative; an empty faceIndices can.
  std::uint64_t representativeFaceIndex = 0;
  // Stored beside faceIndices, not computed from it. Code that adds or removes members has to
  // update both, or readers of the two will disagree and equality will see a difference.
  std::uint64_t faceCount = 0;
  bool isIsolated = false;
  bool isUnassigned = false;
  // Empty means no target person; 0 is a real index, so test for presence and not for a non-zero
  // value.
  std::optional<std::uint64_t> targetPersonIndex;
  ZV_WIRE_FIELDS(clusterId, faceIndices, representativeFaceIndex, faceCount, isIsolated, isUnassigned, targetPersonIndex)
};

// A default-constructed result reads as a failure, since success starts false and has to be set
// explicitly. The totals are stored next to the vectors, and the face total appears again inside
// stats, so whoever fills the record keeps these copies in step.
struct ClusterResult {
  bool success = false;
  std::optional<std::string> message;
  std::uint64_t totalImages = 0;
  std::uint64_t totalFaces = 0;
  std::uint64_t totalClusters = 0;
  std::vector<ImageFaceResult> imageResults;
  std::vector<FaceCluster> clusters;
  ClusterStats stats;
  ZV_WIRE_FIELDS(success, message, totalImages, totalFaces, totalClusters, imageResults, clusters, stats)
};

struct ClusterProgress {
  std::string stage;
  std::uint64_t current = 0;
  std::uint64_t total = 0;
  // Sent ready-made, so a receiver need not divide current by total, which is 0 until it is set.
  double fraction = 0;
  std::string message;
  ZV_WIRE_FIELDS(stage, current, total, fraction, message)
};

struct FaceAvatarBatchItem {
  std::string path;
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  // The landmarks are ten separate optionals here, not the pairs of FaceLandmark, so the type
  // allows an X without its Y. A point is usable only when both of its halves are present.
  std::optional<float> leftEyeX;
  std::optional<float> leftEyeY;
  std::optional<float> rightEyeX;
  std::optional<float> rightEyeY;
  std::optional<float> noseX;
  std::optional<float> noseY;
  std::optional<float> leftMouthX;
  std::optional<float> leftMouthY;
  std::optional<float> rightMouthX;
  std::optional<float> rightMouthY;
  std::optional<std::uint32_t> avatarSize;
  ZV_WIRE_FIELDS(path, x, y, width, height, leftEyeX, leftEyeY, rightEyeX, rightEyeY, noseX, noseY, leftMouthX, leftMouthY, rightMouthX, rightMouthY, avatarSize)
};

struct FaceAvatarBatchProgress {
  std::uint32_t done = 0;
  std::uint32_t total = 0;
  ZV_WIRE_FIELDS(done, total)
};

// Same fields as FaceAvatarBatchProgress but a distinct type, so one cannot be passed where the
// other is expected.
struct OcrBatchProgress {
  std::uint32_t done = 0;
  std::uint32_t total = 0;
  ZV_WIRE_FIELDS(done, total)
};

struct ClosedEyeRegion {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  ZV_WIRE_FIELDS(x, y, width, height)
};

struct EyeStateResult {
  bool hasClosedEyes = false;
  std::int32_t faceCount = 0;
  std::vector<ClosedEyeRegion> closedEyeRegions;
  std::uint32_t imageWidth = 0;
  std::uint32_t imageHeight = 0;
  ZV_WIRE_FIELDS(hasClosedEyes, faceCount, closedEyeRegions, imageWidth, imageHeight)
};

struct EyeStateWithFaceMinOpenResult {
  EyeStateResult eyeState;
  // An unmeasured face keeps its place as an empty slot, so positions do not shift: in {0.3,
  // empty, 0.1} the 0.1 is still at index 2. Dropping empty entries would break the match by
  // index.
  std::vector<std::optional<float>> faceMinEyeOpen;
  // std::vector<bool> packs its elements into bits. It has no bool array to point into, a plain
  // bool& cannot bind to an element, and two threads must not write different elements at the same
  // time.
  std::vector<bool> faceClosedEyes;
  ZV_WIRE_FIELDS(eyeState, faceMinEyeOpen, faceClosedEyes)
};

struct OgpEyeBatchInput {
  std::string path;
  std::vector<FaceBox> faceBoxes;
  ZV_WIRE_FIELDS(path, faceBoxes)
};

// Repeats the three fields of EyeStateWithFaceMinOpenResult inline and adds the path and an
// optional error. The types are unrelated, so moving from one to the other means copying member by
// member.
struct OgpEyeBatchOutput {
  std::string path;
  EyeStateResult eyeState;
  std::vector<std::optional<float>> faceMinEyeOpen;
  std::vector<bool> faceClosedEyes;
  std::optional<std::string> error;
  ZV_WIRE_FIELDS(path, eyeState, faceMinEyeOpen, faceClosedEyes, error)
};

// Four strings in a row: an order that differs between the halves would decode without complaint
// and show the phase as the model, so keep the list identical on both.
struct OnnxGpuInferFailReport {
  std::string modelId;
  std::string ep;
  std::string phase;
  std::string errorDetail;
  ZV_WIRE_FIELDS(modelId, ep, phase, errorDetail)
};

struct OgpExpressionControls {
  float rotatePitch = 0;
  float rotateYaw = 0;
  float rotateRoll = 0;
  float blink = 0;
  float eyebrow = 0;
  float winkLeft = 0;
  float winkRight = 0;
  float pupilX = 0;
  float pupilY = 0;
  float aaa = 0;
  float eee = 0;
  float woo = 0;
  float smile = 0;
  // The one control that does not start at 0. To test for untouched controls, compare with a
  // default-constructed record, not with all zeros.
  float cropFactor = 2.3f;
  ZV_WIRE_FIELDS(rotatePitch, rotateYaw, rotateRoll, blink, eyebrow, winkLeft, winkRight, pupilX, pupilY, aaa, eee, woo, smile, cropFactor)
};

// Holds both faces by value, each with its landmarks and parsing data, so copying an operation
// copies those vectors while the parsing maps stay shared.
struct OgpReplaceOp {
  std::string donorImagePath;
  FaceDetection targetFace;
  FaceDetection donorFace;
  std::int32_t fusionMode = 0;
  bool replaceEyesOnly = false;
  bool identityEnhance = false;
  float expressionWeight = 0;
  float eyeRetargetWeight = 0;
  float lipRetargetWeight = 0;
  float faceSharpenAmount = 0;
  float replaceRange = 0;
  // Absent is not the same as present with default values: the two compare unequal and reach the
  // receiver as different states.
  std::optional<OgpExpressionControls> expressionControls;
  ZV_WIRE_FIELDS(donorImagePath, targetFace, donorFace, fusionMode, replaceEyesOnly, identityEnhance, expressionWeight, eyeRetargetWeight, lipRetargetWeight, faceSharpenAmount, replaceRange, expressionControls)
};

struct OgpAiInpaintCropContext {
  double cropLeft = 0;
  double cropTop = 0;
  double cropWidth = 0;
  double cropHeight = 0;
  double selectionLeft = 0;
  double selectionTop = 0;
  double selectionWidth = 0;
  double selectionHeight = 0;
  // Starts at 0, so check that the context was filled before dividing by this scale.
  double uploadScale = 0;
  std::uint32_t uploadPatchWidth = 0;
  std::uint32_t uploadPatchHeight = 0;
  std::uint32_t apiOutputWidth = 0;
  std::uint32_t apiOutputHeight = 0;
  ZV_WIRE_FIELDS(cropLeft, cropTop, cropWidth, cropHeight, selectionLeft, selectionTop, selectionWidth, selectionHeight, uploadScale, uploadPatchWidth, uploadPatchHeight, apiOutputWidth, apiOutputHeight)
};

// Not a union: every field exists and travels whatever kind holds. Fields a step does not need go
// as an empty list, an empty path and a zeroed context, and equality still compares them, so
// leftovers from another kind make two steps differ.
struct OgpFusionComposeStep {
  std::int32_t kind = 0;
  std::vector<OgpReplaceOp> replaceOps;
  std::string patchPath;
  OgpAiInpaintCropContext cropContext;
  ZV_WIRE_FIELDS(kind, replaceOps, patchPath, cropContext)
};

// An area an eraser stroke leaves alone, in the stroke's coordinates:
// shape 0 the rectangle itself, any other shape the ellipse inscribed in it.
struct OgpStrokeProtectionRegion {
  // For x 10, y 20, width 40 and height 20 the inscribed ellipse has its centre at (30, 30) and
  // radii 20 and 10. The corner (10, 20) belongs to shape 0 but not to the ellipse, where
  // (-20/20)^2 + (-10/10)^2 = 2 exceeds 1. The default is a rectangle of no area.
  std::int32_t shape = 0;
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  ZV_WIRE_FIELDS(shape, x, y, width, height)
};

struct OgpCloneStampStroke {
  std::vector<float> points;
  float brushRadius = 0;
  float sourceX = 0;
  float sourceY = 0;
  float opacity = 0;
  float hardness = 0;
  std::int32_t kind = 0;
  std::int32_t commitSeq = 0;
  // Eraser strokes: where the mask is cut out, as the photographer saw it.
  std::optional<std::vector<OgpStrokeProtectionRegion>> protectionRegions;
  // The protection regions compare as a list, so two strokes that protect the same areas in a
  // different order are unequal.
  ZV_WIRE_FIELDS(points, brushRadius, sourceX, sourceY, opacity, hardness, kind, commitSeq, protectionRegions)
};

struct OgpAiInpaintPriorEdit {
  std::string patchPath;
  OgpAiInpaintCropContext cropContext;
  ZV_WIRE_FIELDS(patchPath, cropContext)
};

struct OgpAiInpaintUploadResult {
  Bytes patchJpeg;
  Bytes maskPng;
  OgpAiInpaintCropContext cropContext;
  // Raw pixels carry no dimensions, unlike the JPEG and PNG above, whose headers hold theirs; a
  // reader has to take the size from elsewhere.
  Bytes sourcePackedRgba;
  std::uint32_t canvasPadX = 0;
  std::uint32_t canvasPadY = 0;
  ZV_WIRE_FIELDS(patchJpeg, maskPng, cropContext, sourcePackedRgba, canvasPadX, canvasPadY)
};

struct OgpInpaintFusionRoiResult {
  // Taken as four bytes a pixel, a region of 100 by 50 needs 20000 bytes. Widen to 64 bits before
  // multiplying: 40000 by 30000 by 4 is 4.8 billion, which wraps in the 32-bit type of width and
  // height.
  Bytes roiPackedRgba;
  std::uint32_t originX = 0;
  std::uint32_t originY = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool jpegRoi = false;
  ZV_WIRE_FIELDS(roiPackedRgba, originX, originY, width, height, jpegRoi)
};

// Has the same four floats as FaceBox and ClosedEyeRegion, but the equality needs one type on both
// sides, so comparing across them does not compile and converting is done field by field.
struct OgpRectF {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  ZV_WIRE_FIELDS(x, y, width, height)
};

struct OgpImportPipelineImageInput {
  std::string path;
  std::optional<std::uint32_t> sourceWidth;
  std::optional<std::uint32_t> sourceHeight;
  std::optional<std::string> workingPath;
  ZV_WIRE_FIELDS(path, sourceWidth, sourceHeight, workingPath)
};

struct OgpImportImageProgress {
  std::string path;
  std::string stage;
  std::string message;
  double fraction = 0;
  std::uint32_t totalImages = 0;
  std::uint32_t doneImages = 0;
  ZV_WIRE_FIELDS(path, stage, message, fraction, totalImages, doneImages)
};

// Two independent lists. Each element names its own path, which lets a reader join them by path
// without assuming that equal positions mean the same image.
struct OgpImportPipelineBatchOutput {
  std::vector<ImageFaceResult> imageResults;
  std::vector<OgpEyeBatchOutput> eyeResults;
  ZV_WIRE_FIELDS(imageResults, eyeResults)
};

struct InpaintStroke {
  std::vector<float> points;
  float brushRadius = 0;
  bool isErase = false;
  ZV_WIRE_FIELDS(points, brushRadius, isErase)
};

// Describes the region and the size of its JPEG but holds no image bytes. The two sizes are
// separate fields, so the JPEG need not have one pixel per region unit, and the JPEG sizes start
// at 0, which rules out dividing by them unchecked.
struct GprCropRegionJpegResult {
  double originX = 0;
  double originY = 0;
  double regionWidth = 0;
  double regionHeight = 0;
  std::uint32_t jpegWidth = 0;
  std::uint32_t jpegHeight = 0;
  ZV_WIRE_FIELDS(originX, originY, regionWidth, regionHeight, jpegWidth, jpegHeight)
};

struct BatchCompressResult {
  bool success = false;
  // Kept apart from success, so a file can be reported as written without having met its target;
  // read both.
  bool targetReached = false;
  std::string inputPath;
  std::optional<std::string> outputPath;
  // A plain string, so no error is the empty string here, where ImageFaceResult uses an absent
  // optional.
  std::string error;
  std::uint64_t inputBytes = 0;
  // Both byte counts are unsigned, so compare before subtracting: with 100 bytes in and 120 out,
  // the saving would wrap to 2^64 - 20 instead of giving -20.
  std::uint64_t outputBytes = 0;
  std::uint32_t outputWidth = 0;
  std::uint32_t outputHeight = 0;
  ZV_WIRE_FIELDS(success, targetReached, inputPath, outputPath, error, inputBytes, outputBytes, outputWidth, outputHeight)
};

struct ImageToPdfParams {
  std::int32_t paper = 0;
  std::int32_t orientation = 0;
  std::int32_t margin = 0;
  std::int32_t perImage = 0;
  ZV_WIRE_FIELDS(paper, orientation, margin, perImage)
};

struct PsdJigsawPhotoItem {
  std::string path;
  bool flipHorizontal = false;
  bool flipVertical = false;
  float offsetX = 0;
  float offsetY = 0;
  ZV_WIRE_FIELDS(path, flipHorizontal, flipVertical, offsetX, offsetY)
};

struct LongJigsawExportItem {
  std::string path;
  bool flipHorizontal = false;
  bool flipVertical = false;
  // Each side can be left out independently, which is different from sending 0.
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  ZV_WIRE_FIELDS(path, flipHorizontal, flipVertical, width, height)
};

struct PsdTemplateSlot {
  // The slot carries its own number, so it can still be identified after the list is sorted or
  // filtered.
  std::uint32_t index = 0;
  std::string name;
  float left = 0;
  float top = 0;
  float width = 0;
  float height = 0;
  Bytes maskPng;
  ZV_WIRE_FIELDS(index, name, left, top, width, height, maskPng)
};

struct PsdTemplateParseResult {
  std::uint32_t canvasWidth = 0;
  std::uint32_t canvasHeight = 0;
  // The template's photo slots (not `slots`, which Qt reserves).
  std::vector<PsdTemplateSlot> templateSlots;
  Bytes previewPng;
  ZV_WIRE_FIELDS(canvasWidth, canvasHeight, templateSlots, previewPng)
};

// Each check has its own switch and all start false, so a default record asks for nothing. Limits
// are separate from the switches and keep their values while a check is off.
struct SpSmartPickAnalysisParams {
  bool closedEyeEnabled = false;
  bool closedEyeSkipGroupOverN = false;
  std::int32_t closedEyeGroupPeopleThreshold = 0;
  float closedEyeThreshold = 0;
  bool blurEnabled = false;
  std::int32_t blurSensitivity = 0;
  bool blurSkipIfAnyFaceClear = false;
  float clearFaceScoreThreshold = 0;
  bool overexposureEnabled = false;
  std::int32_t overexposureSensitivity = 0;
  bool underexposureEnabled = false;
  std::int32_t underexposureSensitivity = 0;
  bool duplicateEnabled = false;
  ZV_WIRE_FIELDS(closedEyeEnabled, closedEyeSkipGroupOverN, closedEyeGroupPeopleThreshold, closedEyeThreshold, blurEnabled, blurSensitivity, blurSkipIfAnyFaceClear, clearFaceScoreThreshold, overexposureEnabled, overexposureSensitivity, underexposureEnabled, underexposureSensitivity, duplicateEnabled)
};

struct SpSmartPickAnalysisOutput {
  bool closedEyes = false;
  bool blurry = false;
  bool overexposed = false;
  bool underexposed = false;
  // The params have five switches but this output only four verdicts: being a duplicate is a
  // relation between photos, so the hash is handed over for comparison with other outputs. It is
  // not optional, so a 0 here cannot be told from a hash that was never set.
  std::uint64_t perceptualHash = 0;
  ZV_WIRE_FIELDS(closedEyes, blurry, overexposed, underexposed, perceptualHash)
};

// What the retouch export wrote: the file (a camera RAW's output is a JPEG
// beside the asked-for name) and, when its memory plan could not keep to
// the budget, the user's words for what kept it over.
struct RetouchExportResult {
  // Open this path and not the name that was asked for, since the two can differ.
  std::string path;
  std::string memoryNote;
  ZV_WIRE_FIELDS(path, memoryNote)
};

// The retouch block of the export and preview operations: every value as
// one argument after another.
struct PortraitRetouchParams {
  // A default-constructed block is not all zeros: some strengths, splits, curves and shape
  // settings start elsewhere. To find out whether anything was changed, compare with a fresh
  // PortraitRetouchParams, which works exactly because both sides start from the same literals.
  float flawRemovalDegree = 0;
  float flawRemovalBodyDegree = 0;
  float retouchDegree = 0;
  float retouchBodyDegree = 0;
  float neutralGraySkinDegree = 0;
  float skinBrightnessDegree = 0;
  float skinClarityDegree = 0;
  float skinWhiteningDegree = 0;
  float skinToneUnifyBodyDegree = 0;
  float skinTemperature = 0;
  float skinTint = 0;
  std::int32_t skinPresetIndex = 0;
  // Starts at 0.6, so a caller that sets only skinPresetIndex sends 0.6 along with it.
  float skinPresetDegree = 0.6f;
  float teethWhiteningDegree = 0;
  float eyeBrighteningDegree = 0;
  float faceSlimmingDegree = 0;
  // The left and right values, here and below, are independent; an edit meant to be symmetric has
  // to set both.
  float cheekboneLeft = 0;
  float cheekboneRight = 0;
  float jawlineLeft = 0;
  float jawlineRight = 0;
  float faceWidthAdjust = 0;
  float faceShortAdjust = 0;
  float smallFaceAdjust = 0;
  float philtrumAdjust = 0;
  float middleFaceAdjust = 0;
  float lowerFaceAdjust = 0;
  float chinLengthAdjust = 0;
  float pointedChinLeft = 0;
  float pointedChinRight = 0;
  float chinTuckAdjust = 0;
  float browThicknessLeft = 0;
  float browThicknessRight = 0;
  float browDistanceLeft = 0;
  float browDistanceRight = 0;
  float browTiltLeft = 0;
  float browTiltRight = 0;
  float browShapeLeft = 0;
  float browShapeRight = 0;
  float browPositionLeft = 0;
  float browPositionRight = 0;
  float eyeSizeLeft = 0;
  float eyeSizeRight = 0;
  float eyeDistanceLeft = 0;
  float eyeDistanceRight = 0;
  float eyeTiltLeft = 0;
  float eyeTiltRight = 0;
  float eyePositionLeft = 0;
  float eyePositionRight = 0;
  float headShrinkAdjust = 0;
  float noseSizeAdjust = 0;
  float noseHeightAdjust = 0;
  float noseLrAdjust = 0;
  float noseBridgeAdjust = 0;
  float noseAlaAdjust = 0;
  float noseTipAdjust = 0;
  float mouthSizeAdjust = 0;
  float mouthWidthAdjust = 0;
  float mouthUdAdjust = 0;
  float mouthLrAdjust = 0;
  float mouthTiltAdjust = 0;
  float aiBodyReshaping = 0;
  float neckLengthAdjust = 0;
  float neckSlimming = 0;
  float armSlimming = 0;
  float waistSlimming = 0;
  float waistLengthAdjust = 0;
  float upperBodyLengthAdjust = 0;
  float legLengthening = 0;
  float longLegs = 0;
  float legSlimming = 0;
  float hairCrownAdjust = 0;
  float hairVolumeLeft = 0;
  float hairVolumeRight = 0;
  float hairlineAdjust = 0;
  float globalTemperature = 0;
  float globalTint = 0;
  float exposure = 0;
  float contrast = 0;
  float colorBrightness = 0;
  float highlights = 0;
  float shadows = 0;
  float whites = 0;
  float blacks = 0;
  float clarity = 0;
  float dehaze = 0;
  float vibrance = 0;
  float colorSaturation = 0;
  float curveHighlights = 0;
  float curveLights = 0;
  float curveDarks = 0;
  float curveShadows = 0;
  // The three splits cut the range 0 to 1 into four equal bands by default, as many as there are
  // curve region values just above.
  float curveShadowSplit = 0.25f;
  float curveMidtoneSplit = 0.5f;
  float curveHighlightSplit = 0.75f;
  // Flat x, y pairs: {0, 0, 1, 1} is the points (0, 0) and (1, 1), a straight line that leaves 0.3
  // at 0.3. A middle point goes between them, as in {0, 0, 0.5, 0.6, 1, 1}. An empty list is not
  // this default and compares unequal to it.
  std::vector<float> curveRgbPoints{0, 0, 1, 1};
  std::vector<float> curveLumaPoints{0, 0, 1, 1};
  std::vector<float> curveRedPoints{0, 0, 1, 1};
  std::vector<float> curveGreenPoints{0, 0, 1, 1};
  std::vector<float> curveBluePoints{0, 0, 1, 1};
  float hslRedHue = 0;
  float hslRedSat = 0;
  float hslRedLum = 0;
  float hslOrangeHue = 0;
  float hslOrangeSat = 0;
  float hslOrangeLum = 0;
  float hslYellowHue = 0;
  float hslYellowSat = 0;
  float hslYellowLum = 0;
  float hslGreenHue = 0;
  float hslGreenSat = 0;
  float hslGreenLum = 0;
  float hslAquaHue = 0;
  float hslAquaSat = 0;
  float hslAquaLum = 0;
  float hslBlueHue = 0;
  float hslBlueSat = 0;
  float hslBlueLum = 0;
  float hslPurpleHue = 0;
  float hslPurpleSat = 0;
  float hslPurpleLum = 0;
  float hslMagentaHue = 0;
  float hslMagentaSat = 0;
  float hslMagentaLum = 0;
  float cgShadowHue = 0;
  float cgShadowSat = 0;
  float cgShadowLum = 0;
  float cgMidtoneHue = 0;
  float cgMidtoneSat = 0;
  float cgMidtoneLum = 0;
  float cgHighlightHue = 0;
  float cgHighlightSat = 0;
  float cgHighlightLum = 0;
  float cgGlobalHue = 0;
  float cgGlobalSat = 0;
  float cgGlobalLum = 0;
  float colorGradingBlend = 0.5f;
  float colorGradingBalance = 0;
  float ceHueCenter = 0;
  // The hue range and smoothness are non-zero from the start while the three shifts are 0, so look
  // at the shifts to see whether a change is asked for.
  float ceHueRange = 30;
  float ceSmoothness = 0.5f;
  float ceHueShift = 0;
  float ceSatShift = 0;
  float ceLumShift = 0;
  float sharpenAmount = 0;
  // The amounts start at 0 but their companion settings do not: radius 1.0, and detail 0.25 here
  // and 0.5 for noise. A non-zero companion therefore does not mean that sharpening or noise
  // reduction was requested.
  float sharpenRadius = 1.0f;
  float sharpenDetail = 0.25f;
  float noiseReduction = 0;
  float nrDetail = 0.5f;
  float nrContrast = 0;
  float colorNoiseReduction = 0;
  float cnrDetail = 0.5f;
  float cnrSmoothness = 0.5f;
  float grainAmount = 0;
  float lensDistortion = 0;
  // The one switch among the numbers, and it starts true, so code that clears the block to zeros
  // would turn it off.
  bool lensConstrainCrop = true;
  float lensVignette = 0;
  float lensVignetteMidpoint = 0.5f;
  float lensDefringePurple = 0;
  float lensDefringeGreen = 0;
  float calibShadowTint = 0;
  float calibRedHue = 0;
  float calibRedSat = 0;
  float calibGreenHue = 0;
  float calibGreenSat = 0;
  float calibBlueHue = 0;
  float calibBlueSat = 0;
  // A new parameter needs its name here as well as its declaration above, and in both halves at
  // once, because every later value shifts on the wire. The long runs of floats would hide a swap
  // of two names: each value would arrive intact under the other's name.
  ZV_WIRE_FIELDS(flawRemovalDegree, flawRemovalBodyDegree, retouchDegree, retouchBodyDegree, neutralGraySkinDegree, skinBrightnessDegree,
                 skinClarityDegree, skinWhiteningDegree, skinToneUnifyBodyDegree, skinTemperature, skinTint, skinPresetIndex,
                 skinPresetDegree, teethWhiteningDegree, eyeBrighteningDegree, faceSlimmingDegree, cheekboneLeft, cheekboneRight,
                 jawlineLeft, jawlineRight, faceWidthAdjust, faceShortAdjust, smallFaceAdjust, philtrumAdjust,
                 middleFaceAdjust, lowerFaceAdjust, chinLengthAdjust, pointedChinLeft, pointedChinRight, chinTuckAdjust,
                 browThicknessLeft, browThicknessRight, browDistanceLeft, browDistanceRight, browTiltLeft, browTiltRight,
                 browShapeLeft, browShapeRight, browPositionLeft, browPositionRight, eyeSizeLeft, eyeSizeRight,
                 eyeDistanceLeft, eyeDistanceRight, eyeTiltLeft, eyeTiltRight, eyePositionLeft, eyePositionRight,
                 headShrinkAdjust, noseSizeAdjust, noseHeightAdjust, noseLrAdjust, noseBridgeAdjust, noseAlaAdjust,
                 noseTipAdjust, mouthSizeAdjust, mouthWidthAdjust, mouthUdAdjust, mouthLrAdjust, mouthTiltAdjust,
                 aiBodyReshaping, neckLengthAdjust, neckSlimming, armSlimming, waistSlimming, waistLengthAdjust,
                 upperBodyLengthAdjust, legLengthening, longLegs, legSlimming, hairCrownAdjust, hairVolumeLeft,
                 hairVolumeRight, hairlineAdjust, globalTemperature, globalTint, exposure, contrast,
                 colorBrightness, highlights, shadows, whites, blacks, clarity,
                 dehaze, vibrance, colorSaturation, curveHighlights, curveLights, curveDarks,
                 curveShadows, curveShadowSplit, curveMidtoneSplit, curveHighlightSplit, curveRgbPoints, curveLumaPoints,
                 curveRedPoints, curveGreenPoints, curveBluePoints, hslRedHue, hslRedSat, hslRedLum,
                 hslOrangeHue, hslOrangeSat, hslOrangeLum, hslYellowHue, hslYellowSat, hslYellowLum,
                 hslGreenHue, hslGreenSat, hslGreenLum, hslAquaHue, hslAquaSat, hslAquaLum,
                 hslBlueHue, hslBlueSat, hslBlueLum, hslPurpleHue, hslPurpleSat, hslPurpleLum,
                 hslMagentaHue, hslMagentaSat, hslMagentaLum, cgShadowHue, cgShadowSat, cgShadowLum,
                 cgMidtoneHue, cgMidtoneSat, cgMidtoneLum, cgHighlightHue, cgHighlightSat, cgHighlightLum,
                 cgGlobalHue, cgGlobalSat, cgGlobalLum, colorGradingBlend, colorGradingBalance, ceHueCenter,
                 ceHueRange, ceSmoothness, ceHueShift, ceSatShift, ceLumShift, sharpenAmount,
                 sharpenRadius, sharpenDetail, noiseReduction, nrDetail, nrContrast, colorNoiseReduction,
                 cnrDetail, cnrSmoothness, grainAmount, lensDistortion, lensConstrainCrop, lensVignette,
                 lensVignetteMidpoint, lensDefringePurple, lensDefringeGreen, calibShadowTint, calibRedHue, calibRedSat,
                 calibGreenHue, calibGreenSat, calibBlueHue, calibBlueSat)
};

}  // namespace zv::bridge

namespace zv::wire {

// A parsing map travels as a pool handle: the engine writes the object id
// and a size hint, the application writes the id alone and gives its
// reference up. Each half defines these.
template <>
struct Codec<bridge::FloatArrayRef> {
  // The map comes in by const reference, so encode cannot reset the caller's shared_ptr, but
  // constness does not reach the object behind it. Whatever is done to that object is seen by
  // every copy of the record that shares the map.
  static void encode(Writer& w, const bridge::FloatArrayRef& map);
  // Mirrors the other half's encode, not its own: the application reads an id and a size hint, the
  // engine an id alone. A record with maps therefore does not round-trip within one half, and a
  // change to either encode needs the opposite half's decode changed with it.
  static bridge::FloatArrayRef decode(Reader& r);
};

}  // namespace zv::wire
