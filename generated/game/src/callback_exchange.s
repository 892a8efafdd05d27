# 0x8001E990-0x8001EA33: a voice register read, the client callback exchanges (0x800CB638 and
# 0x800CB63C), two pass-through calls and the kernel B-function 0x0D stub, whose word after the
# delay slot runs on into the second exchange.

        .macro  cx_at address
        .if     (. - cx_base) - (\address - cx_base_at)
        .error  "callback exchange word out of place"
        .endif
        .endm

# Calls the routine with the caller's arguments and returns its v0; \back is its return address.
        .macro  pass_through routine, back
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        jal     \routine
        nop
        cx_at   \back
        lw      $ra, 16($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24
        .endm
# v0 = the word at 0x800D0000 + \offset, a0 stored there; v1 left holding its address.
        .macro  exchange offset
        lui     $v1, 0x800D
        lw      $v0, \offset($v1)
        addiu   $v1, $v1, \offset
        jr      $ra
        sw      $a0, 0($v1)
        .endm

        .org    0x8001E990 - 0x80010000
        .set    cx_base, .
        .set    cx_base_at, 0x8001E990
# 8001E990: the halfword at +4 of voice a0's register group, stored at a1 and returned.
voice_register_read:
        lui     $v0, 0x8003
        lw      $v0, 0x193C($v0)        # the sound register base
        sll     $a0, $a0, 4
        addu    $a0, $a0, $v0
        lhu     $v0, 4($a0)
        jr      $ra
        sh      $v0, 0($a1)

        .org    0x8001E9B0 - 0x80010000
        .set    cx_base, .
        .set    cx_base_at, 0x8001E9B0
completion_client_exchange:             # 8001E9B0
        exchange -0x49C8                 # 0x800CB638

        .org    0x8001E9D0 - 0x80010000
        .set    cx_base, .
        .set    cx_base_at, 0x8001E9D0
sound_stop_call:                        # 8001E9D0
        pass_through 0x80028108, 0x8001E9E0

device_layer_off_call:                  # 8001E9F0
        pass_through 0x80024364, 0x8001EA00

kernel_b0d:                             # 8001EA10: B-function 0x0D
        addiu   $t2, $zero, 0xB0
        jr      $t2
        addiu   $t1, $zero, 0x0D
        nop                             # 8001EA1C
event_client_exchange:                  # 8001EA20
        exchange -0x49C4                 # 0x800CB63C
        cx_at   0x8001EA34
