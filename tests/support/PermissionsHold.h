#pragma once

namespace zorvatest
{
// While alive, the calling thread is held to file permissions as any user is, root
// included: the capabilities that let root write, read and search past permission bits
// and act as the owner of any file are taken out of the thread's effective set, and put
// back at the end. A folder made read-only then refuses root's writes too, so a test of
// what happens when a write is refused runs where the tests run as root. Threads started
// meanwhile inherit the held set. For another user it changes nothing.
class PermissionsHold
{
public:
    PermissionsHold();
    ~PermissionsHold();

    // True when permission bits bind the thread now (always for a user without them).
    bool holds() const noexcept { return held; }

    PermissionsHold (const PermissionsHold&) = delete;
    PermissionsHold& operator= (const PermissionsHold&) = delete;

private:
    unsigned int savedEffective[2] {};
    bool changed = false, held = false;
};
}
