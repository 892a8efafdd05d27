// Data shards: the thread-switch note.
#pragma once

void ds_note_thread_switch();
