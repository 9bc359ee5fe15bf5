#include "karaoke/ScoreOverlayServer.h"

namespace karaoke
{
ScoreOverlayServer::ScoreOverlayServer() = default;
ScoreOverlayServer::~ScoreOverlayServer() = default;
}
