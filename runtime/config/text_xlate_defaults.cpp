// PLACEHOLDER text translation until it lands: no translations bound to guest functions.
#include "runtime/config/text_xlate.h"

void text_xlate_on_dispatch(CPUState*, u32) {}
