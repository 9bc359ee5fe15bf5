#pragma once

// Per-application music level meters, owned by the processor.
class MacAppLevelMeters
{
public:
    MacAppLevelMeters() = default;
};
