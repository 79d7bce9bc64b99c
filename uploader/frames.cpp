#include "uploader/frames.h"

#include "serial/serial.h"
#include "uploader/pause.h"
#include "uploader/progress.h"

// The device takes a frame only with these pauses around its bytes; nothing
// comes back to pace the upload any other way.
int upload_frames(int port_index, unsigned char mode_char, const unsigned char* image,
                  std::uint32_t image_length, std::uint32_t* bytes_sent)
{
    std::uint32_t position = 0;
    *bytes_sent = 0;
    for (std::uint32_t block_number = 0; position < image_length; ++block_number) {
        if (serial_send_byte(port_index, mode_char) != 0)
            return 1;
        pause_ms(HEADER_BYTE_DELAY_MS);
        if (serial_send_byte(port_index, static_cast<int>(block_number & 0xFF)) != 0)
            return 1;
        pause_ms(HEADER_BYTE_DELAY_MS);
        for (std::uint32_t i = 0; i < BLOCK_DATA_SIZE; ++i) {
            pause_ms(DATA_BYTE_DELAY_MS);
            if (serial_send_byte(port_index, image[position]) != 0)
                return 1;
            ++position;
            *bytes_sent = position < image_length ? position : image_length;
        }
        progress_draw(mode_char, position, image_length);
        pause_ms(BLOCK_PAUSE_MS);
    }
    return 0;
}
