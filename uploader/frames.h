#ifndef UPLOADER_FRAMES_H
#define UPLOADER_FRAMES_H

#include <cstdint>

constexpr std::uint32_t BLOCK_DATA_SIZE = 128;
constexpr unsigned HEADER_BYTE_DELAY_MS = 5;
constexpr unsigned DATA_BYTE_DELAY_MS = 1;
constexpr unsigned BLOCK_PAUSE_MS = 500;

// Sends the image as frames of mode byte, block byte and 128 data bytes,
// paced by fixed pauses, redrawing the progress line after each frame.
// image must hold image_length rounded up to a multiple of 128 bytes.
// Returns 0, or 1 as soon as a byte write fails; *bytes_sent is how many
// image bytes were written either way.
int upload_frames(int port_index, unsigned char mode_char, const unsigned char* image,
                  std::uint32_t image_length, std::uint32_t* bytes_sent);

#endif
