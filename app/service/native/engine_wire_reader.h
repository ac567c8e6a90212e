#pragma once

#include "zorvik/bridge/wire_codec.hpp"

// Reads a reply in place through the shared codec; every read checks the
// remaining length and texts are strict UTF-8. Failures throw
// zv::wire::WireError, which the reply decoder turns into
// EngineProtocolError. What the caller keeps is copied out.
using EngineWireReader = zv::wire::Reader;
