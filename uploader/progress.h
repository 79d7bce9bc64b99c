#ifndef UPLOADER_PROGRESS_H
#define UPLOADER_PROGRESS_H

#include <cstdint>

constexpr unsigned PROGRESS_WIDTH = 40;

// Redraws the one-line progress display in place and flushes it, so it
// shows during the pause that follows each frame.
void progress_draw(unsigned char mode_char, std::uint32_t position, std::uint32_t image_length);

#endif
