// A frame-loop header that reaches up to the debug server.
#pragma once
#include "runtime/enhance/low.h"
#include "runtime/debug/high.h"
