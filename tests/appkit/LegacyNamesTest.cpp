// Run against the legacy platform variant: the optional notification names are absent there
// (their weak references resolve to NULL) while the required ones are present. Exits 0 when
// what it sees matches the variant named on the command line ("legacy" or "full").
#include <AppKit/AppKit.h>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s legacy|full\n", argv[0]);
        return 2;
    }
    const bool legacy = std::strcmp(argv[1], "legacy") == 0;
    NSApplicationLoad();
    const id *optional[] = {&NSViewDidUpdateTrackingAreasNotification, &NSWindowWillStartLiveResizeNotification,
                            &NSWindowDidEndLiveResizeNotification};
    int failures = 0;
    for (const id *name : optional) {
        if ((name == nullptr) != legacy) {
            std::fprintf(stderr, "optional name %s\n", name ? "present" : "absent");
            ++failures;
        }
    }
    if (NSWindowDidMoveNotification == nil) {
        std::fprintf(stderr, "NSWindowDidMoveNotification is nil\n");
        ++failures;
    }
    std::printf("%d passed, %d failed\n", failures ? 0 : 1, failures ? 1 : 0);
    return failures ? 1 : 0;
}
