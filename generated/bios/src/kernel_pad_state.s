# Names of the pad and memory-card driver's words and buffers. They lie after the kernel copy
# (0x4BFC-0x4C67, 0xAE94-0xAF3D), so they take no bytes of the image: they are 0 until a routine
# or the guest program writes them. README.md describes each. The words at 0xAExx are reached as
# NAME - 0x10000 from a register holding 0x10000.

# Memory-card side (word tables: base + 4 x port; byte tables: base + port)
        .set    CARD_PROBE_QUIET, 0x4BFC        # the probe's last step sends no 0x00
        .set    CARD_STEP_DELAY, 0x4C04         # delay rounds before every step call
        .set    CARD_SECTORS, 0x4C08            # sector of the port's operation
        .set    CARD_DEVICES, 0x4C10            # device number (low 4 bits + 0x81: select byte)
        .set    CARD_STEP_ROUTINES, 0x4C18      # 0x2B5C read, 0x2F44 write, 0x330C probe
        .set    CARD_CHECKSUMS, 0x4C20          # XOR checksum of the sector transfer
        .set    CARD_BUFFERS, 0x4C28            # buffer of the sector transfer
        .set    BULK_COUNT, 0x4C30              # data bytes moved by the bulk path
        .set    BULK_CHECKSUM_PTR, 0x4C34       # the active port's checksum word
        .set    BULK_CURSOR, 0x4C38             # the next data byte
        .set    BULK_STATUS_PTR, 0x4C3C         # the active port's status byte
        .set    BULK_FLAG, 0x4C40               # non-zero while the bulk path moves data
        .set    CARD_FLAG_CHECK_OFF, 0x4C44     # non-zero: flag bits 2 and 3 ignored
        .set    CARD_STEP_STATE, 0x4C48         # the current step
        .set    CARD_STATUS, 0x4C4C             # port status bytes (bit 0: idle)
        .set    CARD_FAILURE_REPORTED, 0x4C50   # 1: a step handler reported the failure
        .set    CARD_NOTICE_PORT, 0x4C54        # port of the last notice or failure
        .set    CARD_ACTIVE_PORT, 0x4C58        # port of the operation in progress
        .set    CARD_SELECT_SENT, 0x4C5C        # 1 from the select byte to the operation's end
        .set    CARD_PORT_SELECT, 0x4C60        # 0 or 0x2000, the control port-select bit
        .set    CARD_FLAG_BYTES, 0xAE94         # the card's answer to the command byte
        .set    CARD_FILLER, 0xAE98             # cleared by read step 10, sent by step 11
        .set    CARD_SETUP_FLAG, 0xAEAC         # 1 after the card-side set-up
        .set    CARD_SERVICE, 0xAEE4            # non-zero: the vertical-blank card part runs

# Pad side
        .set    PAD_REPORT, 0x4C64              # 4-byte report area of both ports; 0 = none
        .set    PAD_TX_PTRS, 0xAEC0             # transmit buffer of each port, 0 = none
        .set    VBLANK_ACK, 0xAEC8              # the service acknowledges IRQ 0
        .set    PAD_BUF_PTRS, 0xAEDC            # receive buffer of each port
        .set    PAD_POLLING, 0xAEE8             # the service reads both ports
        .set    PAD_TX_MODE, 0xAEEC             # bytes sent as they are (0: as 0/1 flags)
        .set    PAD_SELECT_PULSE, 0xAEF0        # a failed read pulses the select line
        .set    VBLANK_ACK_INHIBIT, 0xAEF4      # the service never acknowledges IRQ 0
        .set    PAD_BUF1, 0xAEF8                # 34-byte receive buffer of port 1
        .set    PAD_BUF0, 0xAF1C                # 34-byte receive buffer of port 0

# Handler records (link, handler, test, spare)
        .set    CARD_RECORD, 0xAEB0             # 0x3834 / 0x36D8, priority 1
        .set    VBLANK_RECORD, 0xAECC           # 0x3E6C / 0x371C, priority 2

# SIO0 registers, from a register holding 0x1F800000
        .set    SIO_DATA, 0x1040
        .set    SIO_STAT, 0x1044
        .set    SIO_MODE, 0x1048
        .set    SIO_CTRL, 0x104A
        .set    SIO_BAUD, 0x104E
# Interrupt status and mask, from a register holding 0xBF800000
        .set    I_STAT, 0x1070
        .set    I_MASK, 0x1074
