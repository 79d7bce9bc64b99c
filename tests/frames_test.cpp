// The exact schedule of an upload: which bytes, which pauses, in which order,
// and where the progress line is drawn.
#include "tests/fake_line.h"
#include "uploader/frames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t IMAGE_CAPACITY = 65536;

// bytes_sent counts image bytes alone; mode bytes, block bytes and padding are left out, so 1000
// bytes in eight frames give 1000, not 1024.
struct upload_outcome {
    int result;
    std::uint32_t bytes_sent;
    std::string output;
};

class FramesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_line_reset();
        image.assign(IMAGE_CAPACITY, 0xFF);
    }

    // Adding i / 256 makes stretches 256 bytes apart differ: image[0] is 0, image[256] is 1 and
    // image[32768] is 128. A plain i * 7 would repeat every 256 bytes and hide a frame taken from
    // the wrong place. Bytes from length on keep the 0xFF that SetUp gave them.
    void fill_image(std::uint32_t length)
    {
        for (std::uint32_t i = 0; i < length; ++i)
            image[i] = static_cast<unsigned char>((i * 7 + i / 256) & 0xFF);
    }

    // Capturing sends standard output to a file, which is what lets the output_size of the logged
    // events grow as the progress line is drawn. The captured text must be fetched before the next
    // capture starts.
    upload_outcome upload(unsigned char mode_char, std::uint32_t length)
    {
        upload_outcome outcome{};
        ::testing::internal::CaptureStdout();
        outcome.result = upload_frames(4, mode_char, image.data(), length, &outcome.bytes_sent);
        outcome.output = ::testing::internal::GetCapturedStdout();
        return outcome;
    }

    // What the line must carry for one frame, as the device expects it.
    std::vector<line_event> frame_schedule(unsigned char mode_char, std::uint32_t frame) const
    {
        // The zeros stand in for output_size, which the comparison of events ignores.
        std::vector<line_event> events{{line_event::BYTE, mode_char, 0},
                                       {line_event::PAUSE, 5, 0},
                                       {line_event::BYTE, static_cast<int>(frame % 256), 0},
                                       {line_event::PAUSE, 5, 0}};
        // Every data byte has its own 1 ms pause before it, so the first one follows two pauses in
        // a row. A frame comes to 4 + 2 * 128 + 1 = 261 events. Padding is read from image as
        // well, so frame must stay below 512.
        for (std::uint32_t i = 0; i < 128; ++i) {
            events.push_back({line_event::PAUSE, 1, 0});
            events.push_back({line_event::BYTE, image[frame * 128 + i], 0});
        }
        events.push_back({line_event::PAUSE, 500, 0});
        return events;
    }

    // Holds no OPEN or CLOSE, so a log equal to it also shows that upload_frames leaves opening
    // and closing the port to its caller.
    std::vector<line_event> upload_schedule(unsigned char mode_char, std::uint32_t frames) const
    {
        std::vector<line_event> events;
        for (std::uint32_t frame = 0; frame < frames; ++frame) {
            std::vector<line_event> one = frame_schedule(mode_char, frame);
            events.insert(events.end(), one.begin(), one.end());
        }
        return events;
    }

    std::vector<unsigned char> image;
};

// Cuts the output before each carriage return and keeps that character at the head of its piece:
// "\rab\rc" gives "\rab" and "\rc". Text ahead of the first one is dropped, and output without any
// gives an empty list.
std::vector<std::string> redraws(const std::string& output)
{
    std::vector<std::string> lines;
    std::size_t start = output.find('\r');
    while (start != std::string::npos) {
        std::size_t next = output.find('\r', start + 1);
        lines.push_back(output.substr(start, next == std::string::npos ? std::string::npos : next - start));
        start = next;
    }
    return lines;
}

// bars must not exceed 40: the subtraction is unsigned and would wrap to a huge count of spaces.
std::string progress_line(char mode_char, unsigned bars, unsigned percent)
{
    return "\rUploading (" + std::string(1, mode_char) + "): [" + std::string(bars, '|') +
           std::string(40 - bars, ' ') + "] " + std::to_string(percent) + "%";
}

TEST_F(FramesTest, ThousandBytesGoOutAsEightPacedFramesPaddedWithFill)
{
    fill_image(1000);
    upload_outcome outcome = upload('0', 1000);

    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.bytes_sent, 1000u);
    // 1000 bytes fill seven frames (896 bytes) and leave 104 for the eighth, which 24 bytes of
    // fill complete.
    EXPECT_EQ(fake_line.events, upload_schedule('0', 8));
    // The expected schedule takes its padding from image too, so a changed tail would match
    // itself; this pins those 24 bytes to 0xFF.
    for (std::uint32_t i = 1000; i < 1024; ++i)
        ASSERT_EQ(image[i], 0xFF);
}

TEST_F(FramesTest, ProgressIsDrawnAfterTheLastDataByteAndBeforeTheFramePause)
{
    fill_image(1000);
    upload('0', 1000);

    const std::vector<line_event>& events = fake_line.events;
    for (std::size_t i = 1; i < events.size(); ++i) {
        if (events[i].kind != line_event::PAUSE)
            continue;
        // The growth between two neighbouring events is what was printed between them, here
        // between the previous event and this pause.
        const long drawn = events[i].output_size - events[i - 1].output_size;
        // 500 picks out the pause that ends a frame; the pauses inside one last 1 or 5 ms.
        if (events[i].value == 500)
            EXPECT_GT(drawn, 0) << "no redraw before the frame pause at event " << i;
        else
            EXPECT_EQ(drawn, 0) << "output inside a frame at event " << i;
    }
}

struct progress_case {
    std::uint32_t length;
    std::vector<std::string> lines;
};

void PrintTo(const progress_case& c, std::ostream* out)
{
    *out << c.length << " bytes";
}

class ProgressTest : public FramesTest, public ::testing::WithParamInterface<progress_case> {};

TEST_P(ProgressTest, RedrawsOneLineInPlaceCappedAtFullWidth)
{
    fill_image(GetParam().length);
    upload_outcome outcome = upload('2', GetParam().length);
    EXPECT_EQ(redraws(outcome.output), GetParam().lines);
    EXPECT_EQ(outcome.output.find('\n'), std::string::npos);
}

// Bars and percentages are cut, not rounded: after three frames of 1000 bytes, 384 bytes give 38%
// and 15 bars (15.36). Padding would take the last frame to 1024 of 1000, hence the cap at 100%
// and 40 bars. With 129 bytes the first frame stops at 99% and 39 bars, and the single byte left
// over still costs a whole frame.
INSTANTIATE_TEST_SUITE_P(
    Lengths, ProgressTest,
    ::testing::Values(progress_case{0, {}}, progress_case{128, {progress_line('2', 40, 100)}},
                      progress_case{129, {progress_line('2', 39, 99), progress_line('2', 40, 100)}},
                      progress_case{1000,
                                    {progress_line('2', 5, 12), progress_line('2', 10, 25),
                                     progress_line('2', 15, 38), progress_line('2', 20, 51),
                                     progress_line('2', 25, 64), progress_line('2', 30, 76),
                                     progress_line('2', 35, 89), progress_line('2', 40, 100)}}));

// With no frame to send, not even a mode byte goes out and no progress line is drawn.
TEST_F(FramesTest, EmptyImageSendsNothing)
{
    upload_outcome outcome = upload('0', 0);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_TRUE(fake_line.events.empty());
    EXPECT_EQ(outcome.output, "");
}

TEST_F(FramesTest, FullImageTakesFiveHundredTwelveFramesAndTheBlockByteWraps)
{
    fill_image(IMAGE_CAPACITY);
    upload_outcome outcome = upload('0', IMAGE_CAPACITY);

    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.bytes_sent, IMAGE_CAPACITY);
    // This has to stop the test on a mismatch, because the indexing below relies on the log having
    // its full length.
    ASSERT_EQ(fake_line.events, upload_schedule('0', 512));
    const std::size_t frame_events = frame_schedule('0', 0).size();
    // Within a frame, event 2 is the block byte and event 5 the first data byte. Block 256 is sent
    // as 0, yet its data must come from offset 32768, where the pattern holds 128 and not the 0 of
    // frame 0; so the image offset does not wrap along with the block byte.
    const line_event& block_of_frame_256 = fake_line.events[256 * frame_events + 2];
    EXPECT_EQ(block_of_frame_256.value, 0);
    const line_event& first_data_of_frame_256 = fake_line.events[256 * frame_events + 5];
    EXPECT_EQ(first_data_of_frame_256.value, image[32768]);
}

TEST_F(FramesTest, ModeByteIsSentAsItsEightBitValue)
{
    fill_image(128);
    // Zero would be lost if the mode were handled as text, and 0xE9 is negative in a signed char.
    // The fake logs the low eight bits of what it is given.
    const unsigned char modes[] = {0x00, 0x32, 0xE9};
    for (unsigned char mode_char : modes) {
        // The log grows across uploads, so without this reset front() would keep showing the first
        // mode's byte.
        fake_line_reset();
        upload(mode_char, 128);
        ASSERT_FALSE(fake_line.events.empty());
        EXPECT_EQ(fake_line.events.front(), (line_event{line_event::BYTE, mode_char, 0}));
    }
}

// A write that fails means the port is gone: nothing more may be sent, and
// the count says how far the image got.
struct failure_case {
    // Counts byte writes from 0 across the whole upload, 130 to a frame: mode, block and 128 data
    // bytes.
    long failing_write;
    std::uint32_t bytes_sent;
};

void PrintTo(const failure_case& c, std::ostream* out)
{
    *out << "write " << c.failing_write;
}

class FailedWriteTest : public FramesTest, public ::testing::WithParamInterface<failure_case> {};

TEST_P(FailedWriteTest, StopsAtOnce)
{
    fill_image(1000);
    fake_line.fail_write_at = GetParam().failing_write;
    upload_outcome outcome = upload('0', 1000);

    EXPECT_EQ(outcome.result, 1);
    EXPECT_EQ(outcome.bytes_sent, GetParam().bytes_sent);
    std::vector<line_event> expected = upload_schedule('0', 8);
    long writes = 0;
    // Cuts the full schedule just before the write that fails. The || leaves writes unchanged on a
    // pause, so only BYTE events are counted: failing write 1 stops at event 2, and the mode byte
    // with its 5 ms pause stays expected.
    auto failing = expected.begin();
    while (failing->kind != line_event::BYTE || writes++ != GetParam().failing_write)
        ++failing;
    expected.erase(failing, expected.end());
    EXPECT_EQ(fake_line.events, expected);
}

// Write 131 is 130 + 1, the second frame's block byte, when 128 image bytes are out. Write 1039 is
// 8 * 130 - 1: the image has gone out in full, so the count is 1000, but the result is still 1.
INSTANTIATE_TEST_SUITE_P(Writes, FailedWriteTest,
                         ::testing::Values(failure_case{0, 0},        // mode byte of the first frame
                                           failure_case{1, 0},        // its block byte
                                           failure_case{2, 0},        // its first data byte
                                           failure_case{131, 128},    // block byte of the second frame
                                           failure_case{1039, 1000}));  // the last padding byte

}  // namespace
