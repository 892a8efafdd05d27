// PLACEHOLDER dumping of keyed-format packs until usage recording and the PNG dump writer land:
// no draw is recorded, so no Source holds usage records, finalizing queues nothing and no dump
// job reaches the writer. A flush still waits for the worker and reports its error.
#include <cstdio>

#include "runtime/texpack/keyed_texture_pack.h"
#include "runtime/texpack/keyed_texture_pack_state.h"

namespace keyed_texture {

bool finalize_source(KeyedTexturePack& pack, Source& source, bool keep_records) {
    if (source.owner != &pack) return true;
    source.pending = false;
    if (!keep_records) {
        pack.usage_record_count -= source.records.size();
        source.records.clear();
    }
    return true;
}

bool write_dump(const Dump&, std::string& error) {
    error = "cannot write texture dump PNG";
    return false;
}

}  // namespace keyed_texture

int keyed_texture_pack_flush_dumps(KeyedTexturePack* pack, char* message, size_t message_size) {
    if (!pack) return -1;
    const auto say = [&](const std::string& text) {
        if (message && message_size) std::snprintf(message, message_size, "%s", text.c_str());
    };
    bool failed = false;
    for (const keyed_texture::SourceHandle& source : pack->sources) {
        if (!keyed_texture::finalize_source(*pack, *source, false)) failed = true;
    }
    keyed_texture::Worker& w = pack->worker;
    std::unique_lock<std::mutex> lock(w.mutex);
    w.wake.wait(lock, [&] { return w.dump_queue.empty() && !w.dump_busy; });
    if (!w.error.empty()) {
        say(w.error);
        return -1;
    }
    if (failed) {
        say(pack->dump_error);
        return -1;
    }
    return 1;
}
