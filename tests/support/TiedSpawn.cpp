/*
 * Starts a program with posix_spawnp, putting a setpriv command in front of its arguments when a
 * folder in PATH has an executable one, and hands back the process id or -1.
 */
#include "support/TiedSpawn.h"
#include <unistd.h>
#include <cstdlib>
#include <sstream>

namespace zorvatest
{
namespace
{
bool setprivInstalled()
{
    // The search runs once per process, so a PATH changed later has no effect.
    static const bool installed = []
    {
        const char* path = std::getenv ("PATH");
        std::stringstream dirs (path != nullptr ? path : "/usr/bin:/bin");
        std::string dir;
        while (std::getline (dirs, dir, ':'))
            if (! dir.empty() && access ((dir + "/setpriv").c_str(), X_OK) == 0)
                return true;
        return false;
    }();
    return installed;
}
}

int spawnTiedToTest (const std::vector<std::string>& arguments, const posix_spawn_file_actions_t* actions,
                     char* const* environment)
{
    if (arguments.empty())
        return -1;
    std::vector<std::string> text;
    if (setprivInstalled())
        text = { "setpriv", "--pdeathsig", "KILL", "--" };
    text.insert (text.end(), arguments.begin(), arguments.end());
    // The pointers lead into the strings of text, which must stay unchanged until the spawn has
    // returned.
    std::vector<char*> argv;
    for (auto& t : text)
        argv.push_back (t.data());
    argv.push_back (nullptr);
    pid_t child = -1;
    const int rc = posix_spawnp (&child, argv[0], actions, nullptr, argv.data(), environment);
    return rc == 0 ? (int) child : -1;
}
}
