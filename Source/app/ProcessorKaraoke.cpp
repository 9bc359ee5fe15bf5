// What the karaoke window and the score hub ask of the processor when a song starts.
#include "app/PluginProcessor.h"

void CalvaneAudioProcessor::skipScoreBacklog() noexcept
{
    scoreRing.fifo.finishedRead (scoreRing.fifo.getNumReady());
}

void CalvaneAudioProcessor::restartScoring()
{
    singScore.reset();
    scoringClock = 0.0f;
}

void CalvaneAudioProcessor::resetKeyAdvice()
{
    singAlongHistogram.fill (0.0f);
    singAlongTotal = 0.0f;
    clearAdvice();
}
