// Preloaded into a run of the program by the GUI tests: passes every clock
// read and change on to the clock library and appends a line for it to the
// file that KORVAN_CLOCK_TRACE names, so that a test can tell which device
// and clock set the dialog read or changed:
//   GetClocks <device name> 2D|3D
//   SetClocks <device name> <engine> <memory> 2D|3D|restore
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "clocklib/clock_library.h"

namespace {

// The library's selector values, looked up when first needed: the module is
// also preloaded into programs the run starts, which have no clock library.
int Selector(const char* name) {
    const auto* value = static_cast<const int*>(dlsym(RTLD_DEFAULT, name));
    return value != nullptr ? *value : 0;
}

const char* SetName(int flags) {
    static const int restore = Selector("RESTORE_CLOCKS");
    static const int use3D = Selector("USE_3DCLOCKS");
    if ((flags & restore) != 0) return "restore";
    return (flags & use3D) != 0 ? "3D" : "2D";
}

template <class... Values>
void Trace(const char* format, Values... values) {
    const char* target = std::getenv("KORVAN_CLOCK_TRACE");
    if (target == nullptr) return;
    if (std::FILE* trace = std::fopen(target, "a")) {
        std::fprintf(trace, format, values...);
        std::fclose(trace);
    }
}

template <class Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int GetClocks(DeviceRecord* device, uint32_t* engine, uint32_t* memory, int flags) {
    static const auto next = Next<int (*)(DeviceRecord*, uint32_t*, uint32_t*, int)>("GetClocks");
    Trace("GetClocks %s %s\n", device != nullptr ? device->name : "none", SetName(flags));
    return next(device, engine, memory, flags);
}

extern "C" int SetClocks(DeviceRecord* device, uint32_t engine, uint32_t* engineOut,
                         uint32_t memory, uint32_t* memoryOut, int flags) {
    static const auto next =
        Next<int (*)(DeviceRecord*, uint32_t, uint32_t*, uint32_t, uint32_t*, int)>("SetClocks");
    Trace("SetClocks %s %u %u %s\n", device != nullptr ? device->name : "none",
          static_cast<unsigned>(engine), static_cast<unsigned>(memory), SetName(flags));
    return next(device, engine, engineOut, memory, memoryOut, flags);
}
