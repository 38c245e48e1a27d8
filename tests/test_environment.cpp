// Linked into every test program: the programs under test are found where
// the build put them (unless the environment names others), and tests run
// in GMT with a UTF-8 locale whatever the machine is set to.
#include <cstdlib>

namespace {

struct TestEnvironment {
  TestEnvironment() {
    setenv("HORALIS_BIN", HORALIS_BIN_PATH, 0);
    setenv("HORAFIX_BIN", HORAFIX_BIN_PATH, 0);
    setenv("HORALOAD_BIN", HORALOAD_BIN_PATH, 0);
    setenv("TZ", "UTC", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
  }
};

const TestEnvironment g_environment;

}  // namespace
