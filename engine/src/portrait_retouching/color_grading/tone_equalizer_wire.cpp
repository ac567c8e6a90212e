// The tone equaliser's gain solve as a bridge operation.
#include "api/operation_registry.hpp"
#include "portrait_retouching/color_grading/tone_equalizer.hpp"

ZV_OPERATION_WORK(solve_tone_equalizer_gains, zv::color_grading::solve_tone_equalizer_gains);
