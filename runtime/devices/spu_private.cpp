// Plugin sample banks and the 24 private voices mixed after the guest's voices.
#include <cstdlib>
#include <cstring>

#include "runtime/devices/spu_internal.h"

namespace spu_internal {

// Keeps copies of registered sample banks and runs a second set of voices in the upper half of the
// shared voice array, private voice n being voices[kGuestVoices + n]. A bank has to be registered
// before it can be bound to a guest voice or played on a private one, since both calls refuse a
// bank without data. Playing sets up the voice and its two volume sweeps, and stopping only moves
// it into release, so it stays active until something else ends it. The register images and modes
// are kept beside the voices, indexed by private voice number.
SampleBank sample_banks[32];
u32 sample_bank_epoch;
u16 private_regs[kGuestVoices][8];
u8 private_modes[kGuestVoices];
i32 private_enabled;

void banks_reset() {
    // The epoch skips 0 when it wraps, 0xFFFFFFFF going to 1, so no reset ever produces epoch 0.
    sample_bank_epoch = sample_bank_epoch == 0xFFFFFFFFu ? 1 : sample_bank_epoch + 1;
    for (SampleBank& b : sample_banks) {
        std::free(b.data);
        b.data = nullptr;
        b.length = 0;
    }
}

void private_state_clear() {
    private_enabled = 0;
    std::memset(private_regs, 0, sizeof private_regs);
    std::memset(private_modes, 0, sizeof private_modes);
    std::memset(&voices[kGuestVoices], 0, sizeof(SpuVoice) * kGuestVoices);
    // Each voice owns two sweeps, left then right, so the private half starts at twice the voice
    // index.
    std::memset(&sweep_voice_env[kGuestVoices * 2], 0, sizeof(SpuSweep) * kGuestVoices * 2);
}

}  // namespace spu_internal

using namespace spu_internal;

namespace {

bool bank_has_data(u32 bank) { return bank >= 1 && bank <= 31 && sample_banks[bank].data; }

}  // namespace

int spu_register_sample_bank(u32 index, const void* data, u32 length) {
    // Index 0 is refused because binding uses 0 for no bank. The length must be whole 16-byte
    // units and no larger than sound RAM.
    if (index < 1 || index > 31 || !data || length == 0 || length > kRamBytes || (length & 15))
        return 0;
    SampleBank& b = sample_banks[index];
    // A filled slot is never overwritten before banks_reset: the same bytes again succeed,
    // different ones fail.
    if (b.data) return (b.length == length && std::memcmp(b.data, data, length) == 0) ? 1 : 0;
    u8* copy = static_cast<u8*>(std::malloc(length));
    if (!copy) return 0;
    std::memcpy(copy, data, length);
    b.data = copy;
    b.length = length;
    return 1;
}

int spu_bind_next_voice_bank(u32 voice, u32 bank) {
    if (voice >= kGuestVoices || bank > 31) return 0;
    // Bank 0 skips the data check, so it can undo an earlier binding.
    if (bank != 0 && !bank_has_data(bank)) return 0;
    voices[voice].next_bank = bank;
    return 1;
}

u32 spu_sample_bank_epoch() { return sample_bank_epoch; }

int spu_private_voice_play(u32 voice, u32 bank, const u16 regs[8], u32 mode) {
    if (voice >= kGuestVoices || !bank_has_data(bank) || !regs || mode > 3) return 0;
    private_enabled = 1;
    std::memcpy(private_regs[voice], regs, sizeof private_regs[voice]);
    private_modes[voice] = static_cast<u8>(mode);
    const u32 v = kGuestVoices + voice;
    SpuVoice& vr = voices[v];
    std::memset(&vr, 0, sizeof vr);
    vr.bank = bank;
    vr.active = 1;
    vr.sample_idx = 28;
    vr.env_phase = ENV_ATTACK;
    // The register counts 8-byte units and the mask aligns the result to 16 bytes: 0x0203 becomes
    // 0x1018, then 0x1010.
    vr.cur_addr = (static_cast<u32>(regs[V_START]) << 3) & 0x7FFF0;
    vr.repeat_addr = (static_cast<u32>(regs[V_REPEAT]) << 3) & 0x7FFF0;
    spu_volume_write(regs[V_VOL_L], sweep_voice_env[v * 2]);
    spu_volume_write(regs[V_VOL_R], sweep_voice_env[v * 2 + 1]);
    ++key_on_count;
    spu_event_record(SPU_EV_KEYON, v, vr.cur_addr);
    return 1;
}

void spu_private_voice_stop(u32 mask) {
    for (u32 i = 0; i < kGuestVoices; ++i) {
        const u32 v = kGuestVoices + i;
        // A voice that is not active is skipped, so it records no key-off event.
        if (!(mask & (1u << i)) || !voices[v].active) continue;
        spu_event_record(SPU_EV_KEYOFF, v, voices[v].cur_addr);
        voices[v].env_phase = ENV_RELEASE;
        voices[v].env_counter = 0;
    }
}

int spu_private_voice_volume(u32 voice, i16 left, i16 right) {
    if (voice >= kGuestVoices) return 0;
    const u32 v = kGuestVoices + voice;
    private_regs[voice][V_VOL_L] = static_cast<u16>(left);
    private_regs[voice][V_VOL_R] = static_cast<u16>(right);
    spu_volume_write(static_cast<u16>(left), sweep_voice_env[v * 2]);
    spu_volume_write(static_cast<u16>(right), sweep_voice_env[v * 2 + 1]);
    return 1;
}

// Bit i stands for private voice i, not for its index in the shared array; a voice in release
// still counts while active is set.
u32 spu_private_voice_active() {
    u32 m = 0;
    for (u32 i = 0; i < kGuestVoices; ++i)
        if (voices[kGuestVoices + i].active) m |= 1u << i;
    return m;
}
