#pragma once

// The bridge records live in the folder both halves share.
#include "zorvik/bridge/records.hpp"
