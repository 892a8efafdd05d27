// PLACEHOLDER data shards until they land: thread switches are not noted.
#include "runtime/core/data_shards.h"

void ds_note_thread_switch() {}
