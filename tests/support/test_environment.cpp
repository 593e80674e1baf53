// Linked into every test program: Qt draws offscreen (no display is needed)
// and pictures go to the build's artifacts folder, unless the caller's
// environment already says otherwise.
#include <cstdlib>

namespace {

struct TestEnvironment {
    TestEnvironment()
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("STICKWISE_ARTIFACTS", STICKWISE_TEST_ARTIFACTS, 0);
    }
};

const TestEnvironment g_testEnvironment;

} // namespace
