// The host's interruptions: the machine going to sleep and the session being locked.
#include "tests/e2e/port_tests.h"

namespace port_tests {
namespace {

// The machine suspending and the session locking reach the window's procedure first as the host's
// interruption, sent; resuming and unlocking do not.
const sequence::Expected hostInterruptions[] = {
    {WM_COMMAND, Sent | First | Second, MAKEWPARAM(cmd::HostInterrupted, 0), 0},
    {WM_POWERBROADCAST, Sent | First, PBT_APMSUSPEND},
    {WM_POWERBROADCAST, Sent | First, PBT_APMRESUMEAUTOMATIC},
    {WM_COMMAND, Sent | First | Second, MAKEWPARAM(cmd::HostInterrupted, 0), 0},
    {WM_WTSSESSION_CHANGE, Posted | First, WTS_SESSION_LOCK},
    {WM_WTSSESSION_CHANGE, Posted | First, WTS_SESSION_UNLOCK},
};

PORT_CASE(host_interruption) {
    HWND window = makeRecordingWindow();
    received.clear();
    SendMessageW(window, WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
    SendMessageW(window, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
    PostMessageW(window, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 1);
    PostMessageW(window, WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 1);
    pump(200);
    expectSequence(hostInterruptions, "suspend, resume, lock and unlock");
    DestroyWindow(window);
}

} // namespace
} // namespace port_tests
