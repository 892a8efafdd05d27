// PLACEHOLDER load/store shadow until it lands: nothing is ever recorded.
#include "runtime/core/ls_shadow.h"

i32 g_ls_suppress_record = 0;
void ls_note_exception_entry() {}
