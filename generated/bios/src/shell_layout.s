# The boot shell's RAM map: names of its initialised data (copied from ROM with the code) and of
# its zero-initialised data (0x80043D44-0x80045087, not in the image: the entry routine clears it).
# No bytes: the shell's files address these words through the names. The shell runs at
# 0x80030000; its files give their RAM addresses as `.org ADDRESS - SBASE`.

# Initialised data
        .set    SHELL_DATA, 0x80033B5C          # start of the data; handed to the main routine in a1
        .set    SHELL_DATA_END, 0x80043D44
        .set    SHELL_BOOT_NAME_EXE, 0x800434E8 # "PSX.EXE;1", compared over 9 bytes
        .set    SHELL_BOOT_NAME_CNF, 0x800434F4 # "SYSTEM.CNF;1", compared over 12 bytes
        .set    SHELL_CD_IRQ_TABLE, 0x800435B4  # interrupt types 1-5
        .set    SHELL_CD_DONE_TABLE, 0x800435C8 # completion in probe states 1-13
        .set    SHELL_CD_ACK_TABLE, 0x800435FC  # acknowledge in probe states 1-10

# Zero-initialised data
        .set    SHELL_BSS, 0x80043D44
        .set    SHELL_BSS_END, 0x80045088
        .set    SHELL_PROBE_STATE, 0x80043D8C
        .set    SHELL_SECTOR, 0x80043D90        # 2,048 bytes: every CD-ROM DMA of the probe
        .set    SHELL_PROBE_ERRORS, 0x80044590
        .set    SHELL_PROBE_BACKOFF, 0x80044594
        .set    SHELL_COSINES, 0x80044598       # 512 words of 8.24 cosines
        .set    SHELL_HULL_PIVOT, 0x80044DA0    # the hull's pivot point

# The probe's words as offsets from 0x80040000, the base its routines keep in a register.
        .set    PROBE_STATE, 0x3D8C
        .set    PROBE_SECTOR, 0x3D90
        .set    PROBE_ERRORS, 0x4590
        .set    PROBE_BACKOFF, 0x4594
