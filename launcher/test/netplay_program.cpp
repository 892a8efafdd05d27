// The real launcher window handed a netplay host's table (the fake host of the netplay tests,
// scripted here as a small lobby server), driven by LNG_SCRIPT: the person picks LAN, sees the
// lobby list, hosts a lobby, joins one, goes online and chats, and the launch the host then settles
// ends the launcher with "play".
//
// Prints "halcyne: <what>" lines for what reached the host: "hosted NAME ENDPOINT", "joined ID
// BIND", "chat TEXT", and at the end "outcome N session S seat P". The visible texts of the frames
// are not read: the script's clicks land where the window of the given size puts the items.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher_model.h"
#include "launcher/recomp_launcher.h"
#include "launcher/recomp_launcher_c.h"
#include "launcher/test/netplay_fake_host_test_util.h"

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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DISC.cue\n", argv[0]);
        return 2;
    }
    FakeNetplayHost host;
    host.record_calls = false;
    host.texts["lobby_server_address"] = "ws://127.0.0.1:8765";
    host.ints["signin_available"] = 1;
    host.ints["signin_state"] = 2;
    host.texts["signed_in_name"] = "Tester";
    host.ints["is_connected"] = 1;
    host.on(&RecompLauncherCNetplayCallbacks::host_address_get, [](int i, HostAddress* out) {
        if (i != 0) return 0;
        std::snprintf(out->address, sizeof out->address, "%s", "127.0.0.1");
        std::snprintf(out->label, sizeof out->label, "%s", "Loopback");
        return 1;
    });
    host.ints["lobby_count"] = 1;
    host.on(&RecompLauncherCNetplayCallbacks::lobby_get, [](int i, LobbyRow* out) {
        if (i != 0) return 0;
        std::snprintf(out->lobby_id, sizeof out->lobby_id, "%s", "lan:127.0.0.1:7790");
        std::snprintf(out->name, sizeof out->name, "%s", "Den of Testers");
        out->players = 1;
        out->max_players = 2;
        out->latency_ms = 3;
        return 1;
    });
    host.on(&RecompLauncherCNetplayCallbacks::host_lobby,
            [](const char* name, const char* endpoint, const char*, const RecompLauncherCSettings*, int lan, int) {
                std::printf("halcyne: hosted %s %s lan %d\n", name, endpoint, lan);
                std::fflush(stdout);
                return 0;
            });
    host.on(&RecompLauncherCNetplayCallbacks::join_lobby, [](const LobbyRow* row, const char*, const char* bind) {
        std::printf("halcyne: joined %s %s\n", row->lobby_id, bind);
        std::fflush(stdout);
        return 0;
    });
    // The server chat: what was said, and the host's settled launch once someone spoke.
    std::vector<RecompLauncherCNetplayChat> chat;
    bool launch = false;
    host.on(&RecompLauncherCNetplayCallbacks::server_chat_send, [&](const char* text) {
        std::printf("halcyne: chat %s\n", text);
        std::fflush(stdout);
        RecompLauncherCNetplayChat c;
        std::memset(&c, 0, sizeof c);
        std::snprintf(c.sender_name, sizeof c.sender_name, "%s", "Tester");
        std::snprintf(c.text, sizeof c.text, "%s", text);
        c.from_me = 1;
        c.sequence = static_cast<int>(chat.size()) + 1;
        chat.push_back(c);
        launch = true;
        return 0;
    });
    host.on(&RecompLauncherCNetplayCallbacks::server_chat_count, [&] { return static_cast<int>(chat.size()); });
    host.on(&RecompLauncherCNetplayCallbacks::server_chat_get, [&](int i, RecompLauncherCNetplayChat* out) {
        if (i < 0 || i >= static_cast<int>(chat.size())) return 0;
        *out = chat[static_cast<size_t>(i)];
        return 1;
    });
    host.on(&RecompLauncherCNetplayCallbacks::launch_ready, [&] { return launch ? 1 : 0; });
    host.on(&RecompLauncherCNetplayCallbacks::launch_get, [&](RecompLauncherCNetplayLaunch* out) {
        if (!launch) return 0;
        out->valid = 1;
        out->seat = 1;
        out->session = 4242;
        return 1;
    });

    RecompLauncherCGameInfo game;
    std::memset(&game, 0, sizeof game);
    game.title = "Netplay Test";
    game.system_name = "PLAYSTATION";
    game.platform_code = "psx";
    game.media_word = "Disc";
    game.player_count = 2;
    game.netplay_available = 1;
    game.netplay = &host.table;
    game.verify_disc = verify_disc;
    auto settings = std::make_unique<RecompLauncherCSettings>();
    std::memset(settings.get(), 0, sizeof *settings);
    char result[512] = {};
    const int rc = recomp_launcher_run_window("Netplay Test", settings.get(), &game, nullptr, argv[1], result,
                                              sizeof result);
    std::printf("halcyne: outcome %d session %u seat %d media %s\n", rc, settings->netplay_launch.session,
                settings->netplay_launch.seat, result);
    return rc == k_launcher_play ? 0 : 1;
}
