// Views, restore-defaults and the video and display settings: one model operation and one label
// operation per setting. Gated operations do nothing while the host does not offer them.
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "launcher/launcher_model.h"
#include "launcher/recomp_launcher_c.h"

// The cycle-label listing copies the whole model into a probe.
static_assert(std::is_trivially_copyable_v<LauncherModel>);

namespace {

// The callers that pass count - 1 as `hi` check first that the count is above zero, so the range
// is not empty.
int lv_clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

bool lv_in(int v, const int* list, int n) {
    for (int i = 0; i < n; ++i)
        if (list[i] == v) return true;
    return false;
}

// Steps to the value after `v` in `order`; a value not in it goes to `other`.
int lv_next(int v, const int* order, int n, int other) {
    // The modulo wraps the last entry to the first: 1920 in {960, 1280, 1600, 1920} is at 3, and
    // (3 + 1) % 4 is 0, giving 960. The first match decides, so the values must be distinct: in
    // {0, 1, 0, 2} a cycle would go 0, 1, 0, 1 and not reach 2.
    for (int i = 0; i < n; ++i)
        if (order[i] == v) return order[(i + 1) % n];
    return other;
}

// (index clamped to the list, plus 1) mod count; a negative index gives 1 mod count.
int lv_next_index(int index, int count) {
    // Keeps an empty list away from the modulo, which would divide by zero.
    if (count <= 0) return 0;
    if (index < 0) return 1 % count;
    // With 4 entries, index 1 gives 2, index 3 wraps to 0, and a stale index 9 is clamped to 3 and
    // so also gives 0.
    return (lv_clamp(index, 0, count - 1) + 1) % count;
}

// The views that switch the netplay view on when launcher_model_set_view enters them.
bool lv_netplay_view(int view) { return view == 3 || view == 7 || view == 8 || view == 9; }

// Ids and labels can both be present. The functions below test for ids first, because with ids the
// choice is stored as an id as well as an index.
bool lv_has_renderer_ids(const LauncherModel* m) { return m->renderer_ids && m->renderer_count > 0; }
bool lv_has_renderer_labels(const LauncherModel* m) { return m->renderer_labels && m->renderer_count > 0; }
bool lv_has_resolutions(const LauncherModel* m) {
    // One count covers both arrays, so an index below resolution_count is good for labels and
    // values alike.
    return m->offers_internal_resolution && m->resolution_labels && m->resolution_values && m->resolution_count > 0;
}
bool lv_has_texture_filters(const LauncherModel* m) {
    return m->texture_filter_values && m->texture_filter_count > 0;
}

// The fallback 4 must match the number of built-in names in launcher_model_screen_kind_name, which
// indexes its table with this count.
int lv_screen_kind_count(const LauncherModel* m) {
    return m->profile && m->profile->screen_kind_names && m->profile->screen_kind_count > 0
               ? m->profile->screen_kind_count
               : 4;
}

// Label functions that format text return a pointer into their own static buffer. Two different
// labels can be held at once, but the next call of the same function overwrites its text, so copy
// a label that has to last.
char s_lv_scale_label[12];  // any int and the "x"
char s_lv_cells_label[16];
char s_lv_depth_label[16];
char s_lv_interval_label[16];
char s_lv_supersampling_label[24];
char s_lv_fps_label[24];
char s_lv_window_size_label[32];
char s_lv_vsync_feature[128];

// Scratch model for launcher_model_each_cycle_label, advanced in place of the caller's. It and the
// rows below are shared by all calls, so an emit callback must not start another listing.
LauncherModel s_lv_probe;
// Room for 64 labels of 63 characters and a terminator; the loop limit and the comparison length
// in launcher_model_each_cycle_label depend on these two sizes.
char s_lv_probe_labels[64][64];

}  // namespace

// ---- Views and defaults ----

void launcher_model_set_view(LauncherModel* m, int view) {
    // A view outside 0 to 9 is ignored, not clamped, and nothing else changes.
    if (!m || view < 0 || view > 9) return;
    // The active flag makes the callback fire on entry only: 0 to 3 calls it with (1, 3), and
    // going on from 3 to 7 does not call it again. The flag is set before the call, while m->view
    // still holds the old view.
    if (lv_netplay_view(view) && m->netplay_offered && !m->netplay_view_active) {
        m->netplay_view_active = true;
        if (m->netplay_view_changed) m->netplay_view_changed(1, view);
    }
    // View 0 is what ends the netplay view here. Going from a netplay view to, say, view 2 leaves
    // it active and makes no call.
    if (view == 0 && m->netplay_view_active) {
        m->netplay_view_active = false;
        if (m->netplay_view_changed) m->netplay_view_changed(0, 0);
    }
    // Must run before m->view is overwritten, since it tests the view being left. Setting view 3
    // again keeps the pending entry.
    if (m->view == 3 && view != 3) m->netplay_entry_pending = false;
    m->view = view;
}

// Writes the view directly, so the netplay steps of launcher_model_set_view do not run. The player
// is limited to 0 to 7.
void launcher_model_open_config(LauncherModel* m, int player) {
    if (!m) return;
    m->view = 2;
    m->config_player = lv_clamp(player, 0, 7);
}

bool launcher_model_can_restore_defaults(const LauncherModel* m) { return m && m->has_defaults; }

// Just opens the confirmation. The settings change in launcher_model_restore_defaults, which does
// not itself check that the confirmation is open.
void launcher_model_request_restore_defaults(LauncherModel* m) {
    if (m && m->has_defaults) m->restore_confirm_open = true;
}

void launcher_model_restore_defaults(LauncherModel* m) {
    if (!m || !m->has_defaults) return;
    // Replaces the whole settings block. The host's defaults may hold values outside the
    // launcher's ranges, so the lines below correct three of them after the copy; done before it,
    // the corrections would be lost.
    m->settings = m->defaults;
    RecompLauncherCSettings& s = m->settings;
    static const int k_depths[] = {50, 100, 150, 200};
    // An unlisted depth becomes 50 here, the value launcher_model_rewind_depth_label shows for it.
    if (!lv_in(s.rewind_depth, k_depths, 4)) s.rewind_depth = 50;
    // As at start: 30, which the cycle offers, comes back as 15.
    static const int k_intervals[] = {1, 4, 8, 12, 15};
    if (!lv_in(s.rewind_interval, k_intervals, 5)) s.rewind_interval = 15;
    // The same range as launcher_model_set_run_ahead, but applied whether or not the host offers
    // run-ahead.
    s.run_ahead = lv_clamp(s.run_ahead, 0, 4);
    m->restore_confirm_open = false;
}

void launcher_model_cancel_restore_defaults(LauncherModel* m) {
    if (m) m->restore_confirm_open = false;
}

// ---- Window and output ----

void launcher_model_cycle_scale(LauncherModel* m) {
    if (!m) return;
    int& v = m->settings.window_scale;
    // Runs 1 to 6 and back to 1. Zero, negative values and anything above 6 also go to 1.
    v = (v >= 1 && v <= 5) ? v + 1 : 1;
}

void launcher_model_set_scale(LauncherModel* m, int n) {
    if (m) m->settings.window_scale = lv_clamp(n, 1, 6);
}

const char* launcher_model_scale_label(const LauncherModel* m) {
    const int v = m && m->settings.window_scale > 0 ? m->settings.window_scale : 1;
    std::snprintf(s_lv_scale_label, sizeof s_lv_scale_label, "%dx", v);
    return s_lv_scale_label;
}

void launcher_model_cycle_window_size(LauncherModel* m) {
    if (!m) return;
    static const int k_widths[] = {960, 1280, 1600, 1920};
    // An unlisted width goes to 1280. An unset width of 0 is shown as 960, so for it this looks
    // like the ordinary next step.
    m->settings.window_width = lv_next(m->settings.window_width, k_widths, 4, 1280);
}

const char* launcher_model_window_size_label(const LauncherModel* m) {
    const int w = m && m->settings.window_width > 0 ? m->settings.window_width : 960;
    const int aspect = m ? m->settings.display_aspect : 0;
    // Multiplying before dividing keeps the rounding loss small: 1280 at 21:9 gives 11520 / 21 =
    // 548, while 1280 / 21 * 9 would give 540. The same width gives 960 at 4:3 and 720 at 16:9. An
    // aspect of 2 or more counts as 21:9.
    const int h = aspect <= 0 ? w * 3 / 4 : aspect == 1 ? w * 9 / 16 : w * 9 / 21;
    // The two escapes are the UTF-8 bytes of the multiplication sign. The space after them also
    // ends the hex escape, which would otherwise take in any hex digit that followed.
    std::snprintf(s_lv_window_size_label, sizeof s_lv_window_size_label, "%d \xC3\x97 %d", w, h);
    return s_lv_window_size_label;
}

void launcher_model_cycle_fullscreen(LauncherModel* m) {
    if (!m) return;
    int& v = m->settings.fullscreen;
    // Goes 0, 1, 2 and back to 0. A negative value is shown as Off, so it steps to 1 just as 0
    // does.
    v = v < 0 ? 1 : v >= 2 ? 0 : v + 1;
}

void launcher_model_set_fullscreen(LauncherModel* m, int n) {
    if (m) m->settings.fullscreen = lv_clamp(n, 0, 2);
}

void launcher_model_toggle_fullscreen(LauncherModel* m) {
    // Both fullscreen modes switch to Off, and Off goes to Borderless, so Exclusive is not
    // remembered across two toggles.
    if (m) m->settings.fullscreen = m->settings.fullscreen == 0 ? 1 : 0;
}

const char* launcher_model_fullscreen_label(const LauncherModel* m) {
    static const char* const k_names[] = {"Off", "Borderless", "Exclusive"};
    return k_names[lv_clamp(m ? m->settings.fullscreen : 0, 0, 2)];
}

void launcher_model_toggle_filter(LauncherModel* m) {
    if (!m) return;
    m->settings.linear_filtering = m->settings.linear_filtering ? 0 : 1;
    // Linear and sharp fractional exclude each other. The label gives sharp fractional priority,
    // so if it stayed set, turning linear on would not show.
    if (m->settings.linear_filtering && m->offers_sharp_fractional) m->settings.sharp_fractional = 0;
}

void launcher_model_cycle_scaling_filter(LauncherModel* m) {
    if (!m || !m->offers_sharp_fractional) return;
    RecompLauncherCSettings& s = m->settings;
    // The order is Nearest, Linear, Sharp fractional, Nearest. Sharp fractional is tested first,
    // as in the label, so if both flags are set the state counts as sharp fractional and both are
    // cleared.
    if (s.sharp_fractional) {
        s.sharp_fractional = 0;
        s.linear_filtering = 0;
    } else if (s.linear_filtering) {
        s.linear_filtering = 0;
        s.sharp_fractional = 1;
    } else {
        s.linear_filtering = 1;
    }
}

const char* launcher_model_scaling_filter_label(const LauncherModel* m) {
    if (!m) return "Nearest";
    if (m->settings.sharp_fractional) return "Sharp fractional";
    return m->settings.linear_filtering ? "Linear" : "Nearest";
}

// ---- View mode, aspect and layout ----

void launcher_model_toggle_widescreen(LauncherModel* m) {
    if (m && m->offers_widescreen) m->settings.widescreen = m->settings.widescreen ? 0 : 1;
}

void launcher_model_toggle_adaptive_view(LauncherModel* m) {
    if (m && m->offers_adaptive_view) m->settings.adaptive_view = m->settings.adaptive_view ? 0 : 1;
}

bool launcher_model_aspect_offered(const LauncherModel* m, int kind) {
    // Kind 0 is the native 4:3 and needs no mask bit, nor even a model. The other kinds use bit 1
    // << kind: 2 for kind 1 and 4 for kind 2.
    if (kind == 0) return true;
    if (!m) return false;
    if (kind == 1) return (m->aspect_mask & 2) != 0;
    if (kind == 2) return (m->aspect_mask & 4) != 0;
    return false;
}

void launcher_model_cycle_aspect(LauncherModel* m) {
    if (!m) return;
    RecompLauncherCSettings& s = m->settings;
    // While an offered adaptive view is on in either fullscreen mode, the aspect is locked.
    if (m->offers_adaptive_view && s.adaptive_view && s.fullscreen != 0) return;
    // A host list of view modes takes precedence over the mask, and display_aspect is then an
    // index into that list, not one of the three built-in aspects.
    if (m->view_mode_labels && m->view_mode_count > 0) {
        s.display_aspect = lv_next_index(s.display_aspect, m->view_mode_count);
        return;
    }
    if (m->aspect_mask == 0) return;
    // Takes the next aspect and passes over those not offered. With mask 4, aspect 0 steps to 1,
    // which is refused, and so lands on 2; from 2 the step is 0. With mask 2, aspect 1 steps to 2,
    // is refused and returns to 0.
    const int step = (lv_clamp(s.display_aspect, 0, 2) + 1) % 3;
    if (step == 0)
        s.display_aspect = 0;
    else if (step == 1)
        s.display_aspect = (m->aspect_mask & 2) ? 1 : (m->aspect_mask & 4) ? 2 : 0;
    else
        s.display_aspect = (m->aspect_mask & 4) ? 2 : 0;
}

void launcher_model_cycle_view_mode(LauncherModel* m) {
    if (!m) return;
    RecompLauncherCSettings& s = m->settings;
    // A stored adaptive flag counts only while the host offers adaptive view; the label makes the
    // same test.
    const bool adaptive_on = m->offers_adaptive_view && s.adaptive_view;
    // Adaptive is the last stop after the host's modes. With 3 modes the order is 0, 1, 2,
    // Adaptive, 0.
    if (m->view_mode_labels && m->view_mode_count > 0) {
        if (adaptive_on) {
            s.adaptive_view = 0;
            s.display_aspect = 0;
        } else if (s.display_aspect + 1 < m->view_mode_count && s.display_aspect >= 0) {
            ++s.display_aspect;
        } else if (s.display_aspect < 0) {
            s.display_aspect = 0;
        } else if (m->offers_adaptive_view) {
            // display_aspect stays at the last mode while adaptive is on. The branch that leaves
            // adaptive sets it back to 0.
            s.adaptive_view = 1;
        } else {
            s.display_aspect = 0;
        }
        return;
    }
    if (m->aspect_mask != 0) {
        if (adaptive_on) {
            s.adaptive_view = 0;
            s.display_aspect = 0;
            return;
        }
        // Searches upwards for the next offered aspect. With mask 4, aspect 0 tries 1, which
        // fails, and then takes 2. When nothing higher is offered, the cycle moves on to Adaptive,
        // or back to 0 without it.
        for (int next = lv_clamp(s.display_aspect, 0, 2) + 1; next <= 2; ++next) {
            if ((next == 1 && (m->aspect_mask & 2)) || (next == 2 && (m->aspect_mask & 4))) {
                s.display_aspect = next;
                return;
            }
        }
        if (m->offers_adaptive_view)
            s.adaptive_view = 1;
        else
            s.display_aspect = 0;
        return;
    }
    // With neither a mode list nor a mask, the cycle uses the widescreen flag: Native, 16:9 fixed,
    // Adaptive, Native, leaving out what is not offered.
    if (adaptive_on) {
        s.adaptive_view = 0;
        s.widescreen = 0;
    } else if (s.adaptive_view) {
        // Reached when the adaptive flag is stored but not offered. The flag is left as it is and
        // widescreen alone is switched.
        s.widescreen = m->offers_widescreen ? (s.widescreen ? 0 : 1) : 0;
    } else if (m->offers_widescreen && !s.widescreen) {
        s.widescreen = 1;
    } else {
        s.widescreen = 0;
        if (m->offers_adaptive_view) s.adaptive_view = 1;
    }
}

const char* launcher_model_view_mode_label(const LauncherModel* m) {
    if (!m) return "Native";
    // Tested before the list and the mask, because display_aspect keeps its last value while
    // adaptive is on.
    if (m->offers_adaptive_view && m->settings.adaptive_view) return "Adaptive";
    if (m->view_mode_labels && m->view_mode_count > 0) {
        const char* label = m->view_mode_labels[lv_clamp(m->settings.display_aspect, 0, m->view_mode_count - 1)];
        return label ? label : "";
    }
    // Without a mask the mode lives in the widescreen flag, so display_aspect is not read here.
    if (m->aspect_mask == 0) return m->settings.widescreen ? "16:9 fixed" : "Native";
    static const char* const k_builtin[] = {"4:3 (Native)", "16:9 (Widescreen)", "21:9 (Ultrawide)"};
    return k_builtin[lv_clamp(m->settings.display_aspect, 0, 2)];
}

const char* launcher_model_aspect_label(const LauncherModel* m) {
    // Reports the aspect alone: unlike launcher_model_view_mode_label, it looks at neither the
    // adaptive nor the widescreen flag.
    const int index = m ? m->settings.display_aspect : 0;
    if (m && m->view_mode_labels && m->view_mode_count > 0) {
        const char* label = m->view_mode_labels[lv_clamp(index, 0, m->view_mode_count - 1)];
        return label ? label : "";
    }
    static const char* const k_builtin[] = {"4:3 (Native)", "16:9 (Widescreen)", "21:9 (Ultrawide)"};
    return k_builtin[lv_clamp(index, 0, 2)];
}

void launcher_model_cycle_display_layout(LauncherModel* m) {
    if (!m || !m->display_layout_labels || m->display_layout_count <= 0) return;
    m->settings.display_layout = lv_next_index(m->settings.display_layout, m->display_layout_count);
}

const char* launcher_model_display_layout_label(const LauncherModel* m) {
    if (!m || !m->display_layout_labels || m->display_layout_count <= 0) return "Default";
    const char* label = m->display_layout_labels[lv_clamp(m->settings.display_layout, 0, m->display_layout_count - 1)];
    return label ? label : "Default";
}

int launcher_model_ws_cells_delta(LauncherModel* m, int d) {
    if (!m || !m->profile || !m->profile->offers_ws_cells) return 0;
    // A stored 0 stands for 8, so a first step of +1 stores 9 and a first step of -1 stores 7. The
    // result is at least 1, so stepping does not bring the 0 back.
    const int stored = m->settings.ws_cells == 0 ? 8 : m->settings.ws_cells;
    m->settings.ws_cells = lv_clamp(stored + d, 1, 16);
    return m->settings.ws_cells;
}

const char* launcher_model_ws_cells_label(const LauncherModel* m) {
    const int v = m ? m->settings.ws_cells : 0;
    std::snprintf(s_lv_cells_label, sizeof s_lv_cells_label, "%d cells", v == 0 ? 8 : lv_clamp(v, 1, 16));
    return s_lv_cells_label;
}

// ---- Renderer and shader ----

bool launcher_model_renderer_offered(const LauncherModel* m) {
    // Without an id array there is still something to choose from, labels or the built-in pair. An
    // id array with no entries leaves nothing to offer.
    return m && m->offers_renderer_choice && (!m->renderer_ids || m->renderer_count > 0);
}

int launcher_model_renderer_count(const LauncherModel* m) {
    if (!m) return 0;
    // The sources rank as ids, labels, then a pair of two. An id array that is present but empty
    // gives 0 and does not fall through to the others.
    if (m->renderer_ids) return m->renderer_count > 0 ? m->renderer_count : 0;
    if (lv_has_renderer_labels(m)) return m->renderer_count;
    return 2;
}

const char* launcher_model_renderer_label_at(const LauncherModel* m, int i) {
    if (!m) return "";
    if (lv_has_renderer_ids(m)) {
        if (i < 0 || i >= m->renderer_count) return "";
        // A null or empty label falls back to the id, so an entry with an id still has text.
        if (m->renderer_labels && m->renderer_labels[i] && m->renderer_labels[i][0]) return m->renderer_labels[i];
        return m->renderer_ids[i] ? m->renderer_ids[i] : "";
    }
    if (lv_has_renderer_labels(m)) {
        if (i < 0 || i >= m->renderer_count) return "";
        return m->renderer_labels[i] ? m->renderer_labels[i] : "";
    }
    if (m->profile && m->profile->renderer_names) {
        // Any index other than 0 reads the second name, so a profile that sets renderer_names must
        // supply two entries.
        const char* name = m->profile->renderer_names[i != 0 ? 1 : 0];
        return name ? name : "";
    }
    return i == 0 ? "Software" : "OpenGL";
}

const char* launcher_model_renderer_label(const LauncherModel* m) {
    if (!m) return "";
    const int index = m->settings.renderer_index;
    // With labels alone, a stale index is clamped and shows the nearest entry. With ids, an index
    // outside the list gives an empty label.
    if (!lv_has_renderer_ids(m) && lv_has_renderer_labels(m))
        return launcher_model_renderer_label_at(m, lv_clamp(index, 0, m->renderer_count - 1));
    return launcher_model_renderer_label_at(m, index);
}

const char* launcher_model_renderer_note(const LauncherModel* m) { return m ? m->renderer_note : nullptr; }

const char* launcher_model_renderer_id(const LauncherModel* m) { return m ? m->settings.renderer_id : ""; }

void launcher_model_set_renderer(LauncherModel* m, int i) {
    if (!m || !m->offers_renderer_choice) return;
    RecompLauncherCSettings& s = m->settings;
    if (lv_has_renderer_ids(m)) {
        // Index and id are written together so that both name the same entry;
        // launcher_model_apply_renderer_settings later goes by the id.
        s.renderer_index = i < 0 ? 0 : (i > m->renderer_count - 1 ? m->renderer_count - 1 : i);
        safe_copy(s.renderer_id, m->renderer_ids[s.renderer_index]);
        return;
    }
    s.renderer_index = lv_clamp(i, 0, lv_has_renderer_labels(m) ? m->renderer_count - 1 : 1);
    // Without ids the index alone holds the choice, so an id kept from an earlier list is dropped.
    s.renderer_id[0] = '\0';
}

void launcher_model_set_renderer_id(LauncherModel* m, const char* id) {
    if (!m || !m->offers_renderer_choice || !lv_has_renderer_ids(m) || !id || !*id) return;
    // An id that is not in the list leaves the current choice alone. The comparison is exact,
    // including case.
    for (int i = 0; i < m->renderer_count; ++i) {
        if (m->renderer_ids[i] && std::strcmp(m->renderer_ids[i], id) == 0) {
            m->settings.renderer_index = i;
            safe_copy(m->settings.renderer_id, m->renderer_ids[i]);
            return;
        }
    }
}

void launcher_model_toggle_renderer(LauncherModel* m) {
    if (!m) return;
    RecompLauncherCSettings& s = m->settings;
    // Either kind of list is stepped through with wrap-around, but only an id list has an id to
    // keep in step. Without a list, 0 and 1 alternate.
    if (lv_has_renderer_ids(m)) {
        s.renderer_index = lv_next_index(s.renderer_index, m->renderer_count);
        safe_copy(s.renderer_id, m->renderer_ids[s.renderer_index]);
    } else if (lv_has_renderer_labels(m)) {
        s.renderer_index = lv_next_index(s.renderer_index, m->renderer_count);
    } else {
        s.renderer_index = s.renderer_index == 0 ? 1 : 0;
    }
}

void launcher_model_apply_renderer_settings(LauncherModel* m) {
    if (!m || !m->offers_renderer_choice) return;
    RecompLauncherCSettings& s = m->settings;
    // The stored id decides and the index is worked out from it, so a choice survives a reordered
    // list: "b" saved at index 0 becomes index 1 in {"a", "b"}. An empty or unknown id selects
    // entry 0, whose id is then stored.
    if (m->renderer_ids) {
        int index = 0;
        if (m->renderer_count > 0 && s.renderer_id[0]) {
            for (int i = 0; i < m->renderer_count; ++i)
                if (m->renderer_ids[i] && std::strcmp(m->renderer_ids[i], s.renderer_id) == 0) {
                    index = i;
                    break;
                }
        }
        s.renderer_index = index;
        if (m->renderer_count > 0)
            safe_copy(s.renderer_id, m->renderer_ids[index]);
        else
            s.renderer_id[0] = '\0';
        return;
    }
    if (lv_has_renderer_labels(m)) {
        // With labels there is no id to look up, so an index within the list is kept. One outside
        // it goes to the first label containing "OpenGL", or to 0 if there is none.
        if (s.renderer_index >= 0 && s.renderer_index < m->renderer_count) return;
        s.renderer_index = 0;
        for (int i = 0; i < m->renderer_count; ++i)
            if (m->renderer_labels[i] && std::strstr(m->renderer_labels[i], "OpenGL")) {
                s.renderer_index = i;
                break;
            }
        return;
    }
    // Reduces the index to the built-in pair: 0 stays 0, anything else becomes 1.
    s.renderer_index = s.renderer_index != 0 ? 1 : 0;
}

void launcher_model_set_shader_path(LauncherModel* m, const char* path) {
    if (!m || !m->offers_shader) return;
    RecompLauncherCSettings& s = m->settings;
    safe_copy(s.shader_path, path);
    // An empty path is stored but leaves the output method and renderer alone. A path that is set
    // forces both below.
    if (!s.shader_path[0]) return;
    s.output_method = 2;
    s.renderer_index = 1;
    // The id has to move with the index. launcher_model_apply_renderer_settings goes by the id
    // when there is a list, so an old id left here would undo the switch the next time it ran.
    if (m->renderer_ids && m->renderer_count >= 2)
        safe_copy(s.renderer_id, m->renderer_ids[1]);
    else
        s.renderer_id[0] = '\0';
}

void launcher_model_clear_shader_path(LauncherModel* m) {
    // Clears the path alone; the output method and renderer that launcher_model_set_shader_path
    // chose stay.
    if (m && m->offers_shader) m->settings.shader_path[0] = '\0';
}

bool launcher_model_render_pipeline_offered(const LauncherModel* m) {
    // Depends on the current renderer, so the answer changes when another one is chosen. The
    // stored render_pipeline value is not touched by that.
    return m && m->offers_render_pipeline && m->settings.renderer_index == 1;
}

bool launcher_model_render_pipeline_children_enabled(const LauncherModel* m) {
    return launcher_model_render_pipeline_offered(m) && m->settings.render_pipeline != 0;
}

// ---- Image quality ----

bool launcher_model_internal_resolution_offered(const LauncherModel* m) { return m && lv_has_resolutions(m); }

int launcher_model_internal_resolution_count(const LauncherModel* m) {
    return launcher_model_internal_resolution_offered(m) ? m->resolution_count : 0;
}

const char* launcher_model_internal_resolution_label_at(const LauncherModel* m, int i) {
    if (!launcher_model_internal_resolution_offered(m) || i < 0 || i >= m->resolution_count) return "";
    return m->resolution_labels[i] ? m->resolution_labels[i] : "";
}

int launcher_model_internal_resolution_index(const LauncherModel* m) {
    if (!launcher_model_internal_resolution_offered(m)) return -1;
    // The setting holds a resolution value, not a list position, so it has to be searched for. -1
    // means not offered or not in the list.
    for (int i = 0; i < m->resolution_count; ++i)
        if (m->resolution_values[i] == m->settings.internal_resolution) return i;
    return -1;
}

const char* launcher_model_internal_resolution_label(const LauncherModel* m) {
    // An index of -1 is refused by launcher_model_internal_resolution_label_at, which then gives
    // an empty string.
    return launcher_model_internal_resolution_label_at(m, launcher_model_internal_resolution_index(m));
}

void launcher_model_set_internal_resolution(LauncherModel* m, int i) {
    // An index outside the list is ignored, not clamped.
    if (launcher_model_internal_resolution_offered(m) && i >= 0 && i < m->resolution_count)
        m->settings.internal_resolution = m->resolution_values[i];
}

const char* launcher_model_internal_resolution_note(const LauncherModel* m) {
    return launcher_model_internal_resolution_offered(m) ? m->resolution_note : nullptr;
}

void launcher_model_apply_internal_resolution_settings(LauncherModel* m) {
    // A value the host does not list is replaced by the first one. Entry 0 exists, because a
    // resolution counts as offered only with a count above zero.
    if (launcher_model_internal_resolution_offered(m) && launcher_model_internal_resolution_index(m) < 0)
        m->settings.internal_resolution = m->resolution_values[0];
}

void launcher_model_cycle_supersampling(LauncherModel* m) {
    if (!m) return;
    int& v = m->settings.supersampling;
    // Goes 1, 2, 3, 4 and back to 1. Zero and negative values are shown as 1x, so they step to 2
    // as 1 does.
    v = v <= 0 ? 2 : v >= 4 ? 1 : v + 1;
}

const char* launcher_model_supersampling_label(const LauncherModel* m) {
    const int v = m ? m->settings.supersampling : 1;
    if (v <= 1) return "1x";
    std::snprintf(s_lv_supersampling_label, sizeof s_lv_supersampling_label, "%dx", v > 4 ? 4 : v);
    return s_lv_supersampling_label;
}

void launcher_model_cycle_aa(LauncherModel* m) {
    if (!m) return;
    static const int k_order[] = {0, 2, 4, 8};
    // A value outside the list, such as 3, is shown as "On" and steps to 0, which is "Off".
    m->settings.antialiasing = lv_next(m->settings.antialiasing, k_order, 4, 0);
}

const char* launcher_model_aa_label(const LauncherModel* m) {
    switch (m ? m->settings.antialiasing : 0) {
    case 0: return "Off";
    case 2: return "2x";
    case 4: return "4x";
    case 8: return "8x";
    default: return "On";
    }
}

void launcher_model_toggle_texture_filter(LauncherModel* m) {
    if (!m) return;
    int& v = m->settings.texture_filter;
    // Without a host list the setting is a plain on/off flag. With one it holds one of the host's
    // values, which need not be 0 or 1.
    if (!lv_has_texture_filters(m)) {
        v = v ? 0 : 1;
        return;
    }
    v = lv_next(v, m->texture_filter_values, m->texture_filter_count, m->texture_filter_values[0]);
}

int launcher_model_normalize_texture_filter(const LauncherModel* m, int v) {
    if (!m || !lv_has_texture_filters(m)) return v ? 1 : 0;
    // Returns the corrected value and leaves the model unchanged, so the caller has to store it.
    // An unlisted value becomes the first entry, the one the label shows for it.
    return lv_in(v, m->texture_filter_values, m->texture_filter_count) ? v : m->texture_filter_values[0];
}

const char* launcher_model_texture_filter_label(const LauncherModel* m) {
    const int v = m ? m->settings.texture_filter : 0;
    if (m && m->texture_filter_labels && m->texture_filter_values && m->texture_filter_count > 0) {
        // Starting at 0 makes a value that is not in the list show the first entry's label.
        int at = 0;
        for (int i = 0; i < m->texture_filter_count; ++i)
            if (m->texture_filter_values[i] == v) {
                at = i;
                break;
            }
        return m->texture_filter_labels[at] ? m->texture_filter_labels[at] : "";
    }
    return v ? "Bilinear" : "Nearest";
}

void launcher_model_toggle_affine_filter(LauncherModel* m) {
    if (m && m->offers_affine_filter) m->settings.affine_filter = m->settings.affine_filter ? 0 : 1;
}

void launcher_model_cycle_fmv_filter(LauncherModel* m) {
    if (!m || !m->offers_fmv_filter) return;
    int& v = m->settings.fmv_filter;
    // Goes 1 to 4 and back to 1. Other values are shown as Bicubic, like 4, so they too go on to
    // 1.
    v = (v >= 1 && v <= 3) ? v + 1 : 1;
}

const char* launcher_model_fmv_filter_label(const LauncherModel* m) {
    switch (m ? m->settings.fmv_filter : 4) {
    case 1: return "Nearest";
    case 2: return "Bilinear";
    case 3: return "Sharp";
    default: return "Bicubic";
    }
}

int launcher_model_screen_kind_count(const LauncherModel* m) { return m ? lv_screen_kind_count(m) : 4; }

const char* launcher_model_screen_kind_name(const LauncherModel* m, int i) {
    static const char* const k_builtin[] = {"Raw", "CRT", "Composite", "Trinitron"};
    const int count = launcher_model_screen_kind_count(m);
    const int at = lv_clamp(i, 0, count - 1);
    if (m && m->profile && m->profile->screen_kind_names && m->profile->screen_kind_count > 0) {
        const char* name = m->profile->screen_kind_names[at];
        return name ? name : "";
    }
    // This table is reached under the same condition that makes the count 4, so the clamped index
    // fits it.
    return k_builtin[at];
}

void launcher_model_cycle_screen_kind(LauncherModel* m) {
    if (m) m->settings.screen_kind = lv_next_index(m->settings.screen_kind, lv_screen_kind_count(m));
}

void launcher_model_set_screen_kind(LauncherModel* m, int i) {
    if (m && m->offers_screen_kind) m->settings.screen_kind = lv_clamp(i, 0, lv_screen_kind_count(m) - 1);
}

const char* launcher_model_screen_kind_label(const LauncherModel* m) {
    return launcher_model_screen_kind_name(m, m ? m->settings.screen_kind : 0);
}

void launcher_model_toggle_scanlines(LauncherModel* m) {
    if (!m || !m->offers_scanlines) return;
    RecompLauncherCSettings& s = m->settings;
    s.scanlines = s.scanlines ? 0 : 1;
    // Strength 0 means not yet set and becomes 50 when scanlines are turned on. Any other strength
    // is kept through off and on.
    if (s.scanlines && s.scanline_strength == 0) s.scanline_strength = 50;
}

void launcher_model_set_scanline_strength_pct(LauncherModel* m, int p) {
    // The minimum is 1, so a chosen strength is not mistaken for the unset 0 that
    // launcher_model_toggle_scanlines replaces.
    if (m && m->offers_scanlines) m->settings.scanline_strength = lv_clamp(p, 1, 100);
}

int launcher_model_scanline_strength_pct(const LauncherModel* m) {
    if (!m) return 50;
    const int v = m->settings.scanline_strength;
    // A stored value out of range is read as 50 but not corrected in the settings.
    return v >= 1 && v <= 100 ? v : 50;
}

void launcher_model_toggle_frame_blend(LauncherModel* m) {
    if (m && m->offers_frame_blend) m->settings.frame_blend = m->settings.frame_blend ? 0 : 1;
}

void launcher_model_set_run_ahead(LauncherModel* m, int n) {
    if (m && m->offers_run_ahead) m->settings.run_ahead = lv_clamp(n, 0, 4);
}

// ---- Timing and playback ----

int launcher_model_toggle_frame_interp(LauncherModel* m) {
    if (!m) return 0;
    // Any nonzero value counts as on and goes to 0. The caller gets the state after the toggle.
    m->settings.frame_interpolation = m->settings.frame_interpolation ? 0 : 1;
    return m->settings.frame_interpolation;
}

void launcher_model_cycle_interp_fps(LauncherModel* m) {
    if (!m) return;
    static const int k_order[] = {0, 90, 120, 144, 165, 240};
    // 0 means the display's own refresh rate and follows 240. An unlisted rate such as 75 goes to
    // 90, though the label still shows it as "75 fps".
    m->settings.interpolation_fps = lv_next(m->settings.interpolation_fps, k_order, 6, 90);
}

const char* launcher_model_interp_fps_label(const LauncherModel* m) {
    const int v = m ? m->settings.interpolation_fps : 0;
    if (v == 0) return "Display refresh";
    std::snprintf(s_lv_fps_label, sizeof s_lv_fps_label, "%d fps", v);
    return s_lv_fps_label;
}

void launcher_model_cycle_vsync(LauncherModel* m) {
    if (!m || !m->offers_vsync) return;
    const int top = m->offers_vrr ? 4 : 3;
    int& v = m->settings.vsync;
    // Goes On (1), Off (2), Adaptive (3), VRR (4) and back to On, with VRR left out when it is not
    // offered. Values of 0 or less are shown as On, so they step to Off. A stored 4 without VRR is
    // above the top of 3 and also goes to Off.
    v = (v <= 0 || v > top) ? 2 : v == top ? 1 : v + 1;
}

void launcher_model_set_vsync(LauncherModel* m, int v) {
    if (!m || !m->offers_vsync) return;
    // An unavailable mode leaves the setting alone, so asking for 4 without VRR has no effect.
    if ((v >= 1 && v <= 3) || (v == 4 && m->offers_vrr)) m->settings.vsync = v;
}

void launcher_model_toggle_vsync(LauncherModel* m) {
    // Adaptive and VRR count as on and go to Off; the next toggle gives plain On.
    if (m && m->offers_vsync) m->settings.vsync = m->settings.vsync == 2 ? 1 : 2;
}

const char* launcher_model_vsync_label(const LauncherModel* m) {
    switch (m ? m->settings.vsync : 1) {
    case 2: return "Off";
    case 3: return "Adaptive";
    case 4: return "VRR";
    default: return "On";
    }
}

const char* launcher_model_vsync_forced_off_by(const LauncherModel* m) {
    if (!m || !m->mod_provider) return nullptr;
    // mod_provider must point to a RecompLauncherCModProvider, as the cast cannot check it.
    const auto* provider = static_cast<const RecompLauncherCModProvider*>(m->mod_provider);
    if (!provider->feature_count || !provider->feature_get) return nullptr;
    const int count = provider->feature_count(provider->user);
    for (int i = 0; i < count; ++i) {
        static RecompLauncherCModFeature s_feature;
        // The record is static and reused, so it is cleared each time round; a field that
        // feature_get leaves unset would otherwise keep the previous feature's value.
        s_feature = RecompLauncherCModFeature{};
        // A feature that cannot be read is skipped and the search goes on. The first enabled one
        // that forces vsync off gives the result.
        if (!provider->feature_get(provider->user, i, &s_feature)) continue;
        if (!s_feature.enabled || !s_feature.forces_vsync_off) continue;
        // The provider may have filled both arrays to the last byte, so they are terminated before
        // being read as strings.
        s_feature.feature_name[sizeof s_feature.feature_name - 1] = '\0';
        s_feature.feature_id[sizeof s_feature.feature_id - 1] = '\0';
        safe_copy(s_lv_vsync_feature, s_feature.feature_name[0] ? s_feature.feature_name : s_feature.feature_id);
        return s_lv_vsync_feature;
    }
    return nullptr;
}

void launcher_model_toggle_rewind_enabled(LauncherModel* m) {
    if (m && m->offers_rewind) m->settings.rewind_enabled = m->settings.rewind_enabled ? 0 : 1;
}

void launcher_model_cycle_rewind_depth(LauncherModel* m) {
    if (!m || !m->offers_rewind) return;
    static const int k_order[] = {50, 100, 150, 200};
    // The label shows an unlisted depth as 50, so the fallback is 100, the step after 50.
    m->settings.rewind_depth = lv_next(m->settings.rewind_depth, k_order, 4, 100);
}

const char* launcher_model_rewind_depth_label(const LauncherModel* m) {
    static const int k_order[] = {50, 100, 150, 200};
    const int v = m ? m->settings.rewind_depth : 50;
    std::snprintf(s_lv_depth_label, sizeof s_lv_depth_label, "%d", lv_in(v, k_order, 4) ? v : 50);
    return s_lv_depth_label;
}

void launcher_model_cycle_rewind_interval(LauncherModel* m) {
    if (!m || !m->offers_rewind) return;
    static const int k_order[] = {1, 4, 8, 12, 15, 30};
    // The label shows an unlisted interval as 15, so the fallback is 30, the step after 15.
    m->settings.rewind_interval = lv_next(m->settings.rewind_interval, k_order, 6, 30);
}

const char* launcher_model_rewind_interval_label(const LauncherModel* m) {
    static const int k_order[] = {1, 4, 8, 12, 15, 30};
    const int v = m ? m->settings.rewind_interval : 15;
    std::snprintf(s_lv_interval_label, sizeof s_lv_interval_label, "%d", lv_in(v, k_order, 6) ? v : 15);
    return s_lv_interval_label;
}

int launcher_model_toggle_skip_fmv(LauncherModel* m) {
    if (!m) return 0;
    m->settings.skip_fmv = m->settings.skip_fmv ? 0 : 1;
    return m->settings.skip_fmv;
}

int launcher_model_toggle_turbo_loads(LauncherModel* m) {
    if (!m) return 0;
    m->settings.turbo_loads = m->settings.turbo_loads ? 0 : 1;
    return m->settings.turbo_loads;
}

int launcher_model_each_cycle_label(const LauncherModel* m, LauncherCycleOp cycle, LauncherLabelOp label,
                                    LauncherLabelEmit emit, void* context) {
    // A null context is refused too, so a caller whose callback does not need one must still pass
    // something.
    if (!m || !cycle || !label || !emit || !context) return 0;
    // The cycle runs on this copy, so the caller's settings stay as they are. Pointers in the
    // model are copied as pointers, so the probe reads the same host lists.
    s_lv_probe = *m;
    int count = 0;
    const char* text = label(&s_lv_probe);
    // The label may sit in a static buffer that the next label call overwrites, so its text is
    // copied before the cycle moves on.
    safe_copy(s_lv_probe_labels[0], text ? text : "");
    for (;;) {
        const char* slot = s_lv_probe_labels[count];
        // Each label is emitted before the next is worked out, so at least one is reported. A
        // cycle that does nothing because its setting is not offered repeats its label at once,
        // and the result is 1.
        emit(slot, context, std::strlen(slot));
        ++count;
        cycle(&s_lv_probe);
        // Has to come before the copy below: after 64 labels, the next row would lie beyond the
        // array.
        if (count >= 64) break;
        text = label(&s_lv_probe);
        if (!text) text = "";
        bool repeat = false;
        // Compares with every earlier label, not just the first, because a cycle need not return
        // to its start. Interpolation from an unlisted 75 gives 75, 90, 120, 144, 165, 240 and
        // display refresh, then 90 again, so it stops at 7. The length of 63 matches what a row
        // holds. Two settings with the same label also end the list.
        for (int i = 0; i < count && !repeat; ++i) repeat = std::strncmp(s_lv_probe_labels[i], text, 63) == 0;
        if (repeat) break;
        safe_copy(s_lv_probe_labels[count], text);
    }
    return count;
}
