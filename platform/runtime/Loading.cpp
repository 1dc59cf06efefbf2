// Start-up: the setup blocks of every layer, run once on the first use of the runtime, and the
// loud failure every part of the platform uses.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "RuntimePrivate.h"
#include "Send.h"

extern "C" {
extern const platform::SetupEntry __start_tkv_setup[] __attribute__((visibility("hidden")));
extern const platform::SetupEntry __stop_tkv_setup[] __attribute__((visibility("hidden")));
}

namespace platform {
namespace {

bool gLoading = false;
bool gDefiningPlatform = false;

}  // namespace

bool rt::DefiningPlatform() { return gDefiningPlatform; }

void EnsureLoaded() {
    if (rt::gSend.loaded || gLoading) return;
    gLoading = true;
    rt::InstallTerminateHandler();
    gDefiningPlatform = true;
    for (int layer = int(Layer::Runtime); layer <= int(Layer::Carbon); ++layer) {
        for (const SetupEntry *e = __start_tkv_setup; e < __stop_tkv_setup; ++e) {
            if (int(e->layer) == layer) e->run();
        }
    }
    gDefiningPlatform = false;
    rt::gSend.SetLoaded();
    gLoading = false;
}

[[noreturn]] void Fatal(const char *format, ...) {
    std::fputs("TKVPlatform: ", stderr);
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stderr, format, ap);
    va_end(ap);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::abort();
}

}  // namespace platform
