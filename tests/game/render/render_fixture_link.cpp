// The platform tests' window, context and read-back helpers, shared by the
// world renderer's tests.
#include "tests/platform/render/render_fixture.cpp"
