# The CD-ROM driver's texts, 0x800168AC-0x80016AA3 and 0x80016ADC-0x80016AF7: the display names
# of its commands and state codes, its messages and formats, and the interrupt service's case
# table 0x80016A5C. The driver passes these addresses on and never reads the texts itself.
        .org    0x800168AC - 0x80010000
        .asciz  "ReadS"                 # 800168AC: command 0x1B
        .org    0x800168B8 - 0x80010000
        .asciz  "SeekP"                 # 800168B8: 0x16
        .org    0x800168C4 - 0x80010000
        .asciz  "SeekL"                 # 800168C4: 0x15
        .org    0x800168D0 - 0x80010000
        .asciz  "GetTD"                 # 800168D0: 0x14
        .org    0x800168DC - 0x80010000
        .asciz  "GetTN"                 # 800168DC: 0x13
        .org    0x800168E8 - 0x80010000
        .asciz  "GetlocP"               # 800168E8: 0x11
        .org    0x800168F4 - 0x80010000
        .asciz  "GetlocL"               # 800168F4: 0x10
        .org    0x80016900 - 0x80010000
        .asciz  "?"                     # 80016900: every command the driver does not name
        .org    0x80016904 - 0x80010000
        .asciz  "Setmode"               # 80016904: 0x0E
        .org    0x80016910 - 0x80010000
        .asciz  "Setfilter"             # 80016910: 0x0D
        .org    0x80016920 - 0x80010000
        .asciz  "Demute"                # 80016920: 0x0C
        .org    0x8001692C - 0x80010000
        .asciz  "Mute"                  # 8001692C: 0x0B
        .org    0x80016934 - 0x80010000
        .asciz  "Init"                  # 80016934: 0x0A
        .org    0x80016940 - 0x80010000
        .asciz  "Pause"                 # 80016940: 0x09
        .org    0x8001694C - 0x80010000
        .asciz  "Stop"                  # 8001694C: 0x08
        .org    0x80016954 - 0x80010000
        .asciz  "MotorOn"               # 80016954: 0x07
        .org    0x80016960 - 0x80010000
        .asciz  "ReadN"                 # 80016960: 0x06
        .org    0x8001696C - 0x80010000
        .asciz  "Backward"              # 8001696C: 0x05
        .org    0x80016978 - 0x80010000
        .asciz  "Forward"               # 80016978: 0x04
        .org    0x80016984 - 0x80010000
        .asciz  "Play"                  # 80016984: 0x03
        .org    0x8001698C - 0x80010000
        .asciz  "Setloc"                # 8001698C: 0x02
        .org    0x80016998 - 0x80010000
        .asciz  "Getstat"               # 80016998: 0x01
        .org    0x800169A0 - 0x80010000
        .asciz  "Sync"                  # 800169A0: 0x00
        .org    0x800169A8 - 0x80010000
        .asciz  "Error"                 # 800169A8: state 5
        .org    0x800169B4 - 0x80010000
        .asciz  "DataEnd"               # 800169B4: state 4
        .org    0x800169BC - 0x80010000
        .asciz  "Acknowledge"           # 800169BC: state 3
        .org    0x800169C8 - 0x80010000
        .asciz  "Complete"              # 800169C8: state 2
        .org    0x800169D4 - 0x80010000
        .asciz  "DataReady"             # 800169D4: state 1
        .org    0x800169E0 - 0x80010000
        .asciz  "NoIntr"                # 800169E0: state 0
        .org    0x800169E8 - 0x80010000
        .asciz  "CD timeout\n"          # 800169E8: a wait gave up
        .org    0x800169F8 - 0x80010000
        .asciz  "%s %s: %s/%s\n"        # 800169F8: waiter, command, command and ready states
        .org    0x80016A14 - 0x80010000
        .asciz  "CD error\n"            # 80016A14: an error response
        .org    0x80016A20 - 0x80010000
        .asciz  "%s status %x %x\n"     # 80016A20: its command and the two status bytes
        .org    0x80016A3C - 0x80010000
        .asciz  "CD interrupt\n"        # 80016A3C: an interrupt type the driver does not know
        .org    0x80016A50 - 0x80010000
        .asciz  "type %d\n"             # 80016A50
        .org    0x80016A5C - 0x80010000
cd_case_table:                          # 80016A5C: the interrupt service's cases, types 1-5
        .word   0x800285C8, 0x8002857C, 0x8002847C, 0x80028648, 0x800286C8
        .asciz  "CD sync"               # 80016A70: the completion wait
        .org    0x80016A78 - 0x80010000
        .asciz  "CD ready"              # 80016A78: the data-ready wait
        .org    0x80016A84 - 0x80010000
        .asciz  "cmd %s\n"              # 80016A84: every command issued
        .org    0x80016A8C - 0x80010000
        .asciz  "%s: no param\n"        # 80016A8C: a command without its parameters
        .org    0x80016A9C - 0x80010000
        .asciz  "CD cmd"                # 80016A9C: the command issue's wait
        .org    0x80016ADC - 0x80010000
        .asciz  "CD start\n"            # 80016ADC: the start-up
        .org    0x80016AE8 - 0x80010000
        .asciz  "state at %x\n"         # 80016AE8: the start-up's argument 0x800369A4
