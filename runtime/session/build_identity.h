// The identity of this build: 64 lower-case hexadecimal digits (a SHA-256 over the source
// revision and the generated sources), fixed when the program is built.
#pragma once

const char* psx_build_identity();
