/*
 * Plays real files through a source for file: URIs and checks the frames that come out. The
 * fixture writes flat grey pictures as Y4M and, where a test needs another format, converts them
 * with the ffmpeg program. A recorder keeps the corner colour and sequence number of each frame,
 * so the luma values show which picture was played and whether the loop skipped one. Other tests
 * cut, move or spoil files to see what the source says of them.
 */
#include <gmock/gmock.h>

#include "tests/support/frame_recorder.h"
#include "tests/support/scratch_folder.h"

namespace halvorune::media {
namespace {

using test::wait_until;

class FileSourceTest : public testing::Test {
protected:
    // One grey picture for each luma value.
    std::string y4m(int width, int height, const std::string& tags, const std::vector<int>& lumas) {
        std::string video =
            "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " " + tags + "\n";
        const auto pixels = static_cast<std::size_t>(width) * height;
        // Chroma sizes are rounded up: 96x49 has two planes of 48x25, 2400 bytes in all.
        const auto chroma_bytes = 2 * static_cast<std::size_t>((width + 1) / 2) * ((height + 1) / 2);
        for (const int luma : lumas) {
            video +=
                "FRAME\n" + std::string(pixels, static_cast<char>(luma)) + std::string(chroma_bytes, '\x80');
        }
        // Named after the width alone, so a second call with the same width replaces the first
        // file.
        return folder.write(std::to_string(width) + ".y4m", video);
    }

    std::string made_by_ffmpeg(const std::string& arguments, const std::string& name) {
        EXPECT_EQ(std::system(("ffmpeg -nostdin -v error " + arguments + " " + folder.file(name)).c_str()),
                  0);
        return folder.file(name);
    }

    void play(const SourceSpec& spec, std::size_t frames) {
        // A failed ASSERT leaves only this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE(source->open(spec)) << source->error();
        source->start(recorder.callback());
        ASSERT_TRUE(wait_until([&] { return recorder.seen().size() >= frames; }));
    }

    test::ScratchFolder folder;
    test::FrameRecorder recorder;
    std::unique_ptr<CaptureSource> source = make_source({"file:"});
};

TEST_F(FileSourceTest, LoopsWithoutAGap) {
    const std::string raw = y4m(96, 49, "F100:1", {40, 120, 200});
    // B frames, which the decoder gives up only when it is drained.
    const std::string path =
        made_by_ffmpeg("-i " + raw + " -vf crop=96:48 -c:v libx264 -qp 10 -bf 2", "a.mp4");
    ASSERT_NO_FATAL_FAILURE(play({"file:" + path}, 12));
    source->stop();

    const auto seen = recorder.seen();
    // The pictures repeat as 40, 120, 200, 40 and so on; the tolerance of 2 allows for lossy
    // coding.
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_NEAR(seen[i].corner[0], 40 + 80 * (i % 3), 2) << i;
    EXPECT_EQ(seen.back().sequence + 1, seen.size() + source->counters().lost);
    // Twelve frames are four passes with three restarts, and 11 / 3 gives 3. The tolerance of 1
    // covers a restart whose first frame hasn't been recorded.
    EXPECT_NEAR(source->counters().restarts, (seen.size() - 1) / 3, 1);
    EXPECT_EQ(format_mode(source->mode()), "96x48@100");

    ASSERT_TRUE(source->open({"file:" + raw}));
    // The raw file is 49 rows high; the odd last row is left out.
    EXPECT_EQ(format_mode(source->mode()), "96x48@100");
}

TEST_F(FileSourceTest, LoopsOverTheWholePicturesOfAFileThatWasCutShort) {
    const std::string path =
        made_by_ffmpeg("-i " + y4m(96, 48, "F100:1", {40, 120, 200}) + " -c:v rawvideo", "a.avi");
    // A picture takes 96 * 48 * 3 / 2 = 6912 bytes. Cutting 2304 off the end reaches into the
    // third one, so only 40 and 120 are left to repeat.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 96 * 24);
    ASSERT_NO_FATAL_FAILURE(play({"file:" + path}, 8));
    source->stop();

    const auto seen = recorder.seen();
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].corner[0], i % 2 == 0 ? 40 : 120) << i;
    EXPECT_GE(source->counters().restarts, 3U);
    EXPECT_FALSE(source->trouble());
}

TEST_F(FileSourceTest, BringsFullRangeToLimited) {
    ASSERT_NO_FATAL_FAILURE(play({"file:" + y4m(96, 48, "F100:1 XCOLORRANGE=FULL", {0, 255})}, 2));
    // Full-range luma of 0 to 255 becomes 16 to 235, while neutral chroma stays at 128.
    EXPECT_EQ(recorder.seen()[0].corner, (test::Colour{16, 128, 128}));
    EXPECT_EQ(recorder.seen()[1].corner, (test::Colour{235, 128, 128}));
}

TEST_F(FileSourceTest, ScalesToARequestedMode) {
    ASSERT_NO_FATAL_FAILURE(play({"file:" + y4m(96, 48, "F1:1", {77}), 130, 66, 200}, 3));
    EXPECT_EQ(format_mode(source->mode()), "130x66@200");
    EXPECT_EQ(recorder.seen()[2].corner[0], 77);
}

TEST_F(FileSourceTest, ReportsAFileThatWontRewindAndOpensItAgain) {
    const std::string path =
        made_by_ffmpeg("-i " + y4m(96, 48, "F100:1", {40, 120}) + " -c:v libx264", "a.h264");
    ASSERT_NO_FATAL_FAILURE(play({"file:" + path}, 2));
    ASSERT_TRUE(wait_until([&] { return source->trouble() == Trouble::failing; }));
    // Moved away so that the next attempt to open the path fails. Moving it back below must be
    // enough for frames to return, without another open() from the test.
    std::filesystem::rename(path, folder.file("away"));
    const std::string missing =
        "file: " + path + " gives no frames: can't open " + path + ": No such file or directory";
    ASSERT_TRUE(wait_until([&] { return source->error() == missing; })) << source->error();

    std::filesystem::rename(folder.file("away"), path);
    EXPECT_TRUE(recorder.wait_for_more(2));
    EXPECT_GE(source->counters().restarts, 1U);
}

TEST_F(FileSourceTest, SaysWhyAFileDoesNotOpen) {
    const std::string missing = folder.file("missing.mp4");
    const std::string text = folder.write("text.mp4", "not a video");
    const std::string sound = made_by_ffmpeg("-f lavfi -i sine=duration=0.1", "sound.wav");
    // The unknown tag leaves a stream that counts as video but has no decoder, unlike the sound
    // file, which has no video at all.
    const std::string foreign = made_by_ffmpeg(
        "-f lavfi -i testsrc=duration=0.1 -c:v mjpeg -vtag ZZZZ -strict experimental", "foreign.avi");
    const std::string empty = y4m(64, 64, "F25:1", {});
    const std::pair<std::string, std::string> cases[] = {
        {"file:", "not a file: URI: file:"},
        {"pattern:x", "not a file: URI: pattern:x"},
        {"file:" + missing, "can't open " + missing + ": No such file or directory"},
        {"file:" + text, "can't open " + text + ": Invalid data found when processing input"},
        {"file:" + sound, sound + " has no video"},
        {"file:" + foreign, foreign + " has no video FFmpeg can decode"},
        {"file:" + empty, empty + ": no frame decodes: no frames in a whole pass of the file"},
        {"file:" + y4m(1, 1, "F30:1", {16}), "file: needs an even size, not 0x0@30"},
    };
    for (const auto& [uri, error] : cases) {
        // One source takes all the cases in turn, so a failed open() must leave it fit for the
        // next. Such a failure sets error() but not trouble().
        EXPECT_FALSE(source->open({uri}));
        EXPECT_EQ(source->error(), error);
        EXPECT_FALSE(source->trouble());
    }
}

}  // namespace
}  // namespace halvorune::media
