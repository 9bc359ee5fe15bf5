/*
 * Makes test videos through the mp4:: calls, reads them back through ffprobe and ffmpeg, and
 * starts the test program again as a helper process that can be killed or run out of disk. Data
 * for a check runs one way: noise or song makes samples, writeVideo encodes them with painted
 * pictures, and probe or decodeRaw turns the file back into values a test can compare. FFmpeg's
 * programs are started by bare name, so both must be on the search path. A helper goes through
 * startHelper, then runHelper, and helperFaults judges what it left on disk.
 */
#include "video/Mp4Fixtures.h"
#include "support/TestHome.h"
#include "support/TiedSpawn.h"
#include "support/VideoPictures.h"
#include "takes/LoudnessMeter.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace mp4test
{
bool writeVideo (const juce::File& file, const mp4::Settings& settings, int frames, const Painter& paint,
                 const std::vector<float>& left, const std::vector<float>& right, juce::String& error,
                 int* accepted)
{
    if (accepted != nullptr)
        *accepted = 0;
    auto* encoder = mp4::open (file.getFullPathName().toRawUTF8(), settings, error);
    if (encoder == nullptr)
        return false;
    auto picture = zorvatest::videoPicture (settings.width, settings.height);
    const auto total = (int64_t) std::min (left.size(), right.size());
    int64_t given = 0;
    bool ok = true;
    for (int i = 0; i < frames && ok; ++i)
    {
        const double t = (double) i / settings.fps;
        // At 48 kHz picture 0 needs 96000 samples, which takes 24 calls of 4096 and leaves given
        // at 98304; picture 1 needs 97600, so it adds none, and picture 2 needs 99200 and adds
        // one. The cap at total ends the loop once the sound runs out.
        const auto due = std::min ((int64_t) std::llround ((t + 2.0) * settings.sampleRate), total);
        while (ok && given < due)
        {
            const auto n = (int32_t) std::min<int64_t> (4096, total - given);
            ok = mp4::writeAudio (encoder, left.data() + given, right.data() + given, n);
            given += n;
            // Reached once, with the call that hands over the last sample. With empty channels the
            // loop never runs, and the end of the sound is left to close.
            if (ok && given == total)
                ok = mp4::endAudio (encoder);
        }
        if (! ok)
            break;
        paint (picture, i);
        const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
        ok = mp4::writeFrame (encoder, pixels.data, pixels.lineStride);
        if (ok && accepted != nullptr)
            *accepted = i + 1;
    }
    // close stands first in the condition so that it runs after a failed call too; with ok first,
    // a failure would skip it and leave the encoder open.
    return mp4::close (encoder, error) && ok;
}

mp4::Settings settingsFor (int width, int height, int videoBitRate, double sampleRate)
{
    return { width, height, 30, videoBitRate, sampleRate, 192000 };
}

std::vector<float> noise (double seconds, double rate, unsigned seed)
{
    std::minstd_rand random (seed);
    std::uniform_real_distribution<float> value (-0.5f, 0.5f);
    std::vector<float> x ((size_t) std::llround (seconds * rate));
    for (auto& v : x)
        v = value (random);
    return x;
}

std::vector<float> song (double seconds, double rate, unsigned seed)
{
    std::minstd_rand random (seed);
    std::vector<float> x ((size_t) std::llround (seconds * rate));
    double hz = 220.0, phase = 0.0;
    // A note is 12000 samples at 48 kHz and 11025 at 44.1 kHz. Sample 0 already starts one, so the
    // 220 Hz above is never heard. Notes are whole semitones from 110 Hz (a draw of 0) to about
    // 831 Hz (a draw of 35).
    const auto note = (size_t) (0.25 * rate);
    for (size_t i = 0; i < x.size(); ++i)
    {
        if (i % note == 0)
            hz = 110.0 * std::pow (2.0, (double) (random() % 36) / 12.0);
        // The phase is summed up rather than computed from i, so a change of note bends the wave
        // without a jump, which would be heard as a click.
        phase += 2.0 * juce::MathConstants<double>::pi * hz / rate;
        const double hiss = 2.0 * (double) random() / (double) std::minstd_rand::max() - 1.0;
        // The parts add up to a peak of at most 0.12 + 0.05 + 0.01 = 0.18; the two sines have an
        // RMS of about 0.092, or −20.7 dBFS.
        x[i] = (float) (0.12 * std::sin (phase) + 0.05 * std::sin (2.0 * phase) + 0.01 * hiss);
    }
    return x;
}

double integratedLoudness (const std::vector<float>& left, const std::vector<float>& right, double rate)
{
    loudness::LoudnessMeter meter (rate);
    meter.process (left.data(), right.data(), (int) std::min (left.size(), right.size()));
    return loudness::integratedLufs (meter.blocks, 0, meter.blocks.size());
}

std::optional<juce::String> run (const juce::StringArray& arguments)
{
    juce::ChildProcess child;
    if (! child.start (arguments, juce::ChildProcess::wantStdOut))
        return std::nullopt;
    // The output is drained before the wait: a child that filled the pipe would block on writing,
    // and the endless wait would never return. It comes back as text, so raw bytes need a file, as
    // in decodeRaw.
    auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish (-1);
    if (child.getExitCode() != 0)
        return std::nullopt;
    return output;
}

juce::var probe (const juce::File& file)
{
    // -count_frames makes ffprobe decode the streams, which fills nb_read_frames, the field
    // videoFrameCount reads.
    return juce::JSON::parse (run ({ "ffprobe", "-v", "error", "-of", "json", "-count_frames", "-show_format",
                                     "-show_streams", file.getFullPathName() }).value_or (""));
}

juce::var streamOf (const juce::var& probed, const char* codecType)
{
    if (const auto* streams = probed["streams"].getArray())
        for (const auto& s : *streams)
            if (s["codec_type"].toString() == codecType)
                return s;
    return {};
}

int videoFrameCount (const juce::File& file)
{
    const auto video = streamOf (probe (file), "video");
    return video.isVoid() ? -1 : video["nb_read_frames"].toString().getIntValue();
}

juce::StringArray videoPacketFlags (const juce::File& file)
{
    const auto json = juce::JSON::parse (run ({ "ffprobe", "-v", "error", "-of", "json", "-select_streams", "v",
                                                "-show_entries", "packet=pts,flags", file.getFullPathName() }).value_or (""));
    std::vector<std::pair<juce::int64, juce::String>> packets;
    if (const auto* list = json["packets"].getArray())
        for (const auto& p : *list)
            packets.emplace_back ((juce::int64) p["pts"], p["flags"].toString());
    // Packets are listed in decoding order, which differs from the order of showing when there are
    // B-frames: times of 0, 3, 1, 2 become 0, 1, 2, 3 here.
    std::sort (packets.begin(), packets.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    juce::StringArray flags;
    for (const auto& p : packets)
        flags.add (p.second);
    return flags;
}

juce::StringArray topLevelBoxes (const juce::File& file)
{
    juce::StringArray names;
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return names;
    const auto length = in.getTotalLength();
    juce::int64 at = 0;
    while (at + 8 <= length)
    {
        in.setPosition (at);
        uint8_t head[16] {};
        if (in.read (head, 8) != 8)
            break;
        // A box begins with its size, header included, as four big-endian bytes, and then its
        // name. A first box of size 32 puts the next header at byte 32.
        juce::uint64 size = juce::ByteOrder::bigEndianInt (head);
        names.add (juce::String (reinterpret_cast<const char*> (head + 4), 4));
        // Size 1 means that the real size follows the name in 64 bits, and the stream already
        // stands there. Size 0 means that the box reaches to the end of the file.
        if (size == 1 && in.read (head + 8, 8) == 8)
            size = juce::ByteOrder::bigEndianInt64 (head + 8);
        else if (size == 0)
            size = (juce::uint64) (length - at);
        // A size smaller than the header would keep the walk on the spot or inside the box. A
        // 64-bit size that could not be read also ends here, with size still 1.
        if (size < 8)
            break;
        at += (juce::int64) size;
    }
    return names;
}

namespace
{
// A decode into a raw file of the scratch folder, read back whole.
juce::MemoryBlock decodeRaw (const juce::File& file, juce::StringArray options)
{
    const auto raw = file.getSiblingFile (file.getFileNameWithoutExtension() + "-decoded.raw");
    juce::StringArray arguments { "ffmpeg", "-v", "error", "-nostdin", "-y", "-i", file.getFullPathName() };
    arguments.addArray (options);
    arguments.add (raw.getFullPathName());
    juce::MemoryBlock bytes;
    // The order counts: the file is looked at after ffmpeg has ended well, and it is deleted below
    // either way. After a failure callers get an empty block, and so no samples or pictures.
    const bool decoded = run (arguments).has_value() && raw.existsAsFile() && raw.loadFileAsData (bytes);
    raw.deleteFile();
    return decoded ? bytes : juce::MemoryBlock();
}
}

Sound decodeAudio (const juce::File& file)
{
    const auto bytes = decodeRaw (file, { "-map", "0:a", "-f", "f32le", "-ac", "2" });
    Sound sound;
    const auto frames = bytes.getSize() / (2 * sizeof (float));
    const auto* samples = static_cast<const float*> (bytes.getData());
    for (size_t i = 0; i < frames; ++i)
    {
        sound.left.push_back (samples[2 * i]);
        sound.right.push_back (samples[2 * i + 1]);
    }
    return sound;
}

std::vector<std::vector<uint8_t>> decodePictures (const juce::File& file, int width, int height, int every)
{
    juce::String filter = "scale=in_color_matrix=bt709:in_range=tv";
    // With every at 10, pictures 0, 10 and 20 pass. The comma inside mod() is escaped because a
    // bare one separates filters, and the passthrough mode below keeps ffmpeg from filling the
    // gaps with repeated pictures.
    if (every > 1)
        filter = "select='not(mod(n\\," + juce::String (every) + "))'," + filter;
    const auto bytes = decodeRaw (file, { "-map", "0:v", "-fps_mode", "passthrough", "-vf", filter, "-pix_fmt", "rgb24", "-f", "rawvideo" });
    const auto size = (size_t) width * (size_t) height * 3;
    std::vector<std::vector<uint8_t>> pictures;
    const auto* data = static_cast<const uint8_t*> (bytes.getData());
    // Nothing scales the pictures to width and height, so these must be the video's own size,
    // above 0, or the cuts fall in the wrong places. A partial picture at the end is dropped.
    for (size_t at = 0; at + size <= bytes.getSize(); at += size)
        pictures.emplace_back (data + at, data + at + size);
    return pictures;
}

std::vector<uint8_t> rgbOf (const juce::Image& picture)
{
    std::vector<uint8_t> rgb;
    rgb.reserve ((size_t) picture.getWidth() * (size_t) picture.getHeight() * 3);
    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
        {
            const auto c = pixels.getPixelColour (x, y);
            rgb.insert (rgb.end(), { c.getRed(), c.getGreen(), c.getBlue() });
        }
    return rgb;
}

double meanDifference (const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    // Pictures that can't be compared count as very far apart, so a test asking for a small
    // difference fails.
    if (a.size() != b.size() || a.empty())
        return 1e9;
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs ((int) a[i] - (int) b[i]);
    return sum / (double) a.size();
}

int startHelper (const char* test, const juce::String& request, const juce::File& log)
{
    std::vector<std::string> environment;
    // The '=' is part of the prefix, so a variable whose name merely begins the same way is kept,
    // while an inherited request is dropped in favour of the new one.
    std::string prefix (helperVariable);
    prefix += '=';
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp (*e, prefix.c_str(), prefix.size()) != 0)
            environment.emplace_back (*e);
    environment.push_back (prefix + request.toStdString());
    // The pointers lead into the strings of environment, so they are collected after its last
    // push_back; a later one could move the strings.
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back (e.data());
    envp.push_back (nullptr);
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    const auto logPath = log.getFullPathName().toStdString();
    posix_spawn_file_actions_addopen (&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);
    const int pid = zorvatest::spawnTiedToTest ({ self.toStdString(), std::string ("--gtest_filter=") + test }, &actions,
                                                envp.data());
    posix_spawn_file_actions_destroy (&actions);
    return pid;
}

HelperEnd runHelper (const char* test, const juce::String& request, const juce::File& log, const juce::File& target,
                     juce::int64 killAfterBytes)
{
    HelperEnd end;
    const int pid = startHelper (test, request, log);
    if (pid <= 0)
        return end;
    if (killAfterBytes > 0)
    {
        // The kill is sent even if the part file never grew, so that the wait below can end. A
        // helper that has already exited keeps its process id until waitpid, so the signal can't
        // reach another process.
        const auto part = target.getSiblingFile (target.getFileName() + ".part");
        end.grown = zorvatest::pumpUntil ([&] { return part.getSize() > killAfterBytes; }, 120000, 10);
        ::kill (pid, SIGKILL);
    }
    if (::waitpid (pid, &end.status, 0) != pid)
        end.status = -1;
    return end;
}

juce::StringArray helperFaults (const HelperEnd& end, bool killed, const juce::File& target, const juce::File& log,
                                const juce::String& result, const juce::MemoryBlock& earlier)
{
    juce::StringArray faults;
    const auto part = target.getSiblingFile (target.getFileName() + ".part");
    // -1 is no real wait status, so it must not reach the WIF macros below.
    if (end.status == -1)
        return { "the helper did not run" };
    if (killed)
    {
        if (! end.grown)
            faults.add ("the part file never grew: " + log.loadFileAsString());
        if (! WIFSIGNALED (end.status))
            faults.add ("the helper was not killed");
        if (! part.existsAsFile())
            faults.add ("no part file after the kill");
    }
    else
    {
        if (! WIFEXITED (end.status) || WEXITSTATUS (end.status) != 0)
            faults.add ("the helper failed: " + log.loadFileAsString());
        const auto said = juce::StringArray::fromLines (target.getSiblingFile ("result").loadFileAsString())[0];
        if (said != result)
            faults.add ("the writer said \"" + said + "\"");
        if (part.exists())
            faults.add ("a part file is left");
    }
    // Without an earlier file, anything under the name is a fault, even a folder; with one, a
    // plain file has to be there before its bytes are compared.
    if (earlier.isEmpty() ? target.exists() : ! target.existsAsFile())
        faults.add (earlier.isEmpty() ? "something is under the name" : "the earlier file is gone");
    else if (! earlier.isEmpty())
    {
        juce::MemoryBlock now;
        target.loadFileAsData (now);
        if (now != earlier)
            faults.add ("the earlier file changed");
    }
    return faults;
}
}
