/*
 * Records a short sample through the recording engine, converts its two stems to FLAC and
 * describes the result for a report. start() clears the earlier sample and begins a take, a timer
 * follows its length, and stop() hands the finished take to a background conversion whose result
 * comes back on the message thread. Two checks hold this together: takeFolder tells the sample's
 * own take from one started elsewhere, and the conversion number tells a current result from an
 * outdated one. Whole folders are deleted only after passing a filter for real folders of this
 * user directly inside the scratch folder.
 */
#include "pages/SupportSample.h"
#include "pages/SupportSend.h"
#include "core/Paths.h"
#include "core/compat/JsonText.h"
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

namespace support
{
namespace
{
constexpr double tickHz = 5.0;
constexpr juce::int64 oldAfterMs = 86400000;   // 24 hours
constexpr int blockFrames = 8192;

// A folder directly inside the scratch folder that the sample may delete: a real folder
// (not a link to one) of this user's own.
bool ownFolder (const juce::File& f)
{
    // isDirectory() follows a link and would accept its target, so links are ruled out first.
    // lstat() then looks at the entry itself, and its owner must be the current user.
    if (f.isSymbolicLink() || ! f.isDirectory())
        return false;
    struct stat info {};
    return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == ::getuid();
}

juce::Array<juce::File> sampleFolders (const juce::File& scratch)
{
    juce::Array<juce::File> result;
    if (! scratch.isDirectory() || scratch.isSymbolicLink())
        return result;
    for (const auto& f : scratch.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::no))
        if (ownFolder (f))
            result.add (f);
    return result;
}

SupportSample::FileInfo convertStem (const juce::String& name, const juce::File& source, juce::String& error)
{
    SupportSample::FileInfo info;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (source));
    if (reader == nullptr)
    {
        error = "cannot read " + source.getFileName();
        return info;
    }

    const auto target = source.withFileExtension ("flac");
    // FileOutputStream appends to a file that exists, so a leftover FLAC has to go first.
    target.deleteFile();
    const int channels = juce::jlimit (1, 2, (int) reader->numChannels);
    auto stream = std::make_unique<juce::FileOutputStream> (target, 32768);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    if (stream->openedOk())
    {
        juce::FlacAudioFormat flac;
        writer.reset (flac.createWriterFor (stream.get(), reader->sampleRate, (unsigned int) channels, 24, {}, 5));
        if (writer != nullptr)
            stream.release();   // the writer owns it now
    }
    if (writer == nullptr)
    {
        error = "cannot write FLAC";
        return info;
    }

    juce::AudioBuffer<float> buffer (channels, blockFrames);
    float peak = 0.0f;
    juce::int64 clipped = 0;
    for (juce::int64 at = 0; at < reader->lengthInSamples; at += blockFrames)
    {
        const int n = (int) juce::jmin ((juce::int64) blockFrames, reader->lengthInSamples - at);
        buffer.clear();
        reader->read (&buffer, 0, n, at, true, channels > 1);
        for (int c = 0; c < channels; ++c)
        {
            auto* x = buffer.getWritePointer (c);
            for (int i = 0; i < n; ++i)
            {
                const float a = std::abs (x[i]);
                // Peak and clipping are taken before the limiting below, which would hide values
                // beyond 1. Channels count separately, so one loud stereo frame can add two.
                if (a >= 0.999f)
                    ++clipped;
                peak = juce::jmax (peak, a);
                x[i] = juce::jlimit (-1.0f, 1.0f, x[i]);
            }
        }
        writer->writeFromAudioSampleBuffer (buffer, 0, n);
    }
    // Destroying the writer finishes the FLAC file and closes its stream; the size read below
    // would otherwise miss data still buffered.
    writer.reset();

    info.name = name;
    info.file = target;
    info.bytes = juce::jmax ((juce::int64) 0, target.getSize());
    info.sampleRate = reader->sampleRate;
    info.channels = channels;
    // Silence has no finite logarithm, so it gets the floor of -120 directly. A peak of 0.5 gives
    // about -6.0 dB.
    info.peakDb = peak > 0.0f ? juce::jmax (20.0f * std::log10 (peak), -120.0f) : -120.0f;
    info.clippedSamples = clipped;
    return info;
}
}

SupportSample::SupportSample (std::unique_ptr<RecordingEngine> e) : engine (std::move (e)) {}

SupportSample::~SupportSample()
{
    // A conversion may still be running and is not waited for: its callback tests this flag before
    // it touches the object. A recording is stopped only if it is the sample's own.
    alive->store (false);
    stopTimer();
    if (state == State::recording && recorderOnOurTake())
        engine->recorder().stop();
}

juce::File SupportSample::scratchFolder()
{
    return paths::scratchFolder().getChildFile ("support-samples");
}

void SupportSample::cleanupOld()
{
    const auto cutOff = juce::Time::currentTimeMillis() - oldAfterMs;
    for (const auto& f : sampleFolders (scratchFolder()))
    {
        const auto modified = f.getLastModificationTime().toMilliseconds();
        // A folder whose time is 0 or less counts as old too. The false keeps the deletion from
        // following links out of the folder.
        if (modified <= 0 || modified < cutOff)
            f.deleteRecursively (false);
    }
}

int SupportSample::limitSeconds (double rate)
{
    if (! (rate > 0.0))
        return 30;
    // Rounded down to stay under the size: 48000 Hz would allow 72 s and so gets 30, while 192000
    // Hz allows 18.1 s and gets 18.
    return (int) juce::jmin (30.0, std::floor (20905984.0 / (rate * 2.0 * 3.0)));
}

int SupportSample::limitSeconds() const
{
    return limitSeconds (engine->sampleRate());
}

bool SupportSample::recorderOnOurTake() const
{
    auto& recorder = engine->recorder();
    // Before a first take takeFolder is empty, and that must not match a recorder that has no
    // folder either.
    return recorder.isRecording() && takeFolder != juce::File() && recorder.getCurrentTakeFolder() == takeFolder;
}

void SupportSample::changed()
{
    if (onChange)
        onChange();
}

bool SupportSample::start (juce::String& errorText)
{
    // Tested before discard(), so a start refused here keeps the earlier sample. The failures
    // further down come after it and leave the object idle with the earlier sample gone.
    if (engine->recorder().isRecording())
    {
        errorText = error = TRANS ("A recording is running. Stop it first, then record the sample");
        return false;
    }
    discard();

    folder = scratchFolder();
    // chmod() follows links, so the link test has to come before it. Mode 0700 gives access to the
    // owner alone.
    if (! folder.createDirectory() || ! folder.isDirectory() || folder.isSymbolicLink()
        || ::chmod (folder.getFullPathName().toRawUTF8(), 0700) != 0)
    {
        errorText = error = TRANS ("The sample could not be saved on this computer");
        return false;
    }
    juce::String why;
    if (! engine->startRecording (why, folder, SessionRecorder::mixStem | SessionRecorder::dryVoiceStem))
    {
        errorText = error = why;
        return false;
    }
    takeFolder = engine->recorder().getCurrentTakeFolder();
    state = State::recording;
    seconds = 0.0;
    error.clear();
    startTimerHz ((int) tickHz);
    changed();
    return true;
}

void SupportSample::fail (const juce::String& text)
{
    stopTimer();
    // A conversion still running must not overwrite the failure when its result arrives.
    ++conversion;
    error = text;
    files.clear();
    recordingInfo = juce::var();
    state = State::failed;
    changed();
}

bool SupportSample::endedByAnotherTake()
{
    // A take started elsewhere finished the sample's take and records into a folder of
    // its own: the sample ends, and the user's take is not touched.
    auto& recorder = engine->recorder();
    if (! recorder.isRecording() || recorder.getCurrentTakeFolder() == takeFolder)
        return false;
    fail (TRANS ("A recording was started, so the sample was stopped"));
    return true;
}

void SupportSample::timerCallback()
{
    if (state != State::recording)
    {
        stopTimer();
        return;
    }
    if (endedByAnotherTake())
        return;
    auto& recorder = engine->recorder();
    // A recorder that has stopped by itself falls through to stop(), as does a take that has
    // reached the limit.
    if (recorder.isRecording())
    {
        seconds = (double) recorder.samplesWritten.load() / recorder.getSampleRate();
        if (seconds < (double) limitSeconds())
        {
            changed();
            return;
        }
    }
    stop();
}

void SupportSample::stop()
{
    if (state != State::recording)
        return;
    stopTimer();
    // Checked here as well as in the timer, since another take can begin between two ticks and
    // stopping the recorder would then end the user's take.
    if (endedByAnotherTake())
        return;
    auto& recorder = engine->recorder();
    droppedSamples = recorder.droppedSamples.load();
    if (recorder.isRecording())
    {
        seconds = (double) recorder.samplesWritten.load() / recorder.getSampleRate();
        recorder.stop();
    }
    else if (const auto last = recorder.getLastTake(); last.folder == takeFolder)
    {
        seconds = last.seconds;   // stopped by some other path: the take as the recorder closed it
    }
    state = State::converting;
    changed();
    convert();
}

void SupportSample::convert()
{
    const auto last = engine->recorder().getLastTake();
    const int number = ++conversion;
    if (last.folder != takeFolder)
    {
        // The recorder's last take is not this sample's: nothing of it is converted.
        fail ("no audio was recorded");
        return;
    }
    // The worker gets copies and does not reach into the object; self is used only in the
    // callback, on the message thread.
    const auto scratch = folder;
    auto flag = alive;
    auto* self = this;
    runInBackground ([last, scratch, flag, self, number]
    {
        // The recorder finishes the stems on its own thread: they are read once complete.
        if (last.writing != nullptr)
            last.writing->waitUntilDone();
        auto result = convertTake (last.folder, last.mix, last.dry, scratch);
        juce::MessageManager::callAsync ([result = std::move (result), flag, self, number]
        {
            // The flag comes first because the other two tests read the object, which may no
            // longer exist.
            if (! flag->load() || self->conversion != number || self->state != State::converting)
                return;   // the sample is gone, was discarded, or a newer one started
            self->files = result.files;
            self->recordingInfo = result.recordingInfo;
            self->error = result.error;
            self->state = self->files.empty() ? State::failed : State::ready;
            self->changed();
        });
    });
}

SupportSample::Converted SupportSample::convertTake (const juce::File& take, const juce::File& mix, const juce::File& dry,
                                                     const juce::File& within)
{
    Converted result;
    const bool inside = take != juce::File() && take.isAChildOf (within) && ! take.isSymbolicLink();
    const std::pair<const char*, juce::File> stems[] = { { "mix", mix }, { "dry", dry } };
    for (const auto& [name, path] : stems)
    {
        // A stem must lie directly in the take's folder. One that fails a test is passed over
        // without an error, so the other can still be converted.
        if (! inside || path == juce::File() || path.getParentDirectory() != take || ! path.existsAsFile() || path.isSymbolicLink())
            continue;
        juce::String stemError;
        auto info = convertStem (name, path, stemError);
        if (stemError.isNotEmpty())
            result.error = stemError;
        else
            result.files.push_back (info);
        // The WAV goes whether or not its conversion worked.
        path.deleteFile();
    }
    if (inside)
        result.recordingInfo = jsontext::parseFile (take.getChildFile ("recording.json"));
    if (result.files.empty() && result.error.isEmpty())
        result.error = "no audio was recorded";
    return result;
}

void SupportSample::discard()
{
    if (state == State::recording)
    {
        stopTimer();
        if (recorderOnOurTake())
            engine->recorder().stop();
    }
    // Clears the sample folders of earlier takes along with the last one. Before a first start
    // folder is empty and nothing is deleted.
    if (folder != juce::File())
        for (const auto& f : sampleFolders (folder))
            f.deleteRecursively (false);
    ++conversion;   // a conversion still running no longer counts
    files.clear();
    recordingInfo = juce::var();
    seconds = 0.0;
    takeFolder = juce::File();
    state = State::idle;
    changed();
}

juce::var SupportSample::toVar() const
{
    if (state != State::ready)
        return {};
    auto* o = new juce::DynamicObject();
    o->setProperty ("seconds", std::round (seconds * 10.0) / 10.0);
    o->setProperty ("droppedSamples", droppedSamples);
    juce::Array<juce::var> list;
    for (const auto& f : files)
    {
        auto* item = new juce::DynamicObject();
        item->setProperty ("name", f.name);
        item->setProperty ("bytes", f.bytes);
        item->setProperty ("sampleRate", f.sampleRate);
        item->setProperty ("channels", f.channels);
        // Rounded to one decimal as a double, so the text reads -2.4, not -2.4000000953674316.
        item->setProperty ("peakDb", std::round ((double) f.peakDb * 10.0) / 10.0);
        item->setProperty ("clippedSamples", f.clippedSamples);
        list.add (juce::var (item));
    }
    o->setProperty ("files", list);
    // Left out when reading recording.json gave no object.
    if (recordingInfo.isObject())
        o->setProperty ("recording", recordingInfo);
    return juce::var (o);
}
}
