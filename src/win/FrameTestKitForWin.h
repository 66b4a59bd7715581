#pragma once

// The frame's test kit for the Windows tests, which build with stricter warnings than the rest
// of the project. Its ReadLiteral adds the int literals 2 and 1 to a size_t (a sign conversion);
// until those become 2U and 1U there, that one warning is let through here, for this header only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-conversion"
#include "view/FrameTestKit.h"
#pragma GCC diagnostic pop
