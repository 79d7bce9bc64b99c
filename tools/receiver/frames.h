// The received bytes as upload frames: a mode byte, a block byte and 128
// data bytes, counted from the first byte that came. Every check names the
// first difference it finds, in the order the bytes came.
#ifndef RECEIVER_FRAMES_H
#define RECEIVER_FRAMES_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

constexpr std::size_t FRAME_SIZE = 130;
constexpr std::size_t FRAME_DATA_SIZE = 128;

using bytes = std::vector<unsigned char>;

// What a faithful upload of an image file delivers.
struct expected_upload {
    bytes data;  // the file's first 65536 bytes padded with 0xFF to whole frames
    unsigned char mode;
    std::size_t frames() const { return data.size() / FRAME_DATA_SIZE; }
};

// False after one message on standard error.
bool load_expected(const char* path, unsigned char mode, expected_upload* expected);

// "ok", or the first frame whose block byte is not its number modulo 256.
std::string check_blocks(const bytes& received);
// "ok", or the first frame whose mode byte is not mode.
std::string check_modes(const bytes& received, unsigned char mode);
// The distinct mode bytes, in the order they first came: "0x30 0x32".
std::string modes_seen(const bytes& received);
// "ok", or "FAILED " and the first difference from expected.
std::string verify(const bytes& received, const expected_upload& expected);

// The 128 data bytes of every complete frame; false when the write fails.
bool write_frame_data(std::FILE* out, const bytes& received);

#endif
