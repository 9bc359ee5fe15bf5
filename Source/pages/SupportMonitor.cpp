#include "pages/SupportMonitor.h"

namespace support
{
SupportMonitor::SupportMonitor (Probe p) : probe (std::move (p)) {}
SupportMonitor::~SupportMonitor() { stopTimer(); }

void SupportMonitor::timerCallback() { ++polls; }
}
