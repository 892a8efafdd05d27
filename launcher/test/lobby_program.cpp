// The real launcher window in a netplay lobby room, handed the fake host's table scripted as a
// room that fills, driven by LNG_SCRIPT.
//
// host [DISC]: the host's room: guests join over the first frames, the host moves one, answers a
// swap request, selects the game copy (when no DISC is given) and a mod's file, picks a
// connection type and a mod, and PLAY starts the match; the launch ends the launcher with play.
// guest DISC: a guest's room: the settings the host changes appear, and Download All fetches the
// host's mods.
//
// Prints "halcyne: <what>" lines for what reached the host, and at the end "outcome N".
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher_pick.h"
#include "launcher/recomp_launcher.h"
#include "launcher/recomp_launcher_c.h"
#include "launcher/test/netplay_lobby_test_util.h"

namespace {

int verify_disc(const char*, RecompLauncherCDiscVerify* out) {
    std::snprintf(out->serial, sizeof out->serial, "%s", "SLUS_000.00");
    std::snprintf(out->region, sizeof out->region, "%s", "NTSC-U");
    out->identified = 1;
    out->verdict = 1;
    out->netplay_expect = 1;
    out->netplay_ok = 1;
    std::snprintf(out->toc_fingerprint, sizeof out->toc_fingerprint, "%s", "0123456789abcdef");
    return 1;
}

// Every choice goes through the launcher's own file browser.
const PickNativeLayer k_no_desktop = {[] { return 0; }, nullptr, nullptr, nullptr};

void say(const std::string& line) {
    std::printf("halcyne: %s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s host|guest [DISC.cue]\n", argv[0]);
        return 2;
    }
    const bool host_side = std::strcmp(argv[1], "host") == 0;
    const char* disc = argc > 2 ? argv[2] : nullptr;
    ui_pick_set_native_layer(&k_no_desktop);

    FakeNetplayHost host;
    host.record_calls = false;
    host.ints["in_lobby"] = 1;
    host.ints["is_host"] = host_side ? 1 : 0;
    host.ints["room_max_players"] = 4;
    host.ints["spectators_supported"] = 1;
    host.ints["spectator_slots"] = 2;
    host.ints["spectator_base"] = 8;
    host.ints["guest_cards_allowed"] = 1;
    host.ints["host_may_spectate"] = 1;
    host.ints["rollback_enabled"] = 1;
    host.ints["downloads_supported"] = 1;
    host.ints["download_progress"] = -1;
    host.ints["mod_download_progress"] = -1;
    host.ints["connection_type_count"] = 2;

    // The room fills as the frames go: one more member every few frames.
    int frames = 0;
    std::vector<RecompLauncherCNetplayMember> members, joining;
    RecompLauncherCNetplayMember hana = lobby_member(0, "Hana"), gus = lobby_member(1, "Gus");
    hana.is_host = 1;
    (host_side ? hana : gus).is_self = 1;
    hana.latency_ms = host_side ? -1 : 30;
    gus.latency_ms = host_side ? 45 : -1;
    RecompLauncherCNetplayMember tia = lobby_member(3, "Tia"), sam = lobby_member(8, "Sam");
    tia.latency_ms = 130;
    sam.is_spectator = 1;
    sam.latency_ms = 60;
    members = {hana};
    joining = {gus, tia, sam};
    host.on(&RecompLauncherCNetplayCallbacks::pump, [&] {
        ++frames;
        if (!joining.empty() && frames % 4 == 0) {
            members.push_back(joining.front());
            say("joined " + std::string(joining.front().name));
            joining.erase(joining.begin());
        }
    });
    lobby_offer_members(host, &members);
    host.on(&RecompLauncherCNetplayCallbacks::move_member, [&](int from, int to) {
        say("moved " + std::to_string(from) + " " + std::to_string(to));
        for (auto& r : members)
            if (r.position == from && !r.is_spectator) r.position = to;
        host.ints["swap_pending"] = 1;  // Tia asks the host for its seat next
        return 0;
    });
    host.on(&RecompLauncherCNetplayCallbacks::incoming_swap, [&](char* name, size_t n, i32* position) {
        if (!host.ints["swap_pending"]) return 0;
        std::snprintf(name, n, "%s", "Tia");
        *position = 3;
        return 1;
    });
    host.on(&RecompLauncherCNetplayCallbacks::answer_swap, [&](int accept) {
        say("swap answered " + std::to_string(accept));
        host.ints["swap_pending"] = 0;
    });
    host.on(&RecompLauncherCNetplayCallbacks::connection_type_get, [](int i, i32* id) {
        *id = i + 1;
        return i == 0 ? "Direct" : "Relay";
    });
    host.ints["connection_type_current"] = 1;
    host.on(&RecompLauncherCNetplayCallbacks::set_connection_type, [&](i32 id) {
        say("connection type " + std::to_string(id));
        host.ints["connection_type_current"] = id;
    });
    host.on(&RecompLauncherCNetplayCallbacks::set_input_delay, [](int d) { say("delay " + std::to_string(d)); });
    host.on(&RecompLauncherCNetplayCallbacks::set_input_prediction, [](int p) { say("prediction " + std::to_string(p)); });
    host.on(&RecompLauncherCNetplayCallbacks::set_mods_ready, [](int r) { say("mods ready " + std::to_string(r)); });
    host.on(&RecompLauncherCNetplayCallbacks::mods_changed, [] { say("mods changed"); });
    bool started = false;
    host.on(&RecompLauncherCNetplayCallbacks::start_match, [&](const RecompLauncherCSettings*) {
        say("start match");
        started = true;
        return 0;
    });
    host.on(&RecompLauncherCNetplayCallbacks::launch_ready, [&] { return started ? 1 : 0; });
    host.on(&RecompLauncherCNetplayCallbacks::launch_get, [&](RecompLauncherCNetplayLaunch* out) {
        if (!started) return 0;
        out->valid = 1;
        out->seat = 0;
        out->session = 77;
        return 1;
    });
    // A guest's view of the host's settings: the host raises the delay after a while.
    int shown_delay = 0;
    host.on(&RecompLauncherCNetplayCallbacks::input_delay, [&] {
        const int d = frames < 60 ? 5 : 9;
        if (d != shown_delay) say("settings read with delay " + std::to_string(d));
        shown_delay = d;
        return d;
    });
    host.ints["input_prediction"] = 9;
    host.on(&RecompLauncherCNetplayCallbacks::download_all, [] {
        say("download all");
        return 0;
    });

    // The mods: the host's plan needs a file of another game; a guest lacks two packages.
    LobbyFileProvider mods;
    std::vector<RecompLauncherCNetplayPlanEntry> plan;
    if (host_side) {
        mods.add_feature("music.pack", "music", 1);
        mods.add_feature("skin.pack", "skin", 0);
        mods.files["music.pack/music"].push_back({"bgm", "Soundtrack disc", true, false, ""});
        plan = {lobby_plan_entry("music.pack", "music")};
    } else {
        plan = {lobby_plan_entry("music.pack", "music", 0), lobby_plan_entry("skin.pack", "skin", 0)};
        host.ints["plan_unavailable_count"] = 2;
    }
    mods.provider.feature_resource_set_path = [](void* u, const char* p, const char* f, const char* r, const char* path) {
        auto* self = static_cast<LobbyFileProvider*>(u);
        for (auto& file : self->files[std::string(p) + "/" + f])
            if (file.id == r) {
                file.path = path;
                file.present = path && *path;
            }
        say(std::string("file ") + r + " " + path);
        return 1;
    };
    auto enable = mods.provider.feature_enable;
    static decltype(enable) s_enable = enable;
    mods.provider.feature_enable = [](void* u, const char* p, const char* f, int on) {
        say(std::string("feature ") + p + "/" + f + (on ? " on" : " off"));
        return s_enable(u, p, f, on);
    };
    lobby_offer_plan(host, &plan);

    RecompLauncherCGameInfo game;
    std::memset(&game, 0, sizeof game);
    game.title = "Lobby Test";
    game.system_name = "PLAYSTATION";
    game.platform_code = "psx";
    game.media_word = "Disc";
    game.player_count = 4;
    game.netplay_available = 1;
    game.netplay = &host.table;
    game.verify_disc = verify_disc;
    game.mod_provider = &mods.provider;
    auto settings = std::make_unique<RecompLauncherCSettings>();
    std::memset(settings.get(), 0, sizeof *settings);
    char result[512] = {};
    const int rc = recomp_launcher_run_window("Lobby Test", settings.get(), &game, nullptr, disc, result, sizeof result);
    std::printf("halcyne: outcome %d session %u media %s\n", rc, settings->netplay_launch.session, result);
    return 0;
}
