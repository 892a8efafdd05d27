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

# The main routine's picture and animation (initialised data)
        .set    SHELL_TEXT_START, 0x80043504    # printed when the main routine starts
        .set    SHELL_TEXT_GIVEN_UP, 0x8004352C # its address goes to expansion 2 on giving up
        .set    SHELL_TEXT_FOUND, 0x80043588    # printed when a boot file is found
        .set    SHELL_NORMALS, 0x80043624       # 6 face normals, x y z
        .set    SHELL_FACES, 0x8004366C         # 6 faces, four vertex indices each
        .set    SHELL_VERTICES, 0x800436CC      # 8 vertices, x y z
        .set    SHELL_TRACKS, 0x80043C74        # 7 animation tracks of 24 bytes
        .set    SHELL_TRACKS_END, 0x80043D1C
        .set    SHELL_SCALE, 0x80043D1C         # scale of the spin form
        .set    SHELL_Z_ANGLE, 0x80043D20
        .set    SHELL_Z_VELOCITY, 0x80043D24
        .set    SHELL_Y_VELOCITY, 0x80043D28
        .set    SHELL_X_VELOCITY, 0x80043D2C

# The display's flags and the main routine's state (zero-initialised)
        .set    SHELL_FIELD_FLAG, 0x80044D98
        .set    SHELL_BUFFER_FLAG, 0x80044D9C
        .set    SHELL_SHADE, 0x80044DC8         # colours: red, green, blue bytes
        .set    SHELL_LIGHT, 0x80044DCC
        .set    SHELL_BACKGROUND, 0x80044DD0
        .set    SHELL_STEP, 0x80044DD4          # animation step word
        .set    SHELL_FACE_VALUES, 0x80044DEC
        .set    SHELL_POINTS, 0x80044E04        # 8 projected vertices
        .set    SHELL_HULL, 0x80044E44          # their hull
