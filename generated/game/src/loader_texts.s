# The path pieces of the disc path builder and the whole-file loader's messages, in the text before
# the tail's code. A path is "" + (optionally "\DATA") + "\" unless the name has it + the name
# upper-cased + ";1": the lookup takes only paths that begin with a backslash. Each message fits
# before the next string.
        .org    0x273A0
path_prefix:                            # 800373A0
        .asciz  ""
        .org    0x273A4
path_directory:                         # 800373A4: appended when the builder's flag is set
        .asciz  "\\DATA"
        .org    0x273AC
path_separator:                         # 800373AC
        .asciz  "\\"
        .org    0x273B0
path_too_long:                          # 800373B0: a1 the name, a2 the buffer's size
        .asciz  "path: %s is longer than %d\n"
        .org    0x273EC
path_version:                           # 800373EC
        .asciz  ";1"
        .org    0x273F0
load_not_found:                         # 800373F0: a1 the path, a2 the try
        .asciz  "load: %s not found, try %d\n"
        .org    0x27418
load_lookup_result:                     # 80037418: a1 the lookup's result
        .asciz  "lookup %d\n"
        .org    0x27424
load_given_up:                          # 80037424: a1 the path, a2 the tries
        .asciz  "load: %s not found, %d\n"
        .org    0x2744C
load_sectors_refused:                   # 8003744C
        .asciz  "load: sector read refused\n"
        .org    0x27480
load_tail_refused:                      # 80037480
        .asciz  "load: last sector refused\n"
        .org    0x274B4
load_short_refused:                     # 800374B4
        .asciz  "load: short file refused\n"
        .org    0x274E8
load_buffered_sectors_refused:          # 800374E8
        .asciz  "load: buffered sectors refused\n"
        .org    0x2751C
load_buffered_tail_refused:             # 8003751C
        .asciz  "load: buffered tail refused\n"
        .org    0x27550
load_buffered_sector_refused:           # 80037550
        .asciz  "load: buffered sector refused\n"
        .org    0x27584
read_restart_refused:                   # 80037584
        .asciz  "read: restart refused\n"
        .org    0x275C4
read_restarted:                         # 800375C4: after every restart
        .asciz  "read: restarted\n"
        .org    0x275E4
read_sector_restart_refused:            # 800375E4
        .asciz  "read: sector restart refused\n"
