#include "platform/ThreadNative.h"

#include <sched.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

CKvNativeMutex::CKvNativeMutex() {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    // Robust: a thread that dies holding the mutex does not leave every later locker blocked for good.
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    const int result = pthread_mutex_init(&m_mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    if (result != 0) {
        // Only a lack of memory makes initialisation fail; every lock after that would be undefined.
        std::fprintf(stderr, "Cannot create a mutex (error %d).\n", result);
        std::abort();
    }
}

CKvNativeMutex::~CKvNativeMutex() {
    pthread_mutex_destroy(&m_mutex);
}

bool CKvNativeMutex::Lock(std::uint32_t timeoutMs) {
    int result;
    if (timeoutMs == kKvInfinite) {
        result = pthread_mutex_lock(&m_mutex);
    } else if (timeoutMs == 0) {
        result = pthread_mutex_trylock(&m_mutex);
    } else {
        // The timed lock takes an absolute time on the real-time clock.
        timespec deadline;
        clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_sec += static_cast<time_t>(timeoutMs / 1000);
        deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        result = pthread_mutex_timedlock(&m_mutex, &deadline);
    }
    if (result == EOWNERDEAD) {
        // The owner ended while holding the mutex: it is ours now, with a lock count of one.
        pthread_mutex_consistent(&m_mutex);
        return true;
    }
    return result == 0;
}

void CKvNativeMutex::Unlock() {
    pthread_mutex_unlock(&m_mutex);
}

bool PinThreadToProcessor(std::thread& thread, int processor) {
    if (processor < 0 || processor >= CPU_SETSIZE) return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(processor, &set);
    return pthread_setaffinity_np(thread.native_handle(), sizeof(set), &set) == 0;
}
