// X errors that must not end the program.
//
// SDL 2 wakes a thread that waits for events by sending a message to one of its windows over a
// second display connection. When that window is destroyed before the X server has read the
// message, the server answers BadWindow, and Xlib's default handler ends the process: a window
// closed just after an event was queued took the program with it.
#pragma once

// Installs, once per process, a handler that drops BadWindow errors of events sent to a window
// that is gone and hands every other error to the handler that was in place before. Called before
// SDL starts its video: SDL hands errors on to the handler it found and restores it when it quits.
void x11_errors_install();

// How many such errors the handler dropped.
unsigned long x11_errors_dropped();

// A window the program shows (the game window) on its display connection (a Display*): when
// another client destroys it, the server answers the program's next requests on it with
// BadWindow, BadDrawable or a GLX error, and Xlib's default handler would end the process from
// whichever thread made the request. Those errors are dropped and the window counts as gone, so
// the program can end the run as if it had been closed; so is a failed translation of coordinates
// on that display once the window is gone (SDL's handling of a move queued before it went). A
// window of 0 stops watching (and forgets
// that a window went).
void x11_errors_watch_window(void* display, unsigned long window);
// Whether the watched window was reported gone since it was watched.
bool x11_errors_watched_window_gone();
// Waits for the replies to every request sent so far on the watched window's display, so that
// their errors (a destroy of the window already gone) are still taken as the watched window's.
// Only while that display is open.
void x11_errors_sync_watched();
// The window watched now and its display (null and 0 when none), to watch again later.
void x11_errors_watched(void** display, unsigned long* window);
