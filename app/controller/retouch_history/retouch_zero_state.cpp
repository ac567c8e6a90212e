/*
 * Holds the names that isZeroRetouchState looks up in a loaded retouch state, which in turn
 * decides whether UndoRedoManager::initImage keeps one entry or two for a photo.
 */
#include "controller/retouch_history/retouch_zero_state.h"

namespace zv {

const QStringList& retouchZeroStateParameterNames() {
  // Built on the first call and handed out by reference from then on, so testing a photo does not
  // rebuild the strings. The spelling matters: a name the state does not know cannot report its
  // adjustment. Adding or dropping a name changes which photos start with a second entry, and the
  // unit test that expects 60 names must follow.
  static const QStringList names{
      "flawRemovalDegree",     "flawRemovalBodyDegree", "retouchDegree",         "retouchBodyDegree",
      "skinWhiteningDegree",   "skinBrightnessDegree",  "skinClarityDegree",     "skinToneUnifyBodyDegree",
      "skinTemperature",       "skinTint",              "faceSlimmingDegree",    "cheekboneLeft",
      "cheekboneRight",        "jawlineLeft",           "jawlineRight",          "faceWidthAdjust",
      "faceShortAdjust",       "smallFaceAdjust",       "browThicknessLeft",     "browThicknessRight",
      "browDistanceLeft",      "browDistanceRight",     "browTiltLeft",          "browTiltRight",
      "browShapeLeft",         "browShapeRight",        "browPositionLeft",      "browPositionRight",
      "eyeSizeLeft",           "eyeSizeRight",          "eyeDistanceLeft",       "eyeDistanceRight",
      "eyeTiltLeft",           "eyeTiltRight",          "eyePositionLeft",       "eyePositionRight",
      "noseSizeAdjust",        "noseHeightAdjust",      "noseLrAdjust",          "noseBridgeAdjust",
      "noseAlaAdjust",         "noseTipAdjust",         "mouthSizeAdjust",       "mouthWidthAdjust",
      "mouthUdAdjust",         "mouthLrAdjust",         "mouthTiltAdjust",       "teethWhiteningDegree",
      "eyeBrighteningDegree",  "aiBodyReshaping",       "headShrinkAdjust",      "neckLengthAdjust",
      "neckSlimming",          "armSlimming",           "waistSlimming",         "waistLengthAdjust",
      "upperBodyLengthAdjust", "legLengthening",        "longLegs",              "legSlimming",
  };
  return names;
}

}  // namespace zv
