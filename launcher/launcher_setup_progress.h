// The "Setup progress" modal shown over the first-run set-up while a set-up job runs: title,
// a two-line status, a progress meter and the job's outcome text. Main thread, inside an ImGui
// frame.
#pragma once

#include <string>

struct LauncherModel;
struct LauncherTheme;

// Draws the modal for the model's set-up job; it reopens itself while the job runs.
void draw_setup_progress_modal(LauncherModel* model, const LauncherTheme* theme);

// Whether a status line is drawn in the warning colour.
bool setup_progress_is_warning(const char* status);
// The status as drawn: whole when its wrapped height fits `max_height`, else the longest prefix
// that fits with "…" appended (never cut inside a UTF-8 sequence). Uses the current font.
std::string setup_progress_fit_status(const char* status, float wrap_width, float max_height);
