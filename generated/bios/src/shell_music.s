# Boot shell music player (RAM 0x80032740-0x80033B5B): playback control and tick timing, the
# SPU routines, the tempo routine, the tick effect routine, the sample upload, the module loader,
# the player tick with its row handlers, and the kernel-call stub. The player's state words lie
# from 0x80043D30 on and are reached through the base 0x80040000; the channel records at
# 0x80044E88, the sample records at 0x8004500C. Loads are kept one instruction away from the
# first use of their register.

        .set    MP_SPU_RESET, 0x8003299C
        .set    MP_VOICE_RESET, 0x80032A14
        .set    MP_VOICE_VOLUME, 0x80032A50
        .set    MP_STATUS_WAIT, 0x80032A90
        .set    MP_TEMPO, 0x80032AC0
        .set    MP_TICK_EFFECTS, 0x80032B24
        .set    MP_TE_HEAD, 0x80032B70
        .set    MP_TE_BYTE_FILL, 0x80030C60
        .set    MP_UPLOAD, 0x80033088
        .set    MP_CHANNELS, 0x80033124
        .set    MP_LOADER, 0x80033198
        .set    MP_BUILTIN_LOAD, 0x80033384
        .set    MP_SILENCE, 0x8003338C
        .set    MP_PLAYER_TICK, 0x800333C4

# ---- Music start 0x80032740 ----
        .org    0x80032740 - SBASE
mp_start:
        addiu   $sp, $sp, -24
        sw      $s0, 0x10($sp)
        lui     $s0, 0xbf80
        sw      $ra, 0x14($sp)
        lhu     $v0, 0x1114($s0)        # timer-1 mode before the music
        lui     $v1, 0x8004
        sh      $v0, 0x4e84($v1)
        ori     $v0, $zero, 0x0100      # horizontal blanks, free running
        sh      $v0, 0x1114($s0)
        lui     $a0, 0x8003
        jal     MP_BUILTIN_LOAD
        ori     $a0, $a0, 0x3b6c        # the built-in module
        lhu     $v0, 0x1110($s0)        # 0x80032770
        lui     $v1, 0x8004
        lw      $a0, 0x3d44($v1)        # tick period
        lw      $ra, 0x14($sp)
        addu    $v0, $v0, $a0
        sh      $v0, 0x4e86($v1)        # first deadline
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 24
        nop

# ---- Sound tick 0x80032798 ----
        .org    0x80032798 - SBASE
mp_sound_tick:
        addiu   $sp, $sp, -24
        sw      $s0, 0x10($sp)
        lui     $s0, 0x8004
        sw      $ra, 0x14($sp)
        lui     $v0, 0xbf80
        lhu     $v0, 0x1110($v0)        # counter
        lhu     $v1, 0x4e86($s0)        # deadline
        nop
        subu    $v1, $v1, $v0
        sll     $v1, $v1, 16
        sra     $v1, $v1, 16
        bgtz    $v1, mp_sound_tick_ret  # not due yet
        nop
        jal     MP_PLAYER_TICK          # 0x800327CC
        nop
        lhu     $v0, 0x4e86($s0)        # 0x800327D4
        lw      $v1, 0x3d44($s0)
        lw      $a0, 0x3d80($s0)        # song position
        addu    $v0, $v0, $v1           # one period after the last deadline
        sh      $v0, 0x4e86($s0)
        lw      $v1, 0x3d78($s0)        # row
        lw      $a1, 0x3d7c($s0)        # pattern
        nop
        xori    $a2, $v1, 60
        beq     $a0, $zero, mp_sound_tick_pub
        nop
        nop                             # 0x80032800
        nop
        bne     $a2, $zero, mp_sound_tick_kept
        nop
        ori     $v1, $zero, 59          # 0x80032810: row hold outside position 0
        sw      $v1, 0x3d78($s0)
mp_sound_tick_kept:                     # 0x80032818
        nop
mp_sound_tick_pub:                      # 0x8003281C
        lw      $v0, 0x3d38($s0)
        nop
        nop
        nop
        nop
        bne     $v0, $v1, mp_sound_tick_store
        nop
        lw      $v0, 0x3d34($s0)        # 0x80032838
        nop
        bne     $v0, $a0, mp_sound_tick_store
        nop
        lw      $v0, 0x3d30($s0)        # 0x80032848
        nop
        beq     $v0, $a1, mp_sound_tick_ret
        nop
mp_sound_tick_store:                    # 0x80032858
        sw      $v1, 0x3d38($s0)
        sw      $a0, 0x3d34($s0)
        sw      $a1, 0x3d30($s0)
mp_sound_tick_ret:                      # 0x80032864
        lw      $ra, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 24

# ---- Music stop 0x80032874 ----
        .org    0x80032874 - SBASE
mp_stop:
        lui     $v0, 0x8004
        lhu     $v0, 0x4e84($v0)
        lui     $v1, 0xbf80
        sh      $v0, 0x1114($v1)        # timer-1 mode back
        j       MP_SILENCE
        nop

# ---- Section request: position 2 if active and the position test passes 0x8003288C ----
        .org    0x8003288C - SBASE
mp_req_pos2:
        lui     $v1, 0x8004
        lw      $v0, 0x3d3c($v1)        # music active flag
        nop
        beq     $v0, $zero, mp_req_pos2_ret
        nop
        lw      $v0, 0x3d80($v1)        # 0x800328A0
        nop
        beq     $v0, $zero, mp_req_pos2_ret
        xori    $v0, $v0, 1
        bne     $v0, $zero, mp_req_pos2_set     # 0x800328B0
        lw      $v0, 0x3d78($v1)
        nop                             # 0x800328B8
        nop
        slti    $v0, $v0, 31
        bne     $v0, $zero, mp_req_pos2_ret
        nop
mp_req_pos2_set:                        # 0x800328CC
        ori     $v0, $zero, 1
        sw      $v0, 0x3d5c($v1)
        ori     $v0, $zero, 2
        sw      $v0, 0x3d58($v1)
        jr      $ra
        nop
mp_req_pos2_ret:                        # 0x800328E4
        jr      $ra
        nop

# ---- Section request: position 2 when not active 0x800328EC ----
        .org    0x800328EC - SBASE
mp_req_start:
        lui     $v1, 0x8004
        lw      $v0, 0x3d3c($v1)
        nop
        bne     $v0, $zero, mp_req_start_ret
        ori     $v0, $zero, 1
        sw      $v0, 0x3d3c($v1)        # 0x80032900
        sw      $v0, 0x3d5c($v1)
        ori     $v0, $zero, 2
        sw      $v0, 0x3d58($v1)
        jr      $ra
        nop
mp_req_start_ret:                       # 0x80032918
        jr      $ra
        nop

# ---- Section request: position 3 0x80032920 ----
        .org    0x80032920 - SBASE
mp_req_pos3:
        lui     $v1, 0x8004
        sw      $zero, 0x3d3c($v1)
        lw      $v0, 0x3d80($v1)
        nop
        nop
        beq     $v0, $zero, mp_req_pos3_ret
        xori    $v0, $v0, 1
        bne     $v0, $zero, mp_req_pos3_set     # 0x8003293C
        lw      $v0, 0x3d78($v1)
        nop                             # 0x80032944
        nop
        slti    $v0, $v0, 31
        bne     $v0, $zero, mp_req_pos3_ret
        nop
mp_req_pos3_set:                        # 0x80032958
        ori     $v0, $zero, 1
        sw      $v0, 0x3d5c($v1)
        ori     $v0, $zero, 3
        sw      $v0, 0x3d58($v1)
        jr      $ra
        nop
mp_req_pos3_ret:                        # 0x80032970
        jr      $ra
        nop

# ---- Section request: position 4 0x80032978 ----
        .org    0x80032978 - SBASE
mp_req_pos4:
        lui     $v1, 0x8004
        sw      $zero, 0x3d3c($v1)
        ori     $v0, $zero, 1
        sw      $v0, 0x3d5c($v1)
        ori     $v0, $zero, 4
        jr      $ra
        sw      $v0, 0x3d58($v1)
        nop
        nop

# ---- SPU reset 0x8003299C ----
        .org    0x8003299C - SBASE
mp_spu_reset:
        lui     $a0, 0x1f80
        lw      $v0, 0x10f0($a0)        # DPCR: channel 4 on, priority 3
        lui     $v1, 0x000b
        or      $v0, $v0, $v1
        sw      $v0, 0x10f0($a0)
        ori     $v0, $zero, 0x3800
        sh      $v0, 0x1d80($a0)        # main volume
        sh      $v0, 0x1d82($a0)
        sh      $zero, 0x1daa($a0)      # SPU control
        sh      $zero, 0x1d88($a0)      # key on
        sh      $zero, 0x1d8a($a0)
        ori     $v0, $zero, 0xffff
        sh      $v0, 0x1d8c($a0)        # key off
        sh      $v0, 0x1d8e($a0)
        ori     $v0, $zero, 4
        sh      $v0, 0x1dac($a0)        # transfer control
        sh      $zero, 0x1db0($a0)      # CD volume
        sh      $zero, 0x1db2($a0)
        sh      $zero, 0x1d90($a0)      # pitch modulation
        sh      $zero, 0x1d92($a0)
        sh      $zero, 0x1d94($a0)      # noise
        sh      $zero, 0x1d96($a0)
        sh      $zero, 0x1d98($a0)      # reverb
        sh      $zero, 0x1d9a($a0)
        sh      $zero, 0x1db4($a0)      # external volume
        sh      $zero, 0x1db6($a0)
        ori     $v0, $zero, 0x8000
        jr      $ra
        sh      $v0, 0x1daa($a0)        # on, output muted
        nop

# ---- Voice reset 0x80032A14 ----
        .org    0x80032A14 - SBASE
mp_voice_reset:
        sll     $a0, $a0, 4
        lui     $v0, 0x1f80
        addu    $a0, $a0, $v0
        addiu   $a0, $a0, 0x1c00
        sh      $zero, 0($a0)
        sh      $zero, 2($a0)
        sh      $zero, 4($a0)
        sh      $zero, 6($a0)
        ori     $v0, $zero, 0x000f
        sh      $v0, 8($a0)             # ADSR1
        sh      $zero, 0xc($a0)
        sh      $zero, 0xe($a0)
        jr      $ra
        sh      $zero, 0xa($a0)         # ADSR2
        nop

# ---- Voice volume 0x80032A50 ----
        .org    0x80032A50 - SBASE
mp_voice_volume:
        lui     $v0, 0x8004
        lw      $v0, 0x3d40($v0)        # voice volume scale
        sll     $a0, $a0, 4
        mult    $v0, $a1
        lui     $v1, 0x1f80
        addu    $a0, $a0, $v1
        mflo    $v1
        srl     $v1, $v1, 16
        sh      $v1, 0x1c00($a0)
        mult    $v0, $a2
        mflo    $v1
        srl     $v1, $v1, 16
        jr      $ra
        sh      $v1, 0x1c02($a0)
        nop
        nop

# ---- SPU status wait 0x80032A90 ----
        .org    0x80032A90 - SBASE
mp_status_wait:
        ori     $v0, $zero, 0x07fd
        lui     $v1, 0x1f80
mp_status_wait_delay:                   # 0x80032A98
        addiu   $v0, $v0, -1
        bne     $v0, $zero, mp_status_wait_delay
        nop
        lhu     $v0, 0x1dae($v1)        # 0x80032AA4: SPU status
        nop
        andi    $v0, $v0, 0x07ff
        bne     $v0, $zero, mp_status_wait
        nop
        jr      $ra                     # 0x80032AB8
        nop

# ---- Tempo 0x80032AC0 ----
        .org    0x80032AC0 - SBASE
mp_tempo:
        lui     $v1, 0x8004
        sw      $a0, 0x3d6c($v1)
        lui     $v0, 0x1f80
        lw      $v0, 0x1814($v0)        # GPUSTAT
        lui     $v1, 0x0010
        and     $v0, $v0, $v1           # 50 Hz video
        lui     $a1, 0xbfc8
        lb      $a1, -0xae($a1)         # region byte 0xBFC7FF52
        ori     $v1, $zero, 0x45
        beq     $v0, $zero, mp_tempo_ntsc
        xor     $a1, $a1, $v1           # 0: 'E'
        bne     $a1, $zero, mp_tempo_div        # 0x80032AEC
        ori     $v0, $zero, 0x99fe
        ori     $v0, $zero, 0x9896      # 0x80032AF4
mp_tempo_div:                           # 0x80032AF8
        bne     $a0, $zero, mp_tempo_store
        divu    $zero, $v0, $a0
        break   7                       # 0x80032B00
mp_tempo_store:                         # 0x80032B04
        mflo    $v0
        lui     $v1, 0x8004
        jr      $ra
        sw      $v0, 0x3d44($v1)        # tick period
mp_tempo_ntsc:                          # 0x80032B14
        bne     $a1, $zero, mp_tempo_div
        ori     $v0, $zero, 0x99a8
        b       mp_tempo_div            # 0x80032B1C
        ori     $v0, $zero, 0x9841

# ---- Tick effect routine 0x80032B24 ----
        .org    0x80032B24 - SBASE
mp_tick_effects:
        lui     $v0, 0x8004
        lw      $t3, 0x3d68($v0)        # row pointer
        ori     $t5, $v0, 0x4e88        # channel record 0
        or      $a3, $t5, $zero
        lui     $t1, 0x1f80
        ori     $t1, $t1, 0x1c00        # voice 0
        ori     $t4, $v0, 0x372c        # tick effect table
        lui     $t2, 0x006c
        ori     $t2, $t2, 0x3e1d        # 7093789
        or      $t0, $zero, $zero
        lw      $t6, 0x3d88($v0)        # channel count
        ori     $t7, $zero, 1
        nop
        nop
        nop
        .org    0x80032B60 - SBASE
mp_te_loop_test:                        # 0x80032B60
        bne     $t0, $t6, mp_te_frameless
        nop
        jr      $ra                     # 0x80032B68: no channel needed the frame
        nop

        .org    0x80032B70 - SBASE
mp_te_head:                             # 0x80032B70
        lbu     $v1, 2($t3)
        lbu     $v0, 3($t3)
        andi    $v1, $v1, 0x0f          # effect
        sltiu   $a2, $v1, 15
        srl     $a0, $v0, 4
        beq     $a2, $zero, mp_te_next
        andi    $a1, $v0, 0x0f
        .org    0x80032B8C - SBASE
mp_te_dispatch:                         # 0x80032B8C
        sll     $t8, $v1, 2
        addu    $t8, $t8, $t4
        lw      $t8, 0($t8)
        nop
        jr      $t8
        ori     $a2, $zero, 1

# Arpeggio 0x80032BA4; its tail is the pitch write every tick handler ends in, entered with
# the record's period to load (0x80032BDC), a period being loaded into v0 (0x80032BE0), a period
# in v0 (0x80032BE4) or the first quotient in v0 (0x80032BFC). It runs on into the next channel.
        .org    0x80032BA4 - SBASE
mp_te_arpeggio:
        beq     $v0, $zero, mp_te_next
        lui     $v1, 0x8004
        lbu     $v1, 0x3d70($v1)        # tick counter, low byte
        ori     $a2, $zero, 3
        bne     $a2, $zero, mp_te_arp_mod
        divu    $zero, $v1, $a2
        break   7
mp_te_arp_mod:                          # 0x80032BC0
        mfhi    $v0
        nop
        beq     $v0, $t7, mp_te_arp_x
        ori     $a2, $zero, 2
        nop                             # 0x80032BD0
        beq     $v0, $a2, mp_te_arp_y
        nop
mp_te_pitch_record:                     # 0x80032BDC: the record's period
        lh      $v0, 2($a3)
mp_te_pitch_loading:                    # 0x80032BE0: the period arriving in v0
        nop
mp_te_pitch:                            # 0x80032BE4: period in v0
        sll     $a0, $v0, 1
        div     $zero, $t2, $a0
        bne     $a0, $zero, mp_te_pitch_q
        nop
        break   7
mp_te_pitch_q:                          # 0x80032BF8
        mflo    $v0
mp_te_pitch_rate:                       # 0x80032BFC: 7093789 / (2 period) in v0
        sll     $v0, $v0, 12
        ori     $a0, $zero, 0xac44
        div     $zero, $v0, $a0
        bne     $a0, $zero, mp_te_pitch_store
        nop
        break   7
mp_te_pitch_store:                      # 0x80032C14
        mflo    $v0
        sh      $v0, 4($t1)

        .org    0x80032C1C - SBASE
mp_te_next:                             # 0x80032C1C
        addiu   $t0, $t0, 1
mp_te_next_counted:                     # 0x80032C20
        addiu   $t3, $t3, 4
        addiu   $a3, $a3, 16
        bne     $t0, $t6, mp_te_head
        addiu   $t1, $t1, 16
        lw      $ra, 0x14($sp)          # 0x80032C30
        addiu   $sp, $sp, 24
        jr      $ra
        nop

        .org    0x80032C40 - SBASE
mp_te_arp_x:                            # 0x80032C40
        lhu     $v1, 0($a3)
        nop
        addu    $v1, $v1, $a0
        .org    0x80032C4C - SBASE
mp_te_arp_period:                       # 0x80032C4C
        sll     $v1, $v1, 1
        lui     $v0, 0x8004
        addu    $v1, $v1, $v0
        j       mp_te_pitch_loading
        lhu     $v0, 0x37d4($v1)
        nop
        nop
        .org    0x80032C68 - SBASE
mp_te_arp_y:                            # 0x80032C68
        lhu     $v1, 0($a3)
        j       mp_te_arp_period
        addu    $v1, $v1, $a1

        .org    0x80032C74 - SBASE
mp_te_period_minus:                     # 0x80032C74
        lh      $v1, 2($a3)
        nop
        subu    $v0, $v1, $v0
        slti    $a0, $v0, 108
        beq     $a0, $zero, mp_te_period_store
        nop
        ori     $v0, $zero, 108
        .org    0x80032C90 - SBASE
mp_te_period_store:                     # 0x80032C90
        j       mp_te_pitch_record
        sh      $v0, 2($a3)

        .org    0x80032C98 - SBASE
mp_te_period_plus:                      # 0x80032C98
        lh      $v1, 2($a3)
        nop
        addu    $v0, $v1, $v0
        slti    $a0, $v0, 908
        bne     $a0, $zero, mp_te_period_store
        nop
        j       mp_te_period_store
        ori     $v0, $zero, 907

# Volume slide, then the tone slide of the same channel (the volume routine returns there).
        .org    0x80032CB8 - SBASE
mp_te_vol_tone:                         # 0x80032CB8
        lbu     $v1, 7($a3)
        sltiu   $a2, $v0, 0x11
        beq     $a2, $zero, mp_te_vol_tone_up
        subu    $v0, $v1, $v0
        bgez    $v0, mp_te_vol_tone_set
        nop
        or      $v0, $zero, $zero
mp_te_vol_tone_set:                     # 0x80032CD4
        sb      $v0, 7($a3)
        sll     $a2, $v0, 24
        sra     $a2, $a2, 16            # (s16)(v << 8)
        lui     $v1, 0x8004
        lw      $v1, 0x3d48($v1)        # pan flag
        nop
        beq     $v1, $zero, mp_te_vol_tone_call
        or      $a1, $a2, $zero
        andi    $v0, $t0, 1
        srl     $v1, $t0, 1
        bne     $v0, $v1, mp_te_vol_tone_call
        or      $a1, $zero, $zero
        or      $a1, $a2, $zero
        or      $a2, $zero, $zero
        .org    0x80032D0C - SBASE
mp_te_vol_tone_call:                    # 0x80032D0C
        jal     MP_VOICE_VOLUME
        or      $a0, $t0, $zero

        .org    0x80032D14 - SBASE
mp_te_tone:                             # 0x80032D14
        lh      $v1, 2($a3)             # current
        lhu     $a0, 4($a3)             # target
        lbu     $a1, 6($a3)             # speed
        slt     $v0, $v1, $a0
        bne     $v0, $zero, mp_te_tone_up
        slt     $a2, $a0, $v1
        subu    $t8, $v1, $a1           # 0x80032D2C: down by the speed
        slt     $v0, $t8, $a0
        beq     $a2, $zero, mp_te_tone_same
        nop
mp_te_tone_clamp:                       # 0x80032D3C: t8 the slid period, v0 set if past the target
        beq     $v0, $zero, mp_te_tone_store
        or      $v1, $t8, $zero
        or      $v1, $a0, $zero         # 0x80032D44: the target
mp_te_tone_store:                       # 0x80032D48
        sh      $v1, 2($a3)
        sll     $a0, $v1, 1
mp_te_tone_divide:                      # 0x80032D50
        bne     $a0, $zero, mp_te_tone_q
        div     $zero, $t2, $a0
        break   7
mp_te_tone_q:                           # 0x80032D5C
        j       mp_te_pitch_rate
        mflo    $v0
mp_te_vol_tone_up:                      # 0x80032D64
        addu    $v0, $v1, $a0
        slti    $a2, $v0, 64
        bne     $a2, $zero, mp_te_vol_tone_set
        nop
        b       mp_te_vol_tone_set      # 0x80032D74
        ori     $v0, $zero, 63
mp_te_tone_up:                          # 0x80032D7C: up by the speed
        addu    $t8, $v1, $a1
        b       mp_te_tone_clamp
        slt     $v0, $a0, $t8
mp_te_tone_same:                        # 0x80032D88: the period stays
        b       mp_te_tone_divide
        sll     $a0, $v1, 1
        nop
        nop
        nop

# Volume slide, then the vibrato of the same channel.
        .org    0x80032D9C - SBASE
mp_te_vol_vib:                          # 0x80032D9C
        lbu     $v1, 7($a3)
        sltiu   $a2, $v0, 0x11
        beq     $a2, $zero, mp_te_vol_vib_up
        subu    $v0, $v1, $v0
        bgez    $v0, mp_te_vol_vib_set
        nop
        or      $v0, $zero, $zero
mp_te_vol_vib_set:                      # 0x80032DB8
        sb      $v0, 7($a3)
        sll     $a2, $v0, 24
        sra     $a2, $a2, 16
        lui     $v1, 0x8004
        lw      $v1, 0x3d48($v1)
        nop
        beq     $v1, $zero, mp_te_vol_vib_call
        or      $a1, $a2, $zero
        andi    $v0, $t0, 1
        srl     $v1, $t0, 1
        bne     $v0, $v1, mp_te_vol_vib_call
        or      $a1, $zero, $zero
        or      $a1, $a2, $zero
        or      $a2, $zero, $zero
        .org    0x80032DF0 - SBASE
mp_te_vol_vib_call:                     # 0x80032DF0
        jal     MP_VOICE_VOLUME
        or      $a0, $t0, $zero

        .org    0x80032DF8 - SBASE
mp_te_vibrato:                          # 0x80032DF8
        lbu     $v1, 13($a3)
        lb      $a1, 9($a3)             # position
        andi    $v1, $v1, 3             # waveform
        beq     $v1, $t7, mp_te_vib_ramp
        andi    $a0, $a1, 31
        xori    $v1, $v1, 2             # 0x80032E0C
        beq     $v1, $zero, mp_te_vib_wave
        ori     $v0, $zero, 255         # square
        lui     $a2, 0x8004             # 0x80032E18: sine
        addu    $a2, $a2, $a0
        lbu     $v0, 0x3c54($a2)
        nop
mp_te_vib_wave:                         # 0x80032E28: wave value in v0
        lbu     $t8, 11($a3)            # speed and depth
        lh      $a0, 2($a3)             # period
        andi    $v1, $t8, 15
        addu    $v1, $a1, $v1           # position + speed
        addiu   $a2, $v1, -32
        sltiu   $a2, $a2, 96            # 32 or more as a signed byte
        beq     $a2, $zero, mp_te_vib_pos
        srl     $a2, $t8, 4             # depth
        addiu   $v1, $v1, -64           # 0x80032E48
mp_te_vib_pos:                          # 0x80032E4C
        sb      $v1, 9($a3)
        mult    $a2, $v0
        nop
        mflo    $v1
        sra     $v1, $v1, 7
        bgez    $a1, mp_te_vib_add
        nop
        subu    $v1, $zero, $v1         # 0x80032E68
mp_te_vib_add:                          # 0x80032E6C
        addu    $v0, $a0, $v1
        j       mp_te_pitch
        nop
        .org    0x80032E78 - SBASE
mp_te_vol_vib_up:                       # 0x80032E78
        addu    $v0, $v1, $a0
        slti    $a2, $v0, 64
        bne     $a2, $zero, mp_te_vol_vib_set
        nop
        b       mp_te_vol_vib_set       # 0x80032E88
        ori     $v0, $zero, 63
mp_te_vib_ramp:                         # 0x80032E90: ramp, 8 i, falling for a negative position
        bgez    $a1, mp_te_vib_wave
        sll     $v0, $a0, 3
        b       mp_te_vib_wave          # 0x80032E98
        xori    $v0, $v0, 255           # 255 - 8 i
        nop
        nop

# Tremolo 0x80032EA8: waveform and table position from channel record 0 (t5) for every channel.
        .org    0x80032EA8 - SBASE
mp_te_tremolo:
        lbu     $v1, 13($t5)
        lbu     $a0, 10($t5)
        lb      $a1, 10($a3)            # this channel's position
        andi    $v1, $v1, 3             # waveform
        xori    $t8, $v1, 2             # 0 for the square
        andi    $a0, $a0, 31
        beq     $t8, $zero, mp_te_trem_wave
        ori     $v0, $zero, 255
        addu    $a2, $t4, $a0           # 0x80032EC8
        bne     $v1, $t7, mp_te_trem_wave
        lbu     $v0, 0x528($a2)         # sine (0x80043C54)
        sra     $t8, $a1, 31            # 0x80032ED4: ramp, 8 i, falling for a negative position
        andi    $t8, $t8, 255
        sll     $v0, $a0, 3
        xor     $v0, $v0, $t8
mp_te_trem_wave:                        # 0x80032EE4: wave value in v0
        lbu     $t8, 12($a3)            # speed
        lbu     $a2, 13($a3)            # depth: this channel's wave control
        andi    $t8, $t8, 15
        addu    $t8, $a1, $t8           # position + speed
        addiu   $a0, $t8, -32
        sltiu   $a0, $a0, 96            # 32 or more as a signed byte
        beq     $a0, $zero, mp_te_trem_pos
        srl     $a2, $a2, 4
        addiu   $t8, $t8, -64           # 0x80032F04
mp_te_trem_pos:                         # 0x80032F08
        sb      $t8, 10($a3)
        mult    $a2, $v0
        lbu     $v1, 7($a3)             # volume
        nop
        mflo    $v0
        sra     $v0, $v0, 6
        nop
        bgez    $a1, mp_te_trem_add
        nop
        subu    $v0, $zero, $v0         # 0x80032F2C
mp_te_trem_add:                         # 0x80032F30
        addu    $v0, $v1, $v0
        slti    $a2, $v0, 64
        bne     $a2, $zero, mp_te_volume_write
        nop
        ori     $v0, $zero, 63          # 0x80032F40
mp_te_volume_write:                     # 0x80032F44: v in v0, 63 when 64 or more
        slti    $a2, $v0, 64
        lui     $v1, 0x8004
        lw      $v1, 0x3d48($v1)        # pan flag
        sll     $v0, $v0, 24
        nop
        beq     $a2, $zero, mp_te_vw_clamp
        sra     $a2, $v0, 16            # (s16)(v << 8)
mp_te_vw_value:                         # 0x80032F60
        andi    $v0, $t0, 1
        srl     $t8, $t0, 1
        beq     $v1, $zero, mp_te_vw_call
        or      $a1, $a2, $zero         # no pan: both sides
        beq     $v0, $t8, mp_te_vw_left # 0x80032F70
        or      $a1, $zero, $zero       # right only
mp_te_vw_call:                          # 0x80032F78
        jal     MP_VOICE_VOLUME
        or      $a0, $t0, $zero
        j       mp_te_next_counted      # 0x80032F80
        addiu   $t0, $t0, 1
mp_te_vw_clamp:                         # 0x80032F88
        ori     $a2, $zero, 0x3f00
        b       mp_te_vw_value
mp_te_vw_left:                          # 0x80032F90: the jump's delay slot, and left only
        or      $a1, $a2, $zero
        b       mp_te_vw_call
        or      $a2, $zero, $zero
        nop

        .org    0x80032FA0 - SBASE
mp_te_vol_slide:                        # 0x80032FA0
        lbu     $v1, 7($a3)
        sltiu   $a2, $v0, 0x11
        beq     $a2, $zero, mp_te_vol_slide_up
        subu    $v0, $v1, $v0
        bgez    $v0, mp_te_vol_slide_set
        nop
        or      $v0, $zero, $zero
mp_te_vol_slide_set:                    # 0x80032FBC
        j       mp_te_volume_write
        sb      $v0, 7($a3)
mp_te_vol_slide_up:                     # 0x80032FC4
        addu    $v0, $v1, $a0
        slti    $a2, $v0, 64
        bne     $a2, $zero, mp_te_vol_slide_set
        nop
        b       mp_te_vol_slide_set
        ori     $v0, $zero, 63

# Extended effects between rows: retrigger (x = 9) and cut (x = 12).
        .org    0x80032FDC - SBASE
mp_te_extended:                         # 0x80032FDC
        xori    $v0, $a0, 9
        beq     $v0, $zero, mp_te_retrigger
        xori    $v0, $a0, 12
        bne     $v0, $zero, mp_te_next  # neither a retrigger nor a cut
        lw      $v1, 0x644($t4)         # tick counter (0x80043D70)
        or      $a2, $zero, $zero       # 0x80032FF0
        lui     $ra, 0x8003
        bne     $v1, $a1, mp_te_next
        ori     $ra, $ra, 0x2c1c        # the volume routine returns to the next channel
        sb      $zero, 7($a3)           # 0x80033000: cut
        or      $a1, $zero, $zero
        j       MP_VOICE_VOLUME
mp_te_retrigger:                        # 0x8003300C: the jump's delay slot, and the retrigger
        or      $a0, $t0, $zero
        lw      $v1, 0x644($t4)         # tick counter
        nop
        bne     $a1, $zero, mp_te_retrigger_mod
        divu    $zero, $v1, $a1
        break   7                       # 0x80033020
mp_te_retrigger_mod:                    # 0x80033024
        mfhi    $v1
        bne     $v1, $zero, mp_te_next
        sllv    $v0, $t7, $t0
        lui     $v1, 0x1f80             # 0x80033030
        sh      $v0, 0x1d88($v1)        # key on
        srl     $v0, $v0, 16
        sh      $v0, 0x1d8a($v1)
        j       mp_te_next_counted
        addiu   $t0, $t0, 1
        nop
        .org    0x8003304C - SBASE
mp_te_frameless:                        # 0x8003304C
        lbu     $v1, 2($t3)
        lbu     $v0, 3($t3)
        andi    $v1, $v1, 0x0f
        sltiu   $a2, $v1, 15
        srl     $a0, $v0, 4
        bne     $a2, $zero, mp_te_make_frame
        andi    $a1, $v0, 0x0f
        addiu   $t3, $t3, 4             # 0x80033068: effect 15, nothing between rows
        addiu   $t0, $t0, 1
        addiu   $a3, $a3, 16
        j       mp_te_loop_test
        addiu   $t1, $t1, 16
mp_te_make_frame:                       # 0x8003307C
        addiu   $sp, $sp, -24
        j       mp_te_dispatch
        sw      $ra, 0x14($sp)

# ---- Sample upload by DMA channel 4 0x80033088 ----
        .org    0x80033088 - SBASE
mp_upload:
        srl     $v0, $a1, 6
        andi    $v1, $a1, 0x3f
        sltu    $v1, $zero, $v1
        addu    $a2, $v0, $v1           # 64-byte blocks, a partial one counted
        lui     $a1, 0x1f80
        ori     $v0, $zero, 0x0202
        sh      $v0, 0x1da6($a1)        # transfer address: SPU RAM 0x1010
        lhu     $v0, 0x1daa($a1)
        nop
        andi    $v0, $v0, 0xffcf
        ori     $v0, $v0, 0x0020        # DMA write
        sh      $v0, 0x1daa($a1)
        ori     $v1, $zero, 0x0020
        nop
        nop
        .org    0x800330C4 - SBASE
mp_upload_mode:                         # 0x800330C4
        lhu     $v0, 0x1daa($a1)
        nop
        andi    $v0, $v0, 0x0030
        bne     $v0, $v1, mp_upload_mode
        nop
        lw      $v0, 0x1014($a1)        # 0x800330D8: SPU delay/size
        lui     $v1, 0xf0ff
        ori     $v1, $v1, 0xffff
        and     $v0, $v0, $v1
        sw      $v0, 0x1014($a1)
        sw      $a0, 0x10c0($a1)        # MADR
        sll     $v0, $a2, 16
        ori     $v0, $v0, 0x0010
        sw      $v0, 0x10c4($a1)        # BCR: blocks of 16 words
        lui     $v0, 0x0100
        ori     $v0, $v0, 0x0201
        sw      $v0, 0x10c8($a1)        # CHCR: from RAM, sync mode 1, start
        .org    0x80033108 - SBASE
mp_upload_busy:                         # 0x80033108
        lw      $v0, 0x10c8($a1)
        lui     $v1, 0x0100
        and     $v0, $v0, $v1
        bne     $v0, $zero, mp_upload_busy
        nop
        jr      $ra                     # 0x8003311C
        nop

# ---- Channel count from the signature 0x80033124 ----
        .org    0x80033124 - SBASE
mp_channels:
        lb      $v1, 1080($a0)
        ori     $v0, $zero, 0x48        # 'H'
        beq     $v1, $v0, mp_channels_h
        lb      $v1, 1081($a0)
mp_channels_none:                       # 0x80033134
        jr      $ra
        or      $v0, $zero, $zero
mp_channels_h:                          # 0x8003313C
        lbu     $v0, 1082($a0)
        xori    $v1, $v1, 0x49          # 0 for 'I'
        bne     $v1, $zero, mp_channels_hm
        nop
        xori    $v1, $v0, 0x54          # 0x8003314C: 0 for 'T'
        nop
        bne     $v1, $zero, mp_channels_no
        lbu     $v0, 1083($a0)
        jr      $ra                     # 0x8003315C: "HIT" and a digit
mp_channels_hm:                         # 0x80033160: the return's delay slot, and the tens digit
        addiu   $v0, $v0, -0x30
        xori    $v1, $v1, 0x04          # 0 for 'M'
mp_channels_no:                         # 0x80033168: v1 not 0 ends with no channels
        nop
        bne     $v1, $zero, mp_channels_none
        sll     $v1, $v0, 2
        addu    $v0, $v1, $v0           # 0x80033174: "HM" and two digits
        sll     $v0, $v0, 1
        lbu     $v1, 1083($a0)
        nop
        addu    $v0, $v0, $v1
        jr      $ra
        addiu   $v0, $v0, -0x30
        nop
        nop

# ---- Module loader 0x80033198 ----
        .org    0x80033198 - SBASE
mp_loader:
        addiu   $sp, $sp, -32
        sw      $s1, 0x18($sp)
        sw      $ra, 0x1c($sp)
        or      $t0, $a0, $zero         # module
        jal     MP_SPU_RESET
        sw      $s0, 0x14($sp)
        jal     MP_CHANNELS             # 0x800331B0
        or      $a0, $t0, $zero
        lui     $s1, 0x8004             # 0x800331B8
        beq     $v0, $zero, mp_loader_none
        sw      $v0, 0x3d88($s1)        # channel count
        or      $t1, $a1, $zero         # 0x800331C4: sample data source
        or      $s0, $v0, $zero
        ori     $a1, $zero, 0x1010      # SPU address of the next sample
        addiu   $a2, $t0, 20            # sample header 0
        ori     $a3, $s1, 0x500c        # sample record 0
        addiu   $t2, $a3, 124
mp_loader_sample:                       # 0x800331DC
        srl     $v0, $a1, 4
        sh      $v0, 0($a3)
        lbu     $v0, 24($a2)            # finetune
        lbu     $v1, 25($a2)            # volume
        sb      $v0, 2($a3)
        sb      $v1, 3($a3)
        lbu     $v0, 22($a2)            # length, big-endian
        lbu     $v1, 23($a2)
        sll     $v0, $v0, 8
        or      $v0, $v0, $v1
        addu    $a1, $a1, $v0
        addiu   $a3, $a3, 4
        bne     $a3, $t2, mp_loader_sample
        addiu   $a2, $a2, 30
        lbu     $v0, 950($t0)           # 0x80033214
        addiu   $a2, $t0, 952           # order table
        sw      $v0, 0x3d84($s1)        # song length
        addiu   $t2, $t0, 1080
        or      $v1, $zero, $zero
        addiu   $a1, $a1, -0x1010       # bytes of all samples
        sw      $a2, 0x5008($s1)        # order table pointer
mp_loader_order:                        # 0x80033230
        lbu     $v0, 0($a2)
        addiu   $a2, $a2, 1
        sltu    $a3, $v1, $v0
        beq     $a3, $zero, mp_loader_order_next
        nop
        or      $v1, $v0, $zero         # 0x80033244
mp_loader_order_next:                   # 0x80033248
        xor     $a3, $a2, $t2
        bne     $a3, $zero, mp_loader_order
        nop
        addiu   $v1, $v1, 1             # 0x80033254: patterns
        mult    $v1, $s0
        addiu   $v0, $zero, -1
        mflo    $t2
        beq     $t1, $v0, mp_loader_state       # no upload
        sll     $t2, $t2, 8             # bytes of all patterns
        bne     $t1, $zero, mp_loader_given     # 0x8003326C
        addiu   $a0, $t0, 1084
        jal     MP_UPLOAD               # 0x80033274: the data after the last pattern
        addu    $a0, $a0, $t2
mp_loader_state:                        # 0x8003327C
        sw      $zero, 0x3d80($s1)      # song position
        lbu     $v0, 952($t0)
        sw      $zero, 0x3d78($s1)      # row
        sw      $v0, 0x3d7c($s1)        # pattern
        ori     $v1, $zero, 6
        sw      $v1, 0x3d74($s1)        # speed
        sw      $v1, 0x3d70($s1)        # tick counter: the first tick starts row 0
        mult    $v0, $s0
        addiu   $v1, $t0, 1084
        mflo    $v0
        sll     $v0, $v0, 8
        addu    $v0, $v0, $v1
        sw      $v0, 0x3d68($s1)        # row pointer
        or      $v1, $zero, $zero
        ori     $a1, $zero, 24
        or      $a0, $zero, $zero
        nop
        nop
        nop
        nop
        nop
        nop
        nop
mp_loader_voice:                        # 0x800332D8
        jal     MP_VOICE_RESET
        addiu   $v1, $v1, 1
        bne     $v1, $a1, mp_loader_voice       # 0x800332E0
        or      $a0, $v1, $zero
        sw      $zero, 0x3d64($s1)      # 0x800332E8
        sw      $zero, 0x3d5c($s1)
        sw      $zero, 0x3d50($s1)
        sw      $zero, 0x3d4c($s1)
        lui     $a0, 0x8004
        ori     $a0, $a0, 0x4e88
        or      $a1, $zero, $zero
        ori     $a2, $zero, 0x0180
        nop
        nop
        nop
        nop
        nop
        jal     MP_TE_BYTE_FILL         # channel records
        sb      $zero, 0x3d54($s1)      # delay count
        lui     $v0, 0x1f80             # 0x80033324
        ori     $v1, $zero, 0xc000
        sh      $v1, 0x1daa($v0)        # SPU on, output on
        jal     MP_TEMPO
        ori     $a0, $zero, 125
        addiu   $v0, $t2, 132           # 0x80033338
        lw      $ra, 0x1c($sp)
        lw      $s1, 0x18($sp)
        lw      $s0, 0x14($sp)
        jr      $ra
        addiu   $sp, $sp, 32
mp_loader_none:                         # 0x80033350: no channels, v0 = 0
        lw      $ra, 0x1c($sp)
        lw      $s1, 0x18($sp)
        lw      $s0, 0x14($sp)
        jr      $ra
        addiu   $sp, $sp, 32
mp_loader_given:                        # 0x80033364: the data at the given address
        jal     MP_UPLOAD
        or      $a0, $t1, $zero
        b       mp_loader_state         # 0x8003336C
        nop
        nop
        nop
        nop
        nop

# ---- Built-in module load 0x80033384 ----
        .org    0x80033384 - SBASE
mp_builtin_load:
        j       MP_LOADER
        or      $a1, $zero, $zero

# ---- SPU silence 0x8003338C ----
        .org    0x8003338C - SBASE
mp_silence:
        addiu   $sp, $sp, -24
        sw      $ra, 0x14($sp)
        jal     MP_SPU_RESET
        ori     $a1, $zero, 24
        or      $v1, $zero, $zero       # 0x8003339C
        or      $a0, $zero, $zero
mp_silence_voice:                       # 0x800333A4
        jal     MP_VOICE_RESET
        addiu   $v1, $v1, 1
        bne     $v1, $a1, mp_silence_voice      # 0x800333AC
        or      $a0, $v1, $zero
        lw      $ra, 0x14($sp)          # 0x800333B4
        addiu   $sp, $sp, 24
        jr      $ra
        nop

# ---- Player tick 0x800333C4: one tick; every speed-th tick starts a row ----
# Channel loop registers (the row handlers rely on them): t5 note word, t1 channel, a3 channel
# record, t6 voice registers, s6 channel count, s1 sample records, t0 parameter, t2 y, s5 x,
# t4 period, t8 sample number - 1 (0 without one), t3 effect (effect - 3 once the note is set);
# fp the sample's record while the note is set; s0, s2-s4, s7, t7, t9 0x80040000.
        .org    0x800333C4 - SBASE
mp_player_tick:
        addiu   $sp, $sp, -64
        sw      $s0, 0x18($sp)
        sw      $s1, 0x1c($sp)
        sw      $s2, 0x20($sp)
        sw      $s3, 0x24($sp)
        sw      $s4, 0x28($sp)
        sw      $s5, 0x2c($sp)
        sw      $s6, 0x30($sp)
        sw      $s7, 0x34($sp)
        sw      $fp, 0x38($sp)
        sw      $ra, 0x3c($sp)
        lui     $s0, 0x8004
        lw      $v0, 0x3d70($s0)
        lbu     $s1, 0x3d54($s0)        # delay count
        addiu   $v0, $v0, 1
        sw      $v0, 0x3d70($s0)
        lw      $v1, 0x3d74($s0)        # speed
        nop
        sltu    $v1, $v0, $v1
        beq     $v1, $zero, mp_tick_row
        nop
        jal     MP_TICK_EFFECTS
        nop
        b       mp_tick_epilogue
        nop
mp_tick_row:
        bne     $s1, $zero, mp_delay_tick       # a pattern delay holds the row
        sw      $zero, 0x3d70($s0)
        or      $s2, $s0, $zero
        or      $s3, $s0, $zero
        or      $s4, $s0, $zero
        or      $s7, $s0, $zero
        lw      $fp, 0x3d5c($s0)        # jump pending
        or      $t7, $s0, $zero
        beq     $fp, $zero, mp_tick_break
        lw      $v0, 0x3d58($s0)        # jump target
        lw      $v1, 0x3d84($s0)        # song length
        sw      $zero, 0x3d78($s0)
        sltu    $a0, $v0, $v1           # a target past the song's end is position 0
        subu    $a0, $zero, $a0
        and     $v0, $v0, $a0
        sw      $v0, 0x3d80($s0)
        lw      $a0, 0x5008($s0)
        nop
        addu    $a0, $a0, $v0
        lbu     $a0, 0($a0)
        nop
        sw      $a0, 0x3d7c($s0)
        .org    0x80033490 - SBASE
mp_tick_break:                          # 0x80033490
        lw      $v0, 0x3d64($s0)        # break pending
        or      $t9, $s0, $zero
        lw      $s6, 0x3d88($s0)        # channel count
        beq     $v0, $zero, mp_tick_pointer
        lw      $v0, 0x3d60($s0)        # break row code
        nop
        srl     $v1, $v0, 4
        andi    $v0, $v0, 0x0f
        sll     $a0, $v1, 2
        addu    $a0, $a0, $v1
        sll     $a0, $a0, 1
        addu    $v0, $v0, $a0           # two decimal digits
        sltiu   $a0, $v0, 64            # a row past the pattern's end is row 0
        subu    $a0, $zero, $a0
        and     $v0, $v0, $a0
        nop
        beq     $fp, $zero, mp_tick_pointer
        sw      $v0, 0x3d78($s0)
        lw      $v0, 0x3d80($s0)        # 0x800334D8: a jump and a break: one position on
        lw      $v1, 0x3d84($s0)
        nop
        addiu   $v0, $v0, 1
        sltu    $a0, $v0, $v1
        nop
        bne     $a0, $zero, mp_tick_break_pos
        nop
        or      $v0, $zero, $zero
mp_tick_break_pos:                      # 0x800334FC
        sw      $v0, 0x3d80($s0)
        lw      $a0, 0x5008($s0)
        nop
        addu    $a0, $a0, $v0
        lbu     $a0, 0($a0)
        nop
        sw      $a0, 0x3d7c($s0)
mp_tick_pointer:                        # 0x80033518
        lw      $v0, 0x3d7c($s0)
        lw      $v1, 0x3d78($s0)
        sll     $v0, $v0, 6
        addu    $v0, $v0, $v1
        mult    $v0, $s6
        lw      $v1, 0x5008($s0)
        mflo    $v0
        sll     $v0, $v0, 2
        addu    $v0, $v0, $v1
        addiu   $t5, $v0, 132
        sw      $t5, 0x3d68($s0)        # row pointer
        sw      $zero, 0x3d64($s0)
        sw      $zero, 0x3d5c($s0)
        or      $t1, $zero, $zero
        ori     $a3, $s0, 0x4e88
        lui     $t6, 0x1f80
        ori     $t6, $t6, 0x1c00
        ori     $s1, $s0, 0x500c
        .org    0x80033578 - SBASE
mp_tick_loop_test:                      # 0x80033578
        bne     $t1, $s6, mp_tick_channel
        nop
mp_tick_row_end:                        # 0x80033580
        lw      $v0, 0x3d78($s0)
        lbu     $s1, 0x3d54($s0)
        addiu   $v0, $v0, 1
        sltiu   $v1, $v0, 64
        beq     $v1, $zero, mp_next_position
        lw      $v1, 0x3d64($s0)
        nop
        nop
        bne     $v1, $zero, mp_next_position
        nop
        sw      $v0, 0x3d78($s0)        # 0x800335A8
mp_tick_epilogue:                       # 0x800335AC
        sb      $s1, 0x3d54($s0)        # delay count
        lw      $ra, 0x3c($sp)
        lw      $fp, 0x38($sp)
        lw      $s7, 0x34($sp)
        lw      $s6, 0x30($sp)
        lw      $s5, 0x2c($sp)
        lw      $s4, 0x28($sp)
        lw      $s3, 0x24($sp)
        lw      $s2, 0x20($sp)
        lw      $s1, 0x1c($sp)
        lw      $s0, 0x18($sp)
        jr      $ra
        addiu   $sp, $sp, 64

mp_tick_channel:                        # 0x800335E0
        beq     $t1, $s6, mp_tick_row_end       # never taken: only the loop test comes here
        lbu     $v0, 0($t5)
        lbu     $v1, 1($t5)
        lbu     $a0, 2($t5)
        lbu     $t0, 3($t5)             # parameter
        andi    $a1, $v0, 0xf0
        srl     $a2, $a0, 4
        or      $a1, $a1, $a2           # sample number
        andi    $v0, $v0, 0x0f
        sll     $v0, $v0, 8
        or      $t4, $v0, $v1           # period
        andi    $t3, $a0, 0x0f          # effect
        srl     $s5, $t0, 4
        andi    $t2, $t0, 0x0f
        ori     $v0, $zero, 9
        nop
        beq     $t3, $v0, mp_tick_sample
        nop
        sh      $zero, 14($a3)          # sample offset only for effect 9
mp_tick_sample:                         # 0x8003362C
        beq     $a1, $zero, mp_tick_note
        or      $t8, $zero, $zero
        addiu   $t8, $a1, -1
        sb      $t8, 8($a3)
        sll     $fp, $t8, 2
        addu    $fp, $fp, $s1
        lbu     $a2, 3($fp)             # sample volume
        nop
        sltiu   $v1, $a2, 64
        bne     $v1, $zero, mp_tick_volume
        ori     $v1, $zero, 7
        ori     $a2, $zero, 63
mp_tick_volume:                         # 0x8003365C
        lw      $a0, 0x3d48($s0)        # pan flag
        beq     $t3, $v1, mp_tick_start
        sb      $a2, 7($a3)
        sll     $a2, $a2, 24
        sra     $a2, $a2, 16
        andi    $v0, $t1, 1
        srl     $v1, $t1, 1
        nop
        beq     $a0, $zero, mp_tick_volume_call
        or      $a1, $a2, $zero
        nop
        nop
        bne     $v0, $v1, mp_tick_volume_call
        or      $a1, $zero, $zero
        or      $a1, $a2, $zero
        or      $a2, $zero, $zero
mp_tick_volume_call:                    # 0x8003369C
        jal     MP_VOICE_VOLUME
        or      $a0, $t1, $zero
mp_tick_start:                          # 0x800336A4
        lhu     $v1, 14($a3)
        lhu     $v0, 0($fp)
        addiu   $v1, $v1, 4
        sllv    $v0, $v0, $v1
        srl     $v0, $v0, 3
        sh      $v0, 6($t6)             # start address
        nop
mp_tick_note:                           # 0x800336C0
        beq     $t4, $zero, mp_tick_no_note
        ori     $v0, $s0, 0x37d4        # period table
        ori     $v1, $zero, 34
        addiu   $a0, $v0, 68
        addiu   $t3, $t3, -3
        nop
mp_tick_search:                         # 0x800336D8
        lhu     $a1, 0($a0)
        addiu   $a0, $a0, -2
        beq     $a1, $t4, mp_tick_found
        nop
        addiu   $v1, $v1, -1
        bgez    $v1, mp_tick_search     # -1 when no entry matches
        nop
mp_tick_found:                          # 0x800336F4
        lbu     $a0, 8($a3)
        nop
        sll     $a0, $a0, 2
        addu    $a0, $a0, $s1
        lbu     $a0, 2($a0)             # finetune
        nop
        sll     $a1, $a0, 3
        addu    $a1, $a1, $a0
        sll     $a1, $a1, 2
        addu    $a1, $a1, $v1
        sh      $a1, 0($a3)             # note index
        lbu     $v0, 13($a3)
        nop
        andi    $v1, $v0, 0x0c
        bne     $v1, $zero, mp_tick_keep_vib
        nop
        sb      $zero, 9($a3)
mp_tick_keep_vib:                       # 0x80033738
        sltiu   $v1, $v0, 0x40
        beq     $v1, $zero, mp_tick_keep_trem
        ori     $a2, $zero, 0xac44      # the output rate, for the pitch
        sb      $zero, 10($a3)
mp_tick_keep_trem:                      # 0x80033748
        andi    $v0, $t3, 0xfd
        nop
        beq     $v0, $zero, mp_tick_pitch       # effects 3 and 5 slide to the note
        nop
        jal     MP_STATUS_WAIT
        nop
        lhu     $a1, 0($a3)
        ori     $v0, $zero, 1
        sll     $a1, $a1, 1
        addu    $a1, $a1, $s0
        lhu     $a1, 0x37d4($a1)
        sllv    $v0, $v0, $t1
        sh      $a1, 2($a3)
        lui     $v1, 0x1f80
        andi    $a0, $v0, 0xffff
        sh      $a0, 0x1d88($v1)        # key on
        srl     $v0, $v0, 16
        sh      $v0, 0x1d8a($v1)
mp_tick_pitch:                          # 0x80033790
        lh      $v0, 2($a3)
        lui     $a1, 0x006c
        ori     $a1, $a1, 0x3e1d
        sll     $a0, $v0, 1
        bne     $a0, $zero, mp_tick_pitch_ok
        div     $zero, $a1, $a0
        break   7
mp_tick_pitch_ok:                       # 0x800337AC
        mflo    $v0
        sll     $v0, $v0, 12
        div     $zero, $v0, $a2
        mflo    $v0
        b       mp_tick_dispatch
        sh      $v0, 4($t6)
mp_tick_no_note:                        # 0x800337C4
        addiu   $t3, $t3, -3
mp_tick_dispatch:                       # 0x800337C8: t3 is effect - 3 here
        bltz    $t3, mp_tick_step       # effects 0-2 act between rows only
        sll     $v1, $t3, 2
        addu    $v1, $v1, $s0
        lw      $v0, 0x3768($v1)        # row effect table
        nop
        jr      $v0
        nop
mp_tick_step:                           # 0x800337E4: the next channel
        addiu   $t5, $t5, 4
        addiu   $t1, $t1, 1
        addiu   $a3, $a3, 16
        j       mp_tick_loop_test
        addiu   $t6, $t6, 16

# ---- Row handlers 0x80033800-0x80033B4F ----
        .org    0x80033800 - SBASE
mp_row_tone:                            # tone slide set-up
        beq     $t0, $zero, mp_row_tone_target
        nop
        sb      $t0, 6($a3)
mp_row_tone_target:
        beq     $t4, $zero, mp_row_next
        nop
        lhu     $v0, 0($a3)
        nop
        sll     $v0, $v0, 1
        addu    $v0, $v0, $s0
        lhu     $v0, 0x37d4($v0)
        nop
        j       mp_row_next
        sh      $v0, 4($a3)

        .org    0x80033834 - SBASE
mp_row_next:                            # 0x80033834
        addiu   $t5, $t5, 4
mp_row_next_stepped:                    # 0x80033838
        addiu   $t1, $t1, 1
        addiu   $a3, $a3, 16
        j       mp_tick_loop_test
        addiu   $t6, $t6, 16

        .org    0x80033848 - SBASE
mp_row_vibrato:                         # 0x80033848
        beq     $s5, $zero, mp_row_vibrato_y
        lbu     $v0, 11($a3)
        nop
        andi    $v0, $v0, 0xf0
        or      $v0, $v0, $s5
        sb      $v0, 11($a3)
        nop
mp_row_vibrato_y:
        beq     $t2, $zero, mp_row_next
        lbu     $v0, 11($a3)
        andi    $v1, $t0, 0xf0
        andi    $v0, $v0, 0x0f
        or      $v0, $v0, $v1
        j       mp_row_next
        sb      $v0, 11($a3)
        nop

        .org    0x80033884 - SBASE
mp_row_tremolo:                         # 0x80033884
        beq     $s5, $zero, mp_row_tremolo_y
        lbu     $v0, 12($a3)
        nop
        andi    $v0, $v0, 0xf0
        or      $v0, $v0, $s5
        sb      $v0, 12($a3)
        nop
mp_row_tremolo_y:
        beq     $t2, $zero, mp_row_next
        lbu     $v0, 12($a3)
        sll     $v1, $t2, 4
        andi    $v0, $v0, 0x0f
        or      $v0, $v0, $v1
        j       mp_row_next
        sb      $v0, 12($a3)
        nop

        .org    0x800338C0 - SBASE
mp_row_offset:                          # 0x800338C0
        beq     $t0, $zero, mp_row_next
        sll     $v0, $t0, 7
        j       mp_row_next
        sh      $v0, 14($a3)

        .org    0x800338D0 - SBASE
mp_row_jump:                            # 0x800338D0
        lw      $v0, 0x3d5c($s0)
        nop
        bne     $v0, $zero, mp_row_next     # the first request stands
        ori     $v0, $zero, 1
        sw      $v0, 0x3d5c($s0)
        sw      $t0, 0x3d58($s0)
        j       mp_row_next
        nop

        .org    0x800338F0 - SBASE
mp_row_volume:                          # 0x800338F0
        or      $a2, $t0, $zero
        sltiu   $v0, $t0, 65
        bne     $v0, $zero, mp_row_volume_set
        nop
        ori     $a2, $zero, 63
        nop
mp_row_volume_set:
        sb      $a2, 7($a3)
        .org    0x8003390C - SBASE
mp_row_volume_write:                    # 0x8003390C: volume in a2
        sll     $a2, $a2, 24
        sra     $a2, $a2, 16
        lw      $v1, 0x3d48($s0)        # pan flag
        nop
        nop
        beq     $v1, $zero, mp_row_volume_call
        or      $a1, $a2, $zero
        andi    $v0, $t1, 1
        srl     $v1, $t1, 1
        bne     $v0, $v1, mp_row_volume_call
        or      $a1, $zero, $zero
        or      $a1, $a2, $zero
        or      $a2, $zero, $zero
        .org    0x80033940 - SBASE
mp_row_volume_call:                     # 0x80033940
        jal     MP_VOICE_VOLUME
        or      $a0, $t1, $zero
        j       mp_row_next_stepped         # 0x80033948
        addiu   $t5, $t5, 4

        .org    0x80033950 - SBASE
mp_row_break:                           # 0x80033950
        lw      $v0, 0x3d64($s0)
        nop
        bne     $v0, $zero, mp_row_next
        ori     $v0, $zero, 1
        sw      $v0, 0x3d64($s0)
        sw      $t0, 0x3d60($s0)
        j       mp_row_next
        nop

        .org    0x80033970 - SBASE
mp_row_extended:                        # 0x80033970
        addiu   $v0, $s5, -1
        andi    $v0, $v0, 0xff
        sltiu   $v1, $v0, 14
        beq     $v1, $zero, mp_row_next
        sll     $v0, $v0, 2
        addu    $v0, $v0, $s0
        lw      $v0, 0x379c($v0)        # extended effect table
        nop
        jr      $v0
        nop
        nop
        nop

        .org    0x800339A0 - SBASE
mp_row_period_minus:                    # 0x800339A0
        lhu     $v0, 2($a3)
        nop
        subu    $v0, $v0, $t2
        .org    0x800339AC - SBASE
mp_row_period_write:                    # 0x800339AC: period in v0
        sll     $a0, $v0, 16
        sra     $a0, $a0, 15
        lui     $v1, 0x006c
        ori     $v1, $v1, 0x3e1d
        bne     $a0, $zero, mp_row_period_ok
        div     $zero, $v1, $a0
        break   7                       # 0x800339C4
mp_row_period_ok:
        sh      $v0, 2($a3)
        mflo    $v0
        sll     $v0, $v0, 12
        ori     $a0, $zero, 0xac44
        bne     $a0, $zero, mp_row_period_pitch
        div     $zero, $v0, $a0
        break   7
mp_row_period_pitch:
        mflo    $v0
        sh      $v0, 4($t6)
        j       mp_row_next_stepped
        addiu   $t5, $t5, 4

        .org    0x800339F4 - SBASE
mp_row_period_plus:                     # 0x800339F4
        lhu     $v0, 2($a3)
        j       mp_row_period_write
        addu    $v0, $v0, $t2

        .org    0x80033A00 - SBASE
mp_row_vib_wave:                        # 0x80033A00
        lbu     $v0, 13($a3)
        nop
        andi    $v0, $v0, 0xf0
        or      $v0, $v0, $t2
        j       mp_row_next
        sb      $v0, 13($a3)

        .org    0x80033A18 - SBASE
mp_row_finetune:                        # 0x80033A18
        sll     $v0, $t8, 2
        addu    $v0, $v0, $s1
        j       mp_row_next
        sb      $t2, 2($v0)
        nop
        nop

        .org    0x80033A30 - SBASE
mp_row_loop:                            # 0x80033A30
        lw      $v0, 0x3d4c($s0)        # loop counter
        nop
        nop
        bne     $v0, $zero, mp_row_loop_store
        addiu   $v0, $v0, -1
        or      $v0, $t2, $zero
mp_row_loop_store:
        beq     $v0, $zero, mp_row_loop_done
        sw      $v0, 0x3d4c($s0)
        lw      $v0, 0x3d50($s0)        # loop row
        nop
        sw      $v0, 0x3d78($s0)
        nop
mp_row_loop_done:
        j       mp_row_next
        nop

        .org    0x80033A68 - SBASE
mp_row_trem_wave:                       # 0x80033A68
        lbu     $v0, 13($a3)
        sll     $v1, $t2, 4
        andi    $v0, $v0, 0x0f
        or      $v0, $v0, $v1
        j       mp_row_next
        sb      $v0, 13($a3)

        .org    0x80033A80 - SBASE
mp_row_volume_plus:                     # 0x80033A80
        lbu     $v0, 7($a3)
        nop
        addu    $a2, $v0, $t2
        andi    $v1, $a2, 0xffff
        sltiu   $v1, $v1, 64
        nop
        bne     $v1, $zero, mp_row_volume_store
        nop
        ori     $a2, $zero, 63
        .org    0x80033AA4 - SBASE
mp_row_volume_store:                    # 0x80033AA4
        j       mp_row_volume_write
        sb      $a2, 7($a3)

        .org    0x80033AAC - SBASE
mp_row_volume_minus:                    # 0x80033AAC
        lbu     $v0, 7($a3)
        nop
        subu    $a2, $v0, $t2
        sll     $v1, $a2, 16
        sra     $v1, $v1, 16
        nop
        bgez    $v1, mp_row_volume_store
        nop
        j       mp_row_volume_store
        or      $a2, $zero, $zero

        .org    0x80033AD4 - SBASE
mp_row_delay:                           # 0x80033AD4
        j       mp_row_next
        sb      $t2, 0x3d54($s0)        # delay count

        .org    0x80033ADC - SBASE
mp_row_speed:                           # 0x80033ADC
        beq     $t0, $zero, mp_row_next
        sltiu   $v0, $t0, 32
        beq     $v0, $zero, mp_row_tempo
        nop
        j       mp_row_next
        sw      $t0, 0x3d74($s0)        # speed
        .org    0x80033AF4 - SBASE
mp_row_tempo:                           # 0x80033AF4
        jal     MP_TEMPO
        or      $a0, $t0, $zero
        j       mp_row_next_stepped         # 0x80033AFC
        addiu   $t5, $t5, 4
        .org    0x80033B04 - SBASE
mp_next_position:                       # 0x80033B04: row end past the pattern
        lw      $v0, 0x3d80($s0)
        lw      $v1, 0x3d84($s0)
        nop
        addiu   $v0, $v0, 1
        sltu    $a0, $v0, $v1
        bne     $a0, $zero, mp_next_position_set
        sw      $zero, 0x3d78($s0)      # row 0
        or      $v0, $zero, $zero
        .org    0x80033B24 - SBASE
mp_next_position_set:                   # 0x80033B24
        sw      $v0, 0x3d80($s0)
        lw      $a0, 0x5008($s0)
        nop
        addu    $a0, $a0, $v0
        lbu     $a0, 0($a0)
        j       mp_tick_epilogue
        sw      $a0, 0x3d7c($s0)
        .org    0x80033B40 - SBASE
mp_delay_tick:                          # 0x80033B40: a row start held by a pattern delay
        jal     MP_TICK_EFFECTS
        addiu   $s1, $s1, -1
        j       mp_tick_epilogue             # 0x80033B48
        nop

# ---- Kernel call A 0x3F for the shell 0x80033B50 ----
        .org    0x80033B50 - SBASE
mp_kernel_print:
        ori     $t2, $zero, 0xa0
        jr      $t2
        ori     $t1, $zero, 0x3f
