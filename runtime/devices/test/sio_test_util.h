// Shared helpers of the serial-port, pad and memory-card tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "runtime/board/board.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/irq.h"
#include "runtime/bus/test/test_support.h"
#include "runtime/common/env.h"
#include "runtime/devices/sio_internal.h"

namespace siotest {

namespace fs = std::filesystem;

// Transmit enable, select, acknowledge-interrupt enable.
inline constexpr u16 CTRL_ON = 0x1003;
// Added by select() for a nonzero port, which turns 0x1003 into 0x3003.
inline constexpr u16 CTRL_PORT2 = 0x2000;

struct Reply {
    u8 rx;
    bool ack;
    bool operator==(const Reply&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so a failed comparison prints a reply as {5A
// ack} or {FF} instead of raw bytes.
inline void PrintTo(const Reply& r, std::ostream* os) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "{%02X%s}", r.rx, r.ack ? " ack" : "");
    *os << buf;
}

// One paced byte: write it, let the shift finish, read the answer, wait for the acknowledge.
inline Reply xfer(u8 b) {
    sio_write(SIO_REG_DATA, b);
    sio_advance(SIO_BYTE_SHIFT_CYCLES);
    const u8 rx = static_cast<u8>(sio_read(SIO_REG_DATA));
    sio_advance(SIO_ACK_DELAY_CYCLES);
    // Bit 7 of the status is sampled here, before the control write below acknowledges the byte.
    const bool ack = (sio_peek_stat() & 0x80) != 0;
    // ORing bit 4 into the current control value keeps the select and port bits, so the exchange
    // goes on: 0x3003 is written as 0x3013.
    sio_write(SIO_REG_CTRL, sio_peek_ctrl() | 0x10);
    i_stat = 0;
    return Reply{rx, ack};
}

inline void select(u32 port) { sio_write(SIO_REG_CTRL, CTRL_ON | (port ? CTRL_PORT2 : 0)); }
// Writing 0 also clears transmit enable and the acknowledge interrupt enable, so select() must
// come before the next xfer().
inline void release() { sio_write(SIO_REG_CTRL, 0); }

// Selects the port, exchanges the bytes, releases the select.
inline std::vector<Reply> session(u32 port, std::initializer_list<u8> bytes) {
    select(port);
    std::vector<Reply> out;
    // A byte without an acknowledge doesn't end the loop, so reply i belongs to byte i.
    for (u8 b : bytes) out.push_back(xfer(b));
    release();
    return out;
}

// For byte sequences built at run time; a braced list picks the overload above.
inline std::vector<Reply> session(u32 port, const std::vector<u8>& bytes) {
    select(port);
    std::vector<Reply> out;
    for (u8 b : bytes) out.push_back(xfer(b));
    release();
    return out;
}

inline std::vector<u8> rx_of(const std::vector<Reply>& r) {
    std::vector<u8> v;
    for (const Reply& x : r) v.push_back(x.rx);
    return v;
}

inline std::vector<bool> acks_of(const std::vector<Reply>& r) {
    std::vector<bool> v;
    for (const Reply& x : r) v.push_back(x.ack);
    return v;
}

inline fs::path make_temp_dir(const std::string& tag) {
    // One counter serves every tag in the process: tag "a" then "b" gives sio_a_1, then sio_b_2.
    static int counter = 0;
    return halcyne_test::fresh_dir("sio_" + tag + "_" + std::to_string(++counter));
}

inline std::vector<u8> read_file(const fs::path& p) { return halcyne_test::read_bytes(p); }

inline void write_file(const fs::path& p, const std::vector<u8>& data) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// Files in the folder whose names contain ".tmp.".
inline std::vector<std::string> temp_files(const fs::path& dir) {
    std::vector<std::string> out;
    // Subfolders aren't searched, the order is unspecified, and a missing folder throws.
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".tmp.") != std::string::npos)
            out.push_back(e.path().filename().string());
    return out;
}

// A clean machine: port reset, no cards, no codec, interrupt line 7 enabled.
class SioFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("PSX_SIO_PAD_SYNC_RX");
        // The variable is removed first, so whatever is read again after these resets finds it
        // unset.
        psx_env_reset_for_tests();
        sio_env_cache_reset();
        psx_board_wire();  // the interrupt status read ticks the port
        memcard_set_extension_codec(nullptr, nullptr);
        memcard_init_slots(nullptr, nullptr);
        sio_set_legacy_cfg(0);
        sio_init();
        i_stat = 0;
        i_mask = 0x80;
        psx_cycle_count = 0;
    }
    // Keeps a variable, codec or card set by one test from reaching the next; the port, interrupt
    // and cycle state is left for the next SetUp.
    void TearDown() override {
        ::unsetenv("PSX_SIO_PAD_SYNC_RX");
        psx_env_reset_for_tests();
        sio_env_cache_reset();
        memcard_set_extension_codec(nullptr, nullptr);
        memcard_init_slots(nullptr, nullptr);
    }
};

}  // namespace siotest
