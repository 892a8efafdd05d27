// halcyne-overlay-compile: captured overlay windows to shard modules. The pieces the tool and its
// tests share: the capture reader, the choice of functions, the shard source and its manifest.
#pragma once

#include <string>
#include <vector>

#include "psx_types.h"

namespace HalcyneV4 {

struct CaptureWindow {
    u32 load_addr = 0;       // kseg0
    std::vector<u8> bytes;   // the window without its guard bytes
    std::vector<u32> executed;
    std::vector<u32> entries;  // dispatch entries (kseg0)
};

// Reads a capture document (one window or an array of them). False with a reason when the text is
// not one; windows of another schema or with broken fields are left out and counted in `skipped`.
bool overlay_compile_read_captures(const std::string& text, std::vector<CaptureWindow>* windows, u32* skipped,
                                   std::string* error);

struct PickedFunction {
    u32 entry = 0;
    u32 end = 0;  // after the delay slot of its return
};
// One function per dispatch entry (and the window's first word when it ran): from the entry to
// the delay slot of the first "jr ra" after it. An entry without one in the window is not picked
// and counts in `unpicked`.
std::vector<PickedFunction> overlay_compile_pick(const CaptureWindow& window, u32* unpicked);

struct ShardSource {
    std::string source;   // C++ of the functions, their exports and the shard's own exports
    std::string ranges;   // the ".ranges" manifest
    std::vector<u32> functions;
    u32 skipped = 0;      // picked functions the generator could not translate
    std::vector<std::string> notes;  // why, one line each
};
// Translates the picked functions of a window; false when none could be.
bool overlay_compile_translate(const CaptureWindow& window, const std::vector<PickedFunction>& picked,
                               ShardSource* out);

// "%08X_%08X.so" of the window's physical address and the CRC-32 of its bytes.
std::string overlay_compile_module_name(const CaptureWindow& window);

}  // namespace HalcyneV4
