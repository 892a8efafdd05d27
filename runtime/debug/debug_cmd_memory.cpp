// Guest memory and register commands. Reads go through the guest bus, so addresses are guest
// virtual addresses and register reads act as they do for the guest.
#include <cstdlib>
#include <cstring>

#include "psx_cpu.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/video_timing.h"
#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_server.h"

namespace {
// The text is inserted unescaped, so the messages passed here must hold no quotes or backslashes.
// That includes those returned by the bulk write.
void memcmd_fail(int id, const char* error) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, error);
}
}  // namespace

// Reads a hexadecimal field with or without its prefix, so "10" means 16. Returns false and leaves
// the output alone when the key is missing, which lets callers keep a default. Text without hex
// digits still returns true, with 0.
bool debug_field_hex(const char* line, const char* key, u32* out) {
    char text[32];
    if (!json_get_str(line, key, text, sizeof text)) return false;
    const char* p = text;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
    *out = static_cast<u32>(std::strtoul(p, nullptr, 16));
    return true;
}

void handle_read_ram(int id, const char* line) {
    u32 addr = 0;
    if (!debug_field_hex(line, "addr", &addr)) return memcmd_fail(id, "missing addr");
    int len = json_get_int(line, "len", 1);
    if (len < 1) len = 1;
    // The length is already at least 1 here, so the unsigned cast cannot turn a negative number
    // into a huge one. The upper bound also limits the allocation below.
    if (static_cast<u32>(len) > g_psx_ram_size) len = static_cast<int>(g_psx_ram_size);
    // Two hex characters for each byte, plus 256 for the head and the close.
    const size_t cap = 2 * static_cast<size_t>(len) + 256;
    char* buf = static_cast<char*>(std::malloc(cap));
    if (!buf) return memcmd_fail(id, "alloc failed");
    static const char k_digits[] = "0123456789abcdef";
    int pos = std::snprintf(buf, cap, "{\"id\":%d,\"ok\":true,\"addr\":\"0x%08X\",\"len\":%d,\"hex\":\"", id, addr, len);
    for (int i = 0; i < len; ++i) {
        const u32 b = psx_read_byte(addr + static_cast<u32>(i)) & 0xFFu;
        // The high half comes first, so 0x3F is written as 3f. Digits are stored directly, without
        // a terminator until the close.
        buf[pos++] = k_digits[b >> 4];
        buf[pos++] = k_digits[b & 15];
    }
    // Three bytes: the quote, the brace and the terminating zero that the line sender needs.
    std::memcpy(buf + pos, "\"}", 3);
    debug_server_send_line(buf);
    std::free(buf);
}

void handle_mem_words(int id, const char* line) {
    u32 addr = 0;
    if (!debug_field_hex(line, "addr", &addr)) return memcmd_fail(id, "missing addr");
    int count = json_get_int(line, "count", 16);
    // The upper limit must stay equal to the size of the words array below.
    count = count < 1 ? 1 : count > 256 ? 256 : count;
    // Allows 32 characters a word and eight spare units for the head, so 16 words get 768 bytes.
    const size_t cap = (static_cast<size_t>(count) + 8) * 32;
    char* buf = static_cast<char*>(std::malloc(cap));
    if (!buf) return memcmd_fail(id, "oom");
    u32 words[256];
    for (int i = 0; i < count; ++i) words[i] = psx_read_word(addr + 4u * static_cast<u32>(i));
    size_t pos = static_cast<size_t>(std::snprintf(buf, cap, "{\"id\":%d,\"ok\":true,\"addr\":\"0x%08X\",\"words\":", id, addr));
    // Moves pos past the array it writes, so the closing brace lands right behind it.
    append_word_array(buf, cap, &pos, words, static_cast<size_t>(count));
    std::snprintf(buf + pos, cap - pos, "}");
    debug_server_send_line(buf);
    std::free(buf);
}

void handle_write_ram(int id, const char* line) {
    u32 addr = 0, val = 0;
    if (!debug_field_hex(line, "addr", &addr)) return memcmd_fail(id, "missing addr");
    if (!debug_field_hex(line, "val", &val)) return memcmd_fail(id, "missing val");
    // One byte is written per command. Higher bits of the value are dropped: 0x1234 stores 0x34.
    psx_host_write_byte(addr, val & 0xFFu);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}

void handle_write_bulk(int id, const char* line) {
    // A null result means success; otherwise it is the message to send back.
    if (const char* error = debug_bulk_write(line)) return memcmd_fail(id, error);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}

void handle_get_registers(int id, const char*) {
    const CPUState* cpu = debug_cpu_ptr;
    if (!cpu) return memcmd_fail(id, "no cpu");
    constexpr size_t cap = 4096;
    char* buf = static_cast<char*>(std::malloc(cap));
    if (!buf) return memcmd_fail(id, "alloc failed");
    size_t pos = static_cast<size_t>(std::snprintf(buf, cap, "{\"id\":%d,\"ok\":true,\"frame\":%llu,\"gpr\":", id,
                                                   static_cast<unsigned long long>(s_frame_count)));
    u32 gpr[32];
    // Copies the whole register file, 32 words, into a plain array for the shared word formatter.
    std::memcpy(gpr, cpu->gpr, sizeof gpr);
    append_word_array(buf, cap, &pos, gpr, 32);
    // The two interrupt registers come from the bus globals; the others here come from the CPU
    // state.
    std::snprintf(buf + pos, cap - pos,
                  ",\"hi\":\"0x%08X\",\"lo\":\"0x%08X\",\"cop0_sr\":\"0x%08X\",\"cop0_cause\":\"0x%08X\","
                  "\"cop0_epc\":\"0x%08X\",\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\",\"pc\":\"0x%08X\"}",
                  cpu->hi, cpu->lo, cpu->cop0[PSX_COP0_SR], cpu->cop0[PSX_COP0_CAUSE], cpu->cop0[PSX_COP0_EPC], i_stat,
                  i_mask, cpu->pc);
    debug_server_send_line(buf);
    std::free(buf);
}
