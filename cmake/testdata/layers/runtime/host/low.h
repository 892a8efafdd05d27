// A host-floor header that reaches up to the features: the check must refuse it.
#pragma once
#include "runtime/host/level.h"
#include "runtime/enhance/high.h"
