# The CD-ROM driver's words, 0x800366C4-0x800369A3: the two user callbacks, the debug level, the
# latest drive status, the remembered parameters, the display-name tables, the per-command tables,
# the register pointer words and the three state bytes. Only the callbacks, the status words, the
# remembered parameters and the state bytes are written at run time.
        .org    0x800366C4 - 0x80010000
        .word   0                       # 800366C4: cd_complete_callback
        .word   0                       # 800366C8: cd_ready_callback
        .word   0                       # 800366CC: cd_debug_level
        .word   0                       # 800366D0: cd_last_status
        .word   0                       # 800366D4: cd_last_result1
        .word   0                       # 800366D8: cd_lid_open_count
        .byte   0, 0, 0, 0              # 800366DC: cd_last_position
        .byte   0                       # 800366E0: cd_mode
        .byte   0                       # 800366E1: cd_last_command
        .org    0x800366E8 - 0x80010000
cd_command_names:                       # 800366E8: commands 0x00-0x1F
        .word   0x800169A0, 0x80016998, 0x8001698C, 0x80016984  # Sync Getstat Setloc Play
        .word   0x80016978, 0x8001696C, 0x80016960, 0x80016954  # Forward Backward ReadN MotorOn
        .word   0x8001694C, 0x80016940, 0x80016934, 0x8001692C  # Stop Pause Init Mute
        .word   0x80016920, 0x80016910, 0x80016904, 0x80016900  # Demute Setfilter Setmode -
        .word   0x800168F4, 0x800168E8, 0x80016900, 0x800168DC  # GetlocL GetlocP - GetTN
        .word   0x800168D0, 0x800168C4, 0x800168B8, 0x80016900  # GetTD SeekL SeekP -
        .word   0x80016900, 0x80016900, 0x80016900, 0x800168AC  # - - - ReadS
        .word   0x80016900, 0x80016900, 0x80016900, 0x80016900
cd_state_names:                         # 80036768: state codes 0-7
        .word   0x800169E0, 0x800169D4, 0x800169C8, 0x800169BC
        .word   0x800169B4, 0x800169A8, 0x80016900, 0x80016900
# The flags are 2, not 1: as instructions these words are then shifts of r0 that change nothing.
cd_cmd_two_stage:                       # 80036788: completed by a second response
        .word   0, 0, 0, 0, 0, 0, 0, 0
        .word   2, 2, 2, 0, 0, 0, 0, 0  # Stop Pause Init
        .word   0, 0, 0, 0, 0, 2, 2, 0  # SeekL SeekP
        .word   0, 0, 2, 0, 0, 0, 2, 0  # GetID ReadTOC
cd_cmd_clears_ready:                    # 80036808: a new data stream starts
        .word   0, 0, 0, 2, 0, 0, 2, 0  # Play ReadN
        .word   0, 0, 0, 0, 0, 0, 0, 0
        .word   0, 0, 0, 0, 0, 0, 0, 0
        .word   0, 0, 0, 2, 0, 0, 0, 0  # ReadS
cd_cmd_ack_has_status:                  # 80036888: the first response starts with the status
        .word   2, 2, 2, 2, 2, 2, 2, 2
        .word   2, 2, 2, 2, 2, 2, 2, 2
        .word   0, 0, 2, 2, 2, 2, 2, 2  # GetlocL GetlocP answer position bytes
        .word   2, 0, 2, 2, 2, 0, 2, 2  # Test answers its own bytes, GetQ subchannel bytes
cd_cmd_param_count:                     # 80036908: parameter bytes
        .word   0, 0, 3, 0, 0, 0, 0, 0  # Setloc
        .word   0, 0, 0, 0, 0, 2, 1, 0  # Setfilter Setmode
        .word   0, 0, 0, 0, 1, 0, 0, 0  # GetTD
        .word   0, 1, 0, 0, 0, 0, 0, 0  # Test
        .word   0x1F801800              # 80036988: cd_index_reg_ptr
        .word   0x1F801803              # 8003698C: cd_irq_reg_ptr
        .word   0x1F801020              # 80036990: cd_delay_reg_ptr (common delay)
        .word   0x1F801801              # 80036994: cd_response_reg_ptr
        .word   0x1F801802              # 80036998: cd_param_reg_ptr
        .word   0x1F801C00              # 8003699C: cd_spu_regs_ptr
        .byte   0, 0, 0                 # 800369A0: cd_command_state, cd_ready_state, cd_end_state
