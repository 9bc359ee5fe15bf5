#include "updates/UpdateManager.h"

UpdateManager::UpdateManager (bool checkNow) { (void) checkNow; }
UpdateManager::~UpdateManager() = default;
