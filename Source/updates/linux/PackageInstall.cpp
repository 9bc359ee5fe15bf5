/*
 * Asks xdg-mime which desktop file handles Debian packages and, when one is named, hands the
 * package to xdg-open. openInInstaller relies on packageHandler for that answer, and tests can
 * replace the query through one shared function object.
 */
#include "updates/linux/PackageInstall.h"
#include "core/linux/Launcher.h"

namespace packageinstall
{
namespace
{
std::function<juce::String()>& handlerQuery()
{
    static std::function<juce::String()> query;
    return query;
}
}

juce::String packageHandler()
{
    if (auto& query = handlerQuery())
        return query().trim();

    juce::ChildProcess xdgMime;
    if (! xdgMime.start (juce::StringArray { "xdg-mime", "query", "default", debMimeType },
                         juce::ChildProcess::wantStdOut))
        return {};
    // Its answer is one short line, well inside the pipe's buffer: wait, then read.
    if (! xdgMime.waitForProcessToFinish (3000))
    {
        xdgMime.kill();
        return {};
    }
    const auto answer = xdgMime.readAllProcessOutput();
    // One desktop file name, or nothing.
    const auto name = answer.trim();
    // The trim has dropped the closing newline, so a line break still inside means more than one
    // line, which counts as no handler.
    return name.endsWith (".desktop") && ! name.containsAnyOf ("/\r\n") ? name : juce::String();
}

bool openInInstaller (const juce::File& package)
{
    if (! package.existsAsFile() || packageHandler().isEmpty())
        return false;
    return platform::launch ({ "xdg-open", package.getFullPathName() });
}

juce::String shellQuoted (const juce::String& text)
{
    // A path ending in it's.deb ends in it'\''s.deb': the quoting closes, an escaped quote
    // follows, and quoting opens again.
    return "'" + text.replace ("'", "'\\''") + "'";
}

juce::String terminalCommand (const juce::File& package)
{
    return "sudo apt install " + shellQuoted (package.getFullPathName());
}

void setHandlerQueryForTests (std::function<juce::String()> query) { handlerQuery() = std::move (query); }
}
