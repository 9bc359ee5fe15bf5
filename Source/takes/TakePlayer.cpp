/*
 * Carries audio from disk to the output across two threads: useTimeSlice on the reader thread
 * fills a ring of blocks, and render on the audio thread calls pull, which draws on
 * MixedSource::read, which mixes block by block through mixBlock. Each seek brings a new
 * generation number, and blocks carry the number they were read under, so leftovers can be told
 * apart and dropped. The message thread asks for starts, stops and seeks through atomics. unload
 * withdraws the source and waits for render to leave before destroying it.
 */
#include "takes/TakePlayer.h"
#include "core/compat/ThreadStop.h"
#include "takes/TakeAnalysis.h"
#include "takes/TakeStems.h"

#include <cmath>
#include <cstring>

//==============================================================================
TakePlayer::MixedSource::MixedSource (std::unique_ptr<LinesSource> l, bool mix, juce::SpinLock& lock,
                                      const TakeMixer::Settings& shared, juce::TimeSliceThread& t)
    : lines (std::move (l)), mixing (mix), mixLock (lock), sharedSettings (shared), thread (t),
      ring (std::max (2, 2 * lines->lineCount()), blockSamples * ringBlocks)
{
    mixer.prepare (lines->sampleRate());
    // The mixer's output lags its input by the look-ahead, so that many samples are dropped at the
    // start to line the sound up with the position.
    skipLeft = mixing ? mixer.lookahead() : 0;
    {
        const juce::SpinLock::ScopedLockType hold (mixLock);
        settings = sharedSettings;
    }
    // Comes last because the reader thread may call useTimeSlice at once, and everything it uses
    // must be ready by then.
    thread.addTimeSliceClient (this);
}

TakePlayer::MixedSource::~MixedSource()
{
    // Waits for a running time slice to finish, so the ring and the lines are not freed while the
    // reader thread uses them.
    thread.removeTimeSliceClient (this);
}

int TakePlayer::MixedSource::bufferedAhead() const noexcept
{
    const auto wanted = wantedGeneration.load (std::memory_order_acquire);
    int blocks = 0;
    // Counts only blocks of the latest seek. The rest of the mixed block is added only when the
    // audio side has taken that seek up, as before then it belongs to the old place.
    for (auto t = tail.load(), h = head.load (std::memory_order_acquire); t < h; ++t)
        if (slotGeneration[t % ringBlocks].load (std::memory_order_relaxed) == wanted)
            ++blocks;
    return blocks * blockSamples + (seekRequests.load() == seeksSeen.load() ? available : 0);
}

int TakePlayer::MixedSource::useTimeSlice()
{
    const auto wanted = wantedGeneration.load (std::memory_order_acquire);
    // producerGeneration starts at 0 and wantedGeneration at 1, so the first slice picks up its
    // position here too. The position is loaded after the generation, the reverse of the order in
    // which setNextReadPosition stores them.
    if (wanted != producerGeneration)
    {
        producerGeneration = wanted;
        producerPosition = wantedPosition.load();
    }
    // Past the end the mixer still needs its look-ahead of silence; then rest.
    const juce::int64 end = lines->length() + 4 * blockSamples;
    for (int produced = 0; produced < 32; ++produced)
    {
        const auto h = head.load (std::memory_order_relaxed);
        // The ring is full or the end is reached, so ask to be called again in 5 ms. head and tail
        // only count up; their difference is the number of filled slots.
        if (h - tail.load (std::memory_order_acquire) >= (juce::uint64) ringBlocks || producerPosition >= end)
            return 5;
        const int slot = (int) (h % ringBlocks);
        lines->read (ring, blockSamples, producerPosition, slot * blockSamples);
        slotPosition[slot] = producerPosition;
        slotGeneration[slot].store (producerGeneration, std::memory_order_relaxed);
        // Publishes the slot only after its samples, position and generation are written; the
        // audio side's acquire load of head then sees all of them.
        head.store (h + 1, std::memory_order_release);
        producerPosition += blockSamples;
        // A seek during the file read makes further blocks for the old place pointless, so return
        // at once and start the next slice from the new one.
        if (wantedGeneration.load (std::memory_order_acquire) != producerGeneration)
            return 0;
    }
    return 0;
}

void TakePlayer::MixedSource::setNextReadPosition (juce::int64 position) noexcept
{
    position = std::max<juce::int64> (0, position);
    // The target is stored before the counter goes up, so whoever sees the new count also finds
    // this position or a later one.
    pendingSeek.store (position);
    nextReadPosition.store (position);
    // The reader starts on the new place at once; the audio side follows at its next read.
    const auto request = seekRequests.fetch_add (1) + 1;
    wantedPosition.store (position);
    // The same number that takeRequests derives from the count: the first seek makes it 2 on both
    // sides, which is how blocks are matched to seeks.
    wantedGeneration.store (request + 1, std::memory_order_release);
}

void TakePlayer::MixedSource::wakeReader()
{
    thread.moveToFrontOfQueue (this);
    thread.notify();
}

bool TakePlayer::MixedSource::mixBlock() noexcept
{
    // Never waits for the message thread: if the lock is taken, this block is mixed with the
    // previous copy of the settings.
    if (mixing && mixLock.tryEnter())
    {
        settings = sharedSettings;
        mixLock.exit();
    }
    for (;;)
    {
        const auto t = tail.load (std::memory_order_relaxed);
        if (t == head.load (std::memory_order_acquire))
            return false;
        const int slot = (int) (t % ringBlocks);
        // A block is used only if it belongs to the current seek and starts exactly where the mix
        // stands; others are released and the next one is tried.
        if (slotGeneration[slot].load (std::memory_order_relaxed) == generation && slotPosition[slot] == mixPosition)
        {
            const int base = slot * blockSamples;
            const float* in[4] {};
            for (int c = 0; c < ring.getNumChannels(); ++c)
                in[c] = ring.getReadPointer (c) + base;
            float* outL = mixBuffer.getWritePointer (0);
            float* outR = mixBuffer.getWritePointer (1);
            if (mixing)
                mixer.process (in, lines->lineCount(), outL, outR, blockSamples, mixPosition, settings);
            else
            {
                std::memcpy (outL, in[0], sizeof (float) * blockSamples);
                std::memcpy (outR, in[1], sizeof (float) * blockSamples);
            }
            // Released only after mixing, because the reader thread may overwrite the slot as soon
            // as tail moves on.
            tail.store (t + 1, std::memory_order_release);
            break;
        }
        tail.store (t + 1, std::memory_order_release);   // left over from before a seek
    }
    // The skip can span blocks: with a look-ahead of 300, the first block loses all 256 samples
    // and leaves none available, and the second loses 44 and leaves 212.
    const int skip = (int) std::min<juce::int64> (skipLeft, blockSamples);
    skipLeft -= skip;
    readOffset = skip;
    available = blockSamples - skip;
    mixPosition += blockSamples;
    return true;
}

void TakePlayer::MixedSource::takeRequests() noexcept
{
    const auto requests = seekRequests.load (std::memory_order_acquire);
    if (requests != seeksSeen.load (std::memory_order_relaxed))
    {
        seeksSeen.store (requests);
        mixPosition = pendingSeek.load();
        // Stored again because a read under way during the seek may have added its count to the
        // new position.
        nextReadPosition.store (mixPosition);
        generation = requests + 1;
        // The limiter and the colour still hold sound from the old place, so they are cleared and
        // the look-ahead is skipped afresh.
        mixer.reset();
        skipLeft = mixing ? mixer.lookahead() : 0;
        available = 0;
    }
    // Blocks read for an earlier place make room for the new one.
    for (auto t = tail.load (std::memory_order_relaxed); t != head.load (std::memory_order_acquire); ++t)
    {
        if (slotGeneration[t % ringBlocks].load (std::memory_order_relaxed) == generation)
            break;
        tail.store (t + 1, std::memory_order_release);
    }
}

bool TakePlayer::MixedSource::read (float* left, float* right, int n) noexcept
{
    takeRequests();
    int done = 0;
    while (done < n)
    {
        if (available == 0)
        {
            // Loops because a block can be used up entirely by the look-ahead skip. When the ring
            // runs dry the rest is silenced, and nextReadPosition counts only the samples
            // delivered, so playback resumes without a gap in the material.
            while (available == 0)
                if (! mixBlock())
                {
                    juce::FloatVectorOperations::clear (left + done, n - done);
                    if (right != nullptr)
                        juce::FloatVectorOperations::clear (right + done, n - done);
                    return false;
                }
        }
        const int count = std::min (available, n - done);
        juce::FloatVectorOperations::copy (left + done, mixBuffer.getReadPointer (0) + readOffset, count);
        if (right != nullptr)
            juce::FloatVectorOperations::copy (right + done, mixBuffer.getReadPointer (1) + readOffset, count);
        readOffset += count;
        available -= count;
        done += count;
        nextReadPosition.fetch_add (count);
    }
    return true;
}

//==============================================================================
TakePlayer::TakePlayer()
{
    for (int ch = 0; ch < 2; ++ch)
    {
        // Room for a full piece at the highest ratio plus a margin: 256 * 24 + 64 = 6208 samples.
        pending[ch].assign ((size_t) (pieceSamples * maxRatio + 64), 0.0f);
        scratch[ch].assign ((size_t) pieceSamples, 0.0f);
    }
    readerThread.startThread (juce::Thread::Priority::normal);
}

TakePlayer::~TakePlayer()
{
    // The source is removed from the reader thread before that thread is stopped.
    unload();
    compat::stopThreadWithoutKill (readerThread, 2000);
}

void TakePlayer::prepare (double rate, int block)
{
    sampleRate = rate > 8000.0 ? rate : 48000.0;
    blockSize = std::max (32, block);
    // A 30 ms volume ramp, 1440 samples at 48 kHz. The gain starts at its target, so the first
    // block does not fade.
    gain.length = (int) std::floor (sampleRate * 0.03);
    gain.current = gain.target = (float) dbToGain (volumeDb.load());
    gain.left = 0;
    restartResampler.store (true);
    prepared.store (true);
}

bool TakePlayer::attach (std::unique_ptr<LinesSource> lines, bool mix, const juce::String& path)
{
    // Written as a negation so that a NaN rate is refused as well.
    if (lines == nullptr || lines->lineCount() <= 0 || ! (lines->sampleRate() > 0.0))
        return false;
    mixedLines = mix ? lines->lineCount() : 0;
    source = std::make_unique<MixedSource> (std::move (lines), mix, mixLock, mixSettings, readerThread);
    positionSamples.store (0);
    restartResampler.store (true);
    loadedPath = path;
    // The source is published only once it is complete, since render may pick it up from here on.
    live.store (source.get());
    loaded.store (true);
    return true;
}

bool TakePlayer::load (const juce::File& file)
{
    unload();
    auto lines = std::make_unique<LinesSource>();
    if (! lines->openFile (file))
        return false;
    return attach (std::move (lines), false, file.getFullPathName());
}

bool TakePlayer::loadTake (const TakeStems& stems)
{
    unload();
    auto lines = std::make_unique<LinesSource>();
    juce::String error;
    if (! lines->open (stems, error))
        return false;
    return attach (std::move (lines), true, stems.folder.getFullPathName());
}

void TakePlayer::unload()
{
    pause();
    loaded.store (false);
    // render raises inRender before it loads live, and here live is cleared before inRender is
    // checked. So either render finds null or this loop sees it inside and waits; destroying the
    // source earlier could pull it from under a running block.
    live.store (nullptr);
    // The audio thread may still be inside render with the old source.
    while (inRender.load())
        juce::Thread::yield();
    source.reset();
    loadedPath.clear();
    mixedLines = 0;
    positionSamples.store (0);
}

void TakePlayer::play()
{
    if (source == nullptr)
        return;
    const double rate = source->getSampleRate();
    const auto length = source->getTotalLength();
    // At the end, or within 10 ms of it, play starts over from the beginning.
    if (positionSamples.load() >= length || getPositionSeconds() >= (double) length / rate - 0.01)
        setPosition (0.0);
    wantPlaying.store (true);
}

void TakePlayer::pause()
{
    // playing is cleared only by render, so the wait is bounded in case no audio callbacks are
    // running.
    wantPlaying.store (false);
    // The audio thread confirms at its next block.
    for (int i = 0; i < 500 && playing.load(); ++i)
        juce::Thread::sleep (2);
}

void TakePlayer::setPosition (double seconds)
{
    if (source == nullptr)
        return;
    const double rate = source->getSampleRate();
    // Infinite or NaN input becomes 0, and the rest is held within the source's length. Positions
    // count at the source's rate: 1.5 s of a 44100 Hz file is sample 66150.
    const double t = juce::jlimit (0.0, (double) source->getTotalLength() / rate, std::isfinite (seconds) ? seconds : 0.0);
    const auto position = (juce::int64) (t * rate);
    // The seek is a lock-free request that the audio side takes up at its next read.
    source->setNextReadPosition (position);
    // Once a pause has been confirmed the audio side stays out of the source until the
    // next play(), so the seek is taken here, and the reader can refill the ring before
    // playback starts. The order of the two loads pairs with render()'s second look.
    if (! wantPlaying.load() && ! playing.load())
        source->takeRequests();
    // Comes after the stale blocks have been dropped, so an idle player's ring already has room
    // when the reader wakes.
    source->wakeReader();
    positionSamples.store (position);
    // Input held back for the rate conversion belongs to the old place, so the next pull discards
    // it.
    restartResampler.store (true);
}

double TakePlayer::getPositionSeconds() const noexcept
{
    return source != nullptr ? (double) positionSamples.load() / source->getSampleRate() : 0.0;
}

double TakePlayer::getLengthSeconds() const noexcept
{
    return source != nullptr ? (double) source->getTotalLength() / source->getSampleRate() : 0.0;
}

void TakePlayer::pull (MixedSource& src, float* left, float* right, int n) noexcept
{
    const double ratio = src.getSampleRate() / sampleRate;
    if (std::abs (ratio - 1.0) < 1.0e-9)
    {
        src.read (left, right, n);
        positionSamples.store (src.getNextReadPosition());
        return;
    }
    if (restartResampler.exchange (false))
    {
        pendingCount = 0;
        interpolators[0].reset();
        interpolators[1].reset();
    }
    // Enough input for n output samples and a few spare: 256 samples from 44100 to 48000 Hz need
    // ceil(235.2) + 4 = 240. Only what is not left over from the last call is read.
    const int need = std::min ((int) pending[0].size(), (int) std::ceil (n * ratio) + 4);
    if (pendingCount < need)
    {
        src.read (pending[0].data() + pendingCount, pending[1].data() + pendingCount, need - pendingCount);
        pendingCount = need;
    }
    // Both channels run with the same ratio and length, so the count from the first one serves for
    // both.
    const int used = interpolators[0].process (ratio, pending[0].data(), left, n);
    interpolators[1].process (ratio, pending[1].data(), right, n);
    const int kept = std::max (0, pendingCount - used);
    for (int ch = 0; ch < 2; ++ch)
        std::memmove (pending[ch].data(), pending[ch].data() + (pendingCount - kept), sizeof (float) * (size_t) kept);
    pendingCount = kept;
    // Input read but not yet converted has not been heard, so it is taken off the position.
    positionSamples.store (std::max<juce::int64> (0, src.getNextReadPosition() - pendingCount));
}

bool TakePlayer::render (float* left, float* right, int count, bool audible) noexcept
{
    inRender.store (true);
    // Lowers the flag on every return path; if it stayed up, unload would wait forever.
    struct Leave
    {
        std::atomic<bool>& flag;
        ~Leave() { flag.store (false); }
    } leave { inRender };

    if (! prepared.load())
        return false;
    auto* src = live.load();
    bool want = wantPlaying.load();
    playing.store (want && src != nullptr && loaded.load());
    // Looks at the request again after confirming: a pause() that found `playing`
    // still clear must find this block idle too, or it could hand the source to a
    // seek on the message thread while this block reads it.
    if (want && ! wantPlaying.load())
    {
        want = false;
        playing.store (false);
    }
    if (! loaded.load() || src == nullptr)
        return false;

    const float target = (float) dbToGain (volumeDb.load());
    if (std::abs (target - gain.target) > 1.0e-7f)
    {
        gain.target = target;
        // Starts from the current gain, so a volume change in the middle of a ramp bends it
        // without a jump.
        gain.left = gain.length;
        if (gain.length <= 0)
            gain.current = target;
        else
            gain.step = (target - gain.current) / (float) gain.length;
    }
    if (! want)
        return false;

    const double ratio = src->getSampleRate() / sampleRate;
    // Keeps the input for one piece within pending: up to ratio 24 a piece is 256 samples, at
    // ratio 32 it shrinks to 6144 / 32 = 192.
    const int piece = std::max (1, std::min (pieceSamples, (int) ((pending[0].size() - 64) / std::max (ratio, 1.0))));
    const auto end = src->getTotalLength();
    bool ended = false;
    int done = 0;
    while (done < count && ! ended)
    {
        const int n = std::min (piece, count - done);
        // An inaudible preview is rendered into scratch, so time moves on while the caller's
        // buffers stay untouched.
        float* l = audible ? left + done : scratch[0].data();
        float* r = audible ? right + done : scratch[1].data();
        pull (*src, l, r, n);
        if (audible)
            for (int i = 0; i < n; ++i)
            {
                if (gain.left > 0)
                {
                    // The last step lands on the target itself, so rounding in the added steps
                    // does not remain.
                    gain.current = --gain.left == 0 ? gain.target : gain.current + gain.step;
                }
                l[i] *= gain.current;
                r[i] *= gain.current;
            }
        done += n;
        ended = positionSamples.load() >= end;
    }
    if (ended)
    {
        if (audible && done < count)
        {
            juce::FloatVectorOperations::clear (left + done, count - done);
            juce::FloatVectorOperations::clear (right + done, count - done);
        }
        // A piece may run past the end, so the position is set back to it; play then finds it
        // there and rewinds.
        positionSamples.store (end);
        bool expected = true;
        wantPlaying.compare_exchange_strong (expected, false);
        playing.store (false);
    }
    return audible;
}
