/*
 * Loads an image as padded blocks of frame data and compares a received byte stream with it.
 * Frames are found by position alone, frame f starting at byte f * FRAME_SIZE, so a lost byte
 * shifts all that follows it. verify compares the content of the frames both sides have, and looks
 * at the count only when that agrees. check_blocks and check_modes need no image and share one
 * walk over a header byte.
 */
#include "frames.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr std::size_t IMAGE_CAPACITY = 65536;
constexpr unsigned char FILL_BYTE = 0xFF;
constexpr std::size_t MODE_OFFSET = 0;
constexpr std::size_t BLOCK_OFFSET = 1;
constexpr std::size_t DATA_OFFSET = 2;

std::string hex(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

unsigned char block_of(std::size_t frame)
{
    // The block byte wraps: frame 255 gives 0xFF, frame 256 gives 0x00 and frame 300 gives 0x2C.
    return static_cast<unsigned char>(frame & 0xFF);
}

std::string difference(const std::string& where, unsigned char seen, unsigned char wanted)
{
    return where + " is " + hex(seen) + ", expected " + hex(wanted);
}

std::string frame_name(std::size_t frame)
{
    return "frame " + std::to_string(frame);
}

// The first difference inside the complete frames that both sides have.
std::string first_difference(const bytes& received, const expected_upload& expected)
{
    std::size_t frames = received.size() / FRAME_SIZE;
    // Extra frames have no counterpart in expected.data; the smaller count keeps the index below
    // inside it.
    if (frames > expected.frames())
        frames = expected.frames();
    for (std::size_t f = 0; f < frames; ++f) {
        const unsigned char* frame = &received[f * FRAME_SIZE];
        if (frame[MODE_OFFSET] != expected.mode)
            return difference(frame_name(f) + " mode", frame[MODE_OFFSET], expected.mode);
        if (frame[BLOCK_OFFSET] != block_of(f))
            return difference(frame_name(f) + " block", frame[BLOCK_OFFSET], block_of(f));
        for (std::size_t i = 0; i < FRAME_DATA_SIZE; ++i) {
            unsigned char wanted = expected.data[f * FRAME_DATA_SIZE + i];
            if (frame[DATA_OFFSET + i] != wanted)
                return difference(frame_name(f) + " data byte " + std::to_string(i), frame[DATA_OFFSET + i],
                                  wanted);
        }
    }
    return "";
}

// "ok", or the first frame, partial ones included, whose byte at offset is not wanted(frame).
template <typename Wanted>
std::string check_header(const bytes& received, std::size_t offset, Wanted wanted)
{
    // Since offset is less than FRAME_SIZE, the division gives the frame number: block bytes are
    // at 1, 131 and 261, and 131 / 130 is 1.
    for (std::size_t at = offset; at < received.size(); at += FRAME_SIZE) {
        const unsigned char value = wanted(at / FRAME_SIZE);
        if (received[at] != value)
            return difference(frame_name(at / FRAME_SIZE), received[at], value);
    }
    return "ok";
}

// Empty when the whole frames match in number and nothing is left over. 265 bytes against 3
// expected frames give "2 frames, expected 3 and 5 bytes after the last whole frame".
std::string count_difference(const bytes& received, const expected_upload& expected)
{
    const std::size_t frames = received.size() / FRAME_SIZE;
    const std::size_t partial = received.size() % FRAME_SIZE;
    std::string what;
    if (frames != expected.frames())
        what = std::to_string(frames) + " frames, expected " + std::to_string(expected.frames());
    if (partial != 0)
        what += (what.empty() ? "" : " and ") + std::to_string(partial) + " bytes after the last whole frame";
    return what;
}

}  // namespace

bool load_expected(const char* path, unsigned char mode, expected_upload* expected)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "zavarer-receiver: cannot open %s: %s\n", path, std::strerror(errno));
        return false;
    }
    // Filling the whole buffer first means that whatever fread leaves untouched is already
    // padding.
    expected->data.assign(IMAGE_CAPACITY, FILL_BYTE);
    std::size_t length = std::fread(expected->data.data(), 1, IMAGE_CAPACITY, file);
    bool failed = std::ferror(file) != 0;
    // Kept before fclose, which may change errno.
    int error = errno;
    std::fclose(file);
    if (failed) {
        std::fprintf(stderr, "zavarer-receiver: cannot read %s: %s\n", path, std::strerror(error));
        return false;
    }
    // Rounds up to whole blocks: 300 bytes read give (300 + 127) / 128 = 3 blocks or 384 bytes,
    // the last 84 of them fill. An empty file gives no frames.
    expected->data.resize((length + FRAME_DATA_SIZE - 1) / FRAME_DATA_SIZE * FRAME_DATA_SIZE);
    expected->mode = mode;
    return true;
}

std::string check_blocks(const bytes& received)
{
    return check_header(received, BLOCK_OFFSET, block_of);
}

std::string check_modes(const bytes& received, unsigned char mode)
{
    return check_header(received, MODE_OFFSET, [mode](std::size_t) { return mode; });
}

std::string modes_seen(const bytes& received)
{
    std::string seen;
    // Indexed by the mode byte itself, so 256 entries cover every value.
    bool noted[256] = {};
    for (std::size_t at = MODE_OFFSET; at < received.size(); at += FRAME_SIZE) {
        if (noted[received[at]])
            continue;
        noted[received[at]] = true;
        seen += (seen.empty() ? "" : " ") + hex(received[at]);
    }
    return seen.empty() ? "none" : seen;
}

std::string verify(const bytes& received, const expected_upload& expected)
{
    std::string what = first_difference(received, expected);
    if (what.empty())
        what = count_difference(received, expected);
    return what.empty() ? "ok" : "FAILED " + what;
}

bool write_frame_data(std::FILE* out, const bytes& received)
{
    // A partial last frame fails this test and is left out: with 265 bytes, the step at 260 would
    // need 390.
    for (std::size_t at = 0; at + FRAME_SIZE <= received.size(); at += FRAME_SIZE)
        if (std::fwrite(&received[at + DATA_OFFSET], 1, FRAME_DATA_SIZE, out) != FRAME_DATA_SIZE)
            return false;
    return true;
}
