# The path pieces of the disc path builder and the whole-file loader's and the read callbacks'
# messages, in the text before the tail's code. A path is "" + (optionally "\DATA") + "\" unless
# the name has it + the name upper-cased + ";1": the lookup takes only paths that begin with a
# backslash. Each message fits before the next string. The data-word entries over the text run
# these words as instructions, so each text is worded to execute as they need (README).
        .org    0x800373A0 - 0x80010000
path_prefix:                            # 800373A0
        .asciz  ""
        .org    0x800373A4 - 0x80010000
path_directory:                         # 800373A4: appended when the builder's flag is set
        .asciz  "\\DATA"
        .org    0x800373AC - 0x80010000
path_separator:                         # 800373AC
        .asciz  "\\"
        .org    0x800373B0 - 0x80010000
path_too_long:                          # 800373B0: a1 the name, a2 the buffer's size
        .asciz  "path: %s is longer than %d\n"
        .org    0x800373EC - 0x80010000
path_version:                           # 800373EC
        .asciz  ";1"
        .org    0x800373F0 - 0x80010000
load_not_found:                         # 800373F0: a1 the path, a2 the try
        .asciz  "load: %s not found, try %d\n"
        .org    0x80037418 - 0x80010000
load_lookup_result:                     # 80037418: a1 the lookup's result
        .asciz  "lookup %d\n"
        .org    0x80037424 - 0x80010000
load_given_up:                          # 80037424: a1 the path, a2 the tries
        .asciz  "load: %s gone after my %d tries!\n"
        .org    0x8003744C - 0x80010000
load_sectors_refused:                   # 8003744C
        .asciz  "DISC LOADER: file read refused by the drive (#7!)\n"
        .org    0x80037480 - 0x80010000
load_tail_refused:                      # 80037480
        .asciz  "DISC LOADER: tail read refused by the drive (#4!)\n"
        .org    0x800374B4 - 0x80010000
load_short_refused:                     # 800374B4
        .asciz  "DISC LOADER: copy: refused by the drive (#2!)\n"
        .org    0x800374E8 - 0x80010000
load_buffered_sectors_refused:          # 800374E8
        .asciz  "DISC LOADER: buf read: refused by the drive (#2!)\n"
        .org    0x8003751C - 0x80010000
load_buffered_tail_refused:             # 8003751C
        .asciz  "DISC LOADER: buf tail: refused by the drive (#7!)\n"
        .org    0x80037550 - 0x80010000
load_buffered_sector_refused:           # 80037550
        .asciz  "DISC LOADER: buffered: refused by the drive (#9!)\n"
        .org    0x80037584 - 0x80010000
read_restart_refused:                   # 80037584
        .asciz  "DISC LOADER: restart refused, the drive says: try 9 on disk1\n"
        .org    0x800375C4 - 0x80010000
read_restarted:                         # 800375C4: after every restart
        .asciz  "DISC LOADER: retrying...\n"
        .org    0x800375E4 - 0x80010000
read_sector_restart_refused:            # 800375E4
        .asciz  "DISC LOADER: second read refused: the drive stops at #7 of disk2\n"
        .org    0x80037628 - 0x80010000
        .ascii  "=0x%08x ra_=sp_=x - state interrupt\n\000" # 80037628: no routine reads these words
        .org    0x80037650 - 0x80010000
        .ascii  " %08x\000"                     # 80037650: no routine reads it
        .org    0x80037658 - 0x80010000
        .ascii  "dump:   a - x%08 - \000"       # 80037658: no routine reads these words
