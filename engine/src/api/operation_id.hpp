#pragma once

// The operation ids and types come from the list both halves share.
#include "zorvik/bridge/operations.hpp"
