/*
 * Scales the upload position to a bar and a percentage, redrawn over the same console line.
 */
#include "uploader/progress.h"

#include <cstdio>

namespace {

std::uint32_t share_of(std::uint32_t position, std::uint32_t image_length, std::uint32_t whole)
{
    // Multiplying first keeps the fraction; image_length must not be zero.
    std::uint32_t share = position * whole / image_length;
    // Position counts whole 128-byte blocks, so a 200-byte image ends at 256: 128 percent, cut to
    // 100.
    return share > whole ? whole : share;
}

}  // namespace

void progress_draw(unsigned char mode_char, std::uint32_t position, std::uint32_t image_length)
{
    char bar[PROGRESS_WIDTH + 1];
    std::uint32_t bars = share_of(position, image_length, PROGRESS_WIDTH);
    for (std::uint32_t column = 0; column < PROGRESS_WIDTH; ++column)
        bar[column] = column < bars ? '|' : ' ';
    bar[PROGRESS_WIDTH] = '\0';
    std::printf("\rUploading (%c): [%s] %u%%", mode_char, bar,
                static_cast<unsigned>(share_of(position, image_length, 100)));
    std::fflush(stdout);
}
