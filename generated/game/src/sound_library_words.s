# The sound library's words after its base word (0x80031940-0x80031A3F). The register
# addresses are the console's: DMA channel 4 (sound) base, block and channel control, the DMA
# control register and the SPU's memory timing. The conversion words hold their start-up values,
# the 16 bytes at 0x8003197C are the block every voice is pointed at by the initialisation, and
# the 16 halfwords at 0x800319A8 the values of the SPU control registers 0x1F801D80-0x1F801D9F.
# Every other word is zero at load.
        .org    0x21940
sound_dma_base:                         # 80031940
        .word   0x1F8010C0
        .word   0x1F8010C4              # 80031944: block control
        .word   0x1F8010C8              # 80031948: channel control
        .word   0x1F8010F0              # 8003194C: DMA control
        .word   0x1F801014              # 80031950: SPU memory timing
        .org    0x21960
sound_align_words:                      # 80031960: switch, shift, alignment, mask
        .word   2, 3, 8, 7
        .org    0x2197C
sound_voice_block:                      # 8003197C: a silent block that loops on itself
        .word   0x07010707, 0x07010707, 0x07010707, 0x07010707
        .org    0x219A8
sound_control_values:                   # 800319A8: main volume, reverb volume, key on, key off,
        .hword  0x3FFF, 0x3FFF, 0, 0    # pitch modulation, noise, reverb enable, voice ends
        .hword  0, 0, 0xFFFF, 0x00FF
        .hword  0, 0, 0, 0
        .hword  0, 0, 0, 0
