#ifndef HAL_THREAD_H
#define HAL_THREAD_H

#ifdef __cplusplus
extern "C" {
#endif

/* Sleeps the calling thread for the given milliseconds. */
void Thread_sleep(int millies);

#ifdef __cplusplus
}
#endif

#endif
