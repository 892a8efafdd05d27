// Committing a capture document: the latest capture file the overlay compile command reads, a
// content-addressed store keeping every distinct document once ("<capture>.d/SIG.json"), and an
// append-only history beside the capture file with an optional folder of immutable copies.
// Thread-safe: the preserve writer, the autocapture writer and the shutdown all commit.
#pragma once

#include <string>

#include "psx_types.h"

// FNV-1a 64 from 0x14650FB0739D0383: the document's content signature.
u64 capture_signature(const void* data, size_t size);
// The signature of a file's bytes; 0 when it cannot be read.
u64 capture_file_sig(const char* path);
// Stores the document and makes it the latest capture unless a newer sequence already did;
// records it in the history. The signature, 0 when the document was not stored.
u64 capture_commit_document(const std::string& document, const char* reason, u64 sequence);
// The capture path the commit writes (set by overlay_capture_set_path).
void capture_commit_set_path(const std::string& path);
const std::string& capture_commit_path();
// `game_id` cut to 63 characters, every byte but ASCII letters, digits, '-' and '_' made '_';
// "UNKNOWN" when empty or absent.
std::string capture_history_game_id(const char* game_id);
// The history file beside the capture path.
std::string capture_history_file();
// Forgets the latest sequence and the history settings (tests).
void capture_commit_reset_for_tests();
