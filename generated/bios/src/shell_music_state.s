# Boot shell music player state, initialised part (RAM 0x80043D30-0x80043D43): the published
# position (pattern, song position, row), the music active flag and the voice volume scale.
# The rest of the state lies in the zero-initialised data after 0x80043D44.

        .org    0x80043D30 - SBASE
mp_published:
        .word   0, 0, 0
mp_active:                              # 0x80043D3C
        .word   0
mp_volume_scale:                        # 0x80043D40: 1.0 in 16.16
        .word   0x00010000
