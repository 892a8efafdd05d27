// The number that keys the compiled overlay shard cache: a hash of exactly the configuration that
// changes the code generated for captured overlays.
#pragma once

#include <string_view>
#include <vector>

#include "psx_types.h"
#include "runtime/config/game_config.h"

namespace HalcyneV4 {

// 32-bit FNV-1a over a byte stream of tags and little-endian words.
class ConfigHash {
public:
    void byte(u8 b) { state_ = (state_ ^ b) * 0x01000193u; }
    void bytes(std::string_view data) {
        for (char ch : data) byte(static_cast<u8>(ch));
    }
    // The text and one zero byte.
    void tag(std::string_view text) {
        bytes(text);
        byte(0);
    }
    void word(u32 v) {
        for (int i = 0; i < 4; ++i) byte(static_cast<u8>(v >> (8 * i)));
    }
    void flag(bool b) { word(b ? 1 : 0); }
    // The tag, then the distinct values of the list in ascending order with their count; the
    // caller's list keeps its order.
    void words(std::string_view tag_text, std::vector<u32> list);

    u32 value() const { return state_; }

private:
    u32 state_ = 0x811C9DC5u;
};

// Stable across builds: it names folders on disk. Pure; reads only the members that change the
// generated overlay code.
u32 overlay_codegen_config_hash(const GameConfig& c);

}  // namespace HalcyneV4
