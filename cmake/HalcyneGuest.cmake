# Guest test programs (MIPS, built with the Debian cross compiler).
