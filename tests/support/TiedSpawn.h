#pragma once
// Starting the private servers of a test (Xvfb, PulseAudio, a session bus, input
// methods) so that they end with the test program, however it ends: a crash or a kill
// of the test must not leave them running.
#include <spawn.h>
#include <string>
#include <vector>

namespace zorvatest
{
// posix_spawnp of the arguments, through "setpriv --pdeathsig KILL --" (util-linux) when
// it is installed: the started program then gets SIGKILL when the thread that started it
// ends. Call it from the test's main thread (the thread, not the process, is what the
// kernel watches). The process id is the program's own, as setpriv replaces itself with
// it; -1 when it could not start.
int spawnTiedToTest (const std::vector<std::string>& arguments, const posix_spawn_file_actions_t* actions,
                     char* const* environment);
}
