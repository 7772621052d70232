/*
 * Sleeps through the standard library; zero or negative values return at once.
 */
#include "hal_thread.h"

#include <chrono>
#include <thread>

extern "C" void Thread_sleep(int millies)
{
    if (millies > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(millies));
}
