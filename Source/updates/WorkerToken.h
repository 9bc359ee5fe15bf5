#pragma once
// The token an owner shares with its detached workers and the calls they post to the
// message thread: once the owner is gone (`alive` false, set under the mutex) nothing
// touches it again, and every request still in flight is ended at once.
#include <juce_events/juce_events.h>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

namespace checkedfetch { class Cancel; }

struct WorkerToken
{
    std::mutex mutex;
    bool alive = true;
    std::set<checkedfetch::Cancel*> requests;   // guarded by mutex

    // The owner's destructor: marks the token dead and ends the requests in flight.
    void retire();
    // Under the mutex.
    bool isAlive();
};

namespace workertoken
{
// Posts the call to the message thread; it runs only while the token is alive.
void post (const std::shared_ptr<WorkerToken>& token, std::function<void()> call);

// A request's cancel switch, known to the token while the request runs so that the
// owner's destructor ends it. Made on the worker's thread; a token already dead gives a
// switch that is already off.
class RequestScope
{
public:
    explicit RequestScope (std::shared_ptr<WorkerToken> token);
    ~RequestScope();
    checkedfetch::Cancel& cancel() { return *switchOff; }

private:
    std::shared_ptr<WorkerToken> token;
    std::unique_ptr<checkedfetch::Cancel> switchOff;
};
}
