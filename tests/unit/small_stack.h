/* Running a test's work on a thread with a small stack. */
#ifndef SORVANE_SMALL_STACK_H
#define SORVANE_SMALL_STACK_H

#include <pthread.h>
#include <cstddef>

/* runs fn(arg) on a new thread with a stack of `bytes` and waits for it;
   false when the thread could not be started */
inline bool run_on_small_stack(void *(*fn)(void *), void *arg, size_t bytes = 256 * 1024)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_t thread;
    bool ok = pthread_attr_setstacksize(&attr, bytes) == 0
        && pthread_create(&thread, &attr, fn, arg) == 0;
    if (ok)
        pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    return ok;
}

#endif
