# ROM 0xBFC05E6C-0xBFC05E73: the system information routine that returns 0 (like 0xBFC06270).
        .org    0x5e6c
sysinfo_zero_too:
        jr      $ra
        addiu   $v0, $zero, 0
