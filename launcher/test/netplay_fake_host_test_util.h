// A scriptable stand-in for the netplay host's table: every slot is filled, each call is recorded
// with its arguments, and the answers come from the test's script (a handler for the slot, else an
// int or text answer by slot name, else 0 / null). The netplay screens' tests share it.
#pragma once

#include <any>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "launcher/launcher_model.h"
#include "launcher/recomp_launcher_netplay_c.h"
#include "launcher/test/launcher_setup_test_util.h"

// Every filled slot: its word index and name.
#define FAKE_NETPLAY_SLOTS(X) \
    X(1, lobby_server_address) \
    X(2, set_lobby_server_address) \
    X(3, connect) \
    X(4, is_connected) \
    X(5, pump) \
    X(6, set_player_name) \
    X(7, saved_player_name) \
    X(8, request_lobby_list) \
    X(9, lobby_count) \
    X(10, lobby_get) \
    X(11, local_address) \
    X(12, public_ip) \
    X(13, host_lobby) \
    X(14, join_lobby) \
    X(15, leave_lobby) \
    X(16, in_lobby) \
    X(17, is_host) \
    X(18, member_count) \
    X(19, member_get) \
    X(20, move_member) \
    X(23, set_mods_ready) \
    X(24, start_match) \
    X(25, launch_ready) \
    X(26, launch_ack) \
    X(27, launch_get) \
    X(28, host_address_get) \
    X(29, kick_member) \
    X(30, last_error) \
    X(31, clear_last_error) \
    X(32, input_delay) \
    X(33, set_input_delay) \
    X(34, flag_a) \
    X(36, room_max_players) \
    X(37, flag_b) \
    X(39, rollback_enabled) \
    X(40, set_rollback_enabled) \
    X(41, input_prediction) \
    X(42, set_input_prediction) \
    X(43, multitap_analog) \
    X(44, set_multitap_analog) \
    X(45, is_connecting) \
    X(50, cancel_downloads) \
    X(51, download_progress) \
    X(52, transfer_error) \
    X(53, link_mode) \
    X(54, room_layout) \
    X(55, set_room_layout) \
    X(56, mods_changed) \
    X(57, plan_count) \
    X(58, plan_get) \
    X(59, plan_unavailable_count) \
    X(60, download_all) \
    X(61, downloads_supported) \
    X(62, download_mod) \
    X(63, mod_download_progress) \
    X(64, request_seat) \
    X(65, request_swap) \
    X(66, incoming_swap) \
    X(67, answer_swap) \
    X(68, swap_status) \
    X(69, clear_swap_status) \
    X(70, spectators_allowed) \
    X(71, set_spectators_allowed) \
    X(72, spectators_supported) \
    X(73, spectator_slots) \
    X(76, spectator_base) \
    X(77, set_card_offer) \
    X(78, guest_cards_allowed) \
    X(79, set_guest_cards_allowed) \
    X(80, chat_send) \
    X(81, chat_count) \
    X(82, chat_get) \
    X(83, host_may_spectate) \
    X(84, online_count) \
    X(85, online_get) \
    X(86, server_chat_send) \
    X(87, server_chat_count) \
    X(88, server_chat_get) \
    X(89, name_rejected) \
    X(90, signin_available) \
    X(91, signin_start) \
    X(92, signin_state) \
    X(93, signed_in_name) \
    X(94, account_handle) \
    X(95, signin_error) \
    X(96, sign_out) \
    X(97, display_name_submit) \
    X(98, report_message) \
    X(99, set_block_list) \
    X(100, set_list_scope) \
    X(101, automatch_supported) \
    X(102, automatch_queue_count) \
    X(103, automatch_queue_get) \
    X(104, automatch_join) \
    X(105, automatch_leave) \
    X(106, automatch_state) \
    X(107, automatch_queue_seconds) \
    X(108, automatch_waiting) \
    X(109, match_info) \
    X(110, match_respond) \
    X(111, automatch_message) \
    X(112, connection_type_count) \
    X(113, connection_type_get) \
    X(114, connection_type_current) \
    X(115, set_connection_type) \
    X(116, room_player_limit) \
    X(117, rollback_allowed) \
    X(118, ingest_launch_record) \
    X(120, apply_saved_flag_2) \
    X(121, match_relay) \
    X(122, set_local_ready) \
    X(123, relay_hint) \
    X(124, apply_saved_flag_1)

// Turns C calls through a table of function pointers into lookups in a test's script. The
// constructor points each listed slot at a Thunk that carries the slot's word index; the thunk
// casts the user word back to this object and hands index and arguments to answer(). There the
// call is recorded first, then a handler stored by on() is tried, then the texts or ints entry
// under the slot's name, then zero or null. A script may change between calls, since nothing is
// resolved ahead of time. The object must outlive whoever holds its table.
class FakeNetplayHost {
public:
    FakeNetplayHost() {
        // Zeroing must come before the fills, which it would otherwise wipe. Members whose words
        // the list skips, such as 21 and 22, stay zero.
        std::memset(&table, 0, sizeof table);
        table.user = this;
// The member's declared type selects the thunk's signature, so the list needs only index and name.
// The index must equal the member's position in pointer-sized words: on() stores under word_of(),
// while the thunk looks up n.
#define FAKE_NETPLAY_FILL(n, name) table.name = &Thunk<n, decltype(RecompLauncherCNetplayCallbacks::name)>::call;
        FAKE_NETPLAY_SLOTS(FAKE_NETPLAY_FILL)
#undef FAKE_NETPLAY_FILL
    }
    // table.user holds this object's address, so a copied table would still call into the first
    // object.
    FakeNetplayHost(const FakeNetplayHost&) = delete;
    FakeNetplayHost& operator=(const FakeNetplayHost&) = delete;

    // Built from the same list as the table, so the names match the keys of ints and texts. An
    // index listed twice would be a duplicate case label and not compile.
    static const char* slot_name(int word) {
        switch (word) {
#define FAKE_NETPLAY_NAME(n, name) \
    case n: return #name;
            FAKE_NETPLAY_SLOTS(FAKE_NETPLAY_NAME)
#undef FAKE_NETPLAY_NAME
        }
        return "?";
    }

    // The slot's own answer: `fn` is called with the slot's arguments after the user word.
    template <typename F, typename Fn>
    void on(F RecompLauncherCNetplayCallbacks::*slot, Fn fn) {
        // A second handler for the same slot replaces the first. What the handler captures by
        // reference must live as long as the slot can be called.
        handlers[word_of(slot)] = signature_of<F>(std::move(fn));
    }
    // Removes a slot from the table, as a host that does not offer it.
    template <typename F>
    void drop(F RecompLauncherCNetplayCallbacks::*slot) {
        // Only the pointer in the table goes; a handler already stored stays in the map but can't
        // be reached through the table.
        table.*slot = nullptr;
    }

    // Calls so far, each "name" or "name(arg, ...)" with texts quoted.
    std::vector<std::string> calls;
    // Off: calls are answered but not recorded (a benchmark's thousands of frames).
    bool record_calls = true;
    // Answers of int slots and text slots by name, used when the slot has no handler.
    std::map<std::string, int> ints;
    // The caller gets a pointer into the stored string, so changing or erasing an entry may
    // invalidate a text handed out earlier.
    std::map<std::string, std::string> texts;
    RecompLauncherCNetplayCallbacks table;

    int count(const char* name) const {
        int n = 0;
        const size_t len = std::strlen(name);
        // A prefix match alone would mix up slots: "connect" also begins "connection_type_count",
        // but there the character at index 7 is 'i', neither the end nor '(', so it isn't counted.
        for (const std::string& c : calls)
            if (c.compare(0, len, name) == 0 && (c.size() == len || c[len] == '(')) ++n;
        return n;
    }
    // The calls of one slot, in order.
    std::vector<std::string> calls_of(const char* name) const {
        std::vector<std::string> out;
        const size_t len = std::strlen(name);
        for (const std::string& c : calls)
            if (c.compare(0, len, name) == 0 && (c.size() == len || c[len] == '(')) out.push_back(c);
        return out;
    }

private:
    template <typename F>
    static int word_of(F RecompLauncherCNetplayCallbacks::*slot) {
        // Only addresses inside the probe are used, never its values. With 8-byte pointers, a slot
        // 40 bytes from the start gives 40 / 8 = 5, the index listed for pump.
        static RecompLauncherCNetplayCallbacks probe;
        const char* base = reinterpret_cast<const char*>(&probe);
        return static_cast<int>((reinterpret_cast<const char*>(&(probe.*slot)) - base) / sizeof(void*));
    }

    // Left undefined, so a slot that is not a function pointer with a leading void* stops the
    // build.
    template <typename F>
    struct Sig;
    // Drops the user word: R (*)(void*, int, int) becomes R(int, int), the form in which tests
    // write handlers.
    template <typename R, typename... A>
    struct Sig<R (*)(void*, A...)> {
        using type = R(A...);
    };
    template <typename F, typename Fn>
    static std::function<typename Sig<F>::type> signature_of(Fn fn) {
        // The any must hold exactly this std::function type. Storing the bare lambda would make
        // the cast in answer() fail, and the handler would be skipped.
        return std::function<typename Sig<F>::type>(std::move(fn));
    }

    template <typename T>
    static std::string arg_text(T v) {
        // Tested ahead of the general pointer case, which would otherwise reduce texts to "ptr". A
        // writable char* buffer does take that second branch, so its contents are not read.
        if constexpr (std::is_same_v<T, const char*>) {
            return v ? "\"" + std::string(v) + "\"" : std::string("null");
        } else if constexpr (std::is_pointer_v<T>) {
            return v ? "ptr" : "null";
        } else {
            return std::to_string(static_cast<long long>(v));
        }
    }

    template <typename R, typename... A>
    R answer(int word, A... a) {
        const char* name = slot_name(word);
        // Recorded before the handler runs, so a handler that looks at calls finds its own call
        // there already.
        if (record_calls) {
            std::string line = name;
            // A slot without arguments is recorded as its bare name, with no parentheses; count()
            // and calls_of() accept both forms.
            if constexpr (sizeof...(A) > 0) {
                line += '(';
                // The fold runs left to right, and first suppresses the separator once: arguments
                // 1 and 2 of move_member give "move_member(1, 2)".
                bool first = true;
                ((line += (first ? "" : ", ") + arg_text(a), first = false), ...);
                line += ')';
            }
            calls.push_back(line);
        }
        if (auto it = handlers.find(word); it != handlers.end()) {
            // The pointer form of any_cast yields null on a type mismatch instead of throwing, and
            // the call then falls through to the scripted answers. The function runs in place
            // inside the map, so a handler must not replace its own slot while it runs.
            if (auto* fn = std::any_cast<std::function<R(A...)>>(&it->second)) return (*fn)(a...);
        }
        if constexpr (std::is_same_v<R, void>) {
            return;
        } else if constexpr (std::is_same_v<R, const char*>) {
            // A missing entry answers null, whereas an entry holding an empty string answers a
            // valid pointer to an empty text.
            auto it = texts.find(name);
            return it == texts.end() ? nullptr : it->second.c_str();
        } else {
            // find() keeps a mere question from adding an entry, as operator[] would.
            auto it = ints.find(name);
            return it == ints.end() ? R{} : static_cast<R>(it->second);
        }
    }

    template <int N, typename F>
    struct Thunk;
    // A plain function pointer can't carry state, so the slot index is baked into the type and
    // each slot gets its own static function.
    template <int N, typename R, typename... A>
    struct Thunk<N, R (*)(void*, A...)> {
        static R call(void* user, A... a) {
            // R can't be deduced from the arguments, and naming A explicitly keeps the types
            // identical to those signature_of() stored.
            return static_cast<FakeNetplayHost*>(user)->template answer<R, A...>(N, a...);
        }
    };

    // Keyed by word index; std::any lets slots of different signatures share one map.
    std::map<int, std::any> handlers;
};

// A model whose host offers netplay with `table` (which must outlive it), for a game of `players`.
inline std::unique_ptr<LauncherModel> netplay_test_model(const RecompLauncherCNetplayCallbacks* table,
                                                         int players = 2) {
    return launcher_test_model("Netplay Game", "PLAYSTATION",
                               [&](RecompLauncherCGameInfo& game, RecompLauncherCSettings&) {
                                   game.netplay_available = 1;
                                   // Answers are looked up at each call, so a test may still
                                   // change handlers, ints and texts after the model is built.
                                   game.netplay = table;
                                   game.player_count = players;
                               });
}
