#pragma once

// Update checks, downloads and installs. With no maker's API base address set
// (the default) it makes no request at all.
class UpdateManager
{
public:
    explicit UpdateManager (bool checkNow);
    ~UpdateManager();

    bool isChecking() const noexcept { return false; }
};
