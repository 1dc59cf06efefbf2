// The host with the product loaded, for the benchmarks, and the few things they do with it.
#pragma once

#include <tkvhost/Host.h>

#include <objc/runtime.h>

namespace bench {

// The sibling bundle and the plug-in bundle loaded from their files, as the real host loads
// them; once per process. Aborts with a message when either cannot be loaded.
host::Host &HostWithBundles();
// The sibling bundle from its file and the plug-in linked into this program (its entry function
// given), so that one copy of the plug-in serves the host's calls and direct calls alike.
host::Host &HostWithLinkedPlugin(void (*pluginMain)(REALResolver));

// A titled window wrapper made by declaration, 400 x 300 at (100, 100), not deferred.
host::Value NewWindow(host::Host &host);
// The toolkit object a wrapper holds (its first instance-data word).
id HandleOf(const host::Value &wrapper);
// The entry a class registered under a member name (any case); aborts unless it has exactly one.
const host::MethodInfo &MethodNamed(host::Host &host, const char *className, const char *name);
// The entry a class registered with exactly this declaration text; aborts when it has none.
const host::MethodInfo &MethodDeclared(host::Host &host, const char *className, const char *declaration);

// An autorelease pool for a scope, drained when it ends.
class AutoreleasePool {
  public:
    AutoreleasePool();
    ~AutoreleasePool();
    AutoreleasePool(const AutoreleasePool &) = delete;
    AutoreleasePool &operator=(const AutoreleasePool &) = delete;

  private:
    id pool_;
};

}  // namespace bench
