/*
 * Drives the mod screens against an in-memory provider and checks the text they render and the
 * provider calls they make. ModScreens wires an MsCatalogue into the model, swaps the desktop
 * dialog and the URL opener for scripted recorders, and draws frames without a renderer. A typical
 * test fills the catalogue, draws a frame, queues a press with ms_id and ms_press, draws two more
 * frames so that it acts, then compares the recorded calls, status text or selection. The
 * recorders and the binding capture are process-wide, so the fixture's constructor resets them.
 */
#include "launcher/launcher_mod_screens.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher_folder_url.h"
#include "launcher/launcher_imgui.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_pick.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_widgets.h"
#include "launcher/test/launcher_imgui_test_util.h"

namespace fs = std::filesystem;

namespace {

// ---- A mod provider over an in-memory catalogue; every call is recorded and any may fail ----

struct MsFeature {
    RecompLauncherCModFeature rec{};
    std::vector<RecompLauncherCModOption> options;
    // Keyed by option id. The option record carries its own choice_count, which a test has to set
    // to match.
    std::map<std::string, std::vector<RecompLauncherCModChoice>> choices;
    std::vector<RecompLauncherCModResource> resources;
    std::vector<RecompLauncherCModDiagnostic> diagnostics;
};

// The state behind the callback table. Tests edit the vectors between frames, and the screens see
// the change on the next draw because they ask the provider again.
struct MsCatalogue {
    std::vector<MsFeature> features;
    std::vector<RecompLauncherCModPackage> packages;
    std::map<std::string, std::vector<RecompLauncherCModVersion>> versions;
    // Holds the changing calls, such as enable, set or remove. The reading callbacks do not go
    // through call(), so drawing a screen leaves no entries.
    std::vector<std::string> calls;
    // A failure scripted by call text: the call returns 0 and the error becomes `error`.
    std::function<bool(const std::string&)> fails = [](const std::string&) { return false; };
    std::string error = "provider says no";
    // Value-initialised, so a callback that ms_wire does not set stays null and
    // hide_hidden_features starts at 0.
    RecompLauncherCModProvider table{};

    // The pointer goes into the vector, so it is valid only until `features` is assigned or
    // resized.
    MsFeature* find(const char* package, const char* feature) {
        for (MsFeature& f : features)
            if (std::strcmp(f.rec.package_id, package) == 0 && std::strcmp(f.rec.feature_id, feature) == 0) return &f;
        return nullptr;
    }
    // Records before asking the script, so a refused call appears in the list too.
    bool call(const std::string& text) {
        calls.push_back(text);
        return !fails(text);
    }
};

MsCatalogue& ms_cat(void* user) { return *static_cast<MsCatalogue*>(user); }

// Takes the array size from the argument. Clearing first and copying at most N - 1 characters
// keeps the field terminated and free of an older, longer value; text that does not fit is cut.
template <size_t N>
void ms_set(char (&dst)[N], const std::string& text) {
    std::memset(dst, 0, N);
    std::strncpy(dst, text.c_str(), N - 1);
}

// Lambdas without captures convert to plain C function pointers, so each one reaches the catalogue
// through `user`. The table therefore holds the catalogue's address, and the catalogue must not be
// moved or copied after wiring.
void ms_wire(MsCatalogue& c) {
    RecompLauncherCModProvider& t = c.table;
    t.user = &c;
    // Points into the catalogue's own string, so the text lasts until `error` is changed.
    t.error = [](void* u) { return ms_cat(u).error.c_str(); };
    t.package_count = [](void* u) { return static_cast<int>(ms_cat(u).packages.size()); };
    t.package_get = [](void* u, int i, RecompLauncherCModPackage* out) {
        MsCatalogue& c = ms_cat(u);
        // Refuses a stale index, which the screens do pass: mod_package_index can lie past the end
        // of an empty list.
        if (i < 0 || i >= static_cast<int>(c.packages.size())) return 0;
        *out = c.packages[static_cast<size_t>(i)];
        return 1;
    };
    // The map's operator[] adds an empty list for an unknown package, so the count is 0 and not a
    // failure.
    t.version_count = [](void* u, const char* p) { return static_cast<int>(ms_cat(u).versions[p].size()); };
    t.version_get = [](void* u, const char* p, int i, RecompLauncherCModVersion* out) {
        auto& v = ms_cat(u).versions[p];
        if (i < 0 || i >= static_cast<int>(v.size())) return 0;
        *out = v[static_cast<size_t>(i)];
        return 1;
    };
    // Only records. The package keeps its version, so tests check the call and not the switch
    // itself.
    t.select = [](void* u, const char* p, const char* v) {
        return ms_cat(u).call(std::string("select ") + p + " " + v) ? 1 : 0;
    };
    t.remove = [](void* u, const char* p, const char* v) {
        MsCatalogue& c = ms_cat(u);
        // A scripted refusal returns before anything is changed, as the roll-back tests rely on.
        if (!c.call(std::string("remove ") + p + " " + v)) return 0;
        for (size_t i = 0; i < c.packages.size(); ++i)
            if (std::strcmp(c.packages[i].id, p) == 0) {
                c.packages.erase(c.packages.begin() + static_cast<long>(i));
                // erase shifts the later elements, so the loop stops at the first match. The whole
                // package goes, whatever version was named.
                break;
            }
        return 1;
    };
    t.install = [](void* u, const char* path) { return ms_cat(u).call(std::string("install ") + path) ? 1 : 0; };
    t.feature_count = [](void* u) { return static_cast<int>(ms_cat(u).features.size()); };
    t.feature_get = [](void* u, int i, RecompLauncherCModFeature* out) {
        MsCatalogue& c = ms_cat(u);
        if (i < 0 || i >= static_cast<int>(c.features.size())) return 0;
        *out = c.features[static_cast<size_t>(i)].rec;
        return 1;
    };
    t.feature_option_get = [](void* u, const char* p, const char* f, int i, RecompLauncherCModOption* out) {
        MsFeature* feat = ms_cat(u).find(p, f);
        if (!feat || i < 0 || i >= static_cast<int>(feat->options.size())) return 0;
        *out = feat->options[static_cast<size_t>(i)];
        return 1;
    };
    t.feature_choice_get = [](void* u, const char* p, const char* f, const char* o, int i,
                              RecompLauncherCModChoice* out) {
        MsFeature* feat = ms_cat(u).find(p, f);
        if (!feat) return 0;
        // As with versions, an option without choices gets an empty list, and the range check
        // below then refuses any index.
        auto& list = feat->choices[o];
        if (i < 0 || i >= static_cast<int>(list.size())) return 0;
        *out = list[static_cast<size_t>(i)];
        return 1;
    };
    t.feature_enable = [](void* u, const char* p, const char* f, int on) {
        MsCatalogue& c = ms_cat(u);
        if (!c.call(std::string(on ? "enable " : "disable ") + p + "/" + f)) return 0;
        // The new state is stored only after the call was accepted, so a refused disable leaves
        // the feature enabled.
        if (MsFeature* feat = c.find(p, f)) feat->rec.enabled = on;
        return 1;
    };
    t.feature_set_option = [](void* u, const char* p, const char* f, const char* o, const char* v) {
        MsCatalogue& c = ms_cat(u);
        if (!c.call(std::string("set ") + p + "/" + f + " " + o + "=" + v)) return 0;
        if (MsFeature* feat = c.find(p, f))
            for (RecompLauncherCModOption& opt : feat->options)
                if (std::strcmp(opt.id, o) == 0) ms_set(opt.value, v);
        return 1;
    };
    t.diagnostic_count = [](void* u, const char* p, const char* f) {
        MsFeature* feat = ms_cat(u).find(p, f);
        // An unknown feature counts as having no diagnostics.
        return feat ? static_cast<int>(feat->diagnostics.size()) : 0;
    };
    t.diagnostic_get = [](void* u, const char* p, const char* f, int i, RecompLauncherCModDiagnostic* out) {
        MsFeature* feat = ms_cat(u).find(p, f);
        if (!feat || i < 0 || i >= static_cast<int>(feat->diagnostics.size())) return 0;
        *out = feat->diagnostics[static_cast<size_t>(i)];
        return 1;
    };
    t.feature_resource_count = [](void* u, const char* p, const char* f) {
        MsFeature* feat = ms_cat(u).find(p, f);
        return feat ? static_cast<int>(feat->resources.size()) : 0;
    };
    t.feature_resource_get = [](void* u, const char* p, const char* f, int i, RecompLauncherCModResource* out) {
        MsFeature* feat = ms_cat(u).find(p, f);
        if (!feat || i < 0 || i >= static_cast<int>(feat->resources.size())) return 0;
        *out = feat->resources[static_cast<size_t>(i)];
        return 1;
    };
    t.feature_resource_set_path = [](void* u, const char* p, const char* f, const char* r, const char* path) {
        MsCatalogue& c = ms_cat(u);
        if (!c.call(std::string("path ") + p + "/" + f + " " + r + "=" + path)) return 0;
        if (MsFeature* feat = c.find(p, f))
            for (RecompLauncherCModResource& res : feat->resources)
                if (std::strcmp(res.id, r) == 0) ms_set(res.path, path);
        return 1;
    };
    t.feature_set_quick = [](void* u, const char* p, const char* f, int on) {
        return ms_cat(u).call(std::string("quick ") + p + "/" + f + " " + std::to_string(on)) ? 1 : 0;
    };
}

MsFeature ms_feature(const char* package, const char* id, const char* name, const char* group = "",
                     int enabled = 0) {
    MsFeature f;
    ms_set(f.rec.package_id, package);
    ms_set(f.rec.feature_id, id);
    ms_set(f.rec.feature_name, name);
    // The package name is derived from the id, so package "pk.b" shows as "pk.b pack" in the rows
    // the tests search for.
    ms_set(f.rec.package_name, std::string(package) + " pack");
    ms_set(f.rec.group, group);
    f.rec.enabled = enabled;
    return f;
}

// The type picks the editor. These tests use 0 for a checkbox, 1 for a choice, 3 for text and 4
// for a binding.
RecompLauncherCModOption ms_option(const char* id, int type, const char* value, const char* group = "") {
    RecompLauncherCModOption o{};
    ms_set(o.id, id);
    ms_set(o.label, std::string("Label ") + id);
    ms_set(o.value, value);
    ms_set(o.group, group);
    o.type = type;
    return o;
}

// An empty path means nothing is chosen yet; together with `required` it decides whether enabling
// the feature asks for the file.
RecompLauncherCModResource ms_resource(const char* id, const char* label, bool required, const char* path = "",
                                       const char* kind = "file") {
    RecompLauncherCModResource r{};
    ms_set(r.id, id);
    ms_set(r.label, label);
    ms_set(r.path, path);
    ms_set(r.kind, kind);
    r.required = required ? 1 : 0;
    return r;
}

RecompLauncherCModPackage ms_package(const char* id, const char* version, bool removable = true) {
    RecompLauncherCModPackage p{};
    ms_set(p.id, id);
    ms_set(p.name, std::string("Package ") + id);
    ms_set(p.version, version);
    p.removable = removable ? 1 : 0;
    return p;
}

// ---- A desktop dialog that answers from a script and records what it was asked ----

std::vector<std::string> s_ms_answers;  // "" cancels
std::vector<std::string> s_ms_asked;    // titles
// One entry per file request. Folder requests add a title but no entry here, so the indexes of the
// two lists can differ.
std::vector<std::vector<std::string>> s_ms_patterns;

// Takes the next scripted answer. An exhausted script, an empty string or a path without room for
// its terminator gives 0, the answer for a cancelled dialog.
int ms_answer(char* buffer, size_t size) {
    if (s_ms_answers.empty()) return 0;
    const std::string a = s_ms_answers.front();
    s_ms_answers.erase(s_ms_answers.begin());
    if (a.empty() || a.size() >= size) return 0;
    std::memcpy(buffer, a.c_str(), a.size() + 1);
    return 1;
}
int ms_available() { return 1; }
int ms_pick_file(const char* title, const char* const* patterns, int count, const char*, char* buffer, size_t size) {
    s_ms_asked.push_back(title ? title : "");
    s_ms_patterns.emplace_back();
    for (int i = 0; i < count; ++i) s_ms_patterns.back().push_back(patterns[i]);
    return ms_answer(buffer, size);
}
int ms_pick_folder(const char* title, const char*, char* buffer, size_t size) {
    s_ms_asked.push_back(title ? title : "");
    return ms_answer(buffer, size);
}
// Both file entries share one recorder, so a test sees the request whichever of them the picker
// uses.
const PickNativeLayer k_ms_layer = {ms_available, ms_pick_file, ms_pick_file, ms_pick_folder};

std::vector<std::string> s_ms_opened;
int ms_open_url(const char* url) {
    s_ms_opened.push_back(url);
    return 0;
}

// ---- The fixture: a model over the fake provider in a renderer-less ImGui frame ----

struct ModScreens {
    LauncherTheme theme = launcher_theme_for_platform("psx");
    MsCatalogue cat;
    std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();
    LauncherImguiFrame frame{1280, 2400};

    ModScreens() {
        g_th = &theme;
        // Wires the member in place, so the address kept in `user` stays good for the fixture's
        // lifetime.
        ms_wire(cat);
        m->mod_provider = &cat.table;
        // These lists outlive a test, so what an earlier one left must go before the first draw.
        s_ms_answers.clear();
        s_ms_asked.clear();
        s_ms_patterns.clear();
        s_ms_opened.clear();
        ui_pick_set_native_layer(&k_ms_layer);
        launcher_mod_screens_set_url_opener(ms_open_url);
        s_mod_binding_capture = LauncherModBindingCapture{};
    }
    // Passing null restores the normal dialog, opener and focus check. g_th points at this
    // object's theme and would dangle if it were kept.
    ~ModScreens() {
        ui_pick_set_native_layer(nullptr);
        launcher_mod_screens_set_url_opener(nullptr);
        launcher_mod_binding_focus_probe(nullptr);
        s_mod_binding_capture = LauncherModBindingCapture{};
        g_th = nullptr;
    }

    // Draws one frame with `draw` and returns the text it rendered (ImGui's log).
    std::string run(const std::function<void()>& draw) { return frame.text_of(draw); }
    std::string features() {
        return run([&] { draw_mod_features(m.get(), &theme); });
    }
    std::string packages() {
        return run([&] { draw_mod_packages(m.get(), &theme); });
    }
    // Empties the record while returning it, so each check sees only the calls made since the last
    // one.
    std::vector<std::string> take_calls() {
        std::vector<std::string> out;
        out.swap(cat.calls);
        return out;
    }
};

// The id of an item drawn in the window whose name contains `window_part`, under the given
// ID scopes (strings, or "#N" for an integer scope).
ImGuiID ms_id(const char* window_part, std::initializer_list<std::string> path) {
    // An exact name wins; otherwise the first window whose name contains the part is taken, which
    // finds child windows behind their generated names. No match gives 0.
    ImGuiWindow* found = ImGui::FindWindowByName(window_part);
    for (ImGuiWindow* w : GImGui->Windows)
        if (!found && std::string(w->Name).find(window_part) != std::string::npos) found = w;
    if (!found) return 0;
    ImGuiID id = found->ID;
    for (const std::string& piece : path) {
        // "#1" is an integer scope, while "##enabled" and "###slot" are strings because their
        // second character is also '#'.
        if (piece.size() > 1 && piece[0] == '#' && piece[1] != '#') {
            const int n = std::stoi(piece.substr(1));
            // Hashes the bytes of the int, as PushID(int) does; hashing the text "1" would give a
            // different id.
            id = ImHashData(&n, sizeof n, id);
        } else {
            // ImHashStr restarts from the seed at "###", so "###slot" matches a button whatever
            // text it shows in front of that mark.
            id = ImHashStr(piece.c_str(), 0, id);
        }
    }
    return id;
}

// Presses the item as keyboard navigation would, in the next frame.
void ms_press(ImGuiID id) {
    // A fatal failure leaves only this helper. The test goes on and fails again at its own checks.
    ASSERT_NE(id, 0u);
    ImGui::ActivateItem(id);
}

bool ms_has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// ---- Features screen ----

TEST(ModFeaturesScreen, EmptyCatalogueAndSearches) {
    ModScreens s;
    // An index past the end of an empty catalogue has to come back as 0.
    s.m->mod_feature_index = 5;
    std::string text = s.features();
    EXPECT_TRUE(ms_has(text, "No mod features installed.")) << text;
    EXPECT_TRUE(ms_has(text, "Install or select a feature to configure it."));
    EXPECT_TRUE(ms_has(text, "Install .psxmod"));
    EXPECT_EQ(s.m->mod_feature_index, 0);

    MsFeature plain = ms_feature("pk.a", "fast", "Fast Loads", "Speed");
    MsFeature exp = ms_feature("pk.b", "glow", "Glow", "Look");
    // Channel 1 is found by the word "experimental" and channel 2 by "developer".
    exp.rec.channel = 1;
    MsFeature dev = ms_feature("pk.b", "probe", "Probe", "Look");
    dev.rec.channel = 2;
    s.cat.features = {plain, exp, dev};
    s.m->mod_feature_index = 0;

    // Nothing matches: the list says so and the detail keeps the selected feature.
    safe_copy(s.m->mod_search, "zzz");
    text = s.features();
    EXPECT_TRUE(ms_has(text, "No matching features.")) << text;
    EXPECT_TRUE(ms_has(text, "Fast Loads")) << text;  // the detail pane
    EXPECT_EQ(s.m->mod_feature_index, 0);

    // "exp" finds the experimental feature through its channel word; case does not matter.
    safe_copy(s.m->mod_search, "ExP");
    text = s.features();
    // Name and package together match a list row. The name alone could also come from the detail
    // pane, which ignores the search.
    EXPECT_TRUE(ms_has(text, "Glow\npk.b pack")) << text;
    EXPECT_FALSE(ms_has(text, "Probe\npk.b pack")) << text;
    safe_copy(s.m->mod_search, "developer");
    text = s.features();
    EXPECT_TRUE(ms_has(text, "Probe\npk.b pack")) << text;
    EXPECT_FALSE(ms_has(text, "Glow\npk.b pack")) << text;

    // An invalid selection hidden by the search moves to the first listed feature.
    s.m->mod_feature_index = 9;
    safe_copy(s.m->mod_search, "nothing at all");
    s.features();
    EXPECT_EQ(s.m->mod_feature_index, 2);  // clamped to the last index, which is listed
    s.cat.features[2].rec.hidden = 1;
    // The hidden flag is combined with this provider switch. Once both are set, index 2 is no
    // longer listed and the selection falls back to 0.
    s.cat.table.hide_hidden_features = 1;
    s.m->mod_feature_index = 2;
    s.features();
    EXPECT_EQ(s.m->mod_feature_index, 0);  // the first listed index
}

TEST(ModFeaturesScreen, GroupsSortAndTheEmptyGroupIsGeneral) {
    ModScreens s;
    // The catalogue order differs from the expected one in groups and in names, so a list drawn
    // unsorted would fail.
    s.cat.features = {ms_feature("pk", "z", "Zeta", "Alpha"), ms_feature("pk", "b", "Beta", ""),
                      ms_feature("pk", "a", "Alef", "Alpha"), ms_feature("pk", "g", "Gamma", "")};
    s.m->mod_feature_index = 99;
    const std::string text = s.features();
    const size_t general = text.find("General"), alpha = text.find("Alpha");
    ASSERT_NE(general, std::string::npos) << text;
    ASSERT_NE(alpha, std::string::npos);
    EXPECT_LT(general, alpha);
    // The line break after the name picks the list row, where the package name follows on a second
    // line.
    const size_t beta = text.find("Beta\n"), gamma = text.find("Gamma\n"), alef = text.find("Alef\n"),
                 zeta = text.find("Zeta\n");
    EXPECT_LT(general, beta);
    EXPECT_LT(beta, gamma);
    EXPECT_LT(gamma, alpha);
    EXPECT_LT(alpha, alef);
    EXPECT_LT(alef, zeta);
    // The invalid selection became the clamped last index (listed), so it stays.
    EXPECT_EQ(s.m->mod_feature_index, 3);

    // A click on a row's switch enables that feature; a click on its name selects it.
    ms_press(ms_id("##mod_feature_list", {"Alpha", "pk", "z", "##enabled"}));
    // The first frame receives the queued press; the second shows a state that has settled after
    // it.
    s.features();
    s.features();
    EXPECT_EQ(s.take_calls(), std::vector<std::string>{"enable pk/z"});
    EXPECT_EQ(s.cat.features[0].rec.enabled, 1);
    // The empty group is displayed as "General" but scoped as "##general". A row's id is its whole
    // label, so the package line belongs to it.
    ms_press(ms_id("##mod_feature_list", {"##general", "pk", "b", "Beta\npk pack"}));
    s.features();
    s.features();
    // The selection is an index into the catalogue, where Beta is 1, and not a position in the
    // sorted list.
    EXPECT_EQ(s.m->mod_feature_index, 1);
}

TEST(ModFeaturesScreen, DisableAllRollsBackInReverse) {
    ModScreens s;
    s.cat.features = {ms_feature("pk", "a", "A", "", 1), ms_feature("pk", "b", "B", "", 1),
                      ms_feature("pk", "off", "Off", "", 0), ms_feature("pk", "c", "C", "", 1),
                      ms_feature("pk", "d", "D", "", 1)};
    // c fails after a and b are already off.
    s.cat.fails = [](const std::string& call) { return call == "disable pk/c"; };
    s.cat.error = "C is locked";
    s.features();
    ms_press(ms_id("test", {"Disable all"}));
    s.features();
    s.features();
    // The refused call ends the pass: b and a are switched on again, last one first. "off" is
    // skipped because it was not enabled, and d is never reached.
    EXPECT_EQ(s.take_calls(),
              (std::vector<std::string>{"disable pk/a", "disable pk/b", "disable pk/c", "enable pk/b", "enable pk/a"}));
    EXPECT_STREQ(s.m->mod_status_text, "C is locked");
    for (int i : {0, 1, 3, 4}) EXPECT_EQ(s.cat.features[static_cast<size_t>(i)].rec.enabled, 1) << i;

    // Without failures every enabled feature goes off; with none enabled the notice still comes.
    s.cat.fails = [](const std::string&) { return false; };
    for (int round = 0; round < 2; ++round) {
        // Cleared so that the second round cannot pass on the notice the first one left.
        s.m->mod_status_text[0] = '\0';
        ms_press(ms_id("test", {"Disable all"}));
        s.features();
        s.features();
        EXPECT_STREQ(s.m->mod_status_text, "All mod features disabled. Changes apply on PLAY.");
        // The first round disables a, b, c and d, which makes four calls. In the second nothing is
        // enabled, so there are none.
        EXPECT_EQ(s.take_calls().size(), round == 0 ? 4u : 0u);
    }
}

TEST(ModFeaturesScreen, DetailShowsOptionsByGroupFilesAndValidation) {
    ModScreens s;
    MsFeature f = ms_feature("pk", "hud", "HUD", "Look", 1);
    ms_set(f.rec.description, "Shows the HUD.");
    ms_set(f.rec.diagnostic, "Needs a texture pack");
    f.rec.has_diagnostic = 1;
    // One option without a group, two in a row under "Layout" and one under "Colour": enough to
    // see where a heading starts and that it is not repeated.
    f.options = {ms_option("first", 0, "false"), ms_option("size", 0, "true", "Layout"),
                 ms_option("edge", 0, "true", "Layout"), ms_option("tint", 0, "true", "Colour")};
    // The provider table has no option counter, so this field must match the vector's size.
    f.rec.option_count = 4;
    f.resources = {ms_resource("pack", "Texture pack", false, "/packs/hd", "folder")};
    RecompLauncherCModDiagnostic d{};
    d.severity = 2;
    ms_set(d.message, "Clashes with another feature");
    // This text is what the detail shows as "Resource: pack".
    ms_set(d.code, "pack");
    ms_set(d.other_package, "pk.other");
    ms_set(d.other_feature, "hud2");
    f.diagnostics = {d};
    s.cat.features = {f};
    const std::string text = s.features();
    const size_t first = text.find("Label first"), layout = text.find("Layout"), size = text.find("Label size"),
                 edge = text.find("Label edge"), colour = text.find("Colour"), files = text.find("Files");
    ASSERT_NE(first, std::string::npos) << text;
    // The offsets in the rendered text stand for the drawing order, so these comparisons check the
    // layout from top to bottom.
    EXPECT_LT(first, layout);  // no heading before the first named group
    EXPECT_LT(layout, size);
    EXPECT_LT(size, edge);
    EXPECT_LT(edge, colour);
    EXPECT_LT(colour, files);
    EXPECT_EQ(text.find("Configuration"), std::string::npos);
    // Searches from just past the first heading; a second hit would mean the heading was drawn for
    // each option.
    EXPECT_EQ(text.find("Layout", layout + 1), std::string::npos) << "one heading per run";
    EXPECT_TRUE(ms_has(text, "Texture pack (optional)"));
    EXPECT_TRUE(ms_has(text, "Not selected"));
    EXPECT_TRUE(ms_has(text, "Change folder"));
    EXPECT_TRUE(ms_has(text, "Clear selection"));
    EXPECT_TRUE(ms_has(text, "Open folder"));
    EXPECT_TRUE(ms_has(text, "Needs a texture pack"));
    EXPECT_TRUE(ms_has(text, "Validation"));
    EXPECT_TRUE(ms_has(text, "Resource: pack"));
    EXPECT_TRUE(ms_has(text, "Also involved: pk.other / hud2"));
    EXPECT_TRUE(ms_has(text, "From pk pack"));
}

// The channel badge and the group follow the feature's name on its line when no Quick Mods
// checkbox stands there, and the checkbox's line otherwise.
TEST(ModFeaturesScreen, DetailBadgeAndGroupShareTheLine) {
    for (bool quick : {false, true}) {
        ModScreens s;
        s.m->quick_controls = quick;
        MsFeature f = ms_feature("pk", "hud", "HUD", "Look", 1);
        f.rec.channel = 1;
        s.cat.features = {f};
        const std::string text = s.features();
        // ImGui's log separates items on one line with a space and starts a new line otherwise, so
        // an unbroken string shows that the items share a line.
        const std::string want = quick ? "Show in Quick Mods EXPERIMENTAL Look" : "HUD EXPERIMENTAL Look";
        EXPECT_TRUE(ms_has(text, want)) << quick << "\n" << text;
    }
}

// ---- Installed packages screen ----

TEST(ModPackagesScreen, VersionsRemovalAndSelection) {
    ModScreens s;
    std::string text = s.packages();
    EXPECT_TRUE(ms_has(text, "No matching packages."));
    EXPECT_TRUE(ms_has(text, "Install or select a package to configure it."));

    // Five packages, so that index 3 has neighbours on both sides and index 2 is one that cannot
    // be removed.
    s.cat.packages = {ms_package("one", "1.0"), ms_package("two", "2.0"), ms_package("fixed", "3.0", false),
                      ms_package("four", "4.0"), ms_package("five", "5.0")};
    s.cat.versions["one"] = {RecompLauncherCModVersion{"1.0", 1, 1}};
    // The first number marks the selected version: 2.0 is in use and 1.5 is the one to roll back
    // to.
    RecompLauncherCModVersion v2{"2.0", 1, 1}, v1{"1.5", 0, 1};
    s.cat.versions["two"] = {v2, v1};

    // One installed version: no combo to open.
    s.packages();
    ms_press(ms_id("##mod_detail", {"##mod_version"}));
    s.packages();
    s.packages();
    // No popup window was ever created, so the press reached nothing.
    EXPECT_EQ(ImGui::FindWindowByName("##Combo_00"), nullptr);

    // Two: the combo rolls back.
    s.m->mod_package_index = 1;
    s.packages();
    ms_press(ms_id("##mod_detail", {"##mod_version"}));
    s.packages();
    s.packages();
    // Row 1 of the version list is 1.5, scoped by its index as in mps_versions.
    ms_press(ms_id("##Combo_00", {"#1", "1.5"}));
    s.packages();
    s.packages();
    // Exactly one call, although several frames were drawn after the press.
    EXPECT_EQ(s.take_calls(), std::vector<std::string>{"select two 1.5"});

    // A package that cannot be removed has no "Remove".
    s.m->mod_package_index = 2;
    text = s.packages();
    EXPECT_TRUE(ms_has(text, "Package fixed"));
    EXPECT_FALSE(ms_has(text, "Remove")) << text;

    // Removing index 3 selects 2; removing index 0 keeps 0.
    struct Case {
        int index;
        const char* call;
        int after;
    };
    // The cases run on one shrinking list: "four" is gone by the time the second removes "one" at
    // index 0.
    for (const Case& c : {Case{3, "remove four 4.0", 2}, Case{0, "remove one 1.0", 0}}) {
        s.m->mod_package_index = c.index;
        s.packages();
        ms_press(ms_id("##mod_detail", {"Remove"}));
        s.packages();
        s.packages();
        // The detail button only opened the confirmation. This one is looked up in the modal
        // window, which has the same label under another id.
        ms_press(ms_id("Remove mod package?", {"Remove"}));
        s.packages();
        s.packages();
        EXPECT_EQ(s.take_calls(), std::vector<std::string>{c.call});
        // mps_remove steps the index back by one but not below 0, so 3 becomes 2 and 0 stays.
        EXPECT_EQ(s.m->mod_package_index, c.after) << c.call;
    }
}

// ---- Option editors ----

namespace {
// Reads the option from the catalogue on every call and not from `f`, which only supplies the ids.
// A value stored by one frame is therefore shown by the next.
std::string ms_option_row(ModScreens& s, const MsFeature& f, size_t option) {
    return s.run([&] {
        RecompLauncherCModOption o = s.cat.find(f.rec.package_id, f.rec.feature_id)->options[option];
        draw_mod_feature_option(s.m.get(), &f.rec, &o);
    });
}
}  // namespace

TEST(ModOptionEditors, BooleanAndChoice) {
    ModScreens s;
    MsFeature f = ms_feature("pk", "f", "F");
    // "turbo" is deliberately none of the choices below.
    f.options = {ms_option("flag", 0, "True"), ms_option("mode", 1, "turbo")};
    f.options[1].choice_count = 2;
    RecompLauncherCModChoice fast{}, slow{};
    ms_set(fast.value, "fast");
    ms_set(fast.label, "Fast mode");
    // This choice keeps an empty label, so its value has to stand in for it.
    ms_set(slow.value, "slow");
    f.choices["mode"] = {fast, slow};
    s.cat.features = {f};

    // "True" is not "true": unticked; ticking stores "true".
    std::string text = ms_option_row(s, f, 0);
    EXPECT_TRUE(ms_has(text, "[ ]")) << text;
    // The row is scoped by the option's id, and the checkbox below it by its label.
    ms_press(ms_id("test", {"flag", "Label flag"}));
    ms_option_row(s, f, 0);
    ms_option_row(s, f, 0);
    EXPECT_EQ(s.take_calls(), std::vector<std::string>{"set pk/f flag=true"});

    // A value no choice has is its own preview; a known value shows its label, or its value
    // when the label is empty.
    struct Case {
        const char* value;
        const char* preview;
    };
    for (const Case& c : {Case{"turbo", "turbo"}, Case{"fast", "Fast mode"}, Case{"slow", "slow"}}) {
        ms_set(s.cat.features[0].options[1].value, c.value);
        text = ms_option_row(s, f, 1);
        EXPECT_TRUE(ms_has(text, c.preview)) << c.value << ": " << text;
    }
    ms_set(s.cat.features[0].options[1].value, "turbo");
    ms_option_row(s, f, 1);
    ms_press(ms_id("test", {"mode", "##choice"}));
    ms_option_row(s, f, 1);
    ms_option_row(s, f, 1);
    // The popup scopes its rows by choice index, so "Fast mode" sits under 0.
    ms_press(ms_id("##Combo_00", {"#0", "Fast mode"}));
    ms_option_row(s, f, 1);
    ms_option_row(s, f, 1);
    EXPECT_EQ(s.take_calls(), std::vector<std::string>{"set pk/f mode=fast"});

    // A disabled option stores nothing.
    s.cat.features[0].options[0].disabled = 1;
    // The press is queued as before, so only the disabled flag can keep the call from being made.
    ms_press(ms_id("test", {"flag", "Label flag"}));
    ms_option_row(s, f, 0);
    ms_option_row(s, f, 0);
    EXPECT_TRUE(s.take_calls().empty());
}

namespace {
// Draws one binding editor at the window's top left; `clicks` right-clicks slot `slot` (-1 none).
struct BindingRun {
    std::string text;
    // Each draw overwrites the result, so a caller sees what the last frame reported.
    bool changed = false;
    std::string value;
};
BindingRun ms_binding(ModScreens& s, RecompLauncherCModOption& o, int right_click_slot = -1) {
    BindingRun r;
    auto draw = [&] {
        return s.run([&] {
            ImGui::PushID("row");
            // The editor works on this copy and the result goes to `value`. The option itself is
            // not written, so the next draw starts again from o.value unless the test changes it.
            char buf[128];
            safe_copy(buf, o.value);
            r.changed = draw_mod_binding_option(&o, buf, sizeof buf);
            r.value = buf;
            ImGui::PopID();
        });
    };
    ImGuiIO& io = ImGui::GetIO();
    if (right_click_slot >= 0) {
        // Slots start 260 px into the row and are 120 px wide with the style's item spacing.
        const ImGuiStyle& st = ImGui::GetStyle();
        // Aims at the middle of a slot: 60 is half its width. Slot 1 lies at padding + 260 + 120 +
        // spacing + 60.
        io.MousePos = ImVec2(st.WindowPadding.x + 260.0f + right_click_slot * (120.0f + st.ItemSpacing.x) + 60.0f,
                             st.WindowPadding.y + 5.0f);
        // A frame with the pointer in place comes first, so the slot is hovered before the button
        // goes down.
        draw();
        io.MouseDown[1] = true;
        draw();
    }
    r.text = draw();
    io.MouseDown[1] = false;
    // ImGui takes this position as no mouse at all, so later frames do not hover a slot by
    // accident.
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    return r;
}
// Presses an item of the editor: the press shows in the second frame drawn after it.
BindingRun ms_binding_press(ModScreens& s, RecompLauncherCModOption& o, std::initializer_list<std::string> path) {
    ms_press(ms_id("test", path));
    ms_binding(s, o);
    return ms_binding(s, o);
}
// Tests run without a focused SDL window, and a capture is cancelled without keyboard focus, so
// the editor is told it has it.
bool ms_focused() { return true; }
}  // namespace

TEST(ModOptionEditors, BindingSlotsLabelsAndClearing) {
    ModScreens s;
    launcher_mod_binding_focus_probe(ms_focused);
    // Four tokens for three slots. Scancodes 4 and 5 are SDL's A and B.
    RecompLauncherCModOption o = ms_option("bind", 4, "key:4,mouse:1,wheel:up,key:5");
    ms_set(o.default_value, "key:41");
    BindingRun r = ms_binding(s, o);
    EXPECT_FALSE(r.changed);
    EXPECT_TRUE(ms_has(r.text, "A")) << r.text;
    EXPECT_TRUE(ms_has(r.text, "Left mouse"));
    EXPECT_TRUE(ms_has(r.text, "Wheel up"));
    // Works as a check because no other text in the row contains a capital B.
    EXPECT_FALSE(ms_has(r.text, "B")) << "the fourth token is not shown";

    // Any change drops the fourth token.
    r = ms_binding(s, o, 1);
    EXPECT_TRUE(r.changed);
    // The middle slot becomes "none" to hold its place, because wheel:up still follows it.
    EXPECT_EQ(r.value, "key:4,none,wheel:up");

    // Raw tokens: out-of-range scancodes and buttons, unknown words.
    ms_set(o.value, "key:0,key:512,mouse:6");
    r = ms_binding(s, o);
    for (const char* raw : {"key:0", "key:512", "mouse:6"}) EXPECT_TRUE(ms_has(r.text, raw)) << raw << r.text;
    ms_set(o.value, "");
    r = ms_binding(s, o);
    EXPECT_TRUE(ms_has(r.text, "Add...")) << r.text;

    // Clearing: slot 0 leaves "none" in front, slot 1 drops the trailing slot.
    struct Case {
        int slot;
        const char* after;
    };
    for (const Case& c : {Case{0, "none,key:5"}, Case{1, "key:4"}}) {
        ms_set(o.value, "key:4,key:5");
        r = ms_binding(s, o, c.slot);
        EXPECT_TRUE(r.changed);
        EXPECT_EQ(r.value, c.after) << c.slot;
    }

    // Reset writes the default value as it is.
    ms_set(o.value, "key:4");
    ms_binding(s, o);
    // "key:41" comes from default_value, set at the top of the test; the option's current value
    // plays no part.
    r = ms_binding_press(s, o, {"row", "Reset"});
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(r.value, "key:41");
}

TEST(ModOptionEditors, BindingCaptureTakesTheNextInputAndGoesStale) {
    ModScreens s;
    launcher_mod_binding_focus_probe(ms_focused);
    RecompLauncherCModOption o = ms_option("bind", 4, "key:4");
    ms_binding(s, o);
    // The slot's visible text changes with its token, but the id after "###" does not, so one path
    // works before and during a capture.
    ms_binding_press(s, o, {"row", "#1", "###slot"});
    BindingRun r = ms_binding(s, o);
    EXPECT_TRUE(ms_has(r.text, "Press...")) << r.text;
    EXPECT_NE(s_mod_binding_capture.widget_id, 0);
    // Slot 1 is the empty one after "key:4", so the captured key is appended and not swapped in.
    EXPECT_EQ(s_mod_binding_capture.capture_slot, 1);

    // The loop's event handling fills the token; the editor applies it on its next frame.
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_F;
    key.key.keysym.sym = SDLK_f;
    launcher_loop_handle_event(nullptr, nullptr, &key);
    r = ms_binding(s, o);
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(r.value, "key:4,key:9");
    // Applying the token also ends the capture; otherwise the next key would be taken as well.
    EXPECT_EQ(s_mod_binding_capture.widget_id, 0);

    // A capture whose editor is not drawn for two frames is cancelled by the next editor drawn.
    ms_binding_press(s, o, {"row", "#0", "###slot"});
    EXPECT_NE(s_mod_binding_capture.widget_id, 0);
    // Two frames in which no editor is drawn.
    s.run([] {});
    s.run([] {});
    // A token is planted by hand, so the test shows that a stale capture is dropped and not
    // applied late.
    std::snprintf(s_mod_binding_capture.token, sizeof s_mod_binding_capture.token, "key:7");
    r = ms_binding(s, o);
    EXPECT_FALSE(r.changed);
    EXPECT_EQ(s_mod_binding_capture.widget_id, 0);

    // So is one while the launcher has no keyboard focus.
    launcher_mod_binding_focus_probe([] { return false; });
    ms_binding_press(s, o, {"row", "#0", "###slot"});
    EXPECT_NE(s_mod_binding_capture.widget_id, 0);
    // Planted again: losing the focus must win over a token that is already there.
    std::snprintf(s_mod_binding_capture.token, sizeof s_mod_binding_capture.token, "key:7");
    r = ms_binding(s, o);
    EXPECT_FALSE(r.changed);
    EXPECT_EQ(s_mod_binding_capture.widget_id, 0);
}

TEST(ModOptionEditors, TextIsStoredOnceWhenLeavingTheField) {
    struct Case {
        const char* leave;
        const char* typed;
    };
    // Two ways to leave the field: a click elsewhere, which ends the editing, and Tab, which moves
    // on to the second field.
    for (const Case& c : {Case{"click", "abc"}, Case{"tab", "xyz"}}) {
        // Two text options on one page: the second is drawn while the first is edited.
        ModScreens s;
        MsFeature f = ms_feature("pk", "f", "F");
        f.options = {ms_option("name", 3, "old"), ms_option("other", 3, "bee")};
        s.cat.features = {f};
        ImGuiIO& io = ImGui::GetIO();
        // Tells ImGui that slot 9 of KeysDown is the Tab key; the press below sets that slot.
        io.KeyMap[ImGuiKey_Tab] = 9;
        auto page = [&](bool focus_first) {
            s.run([&] {
                for (size_t i = 0; i < 2; ++i) {
                    // Applies to the next widget, the first option's field, and takes effect one
                    // frame later. That is why a page without the request follows before typing
                    // starts.
                    if (focus_first && i == 0) ImGui::SetKeyboardFocusHere();
                    RecompLauncherCModOption o = s.cat.features[0].options[i];
                    draw_mod_feature_option(s.m.get(), &f.rec, &o);
                }
            });
        };
        page(true);
        page(false);  // focused: the whole old text is selected
        for (const char* t = c.typed; *t; ++t) {
            // One character per frame, so a store on each edit would show up as several calls.
            io.AddInputCharactersUTF8(std::string(t, 1).c_str());
            page(false);
        }
        EXPECT_TRUE(s.take_calls().empty()) << "nothing is stored while typing";
        if (std::string(c.leave) == "click") {
            // An empty spot far from both fields, so the click does nothing but take the focus
            // away.
            io.MousePos = ImVec2(1000, 2000);
            io.MouseDown[0] = true;
        } else {
            io.KeysDown[9] = true;
        }
        page(false);
        io.MouseDown[0] = false;
        io.KeysDown[9] = false;
        // Further frames give a second store the chance to happen; the comparison accepts exactly
        // one. The typed text replaced "old" completely because the field started fully selected.
        for (int i = 0; i < 3; ++i) page(false);
        EXPECT_EQ(s.take_calls(), std::vector<std::string>{std::string("set pk/f name=") + c.typed}) << c.leave;
    }
}

// ---- Feature files ----

TEST(ModFeatureFiles, PatternsDropEmptyPieces) {
    struct Case {
        const char* list;
        std::vector<std::string> patterns;
    };
    // The second case keeps the blank in front of "*.bin": pieces are split at the commas and not
    // trimmed.
    const Case cases[] = {
        {",a,,b", {"a", "b"}},
        {"*.cue, *.bin", {"*.cue", " *.bin"}},
        {"", {}},
        {",,,", {}},
        {"*.iso", {"*.iso"}},
    };
    for (const Case& c : cases) EXPECT_EQ(mod_resource_patterns(c.list), c.patterns) << c.list;
    // A null list counts as empty.
    EXPECT_TRUE(mod_resource_patterns(nullptr).empty());
}

TEST(ModFeatureFiles, EnablingWalksThroughMissingRequiredFiles) {
    ModScreens s;
    MsFeature f = ms_feature("pk", "donor", "Donor");
    // The first two must not be asked for: one is optional, the other already has a path, even
    // though no file need exist there. That leaves d1 and d2, in this order.
    f.resources = {ms_resource("opt", "Extra", false), ms_resource("stale", "Old disc", true, "/gone/disc.cue"),
                   ms_resource("d1", "Donor disc", true), ms_resource("d2", "Music disc", true)};
    ms_set(f.resources[2].file_patterns, ",*.cue,,*.chd");
    s.cat.features = {f};

    // Cancelling the first ends the walk with a notice; the second is not asked for.
    s_ms_answers = {""};
    change_mod_feature(s.m.get(), &s.cat.features[0].rec, true);
    EXPECT_EQ(s_ms_asked, std::vector<std::string>{"Donor disc"});
    ASSERT_EQ(s_ms_patterns.size(), 1u);
    // The empty pieces of the list are gone before the dialog sees it.
    EXPECT_EQ(s_ms_patterns[0], (std::vector<std::string>{"*.cue", "*.chd"}));
    EXPECT_STREQ(s.m->mod_status_text, "Donor disc not selected. Select it under Files before PLAY.");
    // No disable follows: the feature stays enabled after a cancelled picker, and the notice says
    // what is still to be selected.
    EXPECT_EQ(s.take_calls(), std::vector<std::string>{"enable pk/donor"});

    // Both chosen: asked in turn, each stored.
    s_ms_asked.clear();
    s_ms_answers = {"/discs/donor.cue", "/discs/music.cue"};
    change_mod_feature(s.m.get(), &s.cat.features[0].rec, true);
    EXPECT_EQ(s_ms_asked, (std::vector<std::string>{"Donor disc", "Music disc"}));
    EXPECT_EQ(s.take_calls(), (std::vector<std::string>{"enable pk/donor", "path pk/donor d1=/discs/donor.cue",
                                                        "path pk/donor d2=/discs/music.cue"}));
    // Each stored file writes the status line, so the last one remains.
    EXPECT_STREQ(s.m->mod_status_text, "Music disc verified. Changes apply on PLAY.");

    // A refused path ends the walk with the provider's reason.
    ms_set(s.cat.features[0].resources[2].path, "");
    ms_set(s.cat.features[0].resources[3].path, "");
    s_ms_asked.clear();
    s_ms_answers = {"/discs/wrong.cue", "/discs/music.cue"};
    // Matches calls that start with "path ", so enabling still succeeds and only storing a file is
    // refused.
    s.cat.fails = [](const std::string& call) { return call.rfind("path ", 0) == 0; };
    change_mod_feature(s.m.get(), &s.cat.features[0].rec, true);
    // The second answer stays unused, because the refusal stops the walk before the music disc.
    EXPECT_EQ(s_ms_asked, std::vector<std::string>{"Donor disc"});
    EXPECT_STREQ(s.m->mod_status_text, "provider says no");

    // Disabling never asks.
    s_ms_asked.clear();
    s.cat.fails = [](const std::string&) { return false; };
    change_mod_feature(s.m.get(), &s.cat.features[0].rec, false);
    EXPECT_TRUE(s_ms_asked.empty());
}

TEST(ModFeatureFiles, WalkWithTheBuiltInPickerAnswersLater) {
    ModScreens s;
    PickNativeLayer failing = k_ms_layer;
    // -1 stands for a dialog that could not be shown, unlike 0 for a cancelled one, and sends the
    // request to the built-in picker.
    failing.pick_file = [](const char*, const char* const*, int, const char*, char*, size_t) { return -1; };
    ui_pick_set_native_layer(&failing);
    MsFeature f = ms_feature("pk", "donor", "Donor");
    f.resources = {ms_resource("d1", "Donor disc", true), ms_resource("d2", "Music disc", true)};
    s.cat.features = {f};
    // Returns with the picker still open; the rest of the walk hangs on the picker's completion.
    change_mod_feature(s.m.get(), &s.cat.features[0].rec, true);
    ASSERT_TRUE(g_picker.open);
    EXPECT_STREQ(g_picker.title, "Donor disc");
    // Finishing the picker stores the path and opens the next request from within the same call.
    builtin_picker_finish("/discs/donor.cue");  // a later frame
    ASSERT_TRUE(g_picker.open) << "the walk goes on to the second file";
    EXPECT_STREQ(g_picker.title, "Music disc");
    // A null path is a cancelled picker, so the walk ends here with a notice.
    builtin_picker_finish(nullptr);
    EXPECT_FALSE(g_picker.open);
    EXPECT_STREQ(s.m->mod_status_text, "Music disc not selected. Select it under Files before PLAY.");
    // The donor disc chosen before the cancellation stays stored.
    EXPECT_EQ(s.take_calls(), (std::vector<std::string>{"enable pk/donor", "path pk/donor d1=/discs/donor.cue"}));
}

TEST(ModFeatureFiles, RowsClearAndOpenFolders) {
    ModScreens s;
    // The process id keeps test runs at the same time out of each other's folder.
    const fs::path root = fs::temp_directory_path() / ("mod_files_" + std::to_string(getpid()));
    fs::create_directories(root / "pack dir");
    std::ofstream(root / "plain.bin") << "x";
    MsFeature f = ms_feature("pk", "tex", "Textures", "", 1);
    // "directory" and "folder" both count as folder kinds. The c_str() pointers come from
    // temporaries that last until the end of the statement, and ms_resource copies the text before
    // then.
    f.resources = {ms_resource("pack", "Pack", false, (root / "pack dir").c_str(), "directory"),
                   ms_resource("file", "Not a folder", false, (root / "plain.bin").c_str(), "folder"),
                   ms_resource("req", "Required", true, "/x/y.bin")};
    ms_set(f.resources[0].file_description, "HD texture pack");
    s.cat.features = {f};
    auto rows = [&] { return s.run([&] { draw_mod_feature_files(s.m.get(), &s.theme, &s.cat.features[0].rec); }); };
    std::string text = rows();
    EXPECT_TRUE(ms_has(text, "Select Texture Pack Folder")) << text;
    EXPECT_TRUE(ms_has(text, "y.bin"));
    EXPECT_TRUE(ms_has(text, "Change file"));
    // Two optional rows with paths offer "Clear selection"; the required one does not.
    size_t clears = 0;
    // Counts the matches by searching on from one past the last hit.
    for (size_t at = text.find("Clear selection"); at != std::string::npos; at = text.find("Clear selection", at + 1))
        ++clears;
    EXPECT_EQ(clears, 2u);

    ms_press(ms_id("test", {"pack", "Open folder"}));
    rows();
    rows();
    ASSERT_EQ(s_ms_opened.size(), 1u);
    // Compared through the launcher's own path-to-URL function, since the folder name contains a
    // blank.
    EXPECT_EQ(s_ms_opened[0], launcher_directory_path_url(root / "pack dir"));
    EXPECT_STREQ(s.m->mod_status_text, "Pack opened.");

    ms_press(ms_id("test", {"file", "Open folder"}));
    rows();
    rows();
    // Still the one address from before: the path names a plain file, so the row refuses it
    // without calling the opener.
    EXPECT_EQ(s_ms_opened.size(), 1u);
    EXPECT_STREQ(s.m->mod_status_text, "Could not open folder: The selected folder does not exist.");

    ms_press(ms_id("test", {"pack", "Clear selection"}));
    rows();
    rows();
    // Clearing goes through the same provider call as choosing, with an empty path.
    EXPECT_EQ(s.take_calls(), std::vector<std::string>{"path pk/tex pack="});
    EXPECT_STREQ(s.m->mod_status_text, "Pack selection cleared. Changes apply on PLAY.");
    fs::remove_all(root);
}

// ---- Links from manifests ----

TEST(ModSourceLinks, OnlyWebAddressesOpen) {
    ModScreens s;
    struct Case {
        const char* url;
        bool opens;
    };
    // Two web addresses and three other schemes, one of them a local path, so the scheme alone
    // separates the cases.
    const Case cases[] = {{"https://x", true},
                          {"http://example.org/mod", true},
                          {"file:///etc", false},
                          {"javascript:alert(1)", false},
                          {"ms-settings:", false}};
    for (const Case& c : cases) {
        s_ms_opened.clear();
        auto draw = [&] { return s.run([&] { draw_mod_source_link("Site", c.url, &s.theme); }); };
        const std::string text = draw();
        EXPECT_TRUE(ms_has(text, "Source: ")) << text;
        // A link is drawn straight into the window; plain text shows in the log.
        EXPECT_EQ(ms_has(text, "Site"), !c.opens) << c.url;
        // For a refused scheme this id belongs to no drawn item, so the press has no effect and no
        // address is recorded.
        ms_press(ms_id("test", {"##source_link", "Site"}));
        draw();
        draw();
        EXPECT_EQ(s_ms_opened.size(), c.opens ? 1u : 0u) << c.url;
        // The EXPECT above does not stop the test, so the list is checked again before its first
        // element is read.
        if (c.opens && !s_ms_opened.empty()) {
            EXPECT_EQ(s_ms_opened[0], c.url);
        }
    }
}

// ---- Quick mods ----

TEST(QuickMods, ListsQuickFeaturesAndSwitchesThem) {
    ModScreens s;
    MsFeature a = ms_feature("pk", "a", "Zed quick"), b = ms_feature("pk", "b", "Alpha quick"),
              c = ms_feature("pk", "c", "Not quick");
    // Only these two carry the quick mark; the third must not be listed.
    a.rec.quick_visible = b.rec.quick_visible = 1;
    s.cat.features = {a, b, c};
    auto draw = [&] { return s.run([&] { draw_quick_mods(s.m.get(), &s.theme); }); };
    std::string text = draw();
    EXPECT_FALSE(ms_has(text, "Not quick"));
    ASSERT_TRUE(ms_has(text, "Alpha quick")) << text;
    // Catalogue order is Zed before Alpha, so this shows that the rows are sorted by name.
    EXPECT_LT(text.find("Alpha quick"), text.find("Zed quick"));

    ms_press(ms_id("##quick_mod_list", {"pk", "a", "##enabled"}));
    draw();
    draw();
    EXPECT_EQ(s.take_calls(), std::vector<std::string>{"enable pk/a"});

    // A click on the name switches too, once.
    ImGuiWindow* list = nullptr;
    // The list is a child window, so it is found by a part of its name; its position is needed for
    // a real mouse click.
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::string(w->Name).find("##quick_mod_list") != std::string::npos) list = w;
    ASSERT_NE(list, nullptr);
    ImGuiIO& io = ImGui::GetIO();
    // Right of the checkbox, which is one frame height wide, and 5 pixels below the top edge: the
    // name in the first row, feature b.
    io.MousePos = ImVec2(list->Pos.x + ImGui::GetFrameHeight() + 20.0f, list->Pos.y + 5.0f);  // "Alpha quick"
    // Lets ImGui notice the pointer over the row before the button goes down.
    draw();
    io.MouseDown[0] = true;
    draw();
    io.MouseDown[0] = false;
    draw();
    // One call and not two: a second would switch the feature straight back.
    EXPECT_EQ(s.take_calls(), std::vector<std::string>{"enable pk/b"});

    // While a set-up job runs the rows are disabled: clicks reach nothing, not even a refusal.
    s.m->job_running = true;
    s.m->mod_status_text[0] = '\0';
    // Tries the switch by a queued press and then the name by the mouse, whose pointer is still
    // over "Alpha quick".
    ms_press(ms_id("##quick_mod_list", {"pk", "a", "##enabled"}));
    draw();
    io.MouseDown[0] = true;
    draw();
    io.MouseDown[0] = false;
    draw();
    EXPECT_TRUE(s.take_calls().empty());
    // The status was emptied beforehand, so any message from a refused change would show here.
    EXPECT_STREQ(s.m->mod_status_text, "");
}
