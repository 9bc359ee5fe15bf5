/*
 * Drops the permission-overriding capabilities from the calling thread's effective set for the
 * object's life, using the raw capget and capset system calls. Both act on the calling thread, so
 * the object must be destroyed on the thread that made it.
 */
#include "support/PermissionsHold.h"
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zorvatest
{
namespace
{
// The capabilities that override permission bits on files and folders.
constexpr int overrides[] = { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER };

bool readSets (__user_cap_data_struct (&data)[2])
{
    // Version 3 splits the capabilities over two 32-bit words, hence the arrays of two; pid 0
    // means the calling thread.
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    return syscall (SYS_capget, &header, data) == 0;
}

bool writeSets (__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    return syscall (SYS_capset, &header, data) == 0;
}

bool hasAnyOverride (const __user_cap_data_struct (&data)[2])
{
    for (const int cap : overrides)
        if ((data[cap / 32].effective & (1u << (cap % 32))) != 0)
            return true;
    return false;
}
}

PermissionsHold::PermissionsHold()
{
    __user_cap_data_struct data[2] {};
    if (! readSets (data))
        return;
    savedEffective[0] = data[0].effective;
    savedEffective[1] = data[1].effective;
    if (! hasAnyOverride (data))
    {
        // Nothing to drop: changed stays false, so the destructor leaves the sets alone.
        held = true;
        return;
    }
    for (const int cap : overrides)
        data[cap / 32].effective &= ~(1u << (cap % 32));
    changed = writeSets (data);
    // Read back, so that held reports the kernel's state and not just the request.
    held = changed && readSets (data) && ! hasAnyOverride (data);
}

PermissionsHold::~PermissionsHold()
{
    if (! changed)
        return;
    // The permitted set still holds what was dropped, so the effective set can take it back.
    __user_cap_data_struct data[2] {};
    if (! readSets (data))
        return;
    data[0].effective = savedEffective[0];
    data[1].effective = savedEffective[1];
    writeSets (data);
}
}
