// Idle workers of the kernels' pool sleep instead of spinning: compiled
// into each program (never into a shared module, which may not carry a
// pre-initialisation array), by the toolkit's interface.
#include <sys/auxv.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// Idle workers of the pool sleep instead of spinning. By default libgomp's
// waiting workers spin for a while before they sleep: on a machine where
// another program keeps a core busy, the spinning worker took the core the
// working one needed, and Choi-Williams, whose passes meet at a barrier per
// chunk of rows, ran slower with two workers than with one. libgomp reads its
// wait policy once, from the environment, when it is loaded, and offers no
// call to change it later. Nor can the program set it before that: the
// earliest code it has, its pre-initialisation array, runs before the C
// library's own initialisation, which puts back the environment the program
// was started with. So the program starts itself again, at once, with the
// passive policy added to its environment: before any library was
// initialised, at the cost of loading the libraries twice (about 30 ms for
// kestrel-tf, which links Qt: 64 ms to print its help instead of 35). A
// policy or spin count the user set is left as it is, and if the program
// cannot be started again it runs on with libgomp's default. Nor is it
// started again when the dynamic loader was run as the command (no
// interpreter base): /proc/self/exe is then the loader, not the program. A
// program that loads the toolkit as a shared module cannot do this (the array
// belongs to executables) and sets OMP_WAIT_POLICY before loading it.
void PassiveWorkers(int, char** argv, char** envp) {
    if (argv == nullptr || envp == nullptr || getauxval(AT_BASE) == 0) return;
    std::size_t count = 0;
    for (char** e = envp; *e != nullptr; ++e, ++count) {
        if (std::strncmp(*e, "OMP_WAIT_POLICY=", 16) == 0 || std::strncmp(*e, "GOMP_SPINCOUNT=", 15) == 0)
            return;
    }
    static char passive[] = "OMP_WAIT_POLICY=PASSIVE";
    char** env = static_cast<char**>(std::malloc((count + 2) * sizeof(char*)));
    if (env == nullptr) return;
    std::memcpy(env, envp, count * sizeof(char*));
    env[count] = passive;
    env[count + 1] = nullptr;
    execve("/proc/self/exe", argv, env);
    std::free(env);  // not started again: libgomp's default it is
}

[[gnu::used, gnu::section(".preinit_array")]] void (*const passiveWorkers)(int, char**, char**) = &PassiveWorkers;

}  // namespace
