// The pad library's driver set-up, its record hooks, the configuration's scheduling and reply
// delivery, the probe and the table reading, each run generated and interpreted from one snapshot.
// The hooks these routines reach through the library's words (the reset hook, a port's own command
// and reply routines) are stood in above the text and log each call with its a0 in guest RAM, so
// the two runs must agree on them; the table gate is the library's own.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "generated/game/test/game_test_util.h"
#include "generated/game/test/pad_library_words.h"

namespace game_pad_config_test {

namespace {

using game_test::Snapshot;
namespace f = pad_test::pad_port;

// Entry points of the routines under test, as guest addresses inside the game's text. A case hands
// one of them to both(), and the set-up case also expects several of them as the values of hook
// words.
constexpr u32 k_cfg_pending = 0x80025EB0u, k_cfg_probe_command = 0x80025EC0u, k_cfg_probe = 0x80025F44u,
              k_cfg_room = 0x800261B4u, k_cfg_layout = 0x800261ECu, k_cfg_table_command = 0x800262C0u,
              k_cfg_table_reply = 0x80026368u, k_cfg_setup = 0x800271ACu, k_cfg_reset = 0x8002729Cu,
              k_cfg_retire = 0x800273F8u, k_cfg_lookup = 0x80027740u, k_cfg_schedule = 0x80027760u,
              k_cfg_deliver = 0x80027870u, k_cfg_gate = 0x80027BBCu;
// The two port records lie back to back, so port 2's record is port 1's plus one record size.
// Nearly every case works on port 1's record alone.
constexpr u32 k_cfg_rec = pad_test::k_pad_ports, k_cfg_rec2 = k_cfg_rec + pad_test::k_pad_port_size;
// The reply buffers share one stride too, so this address is port 1's buffer and the one that
// cfg_reply fills.
constexpr u32 k_cfg_reply = pad_test::k_reply_bufs;
// The user buffer stands in for the game's own. The area is the room inside the record that the
// layout routine divides into the mode, actuator and combination tables.
constexpr u32 k_cfg_user = 0x80122000u, k_cfg_area = k_cfg_rec + f::table_area;
// Stand-ins: the reset hook, a port's command and reply routines; the log of their calls.
constexpr u32 k_cfg_reset_fn = 0x80100080u, k_cfg_command_fn = 0x80100100u, k_cfg_reply_fn = 0x80100110u;
// The log is a word count followed by pairs of words, the routine and its a0. The answer word sits
// at +0xFFC, so 511 pairs (4 + 8 * 511 = 0xFFC) fit before the log would reach it.
constexpr u32 k_cfg_log = 0x80110000u, k_cfg_reply_answer = 0x80110FFCu;

using CfgCalls = std::vector<std::pair<u32, u32>>;  // {routine, a0}

class PadConfig : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
        for (u32 fn : {k_cfg_reset_fn, k_cfg_command_fn, k_cfg_reply_fn})
            stand_in(fn, [fn](CPUState& c) {
                // The count is read from guest RAM and not from a C++ variable, so each run starts
                // from the log its own memory image holds. Entry n lies at 4 + 8 * n, which puts
                // the first pair at +4 and +8.
                const u32 n = psx_read_word(k_cfg_log);
                psx_write_word(k_cfg_log + 4 + 8 * n, fn);
                psx_write_word(k_cfg_log + 8 + 8 * n, c.gpr[4]);
                psx_write_word(k_cfg_log, n + 1);
                // Register 2 is v0, the return value. The reply routine alone sets it, to the
                // number the case stored beforehand, which the delivery adds to the step. The
                // other two leave v0 as it was.
                if (fn == k_cfg_reply_fn) c.gpr[2] = psx_read_word(k_cfg_reply_answer);
            });
    }
    // Turns the log back into pairs in call order, so comparing with a case's list checks the
    // routines, their arguments, their number and their order at once.
    static CfgCalls cfg_calls(const Snapshot& o) {
        CfgCalls v;
        for (u32 i = 0; i < word(o, k_cfg_log); ++i) v.push_back({word(o, k_cfg_log + 4 + 8 * i), word(o, k_cfg_log + 8 + 8 * i)});
        return v;
    }
    // Both records with their buffers and the game's buffer of port 1, the reset hook stood in
    // and the library's own table gate.
    static void cfg_records() {
        // Both ports get their pointers, although the cases then use port 1, so the records look
        // as they do once set up. The user buffers are 0x100 apart.
        for (u32 port = 0; port < 2; ++port) {
            const u32 rec = k_cfg_rec + port * pad_test::k_pad_port_size;
            psx_write_word(rec + f::reply_buf, k_cfg_reply + port * pad_test::k_pad_buf_size);
            psx_write_word(rec + f::aux_buf, pad_test::k_aux_bufs + port * pad_test::k_pad_buf_size);
            psx_write_word(rec + f::user_buffer, k_cfg_user + port * 0x100);
        }
        psx_write_word(pad_test::k_reset_hook, k_cfg_reset_fn);
        psx_write_word(pad_test::k_table_setup_hook, k_cfg_gate);
    }
    // Writes from byte 0 of port 1's reply buffer, where the id stands. Bytes after the list keep
    // what the memory image held.
    static void cfg_reply(std::initializer_list<u8> bytes) {
        u32 i = 0;
        for (u8 b : bytes) psx_write_byte(k_cfg_reply + i++, b);
    }
    // Masking turns a guest address into an index into the RAM image, so addresses can be given
    // just as the game uses them.
    static u8 b8(const Snapshot& o, u32 a) { return o.ram[a & g_psx_ram_mask]; }
    // Builds the halfword low byte first, as the machine stores it, and byte by byte, so the
    // address need not be even.
    static u16 h16(const Snapshot& o, u32 a) { return static_cast<u16>(b8(o, a) | b8(o, a + 1) << 8); }
    static std::vector<u8> bytes(const Snapshot& o, u32 a, u32 n) {
        return {o.ram.begin() + (a & g_psx_ram_mask), o.ram.begin() + (a & g_psx_ram_mask) + n};
    }
    // The record's bytes apart from the offsets a case expects to change.
    static void expect_record_kept(const Snapshot& o, std::initializer_list<u32> changed) {
        // The comparison is with live guest memory as both() left it, so the call belongs directly
        // after the run that gave the snapshot, before anything else writes the record. A field
        // wider than a byte needs each of its offsets in the list.
        for (u32 i = 0; i < pad_test::k_pad_port_size; ++i) {
            bool skip = false;
            for (u32 c : changed) skip |= c == i;
            if (!skip) { EXPECT_EQ(b8(o, k_cfg_rec + i), psx_read_byte(k_cfg_rec + i)) << "record +0x" << std::hex << i; }
        }
    }
};

// ---- Set-up and the record hooks ----

TEST_F(PadConfig, SetUpZeroesBothRecordsButTheirBuffersAndInstallsTheHooks) {
    // 0x1E0 bytes are both records of 0xF0. They start as 0x5A so that each zero found later was
    // written by the set-up. Four hook words get their own address as a marker, and finding it
    // again shows that the set-up leaves those words alone. The last fill takes in the four
    // buffers of 0x23 bytes and the two bytes of alignment between the pairs.
    const Snapshot o = both(k_cfg_setup, [] {
        for (u32 i = 0; i < 0x1E0; ++i) psx_write_byte(k_cfg_rec + i, 0x5A);
        for (u32 a : {0x80035DC4u, 0x80035DDCu, 0x80035DE0u, 0x80035DE4u}) psx_write_word(a, a);
        for (u32 i = 0; i < 4 * pad_test::k_pad_buf_size + 2; ++i) psx_write_byte(k_cfg_reply + i, 0x77);
    });
    for (u32 i = 0; i < 0x1E0; ++i) {
        const u32 off = i % pad_test::k_pad_port_size;
        // From reply_buf up to rx_count the record holds its buffer pointers, which are not zero.
        // They are checked by value below.
        if (off >= f::reply_buf && off < f::rx_count) continue;
        EXPECT_EQ(b8(o, k_cfg_rec + i), 0u) << std::hex << k_cfg_rec + i;
    }
    // Port 2's reply buffer follows port 1's by 0x23 bytes. The auxiliary pair begins at +0x48
    // instead of +0x46, the next multiple of four.
    EXPECT_EQ(word(o, k_cfg_rec + f::reply_buf), 0x800CB83Cu);
    EXPECT_EQ(word(o, k_cfg_rec + f::aux_buf), 0x800CB884u);
    EXPECT_EQ(word(o, k_cfg_rec2 + f::reply_buf), 0x800CB85Fu);
    EXPECT_EQ(word(o, k_cfg_rec2 + f::aux_buf), 0x800CB8A7u);
    // The whole row of hook words from 0x80035DB4 to 0x80035DE8. Where address and value are equal
    // the word keeps its marker, and the last word holds the address of the first record.
    const std::pair<u32, u32> hooks[] = {
        {0x80035DB4u, 0x80027304u}, {0x80035DB8u, k_cfg_reset}, {0x80035DBCu, 0x80027408u}, {0x80035DC0u, 0x800274C4u},
        {0x80035DC4u, 0x80035DC4u}, {0x80035DC8u, k_cfg_lookup}, {0x80035DCCu, k_cfg_schedule}, {0x80035DD0u, k_cfg_gate},
        {0x80035DD4u, k_cfg_deliver},   {0x80035DD8u, k_cfg_retire}, {0x80035DDCu, 0x80035DDCu}, {0x80035DE0u, 0x80035DE0u},
        {0x80035DE4u, 0x80035DE4u}, {0x80035DE8u, k_cfg_rec},
    };
    for (const auto& [at, v] : hooks) EXPECT_EQ(word(o, at), v) << std::hex << at;
    EXPECT_EQ(bytes(o, k_cfg_reply, 4 * pad_test::k_pad_buf_size + 2),
              std::vector<u8>(4 * pad_test::k_pad_buf_size + 2, 0x77))
        << "the buffers are not cleared";
    EXPECT_EQ(o.calls, std::vector<u32>{}) << "the zero fill is the game's own";
}

TEST_F(PadConfig, TheResetHookForgetsOnlyWhenThereIsSomethingToForget) {
    // Fills the record with a value that differs at each offset: 0x11 at +0, 0x12 at +1, and so on
    // up to +0xEF, where it wraps to 0. A stray write is then very likely to show. The status goes
    // in afterwards because it decides whether the hook does anything.
    const auto setup = [this](u8 status) {
        return [this, status] {
            for (u32 i = 0; i < pad_test::k_pad_port_size; ++i) psx_write_byte(k_cfg_rec + i, static_cast<u8>(0x11 + i));
            psx_write_byte(k_cfg_rec + f::cfg_status, status);
            cpu.gpr[4] = k_cfg_rec;
        };
    };
    // With status 0 no byte changes, although the tables, counts and step are all non-zero here.
    // The status alone counts as having something to forget.
    const Snapshot kept = both(k_cfg_reset, setup(0));
    expect_record_kept(kept, {});
    const Snapshot o = both(k_cfg_reset, setup(2));
    for (u32 off : {f::cfg_status, f::cfg_step, f::mode_count, f::mode_index, f::actuator_count, f::comb_count})
        EXPECT_EQ(b8(o, k_cfg_rec + off), 0u) << std::hex << off;
    EXPECT_EQ(h16(o, k_cfg_rec + f::mode_id), 0u);
    for (u32 off : {f::mode_table, f::actuator_table, f::comb_table, f::build_cmd_fn, f::reply_fn})
        EXPECT_EQ(word(o, k_cfg_rec + off), 0u) << std::hex << off;
    // The actuator map is the exception among the forgotten fields: its empty value is 0xFF, since
    // 0 is a valid output byte number.
    EXPECT_EQ(bytes(o, k_cfg_rec + f::act_map, 6), std::vector<u8>(6, 0xFF));
    expect_record_kept(o, {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x14, 0x15, 0x16, 0x17,
                           0x18, 0x19, 0x1A, 0x1B, f::cfg_step, f::cfg_status, 0x5D, 0x5E, 0x5F, 0x60, 0x61, 0x62,
                           f::mode_count, f::mode_index, f::mode_id, f::mode_id + 1, f::actuator_count, f::comb_count});
}

TEST_F(PadConfig, LookupCommandDoneAndTableGate) {
    // The lookup masks the port number with 0xF0 and takes the first record for 0 and the second
    // for any other result. So 0x0F gives 0 and port 1, while 0x1FF gives 0xF0 and port 2. The
    // masked value also stays behind in a0.
    for (const auto& [port, rec] : {std::pair<u32, u32>{0x10, k_cfg_rec2}, {0x21, k_cfg_rec2}, {0xF0, k_cfg_rec2}, {0x00, k_cfg_rec},
                                    {0x0F, k_cfg_rec}, {0x1FF, k_cfg_rec2}}) {
        const Snapshot o = both(k_cfg_lookup, [this, port = port] { cpu.gpr[4] = port; });
        EXPECT_EQ(o.cpu.gpr[2], rec) << std::hex << port;
        EXPECT_EQ(o.cpu.gpr[4], port & 0xF0u);
    }
    // Retiring moves the pending command to last_command, clears it and returns it in v0. With
    // nothing pending the move still happens, so last_command goes from 0x99 to 0 and no older
    // command lingers there.
    for (const u8 command : {0x43, 0x00}) {
        const Snapshot o = both(k_cfg_retire, [this, command] {
            psx_write_byte(k_cfg_rec + f::command, command);
            psx_write_byte(k_cfg_rec + f::last_command, 0x99);
            cpu.gpr[4] = k_cfg_rec;
        });
        EXPECT_EQ(o.cpu.gpr[2], command);
        EXPECT_EQ(b8(o, k_cfg_rec + f::command), 0u);
        EXPECT_EQ(b8(o, k_cfg_rec + f::last_command), command);
    }
    // The gate answers 0 for one combination only, a non-zero mode id together with step 0xFF.
    // Each of the other rows breaks one of the two conditions and gets 1.
    struct Gate {
        u16 mode_id;
        u8 step;
        u32 v0;
    } const gates[] = {{0, 0xFF, 1}, {0, 2, 1}, {0x0100, 0xFF, 0}, {0x0100, 0xFE, 1}, {0x0100, 0, 1}};
    for (const Gate& g : gates) {
        const Snapshot o = both(k_cfg_gate, [&] {
            psx_write_half(k_cfg_rec + f::mode_id, g.mode_id);
            psx_write_byte(k_cfg_rec + f::cfg_step, g.step);
            cpu.gpr[4] = k_cfg_rec;
        });
        EXPECT_EQ(o.cpu.gpr[2], g.v0) << std::hex << g.mode_id << " step " << int{g.step};
    }
}

TEST_F(PadConfig, PendingCommandAndTheProbesCommandChoice) {
    // The arguments are the record, the command, the parameter pointer and the parameter count.
    // Command and count are given with a bit above the byte, so 0x14D must arrive as 0x4D and
    // 0x106 as 6.
    const Snapshot o = both(k_cfg_pending, [this] {
        cpu.gpr[4] = k_cfg_rec;
        cpu.gpr[5] = 0x14D;
        cpu.gpr[6] = k_cfg_rec + 0x5D;
        cpu.gpr[7] = 0x106;
    });
    EXPECT_EQ(b8(o, k_cfg_rec + f::command), 0x4Du) << "stored as a byte";
    EXPECT_EQ(word(o, k_cfg_rec + f::param_ptr), k_cfg_rec + 0x5D);
    EXPECT_EQ(b8(o, k_cfg_rec + f::param_count), 6u);
    // Registers start as 0x00100000 + 0x100 times their number, so v0, register 2, still holding
    // 0x00100200 means the routine returns nothing.
    EXPECT_EQ(o.cpu.gpr[2], 0x00100200u) << "v0 untouched";

    // Only steps 2 to 4 choose a command. The other rows expect the markers set before the run
    // (0x99, 9, 0x12345678, 0x33), so a step outside the probe must leave the pending command and
    // its parameters alone. Step 2 sends no parameter: its count and pointer become 0 and the
    // parameter byte keeps 0x33.
    struct Case {
        u8 step;
        u8 command, count;
        u32 ptr;
        u8 param;
    } const cases[] = {
        {3, 0x4C, 1, k_cfg_rec + f::param_bytes, 1},  // the current mode's id, mode_index 1
        {2, 0x45, 0, 0, 0x33},                    // the information block
        {4, 0x47, 1, k_cfg_rec + f::param_bytes, 2},  // combination entry cfg_index 2
        {0xFE, 0x99, 9, 0x12345678u, 0x33}, {1, 0x99, 9, 0x12345678u, 0x33},
        {0, 0x99, 9, 0x12345678u, 0x33},    {5, 0x99, 9, 0x12345678u, 0x33},
        {0xFF, 0x99, 9, 0x12345678u, 0x33},
    };
    for (const Case& k : cases) {
        // mode_index 1 and cfg_index 2 differ on purpose, so the parameter shows which of them was
        // used: 1 at step 3, 2 at step 4.
        const Snapshot p = both(k_cfg_probe_command, [&] {
            psx_write_byte(k_cfg_rec + f::cfg_step, k.step);
            psx_write_byte(k_cfg_rec + f::mode_index, 1);
            psx_write_byte(k_cfg_rec + f::cfg_index, 2);
            psx_write_byte(k_cfg_rec + f::command, 0x99);
            psx_write_byte(k_cfg_rec + f::param_count, 9);
            psx_write_word(k_cfg_rec + f::param_ptr, 0x12345678u);
            psx_write_byte(k_cfg_rec + f::param_bytes, 0x33);
            cpu.gpr[4] = k_cfg_rec;
        });
        SCOPED_TRACE(testing::Message() << "step " << int{k.step});
        EXPECT_EQ(b8(p, k_cfg_rec + f::command), k.command);
        EXPECT_EQ(b8(p, k_cfg_rec + f::param_count), k.count);
        EXPECT_EQ(word(p, k_cfg_rec + f::param_ptr), k.ptr);
        EXPECT_EQ(b8(p, k_cfg_rec + f::param_bytes), k.param);
        // Register 29 is the stack pointer, which has to come back to where the call started.
        EXPECT_EQ(p.cpu.gpr[29], 0x801FFF00u);
    }
}

// ---- Scheduling and delivery ----

TEST_F(PadConfig, TheScheduleHookMakesTheStepsCommandPending) {
    // Steps run from 1 (enter configuration mode) through 2 to 4 (the probe or the tables) to 0xFE
    // (leave) and 0xFF (finished), with 0 for no sequence. Status is 1 while probing, 2 when
    // abandoned, 4 while the tables are read and 6 when they are complete. In the last two rows
    // the reset is logged but the step survives, so its command still becomes pending after it.
    // With the real hook the step would be 0 by then.
    struct Case {
        const char* what;
        u8 id, type, step, status;
        u32 own;  // build_cmd_fn
        u8 command, param;
        CfgCalls calls;
    } const cases[] = {
        {"no sequence: nothing", 0x41, 4, 0, 0, 0, 0, 0, {}},
        {"step 1: into configuration mode", 0x41, 4, 1, 1, 0, 0x43, 1, {}},
        {"step 0xFE: back out", 0xF3, 4, 0xFE, 6, 0, 0x43, 0, {}},
        {"finished, still answering 0xF3: back out", 0xF3, 4, 0xFF, 6, 0, 0x43, 0, {}},
        {"finished", 0x41, 4, 0xFF, 6, 0, 0, 0, {}},
        {"step 3 without a command routine: the probe's", 0xF3, 4, 3, 1, 0, 0x4C, 1, {}},
        {"step 3 with its own", 0xF3, 4, 3, 4, k_cfg_command_fn, 0, 0, {{k_cfg_command_fn, k_cfg_rec}}},
        {"0xF3 without a controller type: forgotten first", 0xF3, 0, 1, 1, 0, 0x43, 1, {{k_cfg_reset_fn, k_cfg_rec}}},
        {"0xF3 with the sequence abandoned: forgotten first", 0xF3, 4, 2, 2, 0, 0x45, 0, {{k_cfg_reset_fn, k_cfg_rec}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Snapshot o = both(k_cfg_schedule, [&] {
            cfg_records();
            // Byte 0 of the last reply is how the schedule learns whether the pad is still in
            // configuration mode, which it shows with 0xF3.
            cfg_reply({k.id, 0x5A});
            psx_write_byte(k_cfg_rec + f::ctrl_type, k.type);
            psx_write_byte(k_cfg_rec + f::cfg_step, k.step);
            psx_write_byte(k_cfg_rec + f::cfg_status, k.status);
            psx_write_byte(k_cfg_rec + f::mode_index, 1);
            psx_write_word(k_cfg_rec + f::build_cmd_fn, k.own);
            cpu.gpr[4] = k_cfg_rec;
        });
        EXPECT_EQ(o.cpu.gpr[2], 0u);
        EXPECT_EQ(b8(o, k_cfg_rec + f::command), k.command);
        // The parameter byte is compared only for the two commands in the table that carry one.
        // 0x45 has none.
        if (k.command == 0x43 || k.command == 0x4C) {
            EXPECT_EQ(b8(o, k_cfg_rec + f::param_bytes), k.param);
        }
        EXPECT_EQ(cfg_calls(o), k.calls);
        // Register 16 is s0, which a called routine must preserve. It is checked against its
        // starting value, 0x00100000 + 0x100 * 16.
        EXPECT_EQ(o.cpu.gpr[16], 0x00100000u + 0x100u * 16) << "s0 restored";
    }
}

TEST_F(PadConfig, TheReplyHookDeliversAndMovesTheStep) {
    // Reply byte 0 decides the path. A high nibble of 0 means nothing answered: the game's buffer
    // gets 0xFF and 0, and type and length become 0. 0xF3 leaves the buffer, rx_len and type alone
    // and lets the step move on. Any other id is delivered as 0, the id, then the data from reply
    // byte 2, and its high nibble becomes the type, so 0x73 gives 7.
    struct Case {
        const char* what;
        std::vector<u8> reply;
        u8 rx_count, type, step, command, status, keep;
        u32 own_reply, answer;
        // after
        std::vector<u8> user;  // the game's buffer's first four bytes
        // rx_len starts as 9, a length no reply here has, so 9 afterwards means that nothing was
        // delivered.
        u8 rx_len, type_after, step_after, status_after;
        CfgCalls calls;
    } const cases[] = {
        {"a digital pad, sequence finished", {0x41, 0x5A, 0xFF, 0xFF}, 4, 4, 0xFF, 0, 6, 0, 0, 0,
         {0x00, 0x41, 0xFF, 0xFF}, 4, 4, 0xFF, 6, {}},
        {"no sequence yet: it starts", {0x41, 0x5A, 0xFF, 0xFF}, 4, 4, 0, 0, 0, 0, 0, 0, {0x00, 0x41, 0xFF, 0xFF}, 4,
         4, 1, 1, {}},
        {"0xF3 at step 1 after 0x43: the buffer untouched, step 2", {0xF3, 0x5A, 0, 0}, 8, 7, 1, 0x43, 1, 0, 0, 0,
         {0x55, 0x55, 0x55, 0x55}, 9, 7, 2, 1, {}},
        {"0x73 after type 4: forgotten, then the step logic", {0x73, 0x5A, 0xFF, 0xFF}, 4, 4, 0, 0, 0, 0, 0, 0,
         {0x00, 0x73, 0xFF, 0xFF}, 4, 7, 1, 1, {{k_cfg_reset_fn, k_cfg_rec}}},
        {"a plain reply in a table step: forgotten, no step routine", {0x41, 0x5A, 0xFF, 0xFF}, 4, 4, 3, 0x4C, 4,
         0, k_cfg_reply_fn, 0, {0x00, 0x41, 0xFF, 0xFF}, 4, 4, 3, 4, {{k_cfg_reset_fn, k_cfg_rec}}},
        {"byte 1 zero, not kept: forgotten though the type is the same", {0x41, 0x00, 0xFF, 0xFF}, 4, 4, 0xFF, 0, 6, 0,
         0, 0, {0x00, 0x41, 0xFF, 0xFF}, 4, 4, 0xFF, 6, {{k_cfg_reset_fn, k_cfg_rec}}},
        {"byte 1 zero, kept", {0x41, 0x00, 0xFF, 0xFF}, 4, 4, 0xFF, 0, 6, 1, 0, 0, {0x00, 0x41, 0xFF, 0xFF}, 4, 4, 0xFF,
         6, {}},
        {"nothing answered", {0x00, 0x5A, 0xFF, 0xFF}, 4, 4, 2, 0x45, 1, 0, 0, 0, {0xFF, 0x00, 0x55, 0x55}, 0, 0, 2, 1,
         {{k_cfg_reset_fn, k_cfg_rec}}},
        {"a table step in configuration mode: its reply routine's answer added", {0xF3, 0x5A, 0, 0}, 8, 7, 3, 0x46, 4,
         0, k_cfg_reply_fn, 1, {0x55, 0x55, 0x55, 0x55}, 9, 7, 4, 4, {{k_cfg_reply_fn, k_cfg_rec}}},
        {"a plain poll moves no table step", {0x73, 0x5A, 0xFF, 0xFF}, 4, 7, 3, 0, 4, 0, k_cfg_reply_fn, 1,
         {0x00, 0x73, 0xFF, 0xFF}, 4, 7, 3, 4, {}},
        {"step 0xFE: finished", {0xF3, 0x5A, 0, 0}, 8, 7, 0xFE, 0x43, 6, 0, 0, 0, {0x55, 0x55, 0x55, 0x55}, 9, 7, 0xFF, 6,
         {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Snapshot o = both(k_cfg_deliver, [&] {
            cfg_records();
            // The marker 0x55 shows which bytes of the game's buffer were written. When nothing
            // answers only the first two change.
            for (u32 i = 0; i < 8; ++i) psx_write_byte(k_cfg_user + i, 0x55);
            for (u32 i = 0; i < k.reply.size(); ++i) psx_write_byte(k_cfg_reply + i, k.reply[i]);
            psx_write_byte(k_cfg_rec + f::rx_count, k.rx_count);
            psx_write_byte(k_cfg_rec + f::rx_len, 9);
            psx_write_byte(k_cfg_rec + f::ctrl_type, k.type);
            psx_write_byte(k_cfg_rec + f::cfg_step, k.step);
            psx_write_byte(k_cfg_rec + f::command, k.command);
            psx_write_byte(k_cfg_rec + f::cfg_status, k.status);
            psx_write_byte(k_cfg_rec + f::cfg_keep, k.keep);
            psx_write_byte(k_cfg_rec + f::retry_count, 5);
            psx_write_byte(k_cfg_rec + f::cfg_index, 3);
            psx_write_word(k_cfg_rec + f::reply_fn, k.own_reply);
            psx_write_word(k_cfg_reply_answer, k.answer);
            cpu.gpr[4] = k_cfg_rec;
        });
        EXPECT_EQ(bytes(o, k_cfg_user, 4), k.user);
        EXPECT_EQ(b8(o, k_cfg_rec + f::rx_len), k.rx_len);
        EXPECT_EQ(b8(o, k_cfg_rec + f::ctrl_type), k.type_after);
        EXPECT_EQ(b8(o, k_cfg_rec + f::cfg_step), k.step_after);
        EXPECT_EQ(b8(o, k_cfg_rec + f::cfg_status), k.status_after);
        EXPECT_EQ(cfg_calls(o), k.calls);
        // An answer of any kind ends a run of failures, so the retry count falls from 5 to 0.
        // Without an answer its value is not checked here.
        if (k.reply[0] & 0xF0) {
            EXPECT_EQ(b8(o, k_cfg_rec + f::retry_count), 0u);
        }
        // Entering step 2 starts the probe from entry 0. With any other move, or none, the index
        // must keep its 3.
        EXPECT_EQ(b8(o, k_cfg_rec + f::cfg_index), k.step == 1 && k.step_after == 2 ? 0u : 3u);
    }
}

// ---- The probe and the layout ----

class PadProbe : public PadConfig {
protected:
    // One probe reply for the step: its six data bytes from reply byte 2.
    Snapshot probe(u8 step, std::vector<u8> data, const std::function<void()>& state) {
        // data[i] lands in reply byte 2 + i, so the byte 7 named in a message is data[5]. The
        // case's own state is written after the defaults and can override them, and an empty
        // function is skipped.
        return both(k_cfg_probe, [&] {
            cfg_records();
            cfg_reply({0xF3, 0x5A});
            for (u32 i = 0; i < data.size(); ++i) psx_write_byte(k_cfg_reply + 2 + i, data[i]);
            psx_write_byte(k_cfg_rec + f::cfg_step, step);
            if (state) state();
            cpu.gpr[4] = k_cfg_rec;
        });
    }
};

TEST_F(PadProbe, TheInformationBlockIsAcceptedWhenItRepeats) {
    // Seeds the four counts a reply is compared with, plus non-zero values in the fields that only
    // an accepted block clears, so clearing and leaving alone can be told apart.
    const auto counts = [](u8 modes, u8 index, u8 actuators, u8 combs) {
        return [=] {
            psx_write_byte(k_cfg_rec + f::mode_count, modes);
            psx_write_byte(k_cfg_rec + f::mode_index, index);
            psx_write_byte(k_cfg_rec + f::actuator_count, actuators);
            psx_write_byte(k_cfg_rec + f::comb_count, combs);
            psx_write_half(k_cfg_rec + f::mode_id, 0x1234);
            psx_write_half(k_cfg_rec + f::comb_bytes, 0x20);
            psx_write_byte(k_cfg_rec + f::step_mark, 9);
        };
    };
    // The block matches the stored 2, 1, 2, 1, so v0 is 1 and the delivery would move on to step
    // 3. Accepting also zeroes the mode id, the byte sum and last_reading, from which the
    // following steps start.
    const Snapshot same = probe(2, {0, 2, 1, 2, 1, 0}, counts(2, 1, 2, 1));
    EXPECT_EQ(same.cpu.gpr[2], 1u) << "one reply when it repeats what is stored";
    EXPECT_EQ(h16(same, k_cfg_rec + f::last_reading), 0u);
    EXPECT_EQ(b8(same, k_cfg_rec + f::step_mark), 0u);
    EXPECT_EQ(h16(same, k_cfg_rec + f::mode_id), 0u);
    EXPECT_EQ(h16(same, k_cfg_rec + f::comb_bytes), 0u);
    // Different counts are stored but not yet believed. v0 is 0, so the same step is asked again,
    // and the next equal reply is accepted. step_mark keeps its 9 because the step has not ended.
    const Snapshot fresh_counts = probe(2, {0, 2, 1, 2, 1, 0}, counts(0, 0, 0, 0));
    EXPECT_EQ(fresh_counts.cpu.gpr[2], 0u) << "new counts: stay";
    EXPECT_EQ(h16(fresh_counts, k_cfg_rec + f::last_reading), 0xFFFFu);
    EXPECT_EQ(bytes(fresh_counts, k_cfg_rec + f::mode_count, 2), (std::vector<u8>{2, 1}));
    EXPECT_EQ(b8(fresh_counts, k_cfg_rec + f::actuator_count), 2u);
    EXPECT_EQ(b8(fresh_counts, k_cfg_rec + f::comb_count), 1u);
    EXPECT_EQ(b8(fresh_counts, k_cfg_rec + f::step_mark), 9u);
    const Snapshot refused = probe(2, {0, 2, 1, 2, 1, 7}, counts(0, 0, 0, 0));
    EXPECT_EQ(refused.cpu.gpr[2], 0u) << "byte 7 not 0";
    EXPECT_EQ(b8(refused, k_cfg_rec + f::mode_count), 0u);
}

TEST_F(PadProbe, TheModeIdNeedsTwoEqualReadings) {
    // cfg_index starts at 4 so that its return to 0 on acceptance can be seen.
    const auto last = [](u16 v) { return [v] { psx_write_half(k_cfg_rec + f::last_reading, v); psx_write_byte(k_cfg_rec + f::cfg_index, 4); }; };
    // Accepting the information block leaves last_reading at 0, so an id of 0 already counts as a
    // repeat on its first reading. Acceptance then sets last_reading to 0xFFFF, which no sum of
    // combination sizes that fits the room can equal in step 4.
    const Snapshot zero = probe(3, {0, 0, 0, 0}, last(0));
    EXPECT_EQ(zero.cpu.gpr[2], 1u) << "id 0 at once";
    EXPECT_EQ(h16(zero, k_cfg_rec + f::last_reading), 0xFFFFu);
    EXPECT_EQ(b8(zero, k_cfg_rec + f::cfg_index), 0u);
    // The id comes high byte first in reply bytes 4 and 5, so 0x00, 0x07 is 7. It is stored at
    // once, but v0 stays 0 until a second reading agrees.
    const Snapshot first = probe(3, {0, 0, 0x00, 0x07}, last(0));
    EXPECT_EQ(first.cpu.gpr[2], 0u);
    EXPECT_EQ(h16(first, k_cfg_rec + f::mode_id), 7u);
    EXPECT_EQ(h16(first, k_cfg_rec + f::last_reading), 7u);
    const Snapshot second = probe(3, {0, 0, 0x00, 0x07}, last(7));
    EXPECT_EQ(second.cpu.gpr[2], 1u) << "the second equal reading";
    const Snapshot refused = probe(3, {0, 1, 0x00, 0x07}, last(7));
    EXPECT_EQ(refused.cpu.gpr[2], 0u);
    EXPECT_EQ(h16(refused, k_cfg_rec + f::mode_id), 0u) << "byte 3 not 0: nothing stored";
}

TEST_F(PadProbe, CombinationSizesTheRoomAndTheLayout) {
    // room: 3 modes, 2 actuators, 12 combination bytes
    const Snapshot room = both(k_cfg_room, [this] {
        psx_write_byte(k_cfg_rec + f::mode_count, 3);
        psx_write_byte(k_cfg_rec + f::actuator_count, 2);
        psx_write_half(k_cfg_rec + f::comb_bytes, 12);
        cpu.gpr[4] = k_cfg_rec;
    });
    // Mode ids take 2 bytes each and actuators 5, each table rounded up to a multiple of four: 3 *
    // 2 gives 8, 2 * 5 gives 12, then the 12 combination bytes and 4 more make 36.
    EXPECT_EQ(room.cpu.gpr[2], 36u);

    // Each combination adds its size rounded up to four plus an 8-byte table entry, so size 5 adds
    // 8 + 8 = 16 and two of them make 32. The sum must come out equal on two passes before the
    // tables are laid out. v0 is 0 in all rows, because the routine writes the step itself when it
    // goes back to 2 or on to 0xFE, and the delivery would add v0 to it.
    struct Case {
        const char* what;
        u8 size, index, combs;
        u16 bytes_before, last;
        u16 mode_id;
        u32 v0;
        u8 step, status, index_after;
        u16 bytes_after, last_after;
        bool laid_out;
        CfgCalls calls;
    } const cases[] = {
        {"not the last entry: the next", 5, 0, 2, 0, 0xFFFF, 1, 0, 4, 1, 1, 16, 0xFFFF, false, {}},
        {"the first pass: its sum kept, a second pass", 5, 1, 2, 16, 0xFFFF, 1, 0, 4, 1, 0, 0, 32, false, {}},
        {"passes that disagree: again", 5, 1, 2, 16, 36, 1, 0, 4, 1, 0, 0, 32, false, {}},
        {"confirmed: laid out, step 2", 5, 1, 2, 16, 32, 0x4100, 0, 2, 4, 0, 32, 0, true, {}},
        {"confirmed without a mode id: refused, the probe again", 5, 1, 2, 16, 32, 0, 0, 2, 1, 2, 32, 0, false, {}},
        {"128 bytes fit", 0x65, 0, 1, 0, 0xFFFF, 1, 0, 4, 1, 0, 0, 0x70, false, {}},
        {"132 do not: forgotten, abandoned", 0x69, 0, 1, 0, 0xFFFF, 1, 0, 0xFE, 2, 1, 0x74, 0xFFFF, false,
         {{k_cfg_reset_fn, k_cfg_rec}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // One mode and one actuator need 4 + 8 bytes, and 4 more are always counted, so 16 come on
        // top of the combinations. Size 0x65 gives 104 + 8 = 112 and a total of 128; 0x69 gives
        // 108 + 8 = 116 and a total of 132.
        const Snapshot o = probe(4, {0, 0, k.size}, [&] {
            psx_write_byte(k_cfg_rec + f::cfg_index, k.index);
            psx_write_byte(k_cfg_rec + f::comb_count, k.combs);
            psx_write_byte(k_cfg_rec + f::mode_count, 1);
            psx_write_byte(k_cfg_rec + f::actuator_count, 1);
            psx_write_half(k_cfg_rec + f::comb_bytes, k.bytes_before);
            psx_write_half(k_cfg_rec + f::last_reading, k.last);
            psx_write_half(k_cfg_rec + f::mode_id, k.mode_id);
            psx_write_byte(k_cfg_rec + f::cfg_status, 1);
        });
        EXPECT_EQ(o.cpu.gpr[2], k.v0);
        EXPECT_EQ(b8(o, k_cfg_rec + f::cfg_step), k.step);
        EXPECT_EQ(b8(o, k_cfg_rec + f::cfg_status), k.status);
        EXPECT_EQ(b8(o, k_cfg_rec + f::cfg_index), k.index_after);
        EXPECT_EQ(h16(o, k_cfg_rec + f::comb_bytes), k.bytes_after);
        EXPECT_EQ(h16(o, k_cfg_rec + f::last_reading), k.last_after);
        EXPECT_EQ(cfg_calls(o), k.calls);
        // Laying out is also what installs the table routines in the record. From then on steps 2
        // to 4 are served by them instead of the probe.
        if (k.laid_out) {
            EXPECT_EQ(word(o, k_cfg_rec + f::mode_table), 0x800CB6C0u) << "record + 0x63 rounded up";
            EXPECT_EQ(word(o, k_cfg_rec + f::actuator_table), 0x800CB6C4u);
            EXPECT_EQ(word(o, k_cfg_rec + f::comb_table), 0x800CB6CCu);
            EXPECT_EQ(word(o, k_cfg_rec + f::build_cmd_fn), k_cfg_table_command);
            EXPECT_EQ(word(o, k_cfg_rec + f::reply_fn), k_cfg_table_reply);
        } else {
            // Without a layout the record keeps no routine of its own, so the schedule goes on
            // using the probe's commands.
            EXPECT_EQ(word(o, k_cfg_rec + f::actuator_table), 0u);
            EXPECT_EQ(word(o, k_cfg_rec + f::build_cmd_fn), 0u);
            EXPECT_EQ(word(o, k_cfg_rec + f::reply_fn), 0u);
        }
    }
    // the room's answer at the limit: 128 passes, 129 takes the abandoning road
    stand_in(k_cfg_room, [](CPUState& c) { c.gpr[2] = psx_read_word(k_cfg_reply_answer); });
    // The room is replaced by a fixed answer to test the limit exactly, which the rounded sizes
    // cannot do, as they move in steps of four. The limit fits the record: the area starts at
    // +0x63, and 0x63 + 128 = 0xE3 is where mode_count begins.
    for (const u32 answer : {128u, 129u}) {
        const Snapshot o = probe(4, {0, 0, 1}, [answer] {
            psx_write_byte(k_cfg_rec + f::comb_count, 1);
            psx_write_half(k_cfg_rec + f::last_reading, 0xFFFF);
            psx_write_word(k_cfg_reply_answer, answer);
        });
        EXPECT_EQ(b8(o, k_cfg_rec + f::cfg_step), answer == 128 ? 4u : 0xFEu) << answer;
        EXPECT_EQ(cfg_calls(o).size(), answer == 128 ? 0u : 1u);
    }
    // The next cases need the library's own routine at this address again.
    drop_stand_in(k_cfg_room);
    // the layout refuses without an area and with tables already there
    for (const auto& [area, tables] : {std::pair<u32, u32>{0, 0}, {k_cfg_area, 0x80120000u}}) {
        // The mode id is non-zero in both cases, so the refusal for an absent id is not the one
        // seen here. Refusing tables that already exist keeps them from being laid out twice.
        const Snapshot o = both(k_cfg_layout, [this, area = area, tables = tables] {
            cfg_records();
            psx_write_word(k_cfg_rec + f::actuator_table, tables);
            psx_write_half(k_cfg_rec + f::mode_id, 0x4100);
            psx_write_byte(k_cfg_rec + f::cfg_step, 0xFF);
            cpu.gpr[4] = k_cfg_rec;
            cpu.gpr[5] = area;
        });
        EXPECT_EQ(o.cpu.gpr[2], 0u);
        EXPECT_EQ(word(o, k_cfg_rec + f::mode_table), 0u);
        EXPECT_EQ(b8(o, k_cfg_rec + f::cfg_step), 0xFFu);
    }
}

// ---- The table reading ----

class PadTables : public PadConfig {
protected:
    // The addresses the layout gives for the counts below: 2 modes take 4 bytes, and 3 actuators
    // take 15, rounded up to 16.
    static constexpr u32 k_modes = 0x800CB6C0u, k_actuators = 0x800CB6C4u, k_combs = 0x800CB6D4u;
    // Laid out for 2 modes, 3 actuators and 2 combinations.
    static void laid_out() {
        // status 4 says that the table reading is under way. step_mark 9 is a marker that is gone
        // once a step is completed.
        cfg_records();
        cfg_reply({0xF3, 0x5A});
        psx_write_word(k_cfg_rec + f::mode_table, k_modes);
        psx_write_word(k_cfg_rec + f::actuator_table, k_actuators);
        psx_write_word(k_cfg_rec + f::comb_table, k_combs);
        psx_write_byte(k_cfg_rec + f::mode_count, 2);
        psx_write_byte(k_cfg_rec + f::actuator_count, 3);
        psx_write_byte(k_cfg_rec + f::comb_count, 2);
        psx_write_byte(k_cfg_rec + f::cfg_status, 4);
        psx_write_byte(k_cfg_rec + f::step_mark, 9);
    }
    // Runs the table reply routine on the laid-out record, with data from reply byte 2 as in the
    // probe. The state function comes last and can fill table entries that an earlier reading
    // would have left.
    Snapshot table_reply(u8 step, std::vector<u8> data, const std::function<void()>& state) {
        return both(k_cfg_table_reply, [&] {
            laid_out();
            for (u32 i = 0; i < data.size(); ++i) psx_write_byte(k_cfg_reply + 2 + i, data[i]);
            psx_write_byte(k_cfg_rec + f::cfg_step, step);
            if (state) state();
            cpu.gpr[4] = k_cfg_rec;
        });
    }
};

TEST_F(PadTables, TheCommandForEachStep) {
    struct Case {
        // The step numbers are the probe's, but the commands differ: 2 now asks for a mode id and
        // 3 for an actuator. At step 4 a non-zero cfg_remaining means that an entry is half read,
        // so 0x4B, without a parameter, fetches its next bytes instead of starting it again with
        // 0x47.
        u8 step, remaining;
        u8 command, count;
    } const cases[] = {{2, 0, 0x4C, 1}, {3, 0, 0x46, 1}, {4, 0, 0x47, 1}, {4, 2, 0x4B, 0}, {5, 0, 0x99, 9}, {0xFE, 0, 0x99, 9}};
    for (const Case& k : cases) {
        const Snapshot o = both(k_cfg_table_command, [&] {
            laid_out();
            psx_write_byte(k_cfg_rec + f::cfg_step, k.step);
            psx_write_byte(k_cfg_rec + f::cfg_remaining, k.remaining);
            psx_write_byte(k_cfg_rec + f::cfg_index, 1);
            psx_write_byte(k_cfg_rec + f::command, 0x99);
            psx_write_byte(k_cfg_rec + f::param_count, 9);
            cpu.gpr[4] = k_cfg_rec;
        });
        SCOPED_TRACE(testing::Message() << "step " << int{k.step} << ", remaining " << int{k.remaining});
        EXPECT_EQ(b8(o, k_cfg_rec + f::command), k.command);
        EXPECT_EQ(b8(o, k_cfg_rec + f::param_count), k.count);
        if (k.count == 1) {
            EXPECT_EQ(b8(o, k_cfg_rec + f::param_bytes), 1u) << "cfg_index";
        }
    }
}

TEST_F(PadTables, ModeIdsAndActuatorsAreStoredAndConfirmed) {
    // a mode id: stored on the first reading, confirmed on the second
    const Snapshot first = table_reply(2, {0, 0, 0x41, 0x00}, [] { psx_write_half(k_cfg_rec + f::last_reading, 0xFFFF); });
    EXPECT_EQ(first.cpu.gpr[2], 0u);
    EXPECT_EQ(h16(first, k_modes), 0x4100u);
    EXPECT_EQ(h16(first, k_cfg_rec + f::last_reading), 0x4100u);
    // Index 1 is the last of 2 modes, so a confirmed reading ends the step: v0 is 1 and the index
    // returns to 0 for the actuators.
    const Snapshot last = table_reply(2, {0, 0, 0x73, 0x00}, [] {
        psx_write_half(k_cfg_rec + f::last_reading, 0x7300);
        psx_write_byte(k_cfg_rec + f::cfg_index, 1);
    });
    EXPECT_EQ(last.cpu.gpr[2], 1u) << "the last mode confirmed";
    EXPECT_EQ(h16(last, k_modes + 2), 0x7300u);
    EXPECT_EQ(b8(last, k_cfg_rec + f::cfg_index), 0u);
    EXPECT_EQ(b8(last, k_cfg_rec + f::step_mark), 0u);
    // an actuator: byte 5 0x81 gives 0x01 and 1
    const Snapshot act = table_reply(3, {0, 0, 0x00, 0x81, 0x01, 0x0A}, [] { psx_write_byte(k_cfg_rec + f::cfg_index, 1); });
    EXPECT_EQ(act.cpu.gpr[2], 0u) << "a first reading differs from the empty entry";
    EXPECT_EQ(bytes(act, k_actuators + 5, 5), (std::vector<u8>{0x00, 0x01, 0x01, 0x0A, 0x01}));
    EXPECT_EQ(h16(act, k_cfg_rec + f::last_reading), 0xFFFFu);
    // An actuator is confirmed against the entry already in the table, so the case fills entry 2,
    // at 2 * 5, with the converted bytes and not with the raw reply.
    const Snapshot again = table_reply(3, {0, 0, 0x00, 0x81, 0x01, 0x0A}, [] {
        psx_write_byte(k_cfg_rec + f::cfg_index, 2);
        for (u8 i = 0; i < 5; ++i) psx_write_byte(k_actuators + 10 + i, std::vector<u8>{0, 1, 1, 0x0A, 1}[i]);
        psx_write_byte(k_cfg_rec + f::cfg_remaining, 3);
    });
    EXPECT_EQ(again.cpu.gpr[2], 1u) << "the last actuator confirmed";
    EXPECT_EQ(b8(again, k_cfg_rec + f::cfg_index), 0u);
    EXPECT_EQ(b8(again, k_cfg_rec + f::cfg_remaining), 0u);
    // A non-zero reply byte 3 refuses the reading, and the entry stays empty.
    const Snapshot refused = table_reply(3, {0, 1, 0x00, 0x81}, nullptr);
    EXPECT_EQ(refused.cpu.gpr[2], 0u);
    EXPECT_EQ(bytes(refused, k_actuators, 5), std::vector<u8>(5, 0));
}

TEST_F(PadTables, CombinationsAndTheirDataBytes) {
    // An entry holds the length at +0 and the address of its data at +4.
    constexpr u32 k_data0 = k_combs + 16;  // behind the two 8-byte entries
    struct Case {
        const char* what;
        u8 index, remaining;
        std::vector<u8> data;
        // Runs after the common fields are set, so a case can replace last_reading or provide the
        // entry and data that an earlier reply would have stored.
        std::function<void()> state;
        u32 v0;
        u8 remaining_after, index_after, step_after, status_after;
        // 0xFFFF here marks an entry in which some data byte differed from memory. Such an entry
        // is read again from its start once it is complete, and the mark returns to 0. An entry
        // whose data bytes all agree moves the index on. In the row with the data already in
        // memory the stored length was still 0, so the length takes no part in the comparison.
        u16 last_after;
    } const cases[] = {
        {"length 3: one reply", 0, 0, {0, 0, 3, 0xA1, 0xA2, 0xA3}, nullptr, 0, 0, 0, 4, 4, 0},
        {"length 4: 3 bytes, then the continuation", 0, 0, {0, 0, 4, 0xA1, 0xA2, 0xA3}, nullptr, 0, 1, 0, 4, 4, 0xFFFF},
        {"the continuation's byte", 0, 1, {0, 0xA4, 0xEE, 0xEE, 0xEE, 0xEE},
         [] {
             psx_write_byte(k_combs, 4);
             psx_write_word(k_combs + 4, k_data0);
             psx_write_word(pad_test::k_comb_write_ptr, k_data0 + 3);
             psx_write_half(k_cfg_rec + f::last_reading, 0xFFFF);
         },
         0, 0, 0, 4, 4, 0},
        {"length 0: complete at once", 0, 0, {0, 0, 0, 0xA1}, nullptr, 0, 0, 1, 4, 4, 0},
        {"data already in memory: accepted after one read", 0, 0, {0, 0, 3, 0xA1, 0xA2, 0xA3},
         [] {
             for (u8 i = 0; i < 3; ++i) psx_write_byte(k_data0 + i, static_cast<u8>(0xA1 + i));
         },
         0, 0, 1, 4, 4, 0},
        {"the last combination: the tables complete", 1, 0, {0, 0, 1, 0xB1},
         [] {
             // Entry 0 has length 3, rounded up to 4, so the data of entry 1 are expected at
             // k_data0 + 4. The matching byte there completes the last entry, which sets step 0xFE
             // and status 6 directly and returns 0.
             psx_write_byte(k_combs, 3);
             psx_write_word(k_combs + 4, k_data0);
             psx_write_byte(k_data0 + 4, 0xB1);
         },
         0, 0, 2, 0xFE, 6, 0},
        {"0xFF in the middle of an entry: from its start again", 0, 2, {0xFF, 0, 0, 0, 0, 0}, nullptr, 0, 0, 0, 4, 4,
         0x1234},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Snapshot o = table_reply(4, k.data, [&] {
            psx_write_byte(k_cfg_rec + f::cfg_index, k.index);
            psx_write_byte(k_cfg_rec + f::cfg_remaining, k.remaining);
            // With bytes remaining the marker 0x1234 is used, which shows in the 0xFF row that
            // giving up the entry leaves last_reading alone.
            psx_write_half(k_cfg_rec + f::last_reading, k.remaining ? 0x1234 : 0);
            if (k.state) k.state();
        });
        EXPECT_EQ(o.cpu.gpr[2], k.v0);
        EXPECT_EQ(b8(o, k_cfg_rec + f::cfg_remaining), k.remaining_after);
        EXPECT_EQ(b8(o, k_cfg_rec + f::cfg_index), k.index_after);
        EXPECT_EQ(b8(o, k_cfg_rec + f::cfg_step), k.step_after);
        EXPECT_EQ(b8(o, k_cfg_rec + f::cfg_status), k.status_after);
        EXPECT_EQ(h16(o, k_cfg_rec + f::last_reading), k.last_after);
    }
    // the first entry's data lie behind the table, the second's behind the first's rounded up
    const Snapshot one = table_reply(4, {0, 0, 5, 0xC1, 0xC2, 0xC3}, nullptr);
    EXPECT_EQ(b8(one, k_combs), 5u);
    EXPECT_EQ(word(one, k_combs + 4), k_data0);
    EXPECT_EQ(word(one, pad_test::k_comb_write_ptr), k_data0 + 3);
    EXPECT_EQ(bytes(one, k_data0, 3), (std::vector<u8>{0xC1, 0xC2, 0xC3}));
    // The data of entry 1 are placed from entry 0's address and length: 5 rounds up to 8. Its
    // pointer is at 8 + 4 in the table.
    const Snapshot two = table_reply(4, {0, 0, 2, 0xD1, 0xD2, 0xD3}, [] {
        psx_write_byte(k_cfg_rec + f::cfg_index, 1);
        psx_write_byte(k_combs, 5);
        psx_write_word(k_combs + 4, k_data0);
    });
    EXPECT_EQ(word(two, k_combs + 12), k_data0 + 8);
    EXPECT_EQ(bytes(two, k_data0 + 8, 3), (std::vector<u8>{0xD1, 0xD2, 0x00})) << "two of the three bytes";
    // data that would reach record + 0xE3: the step from entry 0, the status unchanged
    const Snapshot full = table_reply(4, {0, 0x11, 0x22, 0x33, 0x44, 0x55}, [] {
        psx_write_byte(k_cfg_rec + f::cfg_index, 1);
        psx_write_byte(k_cfg_rec + f::cfg_remaining, 4);
        psx_write_word(pad_test::k_comb_write_ptr, k_cfg_rec + f::mode_count - 2);
    });
    EXPECT_EQ(b8(full, k_cfg_rec + f::cfg_index), 0u);
    EXPECT_EQ(b8(full, k_cfg_rec + f::cfg_remaining), 0u);
    EXPECT_EQ(b8(full, k_cfg_rec + f::cfg_status), 4u);
    EXPECT_EQ(bytes(full, k_cfg_rec + f::mode_count - 2, 2), (std::vector<u8>{0x11, 0x22}));
    EXPECT_EQ(b8(full, k_cfg_rec + f::mode_count), 2u) << "nothing stored at + 0xE3";
}

}  // namespace

}  // namespace game_pad_config_test
