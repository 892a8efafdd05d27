// Two per-frame bridges between the netplay host's table and the launcher's screens: the host's
// short error codes become worded sentences in the right place of the model, and the local
// block list reaches the host once per lobby-server connection and again on every change.
#pragma once

struct LauncherModel;
struct RecompLauncherCNetplayCallbacks;

// Takes the table's last error code (if any), words it into the status line, the player-name
// modal or the host modal, and clears it so that each code is shown once.
void np_ingest_last_error(LauncherModel* m, const RecompLauncherCNetplayCallbacks* t);
// Sends the blocked account ids while connected, when the connection is new or the list changed.
void np_push_blocks(LauncherModel* m);
