#pragma once
// The response curve of the voice EQ or the music EQ with draggable band nodes: the
// detailed graph of the EQ pages (labels, live spectrum, auto-balance dip, feedback
// notches) and the compact voice graph. Everything it shows is read from the
// processor's parameters; every edit is written through the parameter objects.
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>
#include <array>
#include <functional>
#include <memory>
#include <vector>
#include "dsp/ParametricEq.h"

class PagesHost;
class ModernLookAndFeel;
namespace vocaldsp { struct SpectrumTap; }

class EqGraph : public juce::Component, private juce::Timer
{
public:
    enum class Target : int { voice = 0, music = 1 };

    EqGraph (PagesHost& host, ModernLookAndFeel& lookAndFeel, bool detailed, Target target);
    ~EqGraph() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    std::function<void()> onEdited;
    std::function<void (int)> onBandSelected;
    int selectedBand = 0;

    static juce::Colour bandColour (int band);
    juce::Path spectrumPath (const std::vector<float>& levels, juce::Rectangle<float> area,
                             double sampleRate, bool filled) const;

    // Geometry and state, for the pages and tests.
    juce::Rectangle<float> plotArea() const;
    float freqToX (float hz) const;
    float xToFreq (float x) const;
    float gainToY (float db) const;
    juce::Point<float> nodePosition (int band) const;
    int bandAt (juce::Point<float> position) const;
    int numBands() const noexcept { return target == Target::music ? 8 : 6; }
    const vocaldsp::ParametricEq::Band& band (int index) const { return bands[(size_t) juce::jlimit (0, 7, index)]; }
    const std::vector<float>& getSpectrum() const noexcept { return spectrumDb; }
    bool isDetailed() const noexcept { return detailed; }
    int getHoverBand() const noexcept { return hoverBand; }
    int getDragBand() const noexcept { return dragBand; }
    // Runs one timer tick at once (tests, benchmarks).
    void tick() { timerCallback(); }

private:
    juce::String paramId (int band, const char* field) const;
    juce::RangedAudioParameter* param (int band, const char* field) const;
    void writeValue (int band, const char* field, float value);
    bool refreshBand (int band);
    bool refreshBands();
    void analyse (const vocaldsp::SpectrumTap& tap, std::vector<float>& levels);
    bool enabled() const;
    float paramValue (const char* id) const;
    void paintNotches (juce::Graphics&, juce::Rectangle<float> plot);

    PagesHost& host;
    ModernLookAndFeel& lookAndFeel;
    const bool detailed;
    const Target target;
    const float gainRange;
    std::array<vocaldsp::ParametricEq::Band, 8> bands {};
    int hoverBand = -1;
    int dragBand = -1;
    std::unique_ptr<juce::dsp::FFT> fft;
    std::vector<float> fftData;
    std::vector<float> spectrumDb;
    std::vector<float> voiceSpectrumDb;
    std::vector<float> window;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqGraph)
};
