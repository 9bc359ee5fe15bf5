/*
 * Checks that closing the window's quit question runs the caller's callback for "Quit" alone, and
 * that a destroyed editor takes its question with it. The tests find the dialog through JUCE's
 * modal manager and end it with a button's result.
 */
#include <gtest/gtest.h>
#include "app/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "support/TestHome.h"

namespace
{
juce::AlertWindow* currentQuestion()
{
    // Index 0 is the topmost modal component; the result is null when there is none or it is no
    // alert window.
    return dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
}
}

TEST (QuitQuestion, OnlyQuitCallsBackAndASecondAskDoesNotStackUp)
{
    CalvaneAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> base (processor.createEditor());
    auto* editor = dynamic_cast<CalvaneAudioProcessorEditor*> (base.get());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);

    int quits = 0;
    editor->askBeforeQuitting ([&] { ++quits; });
    ASSERT_TRUE (editor->isQuitQuestionShowing());
    auto* first = currentQuestion();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getNumButtons(), 2);

    // Adds 100 instead of 1, so a wrongly kept second callback would show in the count.
    editor->askBeforeQuitting ([&] { quits += 100; });   // already showing: only brought forward
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);

    first->exitModalState (0);   // "Stay"
    // The result of exitModalState arrives through a message, so quits is read after pumping.
    zorvatest::pumpMessages (50);
    EXPECT_EQ (quits, 0);
    EXPECT_FALSE (editor->isQuitQuestionShowing());

    editor->askBeforeQuitting ([&] { ++quits; });
    currentQuestion()->exitModalState (1);   // "Quit"
    zorvatest::pumpMessages (50);
    EXPECT_EQ (quits, 1);
}

TEST (QuitQuestion, EditorGoneWhileAskingCallsNothing)
{
    CalvaneAudioProcessor processor;
    int quits = 0;
    {
        std::unique_ptr<juce::AudioProcessorEditor> base (processor.createEditor());
        auto* editor = dynamic_cast<CalvaneAudioProcessorEditor*> (base.get());
        editor->addToDesktop (0);
        editor->askBeforeQuitting ([&] { ++quits; });
    }
    zorvatest::pumpMessages (50);
    EXPECT_EQ (quits, 0);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}
