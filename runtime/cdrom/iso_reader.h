// The disc image reader: CHD files, cue sheets with binary track files, and single images of
// raw 2,352-byte or cooked 2,048-byte sectors, presented as LBA-numbered sectors (LBA 0 is the
// image's first sector), a track table and the ISO9660 file system.
#pragma once

#include "psx_types.h"

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace HalcyneV4 {
class ChdFile;
}

namespace PS1 {

// A sector's user data is an ISO9660 primary volume descriptor (type 1, "CD001", version 1).
bool iso_is_primary_volume_descriptor(const u8* sector);
// The volume's size in logical blocks, from its primary descriptor.
u32 iso_volume_block_count(const u8* descriptor);

struct CDTrack {
    u32 number = 0;
    bool audio = false;
    u32 start_lba = 0;
    u32 pregap_lba = 0;
};

struct BinSegment {
    std::string path;
    std::unique_ptr<std::ifstream> stream;
    i32 first_lba = 0;
    u32 sector_count = 0;
    bool raw = false;
};

struct BinSpan {
    u32 first_lba = 0;
    u32 count = 0;
    i32 segment = -1;  // -1: a run of zero sectors
    u32 offset = 0;
    // Where a raw sector's 2,048 user-data bytes start: 16 (mode 1), 24 (mode 2), or 0 when
    // no track mode is known and the sector's own mode byte decides.
    u8 user_offset = 0;
};

enum class CHDTrackMode : u8 {
    Mode1 = 0,
    Mode1Raw = 1,
    Mode2 = 2,
    Mode2Form1 = 3,
    Mode2Form2 = 4,
    Mode2FormMix = 5,
    Mode2Raw = 6,
    Audio = 7,
};

struct CHDSpan {
    u32 first_lba = 0;
    u32 count = 0;
    u64 frame = 0;
    CHDTrackMode mode = CHDTrackMode::Mode1;
    bool stored = true;
};

struct CHDState {
    std::unique_ptr<HalcyneV4::ChdFile> chd;
    u32 hunk_bytes = 0;
    u32 frames_per_hunk = 0;
    i32 cached_hunk = -1;
    u32 total_frames = 0;
    std::vector<u8> hunk;
    std::vector<CHDSpan> spans;

    CHDState();
    ~CHDState();
};

struct ISOFileEntry {
    std::string name;
    u32 lba = 0;
    u32 size = 0;
    bool is_directory = false;
};

class ISOReader {
public:
    ISOReader();
    ~ISOReader();
    ISOReader(const ISOReader&) = delete;
    ISOReader& operator=(const ISOReader&) = delete;

    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return is_open; }

    bool ReadSector(u32 lba, u8* buffer);
    bool ReadRawSector(u32 lba, u8* buffer);
    bool ReadSubChannelQ(u32 lba, u8* buffer, bool* valid);
    const BinSpan* SpanForLBA(u32 lba) const;

    u32 GetSectorCount() const;
    size_t TrackCount() const { return tracks.size(); }
    u32 TrackStartLBA(int number) const;
    u32 TrackPregapLBA(int number) const;
    bool TrackIsAudio(int number) const;
    std::string GetVolumeID() const { return volume_id; }
    std::string GetBinPath() const { return bin_path; }
    u64 GetRootDirectory() const { return static_cast<u64>(root_size) << 32 | root_lba; }
    bool ParseVolumeDescriptor();
    static bool FirstFileIsRaw(const std::string& path, bool* raw);

    // ISO9660 lookups (root and one directory level below it).
    static u32 Read733(const u8* field);
    bool ParseDirectoryRecord(const u8* record, ISOFileEntry& entry);
    std::vector<ISOFileEntry> ListFilesByLBA(u32 lba, u32 size);
    std::vector<ISOFileEntry> ListFiles(const std::string& dir);
    bool FindFile(const std::string& path, ISOFileEntry& entry);
    u64 ReadFile(const std::string& path, u8* buffer, u64 max_bytes);
    u64 GetFileSize(const std::string& path);

    const std::vector<CDTrack>& Tracks() const { return tracks; }
    const std::vector<BinSpan>& Spans() const { return spans; }

private:
    bool OpenCHD(const std::string& path);
    bool OpenFiles(const std::vector<std::string>& files, const void* cue);
    bool FinishOpen();
    const CDTrack* FirstTrack(int number) const;

    bool is_open = false;
    std::string volume_id;
    std::string bin_path;
    u32 root_lba = 0;
    u32 root_size = 0;
    std::vector<CDTrack> tracks;
    std::vector<BinSegment> segments;
    std::vector<BinSpan> spans;
    u32 total_sectors = 0;
    std::unique_ptr<CHDState> chd;
};

}  // namespace PS1
