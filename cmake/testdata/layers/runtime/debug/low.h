// A debug header that reaches up to the session.
#pragma once
#include "runtime/frame/low.h"
#include "runtime/session/high.h"
