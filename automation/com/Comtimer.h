/* Per-thread timers with a pump, standing in for window timers.
 *
 * A timer belongs to the thread that set it and fires only while that thread
 * runs VcomPumpMessages. Missed periods do not pile up: a timer that is late
 * fires once and its next period starts then. A host with its own event loop
 * watches VcomTimerFd() for readability and calls VcomPumpMessages(0).
 */
#ifndef VARTEK_COMTIMER_H
#define VARTEK_COMTIMER_H

#include "Comtypes.h"

#define VCOM_INFINITE 0xFFFFFFFFu
#define VCOM_TIMER_MINIMUM 10u

typedef void (*VCOM_TIMERPROC)(void* context, UINT_PTR idEvent);

VCOM_EXTERN_C_BEGIN

/* idEvent 0 creates a timer and returns its id (never 0); the id of one of
 * this thread's timers replaces its interval, callback and context and starts
 * its period anew. Intervals below 10 ms count as 10 ms. Returns 0 for a null
 * callback or an id this thread does not own. */
VCOM_API UINT_PTR VcomSetTimer(UINT_PTR idEvent, UINT uElapse, VCOM_TIMERPROC proc, void* context);
/* FALSE when this thread has no such timer. May be called from a callback. */
VCOM_API BOOL VcomKillTimer(UINT_PTR idEvent);
/* Runs this thread's due timers. With none due, waits up to timeout_ms
 * (VCOM_INFINITE: until one is due) for the first one. Returns how many
 * callbacks ran; returns at once when the thread has no timers. */
VCOM_API INT VcomPumpMessages(DWORD timeout_ms);
/* Readable while one of this thread's timers is due; -1 on failure. */
VCOM_API INT VcomTimerFd(void);

VCOM_EXTERN_C_END

#ifdef __cplusplus
#include <functional>

namespace vcom {

// Same service with a C++ callback. Exceptions a callback throws are swallowed.
VCOM_API UINT_PTR SetTimer(UINT interval_ms, std::function<void()> callback, UINT_PTR id = 0);

}  // namespace vcom
#endif

#endif
